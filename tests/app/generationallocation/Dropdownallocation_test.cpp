// A generation button's drop-down item with each of the program's own
// allocations of its choice made to fail in turn (the button's new image is
// an icon made for it): nothing reaches Qt, one box says what ran out, the
// button keeps its mode and its checked item, and no generation runs; the
// same choice again takes the mode and runs it once.

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>

#include <string>
#include <utility>
#include <vector>

#include "Failingallocation.h"
#include "app/Generationcommand.h"
#include "app/Maincommands.h"
#include "rtl/Messagebox.h"

namespace {

// Records the generations run; every other command is no part of this.
class TGenerationHandlers : public TCommandHandlers {
public:
    std::vector<std::pair<AnalysisKind, TGenerationMode>> Runs;

    void ImportTeskDataMenuItemClick() override {}
    void TeskDataConfigurationMenuItemClick() override {}
    void ExportDataMenuItemClick() override {}
    void ExportMacroDataMenuItemClick() override {}
    void ExportACMenuItemClick() override {}
    void ExitMenuItemClick() override {}
    void MacroTimeChartsMenuItemClick() override {}
    void FPChartMenuItemClick() override {}
    void CPChartMenuItemClick() override {}
    void ShiftDetectionMenuItemClick() override {}
    void ViewAnalysisInfoMenuItemClick(bool) override {}
    void OptionsMenuItemClick() override {}
    void RunGeneration(AnalysisKind kind, TGenerationMode mode) override { Runs.emplace_back(kind, mode); }
    void GenerateSelectedIGMenuItemClick() override {}
    void GenerateSlidingIGMenuItemClick() override {}
    void SelectedDataUnitAnalysisMenuItemClick() override {}
    void SlidingAnalysisMenuItemClick() override {}
    void StopMenuItemClick() override {}
    void CIBtnClick() override {}
    void AboutMenuItemClick() override {}
};

TEST(GenerationDropDownAllocation, AFailedChoiceKeepsTheModeRunsNothingAndSaysSoOnce)
{
    QMainWindow window;
    TGenerationHandlers handlers;
    TMainCommands commands(window, handlers);
    auto* sliding = window.findChild<QAction*>(QStringLiteral("ACSlidingGenetationLMI"));
    auto* initial = window.findChild<QAction*>(QStringLiteral("ACInitialGenetationLMI"));
    ASSERT_NE(sliding, nullptr);
    ASSERT_NE(initial, nullptr);
    constexpr AnalysisKind Kind = AnalysisKind::Autocorrelation;
    ASSERT_EQ(commands.GenerationMode(Kind), TGenerationMode::Initial);

    std::vector<rtl::TMessageBoxRequest> boxes;
    const rtl::TMessageBoxSink saved = rtl::SetMessageBoxSink([&boxes](const rtl::TMessageBoxRequest& request) {
        boxes.push_back(request);
        return static_cast<int>(rtl::mrOk);
    });
    // The record of a run needs no memory while a failure is armed: the
    // window's own RunGeneration tells its failures itself.
    handlers.Runs.reserve(4);
    boxes.reserve(4);
    int failures = 0;
    for (int k = 0;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        boxes.clear();
        handlers.Runs.clear();
        FailAllocationAfter(k, TFailingThreads::Arming);
        sliding->trigger();
        const bool failed = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        if (!failed) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(commands.GenerationMode(Kind), TGenerationMode::Sliding);
            EXPECT_TRUE(sliding->isChecked());
            EXPECT_EQ(handlers.Runs,
                      (std::vector<std::pair<AnalysisKind, TGenerationMode>>{{Kind, TGenerationMode::Sliding}}));
            break;
        }
        ++failures;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, TGenerationCommand::NoMemoryToStartText);
        EXPECT_EQ(boxes[0].Icon, rtl::TMsgIcon::Error);
        EXPECT_TRUE(handlers.Runs.empty());
        EXPECT_EQ(commands.GenerationMode(Kind), TGenerationMode::Initial);
        EXPECT_TRUE(initial->isChecked());
        EXPECT_FALSE(sliding->isChecked());
    }
    rtl::SetMessageBoxSink(saved);
    // The choice makes the button's icon: at least that can fail.
    EXPECT_GT(failures, 0);
}

}  // namespace
