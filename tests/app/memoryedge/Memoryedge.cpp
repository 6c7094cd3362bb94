// The memory-edge scenario on the real program, for tools/memory-edge.sh,
// which runs it under address-space limits. The program starts as
// bin/Velkor starts (StartProgram: the Qt box sink and the program's event
// pump; the main window placed as the program places it) and is driven as a
// user drives it: the measurement imported through the wizard, Generate >
// Initial of the scenario's kind, F7, the sliding step typed into the
// Options dialog, Generate > Sliding, a coarser step, Generate > Sliding
// again and the sliding analysis, each command through its menu item. Every
// box that appears is closed with a click on its button. A step fails when
// it shows a box, writes a line about memory or does not make what it
// makes; it is then run once more. Every step is run, whatever the one
// before did, but for one whose command is off. Then File > Exit closes the
// window.
//
//   velkor_memoryedge MEASUREMENT CONFIG_FILE
//
// VELKOR_EDGE_SCENARIO chooses the kind and the steps:
//   anisotropy       (the default) anisotropy decays, steps 0.03 s then 0.1 s
//   autocorrelation  autocorrelations, steps 0.01 s then 0.1 s
//   decays           fluorescence decays, steps 0.01 s then 0.1 s, no fits
//                    (no shipped model fits them)
//   dialogs          anisotropy decays, Initial, F7, about thirty sliding
//                    units (step 2 s); then Options, About and Export Data,
//                    each opened and cancelled with the program's own limit
//                    set at its size - 8 MB, - 2 MB and + 2 MB (run it
//                    without a limit of the script's), each followed by
//                    About without the limit: the next command works
//
// Its records (Records.h), in the order things happen:
//   step NAME                  a step starts (retry NAME: its second run)
//   line TEXT                  a line the progress list got
//   box TEXT                   a box on the screen, then clicked
//   outcome NAME ok|failed|off MADE BOXES MEMORY_LINES COUNT WHY_LINES
//                              the step's result (retried ...: its second
//                              run's; off: its command was off); MADE says
//                              whether it made what it makes (yes/no),
//                              COUNT counts it (units, analysed units),
//                              WHY_LINES counts the lines that say which
//                              units were left unfitted (a fit of the data
//                              that ended outside its margins, say)
//   memory NAME VMSIZE VMPEAK VMHWM   the address space after it, in KiB
//   note TEXT                  what else the harness met
//   exit                       File > Exit is clicked
//   closed STATUS              the message loop ended
//   end STATUS                 the program returns
//   signal NUMBER NAME         a fatal signal, then the raw stack frames

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QDialog>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sys/resource.h>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mainformwidgets.h"
#include "Records.h"
#include "Wizardimport.h"
#include "app/Main.h"
#include "app/Programstart.h"
#include "gui/Eventguard.h"
#include "rtl/Memoryreserve.h"
#include "app/Termination.h"
#include "app/Windowplacement.h"
#include "dialogs/Optionsdlg.h"
#include "dialogs/rules/Optionsdlgrules.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "rtl/Messagebox.h"
#include "session/Optionsinfo.h"
#include "views/Chartsettings.h"

namespace {

// The scenario's kind and the suffix of its generation commands.
AnalysisKind Kind = AnalysisKind::Anisotropy;
std::string KindSuffix = "AD";
// The dialogs at the program's own limit instead of the finer steps.
bool Dialogs = false;

// What the running step has shown of failures so far.
struct TFailureSigns {
    long long Boxes = 0;
    long long MemoryLines = 0;
    long long WhyLines = 0;
} Signs;

// Records the text of the box that is open and clicks its button once the
// box is on the screen (a user clicks what is shown): OK, else the default
// or the escape button.
class TBoxCloser {
public:
    TBoxCloser()
    {
        Timer.setInterval(50);
        QObject::connect(&Timer, &QTimer::timeout, [this] { CloseOpenBox(); });
        Timer.start();
    }
    static bool BoxOpen() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }

private:
    void CloseOpenBox()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return LeaveNoDialogOpen(modal);
        // Recorded at once, clicked once on the screen.
        if (box != Seen) {
            Seen = box;
            TRecord("box") << box->text();
            ++Signs.Boxes;
        }
        if (!box->isVisible() || box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) return;
        // A box that stays after its click (the click came too early) is
        // clicked again a while later.
        if (Clicked == box && SinceClick.elapsed() < 2000) return;
        Clicked = box;
        SinceClick.start();
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr) button = box->defaultButton();
        if (button == nullptr) button = box->escapeButton();
        if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
    }

    // A dialog the scenario drives (the wizard, Options) is driven as soon
    // as it is in front. One that stays there a long while was opened where
    // the scenario did not expect it, or missed its driver: it is cancelled
    // as a user cancels it, so that the run goes on rather than hang.
    void LeaveNoDialogOpen(QWidget* modal)
    {
        if (modal != InFront) {
            InFront = modal;
            SinceInFront.start();
        } else if (modal != nullptr && SinceInFront.elapsed() > 30000) {
            TRecord("note") << "a dialog nobody drove was cancelled" << modal->windowTitle();
            QTest::keyClick(modal, Qt::Key_Escape);
            SinceInFront.start();
        }
    }

    QTimer Timer;
    QPointer<QMessageBox> Seen;
    QPointer<QMessageBox> Clicked;
    QElapsedTimer SinceClick;
    QPointer<QWidget> InFront;
    QElapsedTimer SinceInFront;
};

