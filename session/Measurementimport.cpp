/*
 * Decides, without any window, which reader a board type gets and which files go to it, how a
 * fresh reader is counted, whether a measurement is kept, recomputed or reloaded, and how a file
 * list is named in the caption.
 */
#include "session/Measurementimport.h"

#include <algorithm>

#include "flow/Flowcalculator.h"
#include "flow/Picoquantsource.h"
#include "flow/Spcflowsource.h"
#include "rtl/Filepaths.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"

std::unique_ptr<TFlowSource> CreateFlowSource(const std::string& boardType, const rtl::TStringList& files)
{
    if (boardType == "PicoQuant") {
        auto reader = std::make_unique<TPicoQuantFlowSource>();
        reader->SetFileName(files.Count() > 0 ? files.Strings(0) : std::string());
        return reader;
    }
    // The three SPC reader classes share TSPCFlowSource, so the one file setup below serves them
    // all.
    std::unique_ptr<TSPCFlowSource> reader;
    if (boardType == "SPC 830")
        reader = std::make_unique<TSPC830FlowSource>();
    else if (boardType == "SPC 402/432" || boardType == "SPC 6x0/256ch")
        reader = std::make_unique<TTeskFlowSource>();
    else if (boardType == "SPC 401/431" || boardType == "SPC 6x0/4096ch")
        reader = std::make_unique<TSPC4x1FlowSource>();
    else
        return nullptr;
    std::string text;
    // Each path is followed by a newline, the last one too.
    for (int i = 0; i < files.Count(); ++i) text += files.Strings(i) + "\n";
    reader->SetFileNames(text);
    return reader;
}

void ScanFlowSource(TFlowSource& source, TFlowCalculator& calculator)
{
    // A reader whose Error state is already 2 is not scanned at all.
    if (source.Error.State == 2) return;
    if (dynamic_cast<TSPCFlowSource*>(&source) != nullptr) {
        source.Scan();
        return;
    }
    calculator.Scan();
}

TMeasurementLoad MeasurementLoadOf(bool forceReload, bool hasReader, bool reloadFlag, bool recalcFlag, bool logMode)
{
    // Example: recalcFlag together with logMode gives Reload, while recalcFlag alone gives
    // Recalculate.
    if (forceReload || !hasReader || reloadFlag || (recalcFlag && logMode)) return TMeasurementLoad::Reload;
    return recalcFlag ? TMeasurementLoad::Recalculate : TMeasurementLoad::Keep;
}

void ForgetPhotonCountOfAnotherMeasurement(TOptionsInfo& options, const TTeskDataSetInfo& info, bool reloadAll)
{
    // Not counted yet, as in a fresh record.
    if (reloadAll || info.ReloadSample) options.PhotonsInRange = 0.0;
}

std::string DataTypeOfFileList(const rtl::TStringList* files)
{
    if (files == nullptr || files->Count() == 0) return {};
    const std::string name = rtl::ExtractFileName(files->Strings(0));
    const std::string ext = rtl::ExtractFileExt(name);
    std::string stem = name.substr(0, name.size() - ext.size());
    // At most three characters go, so a stem of two, as in "ab.spc", leaves just "*.spc".
    stem.erase(stem.size() - std::min<std::size_t>(3, stem.size()));
    return stem + "*" + ext;
}
