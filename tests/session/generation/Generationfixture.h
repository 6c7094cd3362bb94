#pragma once
// The records, selection and experiment a generation command works on, with
// no window: the program's plug-in loader over an empty library tree, the
// headless progress list, and a synthetic SPC sample file whose photons the
// tests count on their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "session/Generation.h"
#include "session/Optionsinfo.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "session/Unitdescriptors.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"

constexpr double MacroClock = 5e-8;  // seconds per macro-time unit of the SPC reader
constexpr int AdcChannels = 256;     // micro-time channels of the 32-bit layout

struct TPhoton {
    int channel;
    uint64_t macro;
    int micro;
    double Seconds() const { return static_cast<double>(macro) * MacroClock; }
};

// `count` photons spread evenly over `seconds`, on routing channels 0, 1 and
// (every seventh) 2, with scattered micro times.
inline std::vector<TPhoton> MakePhotons(int count, double seconds)
{
    std::vector<TPhoton> photons;
    const double gap = seconds / MacroClock / count;
    for (int k = 0; k < count; ++k) {
        const int channel = k % 7 == 6 ? 2 : k % 3 == 0 ? 1 : 0;
        photons.push_back({channel, static_cast<uint64_t>(10 + k * gap), (k * 37 + 5) % AdcChannels});
    }
    return photons;
}

inline void WriteSpcFile(const std::string& path, const std::vector<TPhoton>& photons)
{
    TSpcWriter writer(TSpcLayout::Tesk);
    for (const TPhoton& p : photons) writer.PhotonAt(p.channel, p.macro, p.micro);
    writer.Save(path);
}

inline rtl::TStringList Lines(std::initializer_list<const char*> texts)
{
    rtl::TStringList list;
    for (const char* text : texts) list.Add(text);
    return list;
}

inline std::vector<std::string> Texts(const rtl::TStringList& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Strings(i));
    return texts;
}

class GenerationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::SetDecimalSeparator('.');
        savedTick_ = rtl::SetTickCountHook([] { return 0u; });
        loader_ = MakeLoader();
        DllLoader = loader_.get();
        Experiment = std::make_unique<TExperiment>();
        Services.Connect(Experiment.get());
        Options = std::make_unique<TOptionsInfo>(nullptr);

        Info.IsPolarization = true;
        Info.IsConvolution = false;
        Info.IsBackground = false;
        Info.NumberOfDetectors = 2;
        Info.ADCChannelsCount = AdcChannels;
        Info.SampleGFactor12 = 0.5;

        WriteSpcFile(Folder.File("sample.spc"), Photons);
        Sample.SetFileNames(Folder.File("sample.spc"));
        Experiment->SampleCalculator->SetFlowSource(&Sample);
    }
    void TearDown() override
    {
        Services.Connect(nullptr);
        Experiment.reset();
        DllLoader = nullptr;
        loader_.reset();
        rtl::SetTickCountHook(savedTick_);
    }

    // The program's plug-in loader: over an empty library tree, unless a
    // test loads plug-ins.
    virtual std::unique_ptr<TDllLoader> MakeLoader()
    {
        std::filesystem::create_directories(Folder.File("Lib/Models"));
        std::filesystem::create_directories(Folder.File("Lib/Criter"));
        return std::make_unique<TDllLoader>(Folder.File("Lib/"));
    }

    // Marks the data names of a kind for generation, in this order.
    void Generate(AnalysisKind kind, std::initializer_list<const char*> names)
    {
        for (const char* name : names) Options->AddDataToGenerate(AnalysisTypeName(kind), name, 1);
    }

    // Fluorescence decays of the total and the first channel (routers {0}
    // and {1}, polarised, G 0.5: the total decay is the plain sum of the
    // two channels), the initial unit over 0.1 .. 0.6 s and three sliding
    // windows of 0.5 s, 0.25 s apart.
    void GenerateThreeFluorescenceWindows()
    {
        Generate(AnalysisKind::Fluorescence, {"Total", "Channel1"});
        Selection.Initial = {0.1, 0.6};
        Selection.Sliding = {0, 1};
        Options->SlidingStep = 0.25;
        Options->SlidingWindowWidth = 0.5;
    }

    TDescriptorSources Sources()
    {
        return {Info, *Options, Selection, [this](const std::string& text) { Services.AddProgressMessage(text, -1); }};
    }

    // A driver over the fixture's records whose hooks write the headless
    // progress list, record removals of list items and the guesses asked for.
    TGenerationDriver Driver()
    {
        TGenerationHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
        hooks.ProcessMessages = [this] {
            ++Pumps;
            if (OnPump) OnPump();
        };
        hooks.UnitsDeleted = [this](AnalysisKind, int from) { DeletedFrom.push_back(from); };
        hooks.GenerateGuesses = [this](AnalysisKind kind, const TUnitPredicate& filter) {
            std::vector<std::string> names;
            for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i) {
                TDataUnit* unit = Experiment->GetDataUnit(kind, i);
                if (filter(kind, unit)) names.push_back(unit->Name);
            }
            Guessed.push_back(names);
        };
        hooks.ShowError = [this](const std::string& message) { Errors.push_back(message); };
        return TGenerationDriver(*Experiment, Info, *Options, Selection, StopRequested, hooks);
    }

    std::vector<std::string> UnitNames(AnalysisKind kind) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i)
            names.push_back(Experiment->GetDataUnit(kind, i)->Name);
        return names;
    }
    bool Wrote(const std::string& text) const
    {
        for (const std::string& line : Services.Lines)
            if (line == text) return true;
        return false;
    }

    TTempFolder Folder;
    TTeskDataSetInfo Info;
    std::unique_ptr<TOptionsInfo> Options;
    TFrameSelection Selection;
    THeadlessServices Services;
    std::unique_ptr<TExperiment> Experiment;
    bool StopRequested = false;
    // Photons over 0 .. 1 s.
    const std::vector<TPhoton> Photons = MakePhotons(3000, 1.0);
    TTeskFlowSource Sample;

    int Pumps = 0;
    std::function<void()> OnPump;
    // The first index of every removal of list items.
    std::vector<int> DeletedFrom;
    std::vector<std::vector<std::string>> Guessed;
    std::vector<std::string> Errors;

private:
    std::unique_ptr<TDllLoader> loader_;
    rtl::TTickHook savedTick_;
};
