// The units' state as the experiment owns it: marking units not analysed,
// the confidence-interval switch, the copy of the initial unit's parameters
// to the sliding units, and what each announces to its observers, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"

namespace {

using TTexts = std::vector<std::string>;

// Records every announcement as a line: "analysed <kind> <unit>" and so on.
class TRecorder : public TExperimentObserver {
public:
    TTexts Events;
    void UnitAdded(AnalysisKind kind, TDataUnit& unit) override { Add("added", kind, unit.Name); }
    void UnitRemoved(AnalysisKind kind, TDataUnit& unit) override
    {
        // Still whole: its containers can be read.
        Add("removed", kind, unit.Name + "/" + std::to_string(unit.GetContainersCount()));
    }
    void UnitAnalysedChanged(AnalysisKind kind, TDataUnit& unit) override
    {
        Add("analysed", kind, unit.Name + (unit.IsAnalyzed() ? "=1" : "=0"));
    }
    void UnitsReset(AnalysisKind kind) override { Add("reset", kind, ""); }
    void CIAnalysisSwitched(bool on) override { Events.push_back(on ? "CI on" : "CI off"); }

private:
    void Add(const char* what, AnalysisKind kind, const std::string& text)
    {
        Events.push_back(std::string(what) + " " + std::to_string(AnalysisKindNumber(kind)) +
                         (text.empty() ? "" : " " + text));
    }
};

class ExperimentStateTest : public ::testing::Test {
protected:
    void SetUp() override { Experiment.AddObserver(&Recorder); }
    void TearDown() override { Experiment.RemoveObserver(&Recorder); }

    // A unit of the kind with analysed containers of the given names.
    TDataUnit* AddUnit(AnalysisKind kind, const std::string& name, const TTexts& containers = {"Total", "Channel1"})
    {
        TDataUnit* unit = Experiment.AddDataUnit(kind, name);
        for (const std::string& c : containers) unit->AddContainer(c)->Analyzed = true;
        return unit;
    }
    static TParameter* AddParameter(TDataUnit* unit, const std::string& name, double value, double left, double right,
                                    bool fixed = false)
    {
        TParameter* p = unit->FindContainer("Total")->AddParameter();
        p->Name = name;
        p->Value = value;
        p->LeftMargin = left;
        p->RightMargin = right;
        p->Fixed = fixed;
        return p;
    }