// The sliding analysis's summary of units it left unfitted: a failure of
// the data's, told in words, not one of memory.
bool SaysWhyNotFitted(const QString& text)
{
    return text.contains(QLatin1String(" not analysed"));
}

bool SaysMemory(const QString& text)
{
    return text.contains(QLatin1String("memory"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("bad_alloc"), Qt::CaseInsensitive);
}

// Records every line the progress list gets, as it gets it. A line
// rewritten in place is a percentage: only one that says more is recorded.
void RecordProgressLines(TMainForm& form)
{
    auto* list = Named<QListWidget>(form, "ProgressListBox");
    const auto record = [list](int row) {
        const QListWidgetItem* item = list->item(row);
        if (item == nullptr) return;
        const QString text = item->text();
        TRecord("line") << text;
        if (SaysMemory(text)) ++Signs.MemoryLines;
        if (SaysWhyNotFitted(text)) ++Signs.WhyLines;
    };
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                     [record](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row) record(row);
                     });
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, list,
                     [list, record](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row) {
                             const QListWidgetItem* item = list->item(row);
                             if (item != nullptr && !item->text().endsWith(QLatin1Char('%'))) record(row);
                         }
                     });
}

// Lets the program run as it does when the user looks on, until no box is
// open or waiting to be shown.
void Settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 400 || TBoxCloser::BoxOpen()) {
        QTest::qWait(20);
        if (waited.elapsed() > 60000) break;
    }
}

// What a step did: whether its command was offered (a user cannot click a
// grey item), whether it made what it makes, and how much of it.
struct TMade {
    bool Offered = true;
    bool Made = false;
    long long Count = 0;
};
constexpr TMade NotOffered{false, false, 0};

struct TStep {
    const char* Name;
    std::function<TMade()> Run;
};

int Units(const TMainForm& form)
{
    return form.Experiment()->GetDataUnitsCount(Kind);
}

bool Offered(const TMainForm& form, const char* command)
{
    return Command(form, command)->isEnabled();
}

// A generation command's click: the units of the kind all have their
// curves afterwards, and there is more than one for a sliding one.
TMade Generate(TMainForm& form, const char* command, bool sliding)
{
    if (!Offered(form, command)) return NotOffered;
    Command(form, command)->trigger();
    const int units = Units(form);
    bool whole = units >= (sliding ? 2 : 1);
    for (int i = 0; i < units && whole; ++i) whole = !form.Experiment()->GetDataUnit(Kind, i)->CurvesMissing;
    return {true, whole, units};
}

// File > Import Tesk Data for the measurement's anisotropy: a measurement
// in solution, the board's 4,096 ADC channels of 0.0122 ns typed in (an SPC
// file does not hold them; the clock comes from the file), every other
// setting as the wizard leaves it.
TMade Import(TMainForm& form, const std::filesystem::path& measurement)
{
    if (!Offered(form, "ImportTeskDataMenuItem")) return NotOffered;
    const auto inSolution = [](TTeskWizard& wizard) {
        auto* solution = Named<QRadioButton>(wizard, "IsSolutionRadioButton");
        QTest::mouseClick(solution, Qt::LeftButton, {}, QPoint(8, solution->height() / 2));
    };
    const auto board = [](TTeskWizard& wizard) {
        for (const auto& [edit, text] :
             {std::pair{"ADCChannelsCountEdit", "4096"}, std::pair{"ADCBinTimeEdit", "0.0122"}}) {
            QLineEdit* line = Named<QLineEdit>(wizard, edit);
            line->selectAll();
            QTest::keyClicks(line, QString::fromLatin1(text));
        }
    };
    const bool finished = ImportThroughWizard(form, measurement.parent_path().string(), measurement.filename().string(),
                                              board, inSolution);
    return {true, finished && form.Experiment()->SampleCalculator->GetFlowSource() != nullptr, 0};
}

