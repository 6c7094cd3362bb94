#pragma once
// The data-container view over an experiment built in the test, with a
// stand-in for the main window that records what the view asks of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Buildlib.h"
#include "Configfolder.h"
#include "Gridtyping.h"
#include "experiment/Datacontainer.h"
#include "views/Datacontainerviewformunit.h"
#include "experiment/Dataunit.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "Messagerecorder.h"
#include "Named.h"
#include "Tempfolder.h"
#include "components/Markers.h"
#include "gui/Chart.h"
#include "gui/Moxstringgrid.h"
#include "rtl/Numbertext.h"

class TFakeMainWindow : public TDataContainerViewHost, public TExperimentObserver {
public:
    explicit TFakeMainWindow(TExperiment* experiment) : experiment_(experiment) {}

    std::optional<AnalysisKind> Kind = AnalysisKind::Fluorescence;
    // Kinds by their numbers, as the expectations spell them.
    std::map<int, int> Selected;                // kind -> item
    std::map<std::pair<int, int>, int> Images;  // (kind, item) -> image
    std::vector<std::string> Calls;
    std::vector<std::string> Lines;

    TExperiment* ViewExperiment() override { return experiment_; }
    std::optional<AnalysisKind> ActiveAnalysisType() const override { return Kind; }
    int SelectedUnitItem(AnalysisKind kind) const override
    {
        auto it = Selected.find(AnalysisKindNumber(kind));
        return it == Selected.end() ? -1 : it->second;
    }
    TDataUnit* UnitOfItem(AnalysisKind kind, int item) const override { return experiment_->GetDataUnit(kind, item); }
    void UpdateCommandStates(bool busy) override
    {
        Calls.push_back(busy ? "UpdateCommandStates(busy)" : "UpdateCommandStates");
    }
    void UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit) override
    {
        Calls.push_back("UpdateDependenceCharts " + std::to_string(AnalysisKindNumber(kind)) + " " + unit->Name);
    }
    void MarkSelectedUnit(AnalysisKind kind) override
    {
        Calls.push_back("MarkSelectedUnit " + std::to_string(AnalysisKindNumber(kind)));
    }
    // What the main window's lists and dependence charts do when the
    // experiment announces a change: the unit's item image, the kind's
    // chart emptied.
    void UnitAnalysedChanged(AnalysisKind kind, TDataUnit& unit) override
    {
        Images[{AnalysisKindNumber(kind), experiment_->IndexOfDataUnit(kind, &unit)}] = unit.IsAnalyzed() ? 1 : 0;
    }
    void UnitsReset(AnalysisKind kind) override
    {
        Calls.push_back("ResetDependenceCharts " + std::to_string(AnalysisKindNumber(kind)));
    }
    void BuildDependenceSeries(AnalysisKind kind) override
    {
        Calls.push_back("BuildDependenceSeries " + std::to_string(AnalysisKindNumber(kind)));
    }
    void ClearProgressList() override { Lines.clear(); }
    int AddProgressMessage(const std::string& text, int line) override
    {
        if (line < 0 || line >= static_cast<int>(Lines.size())) {
            Lines.push_back(text);
            return static_cast<int>(Lines.size()) - 1;
        }
        Lines[static_cast<std::size_t>(line)] = text;
        return line;
    }
    bool Called(const std::string& call) const
    {
        for (const std::string& c : Calls)
            if (c == call) return true;
        return false;
    }

private:
    TExperiment* experiment_;
};

