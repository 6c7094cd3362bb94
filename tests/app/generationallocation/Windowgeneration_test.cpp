// Generate > Sliding (by time, by photons, by burst), Generate > Initial and
// Generate > Selected through the main window's commands, with one
// allocation made to fail, every allocation of the command in turn (the
// busy scope, the command states, the command's own steps, the driver, the
// pass, the guesses, the list and the real message box included), then the
// same command again: nothing escapes and nothing aborts; a box is only
// ever shown once the units the failed work made are gone (or stand whole),
// and says in words what ran out; the window is idle again with its
// commands on; the retry makes the units and curves of a run without
// failure.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Buildlib.h"
#include "Failingallocation.h"
#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Sweepmeasurement.h"
#include "Tempfolder.h"
#include "app/Main.h"
#include "dialogs/Dswizard.h"
#include "dialogs/Teskwizard.h"
#include "dialogs/rules/Dswizardrules.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "gui/Qtmessagebox.h"
#include "rtl/Messagebox.h"
#include "session/Configfile.h"
#include "session/Optionsinfo.h"
#include "session/Unitdescriptors.h"
#include "views/Teskdatasetframe.h"
#include "Wizardimport.h"

// Qt's own objects are not all given back when an allocation inside Qt
// fails (a palette being detached, say): those are Qt's, not the program's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6\n";
}

namespace {

// The window keeps no configuration file beside the test program.
class TNoConfigFile : public ::testing::Environment {
public:
    void SetUp() override { ConfigFileNameOverride = &none_; }
    void TearDown() override { ConfigFileNameOverride = nullptr; }

private:
    const std::string none_;
};
[[maybe_unused]] ::testing::Environment* const noConfigFile = ::testing::AddGlobalTestEnvironment(new TNoConfigFile);

// Every curve of a unit's data sets, bit for bit.
using TCurves = std::vector<std::vector<std::uint64_t>>;
TCurves CurvesOf(const TDataUnit& unit)
{
    TCurves curves;
    auto add = [&curves](const double* values, int count) {
        std::vector<std::uint64_t> bits(values != nullptr ? static_cast<std::size_t>(count) : 0);
        if (!bits.empty()) std::memcpy(bits.data(), values, bits.size() * sizeof(double));
        curves.push_back(std::move(bits));
    };
    for (int i = 0; i < unit.GetContainersCount(); ++i) {
        const TFluorDataSet& ds = *unit.GetContainer(i)->DataSet;
        add(ds.Time, ds.GetChannelsCount());
        for (const double* values : ds.Experiment) add(values, ds.GetChannelsCount());
    }
    return curves;
}

class WindowGenerationAllocation : public ::testing::Test {
protected:
    static constexpr AnalysisKind Kind = AnalysisKind::Autocorrelation;