// View > Options, Sliding page: the step typed in, OK.
TMade SetSlidingStep(TMainForm& form, const char* step, double value)
{
    if (!Offered(form, "OptionsMenuItem")) return NotOffered;
    bool accepted = false;
    // The dialog is driven once it is the window in front: a box may come
    // first.
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TOptionsDlgForm*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        driver.stop();
        Named<QTabWidget>(*dialog, "PageControl")->setCurrentIndex(opSliding);
        QLineEdit* edit = Named<QLineEdit>(*dialog, "TimeStepEdit");
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(step));
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::mouseClick(Named<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
        accepted = dialog->result() == QDialog::Accepted;
        if (dialog->isVisible()) dialog->reject();
    });
    driver.start();
    Command(form, "OptionsMenuItem")->trigger();
    return {true, accepted && std::abs(form.Options()->SlidingStep - value) < 1e-12, 0};
}

// The initial unit clicked in its list, then Run > Selected data unit
// analysis (F7).
TMade FitInitialUnit(TMainForm& form)
{
    QListWidget* list = form.ListViewOfAnalysisType(Kind);
    if (list != nullptr && list->count() > 0) {
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    const char* command = "SelectedDataUnitAnalysisMenuItem";
    if (Units(form) == 0 || !Offered(form, command)) return NotOffered;
    Command(form, command)->trigger();
    const bool analysed = Units(form) > 0 && form.Experiment()->GetDataUnit(Kind, 0)->IsAnalyzed();
    return {true, analysed, analysed ? 1 : 0};
}

// Run > Sliding analysis (F8): every sliding unit fitted.
TMade FitSlidingUnits(TMainForm& form)
{
    const char* command = "SlidingAnalysisMenuItem";
    if (!Offered(form, command)) return NotOffered;
    Command(form, command)->trigger();
    const int units = Units(form);
    int analysed = 0;
    for (int i = 1; i < units; ++i)
        if (form.Experiment()->GetDataUnit(Kind, i)->IsAnalyzed()) ++analysed;
    return {true, units > 1 && analysed == units - 1, analysed};
}

// Runs the step, and once more when it failed. A step whose command is off
// (after an earlier step failed) is recorded as such and not retried.
void RunStep(const TStep& step)
{
    for (const bool retry : {false, true}) {
        TRecord(retry ? "retry" : "step") << step.Name;
        Signs = {};
        const TMade made = step.Run();
        Settle();
        const bool ok = made.Made && Signs.Boxes == 0 && Signs.MemoryLines == 0;
        const char* outcome = !made.Offered ? "off" : ok ? "ok" : "failed";
        TRecord(retry ? "retried" : "outcome") << step.Name << outcome << (made.Made ? "yes" : "no") << Signs.Boxes
                                               << Signs.MemoryLines << made.Count << Signs.WhyLines;
        const TAddressSpace space = ReadAddressSpace();
        TRecord("memory") << step.Name << space.Size << space.Peak << space.Resident;
        if (ok || !made.Offered) return;
    }
}

// The address-space limit of the running program at its size + `offsetMiB`;
// none (as far as the hard limit lets) without an offset.
void LimitAddressSpace(std::optional<long long> offsetMiB)
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur =
        offsetMiB ? static_cast<rlim_t>(ReadAddressSpace().Size * 1024 + *offsetMiB * 1024 * 1024) : limit.rlim_max;
    ::setrlimit(RLIMIT_AS, &limit);
}

// A dialog command's click with the program's limit at its size + offset:
// the dialog, if it opens, is cancelled as a user cancels it. It made what
// it makes when it told at most one box; the limit is lifted after it.
TMade OpenDialogAtLimit(TMainForm& form, const char* command, std::optional<long long> offsetMiB)
{
    if (!Offered(form, command)) return NotOffered;
    QTimer canceller;
    canceller.setInterval(300);
    QObject::connect(&canceller, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && qobject_cast<QMessageBox*>(dialog) == nullptr) dialog->reject();
    });
    canceller.start();
    LimitAddressSpace(offsetMiB);
    Command(form, command)->trigger();
    Settle();
    LimitAddressSpace(std::nullopt);
    return {true, Signs.Boxes <= 1, Signs.Boxes};
}

// The steps of the dialogs scenario after the sliding units are made.
std::vector<TStep> DialogSteps(TMainForm& form)
{
    std::vector<TStep> steps;
    for (const long long offset : {-8LL, -2LL, 2LL})
        for (const auto& [name, command] :
             {std::pair{"options", "OptionsMenuItem"}, std::pair{"about", "AboutMenuItem"},
              std::pair{"export", "ExportDataMenuItem"}}) {
            // Kept for the run: each step names itself with one of them.
            static std::deque<std::string> names;
            names.push_back(std::string(name) + (offset < 0 ? "-" : "+") + std::to_string(std::llabs(offset)) + "MB");
            names.push_back(names.back() + "-next");
            const char* at = names[names.size() - 2].c_str();
            const char* next = names.back().c_str();
            steps.push_back(
                {at, [&form, command = command, offset] { return OpenDialogAtLimit(form, command, offset); }});
            steps.push_back({next, [&form] { return OpenDialogAtLimit(form, "AboutMenuItem", std::nullopt); }});
        }
    return steps;
}

