#pragma once
// Which data each analysis kind can generate for the imported detector
// layout, and the lists of data and photon channels the options offer after
// an import or a configuration change.

#include <string>

#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "rtl/Stringlist.h"
#include "framework/Analysiskinds.h"

// Appends to `names`, in the order "Total", "Channel1", "Channel2", the
// data the kind can make from the record's detector count, polarization and
// solution flags.
void DataNamesOfAnalysisType(const TTeskDataSetInfo& info, AnalysisKind kind, rtl::TStringList& names);

// Empties the options' data lists and fills them again for the record: every
// name of every kind marked for generation, except that IATD with two or
// more detectors marks only "Total"; sets the photon channels offered for
// sliding by photon count and the options' MultipleDetectors.
void BuildDataToGenerateLists(const TTeskDataSetInfo& info, TOptionsInfo& options);
