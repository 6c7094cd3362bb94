// The units' state as the experiment owns it: marking units not analysed,
// the confidence-interval switch, the copy of the initial unit's parameters
// to the sliding units, the fits, the user's edits of a parameter or a
// property, and what each announces to its observers, in order.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Messagerecorder.h"
#include "SysLib/Conversions.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "framework/Property.h"
#include "rtl/Exceptions.h"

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

// A tail of units goes in one step: each is announced while whole, then
// none of them is left. One that an object outside reaches is deleted
// before the call returns; the others may be freed afterwards, on the
// helper.
TEST_F(ExperimentStateTest, ATailOfUnitsGoesAtOnce)
{
    AddUnit(AnalysisKind::FCS, "DataSet_Initial");
    AddUnit(AnalysisKind::FCS, "W1");
    TDataUnit* linked = AddUnit(AnalysisKind::FCS, "W2", {"Total"});
    AddUnit(AnalysisKind::FCS, "W3", {});
    TFluorDataSet outside;
    linked->FindContainer("Total")->DataSet->AddInvalidateLink(&outside);
    outside.AddInvalidateLink(linked->FindContainer("Total")->DataSet.get());
    Recorder.Events.clear();
    Experiment.DeleteDataUnits(AnalysisKind::FCS, 1);
    EXPECT_EQ(Recorder.Events, (TTexts{"removed 4 W1/2", "removed 4 W2/1", "removed 4 W3/0"}));
    EXPECT_TRUE(outside.InvalidateLinks().empty());
    EXPECT_EQ(Experiment.GetDataUnitsCount(AnalysisKind::FCS), 1);
    EXPECT_EQ(Experiment.FindDataUnit(AnalysisKind::FCS, "W1"), nullptr);
    Experiment.WaitForFreeing();
    // The names are free again.
    TDataUnit* again = Experiment.AddDataUnit(AnalysisKind::FCS, "W1");
    EXPECT_EQ(Experiment.IndexOfDataUnit(AnalysisKind::FCS, again), 1);
    Recorder.Events.clear();
    Experiment.DeleteDataUnits(AnalysisKind::FCS, 2);
    Experiment.DeleteDataUnits(AnalysisKind::FCCS, 0);
    EXPECT_TRUE(Recorder.Events.empty());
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

// Every observer hears an announcement, from a copy made in room kept for
// it: one that leaves while it is told does not keep the next from hearing
// it, and one that announces from inside another announcement is heard by
// all, each announcement in its turn.
TEST_F(ExperimentStateTest, AnObserverMayLeaveOrAnnounceWhileItIsTold)
{
    TDataUnit* a = AddUnit(AnalysisKind::FCS, "A");
    TDataUnit* b = AddUnit(AnalysisKind::FCS, "B");
    struct TReacting : TRecorder {
        std::function<void(TDataUnit&)> React;
        void UnitAnalysedChanged(AnalysisKind kind, TDataUnit& unit) override
        {
            TRecorder::UnitAnalysedChanged(kind, unit);
            if (React) React(unit);
        }
    } first;
    TRecorder last;
    Experiment.RemoveObserver(&Recorder);
    Recorder.Events.clear();
    Experiment.AddObserver(&first);
    Experiment.AddObserver(&Recorder);
    Experiment.AddObserver(&last);

    first.React = [&](TDataUnit& unit) {
        if (&unit == a) Experiment.MarkUnitNotAnalysed(AnalysisKind::FCS, *b);
    };
    Experiment.MarkUnitNotAnalysed(AnalysisKind::FCS, *a);
    // The first hears A, then B from its own announcement; the others hear
    // B within A's announcement, before A reaches them.
    EXPECT_EQ(first.Events, (TTexts{"analysed 4 A=0", "analysed 4 B=0"}));
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 4 B=0", "analysed 4 A=0"}));
    EXPECT_EQ(last.Events, (TTexts{"analysed 4 B=0", "analysed 4 A=0"}));

    for (TRecorder* observer : {static_cast<TRecorder*>(&first), &Recorder, &last}) observer->Events.clear();
    first.React = [&](TDataUnit&) { Experiment.RemoveObserver(&first); };
    Experiment.MarkUnitNotAnalysed(AnalysisKind::FCS, *a);
    Experiment.MarkUnitNotAnalysed(AnalysisKind::FCS, *b);
    EXPECT_EQ(first.Events, TTexts{"analysed 4 A=0"});
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 4 A=0", "analysed 4 B=0"}));
    EXPECT_EQ(last.Events, (TTexts{"analysed 4 A=0", "analysed 4 B=0"}));
    Experiment.RemoveObserver(&last);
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

// The lists show a unit's image from what the experiment announces: a fit
// announces its unit once it is over, also when it raises (or its
// preparation does); a sliding pass announces each sliding unit once after
// its last line, also those a Stop left alone. No model is installed here, so every container is reported
// and left not analysed.
TEST_F(ExperimentStateTest, FitsAnnounceTheirUnitsAfterwardsAlsoWhenTheyRaiseOrStop)
{
    TDataUnit* initial = AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    for (int i = 1; i <= 3; ++i) AddUnit(AnalysisKind::Fluorescence, "Window " + std::to_string(i));
    AddUnit(AnalysisKind::FCS, "DataSet_Initial");
    AddUnit(AnalysisKind::FCS, "F 1");
    // A disabled kind is not walked and not announced.
    AddUnit(AnalysisKind::IATD, "DataSet_Initial");
    AddUnit(AnalysisKind::IATD, "I 1");
    for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::FCS, AnalysisKind::IATD})
        for (int i = 0; i < Experiment.GetDataUnitsCount(kind); ++i) Experiment.GetDataUnit(kind, i)->MarkNotAnalysed();
    // The progress lines go among the announcements; `raiseAt` raises on
    // its line, `stopAt` presses Stop on it.
    std::string raiseAt, stopAt;
    Experiment.OnMessage = [&](const std::string& text, int) {
        if (text.empty()) return 0;
        if (text == raiseAt) throw std::runtime_error("sink failed");
        if (text == stopAt) Experiment.Stop();
        Recorder.Events.push_back("line " + text);
        return 0;
    };

    // Raised by the first container: announced all the same, and only once.
    Recorder.Events.clear();
    raiseAt = "Analyzing DataSet_Initial -> Total";
    EXPECT_THROW(Experiment.AnalyzeDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), std::runtime_error);
    EXPECT_EQ(Recorder.Events, (TTexts{"line Fluorescence analysis", "analysed 1 DataSet_Initial=0"}));
    EXPECT_FALSE(initial->IsAnalyzed());

    // A unit that cannot take its analysis window: no fit, no line, and
    // the unit announced all the same.
    raiseAt.clear();
    Recorder.Events.clear();
    const auto refuse = [](AnalysisKind, TDataUnit&) { throw rtl::Exception("Incorrect End analysis channel value"); };
    EXPECT_THROW(Experiment.AnalyzeDataUnit(AnalysisKind::Fluorescence, "Window 1", refuse), rtl::Exception);
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 1 Window 1=0"}));

    // A fit that ends: the announcement comes after its last line.
    Recorder.Events.clear();
    Experiment.AnalyzeDataUnit(AnalysisKind::Fluorescence, "Window 2");
    ASSERT_GE(Recorder.Events.size(), 2u);
    EXPECT_EQ(Recorder.Events[Recorder.Events.size() - 2], "line Fluorescence analysis is finished.");
    EXPECT_EQ(Recorder.Events.back(), "analysed 1 Window 2=0");

    // Stopped in the first window: every sliding unit of the enabled kinds
    // once, in list order, after the pass's last line; no initial unit.
    Experiment.EnableAnalysisType(AnalysisKind::Fluorescence, true);
    Experiment.EnableAnalysisType(AnalysisKind::FCS, true);
    const TTexts announced = {"analysed 1 Window 1=0", "analysed 1 Window 2=0", "analysed 1 Window 3=0",
                              "analysed 4 F 1=0"};
    const auto tail = [this](std::size_t n) {
        return n <= Recorder.Events.size()
                   ? TTexts(Recorder.Events.end() - static_cast<std::ptrdiff_t>(n), Recorder.Events.end())
                   : TTexts{};
    };
    const auto lines = [this] {
        std::size_t count = 0;
        for (const std::string& event : Recorder.Events) count += event.rfind("line ", 0) == 0 ? 1 : 0;
        return count;
    };
    // Each sliding unit is prepared before the pass's first line.
    Recorder.Events.clear();
    stopAt = "Analyzing Window 1 -> Channel1";
    TTexts prepared;
    Experiment.AnalyzeSlidingUnits([&](AnalysisKind, TDataUnit& unit) {
        if (Recorder.Events.empty()) prepared.push_back(unit.Name);
    });
    EXPECT_EQ(prepared, (TTexts{"Window 1", "Window 2", "Window 3", "F 1"}));
    EXPECT_EQ(Recorder.Events.size(), lines() + announced.size());
    EXPECT_EQ(tail(announced.size()), announced);
    EXPECT_EQ(tail(announced.size() + 1).front(), "line " + Experiment.GetStopText());

    // Raised in the second window: the same announcements before the error
    // leaves.
    stopAt.clear();
    raiseAt = "Analyzing Window 2 -> Total";
    Recorder.Events.clear();
    EXPECT_THROW(Experiment.AnalyzeSlidingUnits(), std::runtime_error);
    EXPECT_EQ(Recorder.Events.size(), lines() + announced.size());
    EXPECT_EQ(tail(announced.size()), announced);
}