// Every step in turn, whatever the one before did: a user who met a
// failure goes on with what the program still offers (the box of a sliding
// generation that ran out says that fewer windows need less).
void RunScenario(TMainForm& form, const std::filesystem::path& measurement)
{
    if (!QTest::qWaitForWindowExposed(&form, 30000)) TRecord("note") << "the window was not shown within 30 s";
    const std::string initial = "GenerateInitial" + KindSuffix + "MenuItem";
    const std::string sliding = "GenerateSliding" + KindSuffix + "MenuItem";
    const bool fits = Kind != AnalysisKind::Fluorescence;
    const bool fine = Kind != AnalysisKind::Anisotropy;
    const TStep steps[] = {
        {"import", [&] { return Import(form, measurement); }},
        {"initial", [&] { return Generate(form, initial.c_str(), false); }},
        {"fit-initial", [&] { return fits ? FitInitialUnit(form) : NotOffered; }},
        {fine ? "step-0.01" : "step-0.03",
         [&] { return fine ? SetSlidingStep(form, "0.01", 0.01) : SetSlidingStep(form, "0.03", 0.03); }},
        {fine ? "sliding-0.01" : "sliding-0.03", [&] { return Generate(form, sliding.c_str(), true); }},
        {"step-0.1", [&] { return SetSlidingStep(form, "0.1", 0.1); }},
        {"sliding-0.1", [&] { return Generate(form, sliding.c_str(), true); }},
        {"fit-sliding", [&] { return fits ? FitSlidingUnits(form) : NotOffered; }},
    };
    if (Dialogs) {
        for (const TStep& step : {steps[0], steps[1], steps[2]}) RunStep(step);
        RunStep({"step-2", [&] { return SetSlidingStep(form, "2", 2.0); }});
        RunStep({"sliding-2", [&] { return Generate(form, sliding.c_str(), true); }});
        for (const TStep& step : DialogSteps(form)) RunStep(step);
    } else {
        for (const TStep& step : steps) RunStep(step);
    }
    TRecord("exit");
    Command(form, "ExitMenuItem")->trigger();
}

// The program's entry (app/main.cpp) with the scenario run from its
// message loop.
int RunProgram(int& argc, char* argv[], const std::filesystem::path& measurement, const std::string& configFile)
{
    rtl::LimitHeapArenas(rtl::ProgramHeapArenas);
    gui::TGuardedApplication application(argc, argv);
    const std::string title = StartProgram();
    TBoxCloser closer;
    try {
        TMainForm form;
        form.SetConfigFileName(configFile);
        InstallTerminationHandler(&form);
        RecordProgressLines(form);
        ShowMainWindow(form, views::ChartSettingsKey);
        QTimer::singleShot(0, &form, [] { KeepRoomForTheWindow(); });
        QTimer::singleShot(0, &form, [&] { RunScenario(form, measurement); });
        const int result = QApplication::exec();
        TRecord("closed") << static_cast<long long>(result);
        SaveWindowPlacement(form, views::ChartSettingsKey);
        return result;
    } catch (const std::exception& error) {
        rtl::MessageBox(error.what(), title, rtl::TMsgIcon::Error);
        return 0;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    InstallCrashReport();
    if (argc != 3) {
        TRecord("usage") << "velkor_memoryedge MEASUREMENT CONFIG_FILE";
        return 2;
    }
    if (const char* scenario = std::getenv("VELKOR_EDGE_SCENARIO")) {
        if (std::strcmp(scenario, "autocorrelation") == 0) {
            Kind = AnalysisKind::Autocorrelation;
            KindSuffix = "AC";
        } else if (std::strcmp(scenario, "decays") == 0) {
            Kind = AnalysisKind::Fluorescence;
            KindSuffix = "FD";
        } else if (std::strcmp(scenario, "dialogs") == 0) {
            Dialogs = true;
        } else if (std::strcmp(scenario, "anisotropy") != 0) {
            TRecord("usage") << "VELKOR_EDGE_SCENARIO: anisotropy, autocorrelation, decays or dialogs";
            return 2;
        }
    }
    const std::filesystem::path measurement = std::filesystem::absolute(argv[1]);
    const std::string configFile = argv[2];
    int qtArgc = 1;
    const int status = RunProgram(qtArgc, argv, measurement, configFile);
    TRecord("end") << static_cast<long long>(status);
    return status;
}
