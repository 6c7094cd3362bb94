// The memory of Export Data over many units, for the figure of what an
// export holds (not a timing): anisotropy units of the single-molecule
// sample, 1 s windows over its first minute with 4,096 channels each, as a
// sliding analysis leaves them (model curves, residuals, their
// autocorrelation, three parameters), exported with every array and the
// parameters through the program's export file.
//
//   Exportmemory_bench [units [file [MB]]]
//
// With MB the address space is limited to the process's size plus MB before
// the export. Prints how the export ended, the file's size and the peak
// resident memory above what the process held before the export. Run with
// MALLOC_ARENA_MAX=2 for figures that compare.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "SysLib/Textsink.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "experiment/Fluordataset.h"
#include "flow/Spcflowsource.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "session/Exportdata.h"
#include "session/Exportfile.h"

namespace {

// A value of /proc/self/status in kB ("VmRSS:"); -1 when absent.
long Status(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int units = argc > 1 ? std::atoi(argv[1]) : 1745;
    const std::string path = argc > 2 ? argv[2] : "/tmp/velkor-export-memory.txt";
    const long limitMb = argc > 3 ? std::atol(argv[3]) : -1;
    rtl::SetDecimalSeparator('.');
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest& box) {
        std::printf("box: %s\n", box.Text.c_str());
        return 1;
    });
    TSPC830FlowSource reader;
    reader.SetFileNames(std::string(VELKOR_TESTDATA_DIR) + "/spc/spc132_smfret.spc");
    reader.MTClock = 13.5e-9;
    reader.ADCBinTime = 0.0122;
    auto experiment = std::make_unique<TExperiment>();
    THeadlessServices services;
    services.Connect(experiment.get());
    experiment->SampleCalculator->SetFlowSource(&reader);
    const AnalysisKind kind = AnalysisKind::Anisotropy;
    std::vector<std::string> listed;
    for (int k = 0; k < units; ++k) {
        const double begin = 60.0 * k / units, end = begin + 1.0;
        const std::string name =
            k == 0 ? std::string(InitialDataUnitName) : "DataSet_" + rtl::FloatToStr((begin + end) / 2);
        TFluorDataSet& ds = *experiment->AddDataUnit(kind, name)->AddContainer("Total")->DataSet;
        ds.SetCharacteristic(chAnisotropy);
        ds.SetConvolution(false);
        ds.SetBackground(false);
        ds.SetChannelsCount(4096);
        ds.SetTimeStep(0.0122);
        ds.SetEndChannelForAnalysis(4095);
        ds.SampleChannels.Add(0);
        ds.SampleChannels.Add(1);
        auto* interval = new TValuesList<double>;
        interval->Add(begin);
        interval->Add(end);
        ds.SampleIntervals.Add(interval);
        ds.AllocateMeasuredArrays();
        listed.push_back(name);
    }
    experiment->GenerateDataUnits(kind, nullptr);
    if (!experiment->GetGenerationError().empty()) {
        std::printf("generation: %s\n", experiment->GetGenerationError().c_str());
        return 1;
    }
    // As after a sliding analysis: model curves, residuals and their
    // autocorrelation, three parameters.
    for (int k = 0; k < units; ++k) {
        TDataContainer& c = *experiment->GetDataUnit(kind, k)->FindContainer("Total");
        TFluorDataSet& ds = *c.DataSet;
        ds.AllocateArrays();
        for (int r = 0; r < ds.AnalysedChannelsCount; ++r) {
            const double e = ds.Experiment[ccTotal][ds.StartChannelForAnalysis + r];
            ds.ThTotal[r] = 0.987654321 * e + 0.123456789 + 1e-3 * k;
            ds.RTotal[r] = (e - ds.ThTotal[r]) / 3.1415926535;
            ds.CTotal[r] = 1.0 / (r + 3.0);
        }
        c.Analyzed = true;
        c.CriterionValue = 1.0 + 1e-3 * k;
        for (const char* name : {"tau1", "r0", "theta"}) {
            TParameter* p = c.AddParameter();
            p->Name = name;
            p->Value = 2.718281828 + k;
        }
    }
    const std::vector<bool> checked(listed.size(), true);
    TDataExportChoice choice;
    choice.Time = choice.Experiment = choice.Theory = choice.Residuals = choice.Autocorrelation = true;
    choice.Parameters = choice.CriterionValue = true;
    // The peak resident memory from here on: what the export holds.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rssBefore = Status("VmRSS:"), sizeBefore = Status("VmSize:");
    if (limitMb >= 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(sizeBefore + limitMb * 1024) * 1024;
        setrlimit(RLIMIT_AS, &limit);
    }
    const char* end = "Written";
    try {
        const TExportEnd ended = WriteExportFile(path, "Export data", [&](TTextSink& sink) {
            return WriteDataExport(sink, *experiment, kind, listed, checked, choice);
        });
        if (ended != TExportEnd::Written) end = "Failed";
    } catch (const std::bad_alloc&) {
        end = "Not enough memory to export the data.";
    }
    const long hwm = Status("VmHWM:");
    std::ifstream in(path, std::ios::ate | std::ios::binary);
    std::printf("units %d: %s, file %lld bytes; before export VmSize %ld kB, VmRSS %ld kB; peak RSS %ld kB (+%ld kB)\n",
                units, end, in ? static_cast<long long>(in.tellg()) : -1LL, sizeBefore, rssBefore, hwm,
                hwm - rssBefore);
    return 0;
}
