#pragma once
// The text of the data-unit export: for every chosen data unit of one
// analysis kind and each of its containers, the container's state, its
// criterion value, its result parameters with margins and confidence
// intervals, and its curves over the analysed channel range.
//
// Tab-separated, CR LF line ends, numbers in the general 15-digit form with
// the user's decimal separator. Table rows of curves end with a tab; rows of
// the parameter table end with their last value, so that spreadsheets that
// read the file see the same columns as the files written so far.
//
// The text goes to a sink as it is made, unit by unit: into the export file
// (Exportfile.h), which is written whole or not at all, or into a string.

#include <functional>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"

class TExperiment;
class TDataContainer;
namespace rtl {
class TTextSink;
}

// Which parts of a container the export writes.
struct TDataExportChoice {
    bool Time = false;
    bool Experiment = false;
    bool Theory = false;
    bool Residuals = false;
    bool Autocorrelation = false;
    bool Scatter = false;
    bool Background = false;
    bool Parameters = false;
    bool CriterionValue = false;
};

// Which array boxes make sense for the checked units: a box whose
// condition fails is disabled and unchecked.
struct TDataExportAvailability {
    // Time, Experiment, Parameters.
    bool AnyUnit = false;
    // Theory, Residuals, Autocorrelation, CriterionValue.
    bool AnyAnalyzed = false;
    // Scatter/Reference: some data set carries scatter curves (a unit
    // marked as having no curves carries none).
    bool AnyScatter = false;
    // Background: some data set carries background curves (likewise).
    bool AnyBackground = false;
};

// Called after each listed unit with the number of units done so far;
// false stops the export.
using TExportStep = std::function<bool(int done)>;

// More checked units than this make the export a long one: a progress line
// and Stop, as the correlation export has.
inline constexpr int DataExportManyUnits = 50;

inline constexpr const char* ExportSeparator = "\t";
inline constexpr const char* ExportLineEnd = "\r\n";
inline constexpr const char* NoSelectedDataText = "No selected data.";

// What the checked units (by name, of the kind) offer.
TDataExportAvailability DataExportAvailability(const TExperiment& experiment, AnalysisKind kind,
                                               const std::vector<std::string>& checkedUnits);

// The export of the listed units of the kind, written into `sink`: "Data
// Sets:" and every checked unit in list order, or exactly "No selected
// data." when no unit is checked. `listed` and `checked` run in parallel; a
// listed name that the experiment no longer holds writes its heading only.
// A unit marked as having no curves (TDataUnit::CurvesMissing) writes its
// containers without a curve table. False when `step` stopped it (the sink
// then holds the units written so far).
bool WriteDataExport(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind,
                     const std::vector<std::string>& listed, const std::vector<bool>& checked,
                     const TDataExportChoice& choice, const TExportStep& step = {});

// The parts of the text, each written into `sink`.
void ExportDataUnit(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind, const std::string& unitName,
                    const TDataExportChoice& choice);
void ExportContainer(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind, const std::string& name,
                     const TDataContainer& container, const TDataExportChoice& choice);
void ExportParameters(rtl::TTextSink& sink, const TDataContainer& container, bool ciAnalysis);
// The analysed channels of a correlation from lag 1 on, as the correlation
// export writes them (FirstWrittenChannel, Exportcorrelations.h).
void ExportArrays(rtl::TTextSink& sink, AnalysisKind kind, const TDataContainer& container,
                  const TDataExportChoice& choice);

// Whether the container holds a model curve with its residuals: it was
// analysed (the model's arrays are zero until a fit fills them).
bool HasModelCurves(const TDataContainer& container);

// The question asked before an existing file is replaced; true to go on.
bool ConfirmReplace(const std::string& fileName, const std::string& caption);
