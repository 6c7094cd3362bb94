#include "session/Exportdata.h"

#include <algorithm>

#include "rtl/Textfile.h"
#include "session/Exportcorrelations.h"
#include "experiment/Experiment.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

namespace {

constexpr std::string_view S = ExportSeparator;
constexpr std::string_view E = ExportLineEnd;

std::string Number(double value)
{
    return rtl::FloatToStr(value);
}
std::string_view Bool(bool value)
{
    return value ? "true" : "false";
}

// One column of the curve table: its heading, the array and the offset of
// row 0 in it (curves over all channels start at the first analysed channel,
// curves of the model hold the analysed range only).
struct TColumn {
    const char* Heading;
    const double* Values;
    int Offset;
};

// The choice with every curve left out.
TDataExportChoice WithoutCurves(TDataExportChoice choice)
{
    choice.Time = choice.Experiment = choice.Theory = choice.Residuals = choice.Autocorrelation = choice.Scatter =
        choice.Background = false;
    return choice;
}

void WriteDataUnit(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind, const std::string& unitName,
                   const TDataUnit* unit, const TDataExportChoice& choice)
{
    sink << unitName << ":" << E << E;
    if (unit == nullptr) return;
    // A unit whose generation was stopped or failed has no curves: its
    // containers are written as any other (not analysed), without a curve
    // table, so that the file reads as before and holds no value that a
    // reader could take for the measurement.
    const TDataExportChoice written = unit->CurvesMissing ? WithoutCurves(choice) : choice;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        if (const TDataContainer* container = unit->FindContainer(name))
            ExportContainer(sink, experiment, kind, name, *container, written);
    }
}

}  // namespace

TDataExportAvailability DataExportAvailability(const TExperiment& experiment, AnalysisKind kind,
                                               const std::vector<std::string>& checkedUnits)
{
    TDataExportAvailability result;
    for (const std::string& name : checkedUnits) {
        result.AnyUnit = true;
        const TDataUnit* unit = experiment.FindDataUnit(kind, name);
        if (unit == nullptr) continue;
        // A unit without curves has no scatter or background curve either.
        if (unit->CurvesMissing) continue;
        for (int i = 0; i < unit->GetContainersCount(); ++i) {
            const TDataContainer* container = unit->GetContainer(i);
            if (container == nullptr) continue;
            result.AnyAnalyzed = result.AnyAnalyzed || container->Analyzed;
            if (const TFluorDataSet* ds = container->DataSet.get()) {
                result.AnyScatter = result.AnyScatter || ds->Convolution;
                result.AnyBackground = result.AnyBackground || ds->Background;
            }
        }
    }
    return result;
}

bool WriteDataExport(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind,
                     const std::vector<std::string>& listed, const std::vector<bool>& checked,
                     const TDataExportChoice& choice, const TExportStep& step)
{
    const std::size_t count = std::min(listed.size(), checked.size());
    bool anyChecked = false;
    for (std::size_t i = 0; i < count; ++i) anyChecked = anyChecked || checked[i];
    if (!anyChecked) {
        sink << NoSelectedDataText;
        return true;
    }

    // Each unit is found by the experiment's own index (constant time), so
    // the export holds nothing per unit: thousands of sliding units write
    // with the memory of one.
    sink << "Data Sets:" << E << E;
    for (std::size_t i = 0; i < count; ++i) {
        if (checked[i])
            WriteDataUnit(sink, experiment, kind, listed[i], experiment.FindDataUnit(kind, listed[i]), choice);
        if (step && !step(static_cast<int>(i) + 1)) return false;
    }
    return true;
}

void ExportDataUnit(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind, const std::string& unitName,
                    const TDataExportChoice& choice)
{
    WriteDataUnit(sink, experiment, kind, unitName, experiment.FindDataUnit(kind, unitName), choice);
}