    void SetUp() override
    {
        if (const char* missing = MissingSweepPlugin()) GTEST_SKIP() << "Waits for " << missing;
        Form = ShowSweepWindow(Folder);
        ASSERT_NE(Form, nullptr);
        // The boxes are the program's own Qt boxes, closed with OK as soon
        // as they are up; the check comes first, as the box is asked for.
        Saved = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            CheckAtBox(request.Text);
            return gui::ShowQtMessageBox(request);
        });
        Closer.setInterval(1);
        QObject::connect(&Closer, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        });
        Closer.start();
    }
    void TearDown() override
    {
        if (Saved) rtl::SetMessageBoxSink(Saved);
        Form.reset();
    }

    void Import() { ASSERT_TRUE(ImportThroughWizard(*Form, Folder.Path(), "meas001.spc")); }

    std::vector<std::string> UnitNames() const
    {
        std::vector<std::string> names;
        const TExperiment& e = *Form->Experiment();
        for (int i = 0; i < e.GetDataUnitsCount(Kind); ++i) names.push_back(e.GetDataUnit(Kind, i)->Name);
        return names;
    }
    std::vector<std::string> ListNames() const
    {
        std::vector<std::string> names;
        const QListWidget* list = Form->ListViewOfAnalysisType(Kind);
        for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
        return names;
    }
    // The units as a run without failure left them, curves and all.
    bool CleanUnits() const
    {
        if (UnitNames() != CleanNames) return false;
        for (int i = 0; i < Form->Experiment()->GetDataUnitsCount(Kind); ++i) {
            const TDataUnit& unit = *Form->Experiment()->GetDataUnit(Kind, i);
            if (unit.CurvesMissing || CurvesOf(unit) != CleanCurves[static_cast<std::size_t>(i)]) return false;
        }
        return true;
    }
    // What a failed generation may leave: a failed Sliding generation no
    // sliding unit (or those of a clean run, untouched or whole); a failed
    // Initial generation its initial unit marked as having no curves (or
    // whole), and the sliding units as they were.
    bool LeftAsItMay() const
    {
        const TExperiment& e = *Form->Experiment();
        if (Guesses) return CleanUnits();
        if (Mode == TGenerationMode::Sliding) return e.GetDataUnitsCount(Kind) == 1 || CleanUnits();
        if (UnitNames() != CleanNames) return false;
        for (int i = 1; i < e.GetDataUnitsCount(Kind); ++i)
            if (CurvesOf(*e.GetDataUnit(Kind, i)) != CleanCurves[static_cast<std::size_t>(i)]) return false;
        const TDataUnit& initial = *e.GetDataUnit(Kind, 0);
        return initial.CurvesMissing || CurvesOf(initial) == CleanCurves[0];
    }

    // A box is asked for: what the failed work made must be given back
    // already (the units removed or marked) or stand whole.
    void CheckAtBox(const std::string& text)
    {
        Texts.push_back(text);
        if (!CleanNames.empty() && !LeftAsItMay()) ++BoxesBeforeRelease;
    }

    void Generate(int failing, bool& escaped, bool& failed)
    {
        escaped = false;
        FailAllocationAfter(failing, TFailingThreads::Arming);
        try {
            if (Guesses)
                Form->GenerateSelectedIGMenuItemClick();
            else
                Form->RunGeneration(Kind, Mode);
        } catch (...) {
            escaped = true;
        }
        failed = failing >= 0 && !AllocationFailureArmed();
        FailAllocationAfter(-1);
        // The states a failed command could not make come with the next event.
        QCoreApplication::processEvents();
    }

    TTempFolder Folder;
    std::unique_ptr<TMainForm> Form;
    rtl::TMessageBoxSink Saved;
    QTimer Closer;
    std::vector<std::string> Texts;
    std::vector<std::string> CleanNames;
    std::vector<TCurves> CleanCurves;
    int BoxesBeforeRelease = 0;
    TGenerationMode Mode = TGenerationMode::Initial;
    // Generate > Selected (the initial guesses of the selected unit) in
    // place of a generation.
    bool Guesses = false;
};

