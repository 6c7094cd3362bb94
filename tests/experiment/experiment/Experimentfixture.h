#pragma once
// An experiment as the main window holds it, with no window: the program's
// plug-in loader over a test library tree, the headless services connected,
// and the scripted criterion's hooks at the test's disposal.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "Messagerecorder.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"

// What the scripted criterion does in Execute and SetupModel. An empty
// Execute script lets the criterion run the base class's fit.
extern std::function<void(TBaseCriterion*)> ScriptedExecute;
extern std::function<void(TBaseCriterion*, TTheoreticalModel*)> ScriptedSetup;

class ExperimentFixture : public ::testing::Test {
protected:
    explicit ExperimentFixture(std::string root = VELKOR_RUN_ROOT) : root_(std::move(root)) {}

    void SetUp() override
    {
        rtl::SetDecimalSeparator('.');
        // A clock that never moves: a reader reports only its start and its
        // end, so the progress lines are the same on every machine.
        savedTick_ = rtl::SetTickCountHook([] { return 0u; });
        loader_ = std::make_unique<TDllLoader>(root_);
        DllLoader = loader_.get();
        Experiment = std::make_unique<TExperiment>();
        Services.Connect(Experiment.get());
    }
    void TearDown() override
    {
        ScriptedExecute = nullptr;
        ScriptedSetup = nullptr;
        Services.Connect(nullptr);
        Experiment.reset();
        DllLoader = nullptr;
        loader_.reset();
        rtl::SetTickCountHook(savedTick_);
    }

    // A unit of the kind with containers of these names; the initial unit
    // gets the kind's models for them.
    TDataUnit* AddUnit(AnalysisKind kind, const std::string& name, const std::vector<std::string>& containers)
    {
        TDataUnit* unit = Experiment->AddDataUnit(kind, name);
        for (const std::string& container : containers) unit->AddContainer(container);
        return unit;
    }
    // Sets a result parameter of a container (created when absent).
    static TParameter* Result(TDataContainer* container, const std::string& name, double value, bool fixed = false,
                              double left = 0, double right = 1000)
    {
        TParameter* p = container->FindParameter(name);
        if (p == nullptr) {
            p = container->AddParameter();
            p->Name = name;
        }
        p->Value = value;
        p->Fixed = fixed;
        p->LeftMargin = left;
        p->RightMargin = right;
        return p;
    }
    static void AddSampleInterval(TFluorDataSet& ds, double begin, double end)
    {
        auto* interval = new TValuesList<double>;
        interval->Add(begin);
        interval->Add(end);
        ds.SampleIntervals.Add(interval);
    }

    TMessageRecorder Boxes;
    THeadlessServices Services;
    std::unique_ptr<TExperiment> Experiment;

private:
    std::string root_;
    std::unique_ptr<TDllLoader> loader_;
    rtl::TTickHook savedTick_;
};
