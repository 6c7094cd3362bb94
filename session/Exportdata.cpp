#include "session/Exportdata.h"

#include <algorithm>
#include <unordered_map>

#include "SysLib/Errors.h"
#include "session/Exportcorrelations.h"
#include "experiment/Experiment.h"
#include "SysLib/Files.h"
#include "SysLib/Messages.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

namespace {

const std::string S = ExportSeparator;
const std::string E = ExportLineEnd;

std::string Number(double value)
{
    return rtl::FloatToStr(value);
}
std::string Bool(bool value)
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

// The units of the kind by name, so that thousands of sliding units are
// found once rather than by a search each; the first of a name, as a search
// finds it.
std::unordered_map<std::string, const TDataUnit*> UnitsByName(const TExperiment& experiment, AnalysisKind kind)
{
    std::unordered_map<std::string, const TDataUnit*> units;
    for (int i = 0; i < experiment.GetDataUnitsCount(kind); ++i)
        if (const TDataUnit* unit = experiment.GetDataUnit(kind, i)) units.emplace(unit->Name, unit);
    return units;
}

// The choice with every curve left out.
TDataExportChoice WithoutCurves(TDataExportChoice choice)
{
    choice.Time = choice.Experiment = choice.Theory = choice.Residuals = choice.Autocorrelation = choice.Scatter =
        choice.Background = false;
    return choice;
}

void AppendDataUnit(std::string& out, const TExperiment& experiment, AnalysisKind kind, const std::string& unitName,
                    const TDataUnit* unit, const TDataExportChoice& choice)
{
    out += unitName + ":" + E + E;
    if (unit == nullptr) return;
    // A unit whose generation was stopped or failed has no curves: its
    // containers are written as any other (not analysed), without a curve
    // table, so that the file reads as before and holds no value that a
    // reader could take for the measurement.
    const TDataExportChoice written = unit->CurvesMissing ? WithoutCurves(choice) : choice;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        if (const TDataContainer* container = unit->FindContainer(name))
            ExportContainer(out, experiment, kind, name, *container, written);
    }
}

}  // namespace

