#pragma once
// The anisotropy units of a real single-molecule measurement as a user has
// them before narrowing the analysis window: spc132_smfret.spc as the
// import wizard reads it from the board (0.0122 ns channels over the 50 ns
// TAC range, MT clock 13.5 ns, two polarised detectors on routers 0 and 1),
// the initial unit over all of it and sliding units of 10 s every 2 s,
// generated in one pass, given their guesses, and the initial unit fitted,
// all through the build's Kestrin, Dampfit and Anisotropy plug-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "Buildlib.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "experiment/Fluordataset.h"
#include "experiment/Guessloop.h"
#include "experiment/fitcore/Dllloader.h"
#include "flow/Spcflowsource.h"
#include "rtl/Numbertext.h"
#include "Testdata.h"

class TRealAnisotropyUnits {
public:
    static constexpr AnalysisKind Kind = AnalysisKind::Anisotropy;
    static constexpr double Bin = 0.0122;  // ns
    static constexpr int Channels = 4096;

    static std::string File() { return testdata::Path("spc/spc132_smfret.spc"); }
    // What the units need that is not there (the file, a plug-in); empty
    // when they can be made.
    static std::string Missing()
    {
        if (!std::filesystem::exists(File())) return testdata::NoTestData + File();
        for (const char* plugin : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Anisotropy.so"})
            if (!HasPlugin(plugin)) return "no " + BuildLib + plugin;
        return "";
    }

    // The initial unit and `windows` sliding units (from 0-10 s on, every
    // 2 s), with their guesses; the initial unit fitted. Fails the test when
    // it cannot.
    void Build(int windows, double length = 10, double step = 2)
    {
        rtl::SetDecimalSeparator('.');
        Loader = std::make_unique<TDllLoader>(BuildLib);
        DllLoader = Loader.get();
        Experiment = std::make_unique<TExperiment>();
        Services.Connect(Experiment.get());
        Reader.SetFileNames(File());
        Reader.MTClock = 13.5e-9;
        Reader.ADCBinTime = Bin;
        Experiment->SampleCalculator->SetFlowSource(&Reader);
        Experiment->SetModelName(Kind, "Anisotropy");
        AddUnit(InitialDataUnitName, 0, 1000);
        for (int k = 0; k < windows; ++k)
            AddUnit("DataSet_" + rtl::FloatToStr(step * k + length / 2), step * k, step * k + length);
        Experiment->GenerateDataUnits(Kind, nullptr);
        ASSERT_EQ(Experiment->GetGenerationError(), "");
        Guess(nullptr);
        Experiment->AnalyzeDataUnit(Kind, InitialDataUnitName);
        ASSERT_TRUE(Initial()->Analyzed) << ::testing::PrintToString(Services.Lines);
        Experiment->EnableAnalysisType(Kind, true);
    }
    ~TRealAnisotropyUnits()
    {
        Services.Connect(nullptr);
        Experiment.reset();
        DllLoader = nullptr;
    }

    void AddUnit(const std::string& name, double begin, double end)
    {
        TFluorDataSet& ds = *Experiment->AddDataUnit(Kind, name)->AddContainer("Total")->DataSet;
        ds.SetCharacteristic(chAnisotropy);
        ds.SetConvolution(false);
        ds.SetBackground(false);
        ds.SetChannelsCount(Channels);
        ds.SetTimeStep(Bin);
        ds.SetEndChannelForAnalysis(Channels - 1);
        ds.SampleChannels.Add(0);
        ds.SampleChannels.Add(1);
        auto* interval = new TValuesList<double>;
        interval->Add(begin);
        interval->Add(end);
        ds.SampleIntervals.Add(interval);
        ds.AllocateArrays();
    }
    // The guesses of the units `filter` chooses (all of them without one).
    void Guess(const TUnitPredicate& filter)
    {
        TGuessHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
        GenerateGuessesForAnalysisType(*Experiment, Kind, filter, hooks);
    }
    TDataContainer* Initial() const
    {
        return Experiment->FindDataUnit(Kind, InitialDataUnitName)->FindContainer("Total");
    }
    // What the analysis-info window does with the window it holds before
    // every fit: the channels go into the unit's data sets.
    static TExperiment::TUnitPreparation Window(int first, int last)
    {
        return [first, last](AnalysisKind, TDataUnit& unit) {
            TFluorDataSet& ds = *unit.FindContainer("Total")->DataSet;
            ds.SetAnalysisWindow(first, last);
            ds.UpdateArrays();
        };
    }
    bool Said(const std::string& line) const
    {
        return std::find(Services.Lines.begin(), Services.Lines.end(), line) != Services.Lines.end();
    }

    std::unique_ptr<TDllLoader> Loader;
    THeadlessServices Services;
    TSPC830FlowSource Reader;
    std::unique_ptr<TExperiment> Experiment;
};
