#pragma once
// The autocorrelation units of a real single-molecule measurement, made the
// way Generate > Initial makes them: spc132_smfret.spc read as the SPC 830
// board wrote it (two polarised detectors), the options a new session
// starts with (its first autocorrelation model, 175 linear lags), the
// session's generation driver with its unit builder over 5 .. 45 s, the
// models' guesses, all through the build's Kestrin, Dampfit and Mirrel
// plug-ins, with a unit list following the experiment as the window's do.
// The initial unit is then fitted by TExperiment::AnalyzeDataUnit, as the
// Single analysis command fits it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Buildlib.h"
#include "Testdata.h"
#include "Unitlistmirror.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "experiment/Guessloop.h"
#include "experiment/fitcore/Dllloader.h"
#include "flow/Spcflowsource.h"
#include "rtl/Numbertext.h"
#include "session/Generation.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"

class TRealAutocorrelationUnits {
public:
    static constexpr AnalysisKind Kind = AnalysisKind::Autocorrelation;

    static std::string File() { return testdata::Path("spc/spc132_smfret.spc"); }
    // What the units need that is not there (the file, a plug-in); empty
    // when they can be made.
    static std::string Missing()
    {
        if (!std::filesystem::exists(File())) return testdata::NoTestData + File();
        for (const char* plugin : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Mirrel.so"})
            if (!HasPlugin(plugin)) return "no " + BuildLib + plugin;
        return "";
    }

    // The initial unit with its containers `names`, its curves and guesses.
    // Fails the test when it cannot.
    void Build(std::initializer_list<const char*> names)
    {
        rtl::SetDecimalSeparator('.');
        Loader = std::make_unique<TDllLoader>(BuildLib, true);
        DllLoader = Loader.get();
        Experiment = std::make_unique<TExperiment>();
        Services.Connect(Experiment.get());
        Experiment->AddObserver(&List);
        Options = std::make_unique<TOptionsInfo>(DllLoader);
        Info.ADCChannelsCount = 4096;
        Reader.SetFileNames(File());
        Experiment->SampleCalculator->SetFlowSource(&Reader);
        for (const char* name : names) Options->AddDataToGenerate(AnalysisTypeName(Kind), name, 1);
        Experiment->SetModelName(Kind, Options->GetAnalysisModel(AnalysisTypeName(Kind)));
        ASSERT_NE(Experiment->GetModelName(Kind), "");
        Selection.Initial = {5, 45};

        TGenerationHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
        hooks.ProcessMessages = [] {};
        hooks.GenerateGuesses = [this](AnalysisKind, const TUnitPredicate& filter) { Guess(filter); };
        bool stopRequested = false;
        TGenerationDriver driver(*Experiment, Info, *Options, Selection, stopRequested, hooks);
        const TDescriptorSources sources{Info, *Options, Selection,
                                         [this](const std::string& text) { Services.AddProgressMessage(text, -1); }};
        const TGenerationOutcome outcome = driver.GenerateInitialUnit(Kind, KindUnitBuilder(Kind, sources));
        ASSERT_EQ(outcome.Error, "");
        ASSERT_TRUE(outcome.GuessesRun);
        ASSERT_NE(Initial(), nullptr);
        ASSERT_EQ(Initial()->GetContainersCount(), static_cast<int>(names.size()));
    }
    ~TRealAutocorrelationUnits()
    {
        if (Experiment) Experiment->RemoveObserver(&List);
        Services.Connect(nullptr);
        Experiment.reset();
        DllLoader = nullptr;
    }

    // The guesses of the units `filter` chooses, as the generation makes them.
    void Guess(const TUnitPredicate& filter)
    {
        TGuessHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
        GenerateGuessesForAnalysisType(*Experiment, Kind, filter, hooks);
    }
    TDataUnit* Initial() const { return Experiment->FindDataUnit(Kind, InitialDataUnitName); }

    std::unique_ptr<TDllLoader> Loader;
    THeadlessServices Services;
    TUnitListMirror List;
    TTeskDataSetInfo Info;
    std::unique_ptr<TOptionsInfo> Options;
    TFrameSelection Selection;
    TSPC830FlowSource Reader;
    std::unique_ptr<TExperiment> Experiment;
};