TDataExportAvailability DataExportAvailability(const TExperiment& experiment, AnalysisKind kind,
                                               const std::vector<std::string>& checkedUnits)
{
    TDataExportAvailability result;
    const std::unordered_map<std::string, const TDataUnit*> units = UnitsByName(experiment, kind);
    for (const std::string& name : checkedUnits) {
        result.AnyUnit = true;
        const auto found = units.find(name);
        if (found == units.end()) continue;
        const TDataUnit* unit = found->second;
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

std::string BuildDataExportText(const TExperiment& experiment, AnalysisKind kind,
                                const std::vector<std::string>& listed, const std::vector<bool>& checked,
                                const TDataExportChoice& choice, const TExportProgress& progress)
{
    const auto step = [&progress](int done) {
        if (progress) progress(done);
        return true;
    };
    return *BuildDataExportTextOrStop(experiment, kind, listed, checked, choice, step);
}

std::optional<std::string> BuildDataExportTextOrStop(const TExperiment& experiment, AnalysisKind kind,
                                                     const std::vector<std::string>& listed,
                                                     const std::vector<bool>& checked, const TDataExportChoice& choice,
                                                     const TExportStep& step)
{
    const std::size_t count = std::min(listed.size(), checked.size());
    bool anyChecked = false;
    for (std::size_t i = 0; i < count; ++i) anyChecked = anyChecked || checked[i];
    if (!anyChecked) return NoSelectedDataText;

    const std::unordered_map<std::string, const TDataUnit*> units = UnitsByName(experiment, kind);

    std::string out = "Data Sets:" + E + E;
    for (std::size_t i = 0; i < count; ++i) {
        if (checked[i]) {
            const auto found = units.find(listed[i]);
            AppendDataUnit(out, experiment, kind, listed[i], found != units.end() ? found->second : nullptr, choice);
        }
        if (step && !step(static_cast<int>(i) + 1)) return std::nullopt;
    }
    return out;
}

void ExportDataUnit(std::string& out, const TExperiment& experiment, AnalysisKind kind, const std::string& unitName,
                    const TDataExportChoice& choice)
{
    AppendDataUnit(out, experiment, kind, unitName, experiment.FindDataUnit(kind, unitName), choice);
}

void ExportContainer(std::string& out, const TExperiment& experiment, AnalysisKind kind, const std::string& name,
                     const TDataContainer& container, const TDataExportChoice& choice)
{
    out += name + (container.Analyzed ? " (Analyzed)" : " (Not analyzed)") + ":" + E + E;
    if (choice.CriterionValue && container.Analyzed)
        out += "Criterion value = " + Number(container.CriterionValue) + E + E;
    if (choice.Parameters) ExportParameters(out, container, experiment.CIAnalysis);
    ExportArrays(out, kind, container, choice);
}

void ExportParameters(std::string& out, const TDataContainer& container, bool ciAnalysis)
{
    out += "Related parameters: ";
    if (container.GetParametersCount() == 0) {
        out += "No parameters" + E + E;
        return;
    }
    out += E + E;
    out += "Name:" + S + "Value:" + S + "Minimum:" + S + "Maximum:" + S + "Fixed:";
    if (ciAnalysis) out += S + "CI Analysis:" + S + "CI Left:" + S + "CI Right:";
    out += E;
    for (int i = 0; i < container.GetParametersCount(); ++i) {
        const TParameter* p = container.GetParameter(i);
        out += p->Name + S + Number(p->Value) + S + Number(p->LeftMargin) + S + Number(p->RightMargin) + S +
               Bool(p->Fixed);
        if (ciAnalysis) {
            out += S + Bool(p->NeedsCIAnalysis);
            // Deviations of a container that was not fitted belong to an
            // earlier fit (or were copied from the initial unit).
            if (container.Analyzed)
                out += S + p->LeftDeviation + S + p->RightDeviation;
            else
                out += S + "-" + S + "-";
        }
        out += E;
    }
    out += E;
}

void ExportArrays(std::string& out, AnalysisKind kind, const TDataContainer& container, const TDataExportChoice& choice)
{
    const TFluorDataSet* ds = container.DataSet.get();
    if (ds == nullptr) return;
    // A window that starts at a correlation's lag 0 is written from lag 1,
    // its model curves from their second value.
    const int first = std::max(ds->StartChannelForAnalysis, FirstWrittenChannel(kind));
    const int skipped = first - ds->StartChannelForAnalysis;
    const int rows = ds->AnalysedChannelsCount - skipped;

    // A curve that was never allocated (a data set not yet generated or
    // attached) is left out like a curve the model has not computed.
    std::vector<TColumn> columns;
    auto add = [&columns](bool wanted, const char* heading, const double* values, int offset) {
        if (wanted && values != nullptr) columns.push_back({heading, values, offset});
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
    if (columns.empty()) return;

    out += "Graphical data:" + E + E;
    for (const TColumn& column : columns) out += column.Heading + S;
    out += E;
    for (int r = 0; r < rows; ++r) {
        for (const TColumn& column : columns) {
            out += Number(column.Values[column.Offset + r]);
            out += S;
        }
        out += E;
    }
    out += E;
}

bool HasModelCurves(const TDataContainer& container)
{
    const TFluorDataSet* ds = container.DataSet.get();
    return container.Analyzed && ds != nullptr && ds->ThTotal != nullptr && ds->RTotal != nullptr;
}

bool SaveExportText(const std::string& fileName, const std::string& text, const std::string& caption)
{
    if (SaveAnsiTextToFile(fileName, text)) return true;
    // SaveAnsiTextToFile writes beside the file and renames, so whatever
    // failed, the target is as it was before.
    const std::string message = LibErrorState.Code == leFileOpen
                                    ? "Cannot open the file \"" + fileName + "\" for writing."
                                    : "Cannot write the file \"" + fileName + "\". The file was left unchanged.";
    ShowErrorWithCaption(message, caption);
    return false;
}

bool ConfirmReplace(const std::string& fileName, const std::string& caption)
{
    return rtl::MessageBox(fileName + " already exists.\nDo you want to replace it?", caption, rtl::TMsgIcon::Warning,
                           rtl::TMsgButtons::YesNo) == rtl::mrYes;
}