// The registry store in a folder of the test's own, the program's loader
// over the build's Lib/, an experiment and the view on it.
class DcviewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::SetDecimalSeparator('.');
        loader_ = std::make_unique<TDllLoader>(BuildLib);
        DllLoader = loader_.get();
        Experiment = std::make_unique<TExperiment>();
        Host = std::make_unique<TFakeMainWindow>(Experiment.get());
        Experiment->AddObserver(Host.get());
        View = std::make_unique<TDataContainerViewForm>(Host.get(), ViewOwner);
        View->resize(900, 600);
        View->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        View.reset();
        Experiment->RemoveObserver(Host.get());
        Host.reset();
        Experiment.reset();
        DllLoader = nullptr;
        loader_.reset();
    }

    // A container with a decay of `channels` channels (time = channel),
    // analysed over [start, end] with theory, residuals and their
    // autocorrelation filled from known formulas.
    static TDataContainer* AddContainer(TDataUnit* unit, const std::string& name, int channels = 64, int start = 10,
                                        int end = 40, bool analysed = true)
    {
        TDataContainer* container = unit->AddContainer(name);
        TFluorDataSet& ds = *container->DataSet;
        ds.SetBackground(false);
        ds.SetChannelsCount(channels);
        ds.SetTimeStep(1.0);
        ds.SetEndChannelForAnalysis(end);
        ds.SetStartChannelForAnalysis(start);
        ds.AllocateArrays();
        for (int i = 0; i < channels; ++i) {
            ds.Time[i] = i;
            ds.Experiment[ccTotal][i] = 1000 * std::exp(-i / 10.0) + 1;
        }
        for (int k = 0; k < ds.AnalysedChannelsCount; ++k) {
            ds.ThTotal[k] = 1000 * std::exp(-(start + k) / 10.0);
            ds.RTotal[k] = (k % 2 == 0 ? 1 : -1) * 0.5;
            ds.CTotal[k] = 1.0 / (k + 1);
        }
        container->Analyzed = analysed;
        container->CriterionValue = 1.2345;
        return container;
    }
    static TParameter* AddParameter(TDataContainer* container, const std::string& name, double value, double left,
                                    double right)
    {
        TParameter* p = container->AddParameter();
        p->Name = name;
        p->Value = value;
        p->LeftMargin = left;
        p->RightMargin = right;
        return p;
    }
    void Show(AnalysisKind kind, int item)
    {
        Host->Kind = kind;
        Host->Selected[AnalysisKindNumber(kind)] = item;
        View->ShowSelectedUnit();
        QApplication::processEvents();
    }
    // Types `text` into a cell of a grid through its in-place editor and
    // commits with Enter, as a user does.
    // The view's parts as a user finds them: widgets by name, a series by
    // the title its chart's legend shows.
    QToolButton* Button(const char* name) const { return Named<QToolButton>(*View, name); }
    gui::TMoxStringGrid* Grid(const char* name) const { return Named<gui::TMoxStringGrid>(*View, name); }
    gui::TChart* Chart(const char* name) const { return Named<gui::TChart>(*View, name); }
    QGroupBox* DecaysBox() const { return Named<QGroupBox>(*View, "DecaysBox"); }
    QLineEdit* FitCriterionMemo() const { return Named<QLineEdit>(*View, "FitCriterionMemo"); }
    // The interval marker of the analysis window on the decays chart.
    TInterval* AnalysisWindow() const { return Named<TInterval>(*View, "AnalysisWindow"); }
    gui::TChartSeries* Series(const char* title) const
    {
        for (const gui::TChart* chart : View->findChildren<gui::TChart*>())
            for (int i = 0; i < chart->SeriesCount(); ++i)
                if (chart->Series(i)->Title() == QString::fromLatin1(title)) return chart->Series(i);
        ADD_FAILURE() << "the view has no series " << title;
        return nullptr;
    }

    std::unique_ptr<TExperiment> Experiment;
    std::unique_ptr<TFakeMainWindow> Host;
    std::unique_ptr<TDataContainerViewForm> View;
    // The window that owns the view, as the main window owns it in the
    // program (none: a window of its own); set before SetUp, and it
    // outlives the view.
    QWidget* ViewOwner = nullptr;

private:
    TConfigFolder config_;
    std::unique_ptr<TDllLoader> loader_;
};
