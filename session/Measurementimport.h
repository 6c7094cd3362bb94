#pragma once
// The rules of loading a measurement that need no window: which reader a
// board type takes and which files it is given, what a load does to each
// measurement, and the file pattern that names a file list in the caption.

#include <memory>
#include <string>

#include "rtl/Stringlist.h"

class TFlowCalculator;
class TFlowSource;
class TOptionsInfo;
class TTeskDataSetInfo;

// The reader of the board type, given the list's files: every file for the
// SPC types (one path per line), the first file only for "PicoQuant"; null
// for a type no reader takes.
std::unique_ptr<TFlowSource> CreateFlowSource(const std::string& boardType, const rtl::TStringList& files);

// The counting pass of a freshly created reader: the reader's own scan where
// it has one (an SPC reader takes the macro-time clock from the file's clock
// record there), otherwise the calculator's pass over the photons (a
// PicoQuant reader takes its clocks from the header while streaming).
// Durations come out in seconds either way; the reader's Error says how it
// went.
void ScanFlowSource(TFlowSource& source, TFlowCalculator& calculator);

// What a load does to one measurement.
enum class TMeasurementLoad { Keep, Recalculate, Reload };
// Reload when forced, when the calculator has no reader, when the
// measurement's files or settings changed, or when only its factors changed
// while its traces are drawn logarithmically (the drawn values are then no
// counts to recompute from); recompute when only the factors changed.
TMeasurementLoad MeasurementLoadOf(bool forceReload, bool hasReader, bool reloadFlag, bool recalcFlag, bool logMode);

// The photon count of the options belongs to the sample measurement it was
// counted on. A load that reads the sample anew (an import, or a
// configuration whose files, detectors, routers, clocks or board type
// changed, as the record's ReloadSample says) sets it back to its default 0,
// so that Options never shows, nor divides in its step spins, another
// measurement's count.
void ForgetPhotonCountOfAnotherMeasurement(TOptionsInfo& options, const TTeskDataSetInfo& info, bool reloadAll);

// The caption's name of a file list: the first file's name without folder
// and extension, less its last three characters, then "*" and the
// extension ("/d/sample001.spc" gives "sample*.spc"); "" for no list or an
// empty one.
std::string DataTypeOfFileList(const rtl::TStringList* files);
