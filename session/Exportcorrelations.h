#pragma once
// The text of the correlation export: the curves of every data unit of one
// correlation kind (autocorrelation, FCS, crosscorrelation, FCCS) in one
// file, in the layout of the data-unit export so that one reader serves
// both.
//
//   Autocorrelation curves:            (the kind's name)
//
//   DataSet_Initial:                   (each unit, in the experiment's order)
//
//   Total (Analyzed):                  (each container)
//
//   Time:  Experiment:  Theory:  Residuals:
//   2e-4   1.93         ...
//
// One row per lag of the curve from lag 1 on (FirstWrittenChannel): the lag
// time in seconds and the measured correlation; an analysed container adds
// the model curve and the residuals on the rows of its analysis window and
// leaves the other rows' cells empty; a container never analysed has no
// model columns. Tab after every heading and value, CR LF, numbers in the
// general 15-digit form with the user's decimal separator (as the data-unit
// export). The text goes to a sink as it is made, unit by unit.

#include <functional>
#include <string>

#include "framework/Analysiskinds.h"

class TExperiment;
class TDataContainer;
namespace rtl {
class TTextSink;
}

// Kinds whose units hold correlation curves: 3, 4, 6 and 7.
bool IsCorrelationExportKind(AnalysisKind kind);

// The first channel of a curve of the kind that an export writes. Channel 0
// of a correlation is lag 0, the sum of the squared bins rather than a
// correlation of two photons: the curve charts never draw it, and neither
// this export nor the data-unit export writes it. Other kinds: 0.
int FirstWrittenChannel(AnalysisKind kind);

// The file name the save dialog offers for the kind ("Autocorrelations.txt").
std::string CorrelationExportFileName(AnalysisKind kind);

// Called after each unit with the units done and the total; false stops.
using TCorrelationExportProgress = std::function<bool(int done, int total)>;

// The text for the kind's units, written into `sink`; false when the
// progress asked to stop (the sink then holds the units written so far). A
// unit marked as having no curves (TDataUnit::CurvesMissing) writes its
// containers' headings only.
bool WriteCorrelationExport(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind,
                            const TCorrelationExportProgress& progress = {});

// One container's block (heading and table), written into `sink`; without
// `curves`, the heading alone.
void ExportCorrelationContainer(rtl::TTextSink& sink, AnalysisKind kind, const std::string& name,
                                const TDataContainer& container, bool curves = true);