// The user's edits of a shown container: a refused or unchanged text
// changes and announces nothing; an edit of the initial unit takes the
// results of the kind's containers of that name, another unit's edit only
// its own container's.
TEST_F(ExperimentStateTest, EditsOfAParameterOrAPropertyMarkWhatLostItsResult)
{
    TDataUnit* initial = AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    TDataUnit* window = AddUnit(AnalysisKind::Fluorescence, "Window 1");
    TDataUnit* other = AddUnit(AnalysisKind::FCS, "DataSet_Initial");
    TParameter* tau = AddParameter(initial, "tau1", 2, 0.5, 9);
    TParameter* windowTau = AddParameter(window, "tau1", 3, 0.5, 9);
    Recorder.Events.clear();
    const auto edit = [&](TDataUnit* unit, TParameter* p, TParameterField field, const std::string& text) {
        return Experiment.EditParameter(AnalysisKind::Fluorescence, *unit, "Total", *p, field, text);
    };

    // Refused: the message, and nothing changes.
    try {
        edit(initial, tau, TParameterField::Value, "12");
        ADD_FAILURE() << "accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Value must be between Minimum and Maximum");
    }
    EXPECT_THROW(edit(window, windowTau, TParameterField::Minimum, "x"), std::exception);
    // The shown text, and a flag as it is: no change.
    EXPECT_FALSE(edit(initial, tau, TParameterField::Value, FormatNumber3(2)));
    EXPECT_FALSE(edit(initial, tau, TParameterField::Fixed, "false"));
    EXPECT_TRUE(Recorder.Events.empty());
    EXPECT_EQ(tau->Value, 2);
    EXPECT_EQ(windowTau->LeftMargin, 0.5);
    for (TDataUnit* unit : {initial, window, other}) EXPECT_TRUE(unit->IsAnalyzed()) << unit->Name;

    // The initial unit: "Total" of every unit of the kind, once each.
    EXPECT_TRUE(edit(initial, tau, TParameterField::Maximum, "20"));
    EXPECT_EQ(tau->RightMargin, 20);
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 1 DataSet_Initial=0", "analysed 1 Window 1=0", "reset 1"}));
    for (TDataUnit* unit : {initial, window}) {
        EXPECT_FALSE(unit->FindContainer("Total")->Analyzed);
        EXPECT_TRUE(unit->FindContainer("Channel1")->Analyzed);
    }
    EXPECT_TRUE(other->IsAnalyzed());

    // A sliding unit: its own container only.
    initial->FindContainer("Total")->Analyzed = true;
    Recorder.Events.clear();
    EXPECT_TRUE(edit(window, windowTau, TParameterField::Fixed, "true"));
    EXPECT_TRUE(windowTau->Fixed);
    EXPECT_EQ(Recorder.Events, (TTexts{"analysed 1 Window 1=0"}));
    EXPECT_TRUE(initial->FindContainer("Total")->Analyzed);

    // A property that remakes the model's parameters: every step in its
    // order, the window the data set refuses reported on the way.
    for (TDataUnit* unit : {initial, window}) unit->FindContainer("Total")->Analyzed = true;
    int terms = 1;
    TIntProperty property;
    property.SetValuePointer(&terms, [&terms](int v) { terms = v; });
    property.SetMin(1);
    property.SetMax(3);
    property.RecalculateOnChange = true;
    TExperiment::TPropertyEditHooks hooks;
    hooks.AnalysisWindow = [this](int& start, int& end) {
        Recorder.Events.push_back("window");
        start = 5000;
        end = 6000;
        return true;
    };
    hooks.ParametersChanged = [this] { Recorder.Events.push_back("parameters"); };
    hooks.BuildDependenceSeries = [this] { Recorder.Events.push_back("series"); };
    hooks.ResultDropped = [this] { Recorder.Events.push_back("dropped"); };
    hooks.ShowError = [this](const std::string& message) { Recorder.Events.push_back("error " + message); };
    const auto editProperty = [&](const std::string& text) {
        return Experiment.EditProperty(AnalysisKind::Fluorescence, *initial, "Total", property, text, hooks);
    };

    // Refused by the property (its own warning), or the same text: nothing.
    TMessageRecorder boxes;
    Recorder.Events.clear();
    EXPECT_FALSE(editProperty("4").Accepted);
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(editProperty("1").Accepted);
    EXPECT_TRUE(Recorder.Events.empty());
    EXPECT_EQ(terms, 1);
    EXPECT_TRUE(initial->IsAnalyzed());

    const TExperiment::TPropertyEditResult result = editProperty("2");
    EXPECT_TRUE(result.Accepted);
    EXPECT_FALSE(result.PropertiesChanged);
    EXPECT_EQ(terms, 2);
    EXPECT_EQ(Recorder.Events, (TTexts{"window", "error Incorrect End analysis channel value", "parameters", "series",
                                       "analysed 1 DataSet_Initial=0", "dropped", "analysed 1 DataSet_Initial=0",
                                       "analysed 1 Window 1=0", "reset 1"}));
    EXPECT_FALSE(window->FindContainer("Total")->Analyzed);
    EXPECT_TRUE(window->FindContainer("Channel1")->Analyzed);
}

}  // namespace