void ExportContainer(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind, const std::string& name,
                     const TDataContainer& container, const TDataExportChoice& choice)
{
    sink << name << (container.Analyzed ? " (Analyzed)" : " (Not analyzed)") << ":" << E << E;
    if (choice.CriterionValue && container.Analyzed)
        sink << "Criterion value = " << Number(container.CriterionValue) << E << E;
    if (choice.Parameters) ExportParameters(sink, container, experiment.CIAnalysis);
    ExportArrays(sink, kind, container, choice);
}

void ExportParameters(rtl::TTextSink& sink, const TDataContainer& container, bool ciAnalysis)
{
    sink << "Related parameters: ";
    if (container.GetParametersCount() == 0) {
        sink << "No parameters" << E << E;
        return;
    }
    sink << E << E;
    sink << "Name:" << S << "Value:" << S << "Minimum:" << S << "Maximum:" << S << "Fixed:";
    if (ciAnalysis) sink << S << "CI Analysis:" << S << "CI Left:" << S << "CI Right:";
    sink << E;
    for (int i = 0; i < container.GetParametersCount(); ++i) {
        const TParameter* p = container.GetParameter(i);
        sink << p->Name << S << Number(p->Value) << S << Number(p->LeftMargin) << S << Number(p->RightMargin) << S
             << Bool(p->Fixed);
        if (ciAnalysis) {
            sink << S << Bool(p->NeedsCIAnalysis);
            // Deviations of a container that was not fitted belong to an
            // earlier fit (or were copied from the initial unit).
            if (container.Analyzed)
                sink << S << p->LeftDeviation << S << p->RightDeviation;
            else
                sink << S << "-" << S << "-";
        }
        sink << E;
    }
    sink << E;
}

void ExportArrays(rtl::TTextSink& sink, AnalysisKind kind, const TDataContainer& container,
                  const TDataExportChoice& choice)
{
    const TFluorDataSet* ds = container.DataSet.get();
    if (ds == nullptr) return;
    // A window that starts at a correlation's lag 0 is written from lag 1,
    // its model curves from their second value.
    const int first = std::max(ds->StartChannelForAnalysis, FirstWrittenChannel(kind));
    const int skipped = first - ds->StartChannelForAnalysis;
    const int rows = ds->AnalysedChannelsCount - skipped;

    // A curve that was never allocated (a data set not yet generated or
    // attached) is left out like a curve the model has not computed. At
    // most seven columns: room enough without asking for memory.
    TColumn columns[7];
    int count = 0;
    auto add = [&columns, &count](bool wanted, const char* heading, const double* values, int offset) {
        if (wanted && values != nullptr) columns[count++] = {heading, values, offset};
    };
    add(choice.Time, "Time:", ds->Time, first);
    add(choice.Scatter && ds->Convolution, "Scatter/Reference:", ds->ScatterCurve, first);
    add(choice.Background && ds->Background, "Background:", ds->BackgroundCurve, first);
    add(choice.Experiment, "Experiment:", ds->Experiment[ccTotal], first);
    // The model's arrays come with the first fit and hold a model curve only
    // once the container is analysed; a generated unit has none.
    const bool model = HasModelCurves(container);
    add(choice.Theory && model, "Theory:", ds->ThTotal, skipped);
    add(choice.Residuals && model, "Residuals:", ds->RTotal, skipped);
    add(choice.Autocorrelation && model, "Autocorrelation:", ds->CTotal, skipped);
    if (count == 0) return;

    sink << "Graphical data:" << E << E;
    for (int c = 0; c < count; ++c) sink << columns[c].Heading << S;
    sink << E;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < count; ++c) sink << Number(columns[c].Values[columns[c].Offset + r]) << S;
        sink << E;
    }
    sink << E;
}

bool HasModelCurves(const TDataContainer& container)
{
    const TFluorDataSet* ds = container.DataSet.get();
    return container.Analyzed && ds != nullptr && ds->ThTotal != nullptr && ds->RTotal != nullptr;
}

bool ConfirmReplace(const std::string& fileName, const std::string& caption)
{
    return rtl::MessageBox(fileName + " already exists.\nDo you want to replace it?", caption, rtl::TMsgIcon::Warning,
                           rtl::TMsgButtons::YesNo) == rtl::mrYes;
}