TEST_F(WindowGenerationAllocation, EveryFailedAllocationOfAGenerationIsToldAfterWhatItMadeWentAndTheRetryMakesIt)
{
    Import();
    TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*Form, "TeskDataSetFrame");
    frame->SetSlidingRangeBegin(0.125);
    frame->SetSlidingRangeEnd(0.875);
    frame->SetInitialRangeBegin(0.25);
    frame->SetInitialRangeEnd(0.5);
    Form->Options()->LinearACChannelsCount = 175;
    QApplication::processEvents();
    // The sweep's window is not drawn: an allocation that fails inside Qt's
    // own painting leaves Qt's painter open for good, which no code of the
    // program can answer for. Everything else runs as on the screen, the
    // boxes drawn included.
    Form->hide();
    QApplication::processEvents();

    struct TCase {
        const char* what;
        TGenerationMode mode;
        bool guesses;
        // 0 by time, 1 by photons, 2 by burst.
        int slidingType;
        // Windows by time in seconds, by photons in photons.
        double step;
    };
    const TCase cases[] = {
        {"Generate > Sliding by time", TGenerationMode::Sliding, false, 0, 0.25},
        {"Generate > Sliding by photons", TGenerationMode::Sliding, false, 1, 4000},
        {"Generate > Sliding by burst", TGenerationMode::Sliding, false, 2, 0.25},
        {"Generate > Initial", TGenerationMode::Initial, false, 0, 0.25},
        {"Generate > Selected", TGenerationMode::Sliding, true, 0, 0.25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        frame->SelectedBursts()->Clear();
        if (c.slidingType == 2)
            for (double begin : {0.2, 0.45, 0.7}) frame->SelectedBursts()->Add(IntervalLine(begin, begin + 0.15));
        Guesses = false;
        Form->Options()->SlidingUnitsType = c.slidingType;
        Form->Options()->SlidingStep = c.step;
        Form->Options()->SlidingWindowWidth = c.step;
        bool escaped = false;
        bool failed = false;
        CleanNames.clear();
        Mode = TGenerationMode::Initial;
        Generate(-1, escaped, failed);
        Mode = TGenerationMode::Sliding;
        Generate(-1, escaped, failed);
        Mode = c.mode;
        Guesses = c.guesses;
        // The guesses of a sliding unit.
        if (Guesses) Form->ListViewOfAnalysisType(Kind)->setCurrentRow(1);
        ASSERT_FALSE(escaped);
        ASSERT_EQ(Texts, std::vector<std::string>{});
        CleanNames = UnitNames();
        ASSERT_GE(CleanNames.size(), 3u);
        CleanCurves.clear();
        for (int i = 0; i < Form->Experiment()->GetDataUnitsCount(Kind); ++i)
            CleanCurves.push_back(CurvesOf(*Form->Experiment()->GetDataUnit(Kind, i)));
        ASSERT_EQ(ListNames(), CleanNames);

        int failures = 0;
        int boxes = 0;
        for (int skipped = 0;; ++skipped) {
            SCOPED_TRACE("allocation " + std::to_string(skipped) + " fails");
            Texts.clear();
            Generate(skipped, escaped, failed);
            EXPECT_FALSE(escaped);
            EXPECT_EQ(BoxesBeforeRelease, 0);
            for (const std::string& text : Texts) {
                // Words that say what ran out, never the standard library's.
                EXPECT_EQ(text.rfind("Not enough memory", 0), 0u) << text;
                EXPECT_EQ(text.find("bad_alloc"), std::string::npos) << text;
            }
            boxes += static_cast<int>(Texts.size());
            EXPECT_TRUE(LeftAsItMay()) << UnitNames().size() << " units";
            EXPECT_EQ(ListNames(), UnitNames());
            // The window is idle again, its commands on.
            EXPECT_FALSE(Form->IsBusy());
            EXPECT_TRUE(Command(*Form, "GenerateSlidingACMenuItem")->isEnabled());
            EXPECT_TRUE(Command(*Form, "GenerateInitialACMenuItem")->isEnabled());

            Texts.clear();
            bool retryFailed = false;
            Generate(-1, escaped, retryFailed);
            EXPECT_FALSE(escaped);
            EXPECT_EQ(Texts, std::vector<std::string>{});
            EXPECT_TRUE(CleanUnits());
            EXPECT_EQ(ListNames(), CleanNames);
            if (Guesses) {
                EXPECT_EQ(Form->ListViewOfAnalysisType(Kind)->currentRow(), 1);
            }
            if (::testing::Test::HasFailure()) return;
            if (!failed) break;
            ++failures;
        }
        std::printf("%s through the window: %d failing runs, %d boxes\n", c.what, failures, boxes);
        EXPECT_GT(failures, c.guesses ? 20 : 100);
        if (!c.guesses) {
            EXPECT_GT(boxes, 0);
        }
    }
}

}  // namespace
