// The memory of Export Data over many units, for the figure of what an
// export holds (not a timing): anisotropy units of the single-molecule
// sample, 1 s windows over its first minute with 4,096 channels each, as a
// sliding analysis leaves them (model curves, residuals, their
// autocorrelation, three parameters), exported with every array and the
// parameters through the program's export file.
//
//   Exportmemory_bench [units [file [MB]]]
//
// units defaults to 1745; file to velkor-export-memory-<pid>.txt in the
// temporary folder ($TMPDIR, else /tmp), removed once measured; a file named
// here is kept. With MB the address space is limited to the process's size
// plus MB before the export. Prints how the export ended, the file's size
// and the peak resident memory above what the process held before the
// export. Run with MALLOC_ARENA_MAX=2 for figures that compare.
//
// Exits 0 only when the export ended written whole, 1 when it did not, 2 on
// arguments it cannot read, 77 (skipped) without the sample photon file.

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "experiment/Fluordataset.h"
#include "flow/Spcflowsource.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "rtl/Textfile.h"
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

// A whole number from `least` to `most` read from an argument; false for
// anything else: atoi would read "--benchmark_min_time=0.01" as 0 units and
// the run would export nothing.
bool ReadWhole(const char* text, long least, long most, long& value)
{
    char* end = nullptr;
    errno = 0;
    const long read = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || read < least || read > most) return false;
    value = read;
    return true;
}

int Usage(const char* program, const char* argument)
{
    std::fprintf(
        stderr, "%s: cannot read the argument '%s'\nusage: %s [units [file [MB]]] (units 1 to 1000000, MB 0 or more)\n",
        program, argument, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    long unitsRead = 1745, limitMb = -1;
    if (argc > 4) return Usage(argv[0], argv[4]);
    if (argc > 1 && !ReadWhole(argv[1], 1, 1000000, unitsRead)) return Usage(argv[0], argv[1]);
    if (argc > 3 && !ReadWhole(argv[3], 0, 1L << 30, limitMb)) return Usage(argv[0], argv[3]);
    const int units = static_cast<int>(unitsRead);
    // The default file is this process's own, so that a run of another user
    // never meets it, and goes once measured.
    const bool keepFile = argc > 2;
    const std::string path =
        keepFile
            ? std::string(argv[2])
            : (std::filesystem::temp_directory_path() / ("velkor-export-memory-" + std::to_string(::getpid()) + ".txt"))
                  .string();
    const std::string measurement = std::string(VELKOR_TESTDATA_DIR) + "/spc/spc132_smfret.spc";
    if (!std::filesystem::exists(measurement)) {
        std::fprintf(stderr, "no sample photon file: %s\n", measurement.c_str());
        return 77;
    }
    rtl::SetDecimalSeparator('.');
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest& box) {
        std::printf("box: %s\n", box.Text.c_str());
        return 1;
    });
    TSPC830FlowSource reader;
    reader.SetFileNames(measurement);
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
    bool written = false;
    try {
        const TExportEnd ended = WriteExportFile(path, "Export data", [&](rtl::TTextSink& sink) {
            return WriteDataExport(sink, *experiment, kind, listed, checked, choice);
        });
        written = ended == TExportEnd::Written;
        if (!written) end = ended == TExportEnd::Stopped ? "Stopped" : "Failed";
    } catch (const std::bad_alloc&) {
        end = "Not enough memory to export the data.";
    }
    const long hwm = Status("VmHWM:");
    std::error_code noSize;
    const auto size = std::filesystem::file_size(path, noSize);
    const long long bytes = noSize ? -1LL : static_cast<long long>(size);
    std::printf("units %d: %s, file %lld bytes; before export VmSize %ld kB, VmRSS %ld kB; peak RSS %ld kB (+%ld kB)\n",
                units, end, bytes, sizeBefore, rssBefore, hwm, hwm - rssBefore);
    if (!keepFile) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // A figure of a file that is not there, or holds no unit, measures nothing.
    if (!written || bytes <= 0) {
        std::fprintf(stderr, "The export of %d units to '%s' did not end written whole (%s).\n", units, path.c_str(),
                     end);
        return 1;
    }
    return 0;
}