    TExperiment Experiment;
    TRecorder Recorder;
};

TEST_F(ExperimentStateTest, MarkingAKindTellsEachUnitThenTheKind)
{
    TDataUnit* initial = AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    TDataUnit* window = AddUnit(AnalysisKind::Fluorescence, "Window 1");
    TDataUnit* other = AddUnit(AnalysisKind::Autocorrelation, "DataSet_Initial");
    Recorder.Events.clear();

    // One container name: the others keep their results.
    Experiment.MarkNotAnalysed(AnalysisKind::Fluorescence, "Channel1");
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 1 DataSet_Initial=0", "analysed 1 Window 1=0", "reset 1"}));
    for (TDataUnit* unit : {initial, window}) {
        EXPECT_TRUE(unit->FindContainer("Total")->Analyzed);
        EXPECT_FALSE(unit->FindContainer("Channel1")->Analyzed);
    }

    // The whole kind; another kind is left alone.
    Recorder.Events.clear();
    Experiment.MarkNotAnalysed(AnalysisKind::Fluorescence);
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 1 DataSet_Initial=0", "analysed 1 Window 1=0", "reset 1"}));
    EXPECT_FALSE(window->FindContainer("Total")->Analyzed);
    EXPECT_TRUE(other->IsAnalyzed());

    // One container of one unit: no reset of the kind.
    Recorder.Events.clear();
    Experiment.MarkUnitNotAnalysed(AnalysisKind::Autocorrelation, *other, "Total");
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 3 DataSet_Initial=0"}));
    EXPECT_TRUE(other->FindContainer("Channel1")->Analyzed);
}

TEST_F(ExperimentStateTest, SwitchingCIOnMarksEveryUnitInDisplayOrderAndOffChangesNone)
{
    // Added out of display order: the marking follows Fluorescence,
    // Anisotropy, Autocorrelation, Crosscorrelation, FCS, FCCS, IATD.
    AddUnit(AnalysisKind::IATD, "I");
    AddUnit(AnalysisKind::FCS, "S");
    AddUnit(AnalysisKind::Crosscorrelation, "X");
    AddUnit(AnalysisKind::Fluorescence, "F");
    Recorder.Events.clear();

    Experiment.SwitchCIAnalysis(true);
    EXPECT_TRUE(Experiment.CIAnalysis);
    EXPECT_EQ(Recorder.Events,
              (TTexts{"analysed 1 F=0", "analysed 6 X=0", "analysed 4 S=0", "analysed 5 I=0", "CI on"}));

    Experiment.GetDataUnit(AnalysisKind::FCS, 0)->MarkNotAnalysed();
    Experiment.GetDataUnit(AnalysisKind::FCS, 0)->GetContainer(0)->Analyzed = true;
    Recorder.Events.clear();
    Experiment.SwitchCIAnalysis(false);
    EXPECT_FALSE(Experiment.CIAnalysis);
    EXPECT_EQ(Recorder.Events, (TTexts{"CI off"}));
    EXPECT_TRUE(Experiment.GetDataUnit(AnalysisKind::FCS, 0)->GetContainer(0)->Analyzed);
}

TEST_F(ExperimentStateTest, UnitsComingAndGoingAreAnnouncedWhileWhole)
{
    AddUnit(AnalysisKind::FCS, "A");
    AddUnit(AnalysisKind::FCS, "B", {"Total"});
    AddUnit(AnalysisKind::FCS, "C", {});
    Experiment.DeleteDataUnit(AnalysisKind::FCS, 1);
    // Outside the list: nothing is announced (the descriptor raises).
    EXPECT_ANY_THROW(Experiment.DeleteDataUnit(AnalysisKind::FCS, 5));
    Experiment.ClearDataUnits(AnalysisKind::FCS);
    EXPECT_EQ(Recorder.Events,
              (TTexts{"added 4 A", "added 4 B", "added 4 C", "removed 4 B/1", "removed 4 A/2", "removed 4 C/0"}));
    EXPECT_EQ(Experiment.GetDataUnitsCount(AnalysisKind::FCS), 0);

    // A removed observer hears nothing more.
    Experiment.RemoveObserver(&Recorder);
    Recorder.Events.clear();
    AddUnit(AnalysisKind::FCS, "D");
    EXPECT_TRUE(Recorder.Events.empty());
}

TEST_F(ExperimentStateTest, SlidingUnitsTakeTheInitialParametersWithProgressAndStop)
{
    TDataUnit* initial = AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"});
    AddParameter(initial, "tau1", 2, 0.5, 9);
    AddParameter(initial, "A1", 7, 0, 100, true);
    std::vector<TParameter*> windows;
    for (int i = 1; i <= 3; ++i)
        windows.push_back(AddParameter(AddUnit(AnalysisKind::Fluorescence, "Window " + std::to_string(i), {"Total"}),
                                       "tau1", 3, 0, 100));

    TTexts lines;
    TExperiment::TPassHooks hooks;
    hooks.Write = [&lines](const std::string& text, int line) {
        if (line < 0 || line >= static_cast<int>(lines.size())) {
            lines.push_back(text);
            return static_cast<int>(lines.size()) - 1;
        }
        lines[static_cast<std::size_t>(line)] = text;
        return line;
    };
    // Percentages as they are written on their line.
    TTexts written;
    const auto write = hooks.Write;
    hooks.Write = [&](const std::string& text, int line) {
        written.push_back(text);
        return write(text, line);
    };

    // An earlier Stop does not apply: every window takes the margins and
    // the fixed parameter, and keeps its own admissible value.
    Experiment.Stop();
    Experiment.CopyInitialParametersToSliding(AnalysisKind::Fluorescence, hooks);
    EXPECT_EQ(lines, (TTexts{"Generating parameters of sliding data units...", "done."}));
    EXPECT_EQ(written,
              (TTexts{"Generating parameters of sliding data units...", "25%", "50%", "75%", "100%", "done."}));
    for (const TParameter* p : windows) {
        EXPECT_EQ(p->LeftMargin, 0.5);
        EXPECT_EQ(p->RightMargin, 9);
        EXPECT_EQ(p->Value, 3);
    }
    EXPECT_EQ(Experiment.GetDataUnit(AnalysisKind::Fluorescence, 3)->FindContainer("Total")->FindParameter("A1")->Value,
              7);

    // Stop during the pass, seen before the next unit: the first window
    // changed, the others not, and the line says why it ended.
    initial->FindContainer("Total")->FindParameter("tau1")->LeftMargin = 1;
    lines.clear();
    written.clear();
    hooks.ProcessMessages = [this] { Experiment.Stop(); };
    Experiment.CopyInitialParametersToSliding(AnalysisKind::Fluorescence, hooks);
    EXPECT_EQ(windows[0]->LeftMargin, 1);
    EXPECT_EQ(windows[1]->LeftMargin, 0.5);
    EXPECT_EQ(windows[2]->LeftMargin, 0.5);
    EXPECT_EQ(lines, (TTexts{"Generating parameters of sliding data units...", Experiment.GetStopText()}));
    EXPECT_EQ(written.size(), 3u);
}

}  // namespace
