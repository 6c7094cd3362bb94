#include "session/Exportdata.h"

#include "SysLib/Errors.h"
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

}  // namespace

TDataExportAvailability DataExportAvailability(const TExperiment& experiment, AnalysisKind kind,
                                               const std::vector<std::string>& checkedUnits)
{
    TDataExportAvailability result;
    for (const std::string& name : checkedUnits) {
        result.AnyUnit = true;
        const TDataUnit* unit = experiment.FindDataUnit(kind, name);
        if (unit == nullptr) continue;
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
    const std::size_t count = std::min(listed.size(), checked.size());
    bool anyChecked = false;
    for (std::size_t i = 0; i < count; ++i) anyChecked = anyChecked || checked[i];
    if (!anyChecked) return NoSelectedDataText;

    std::string out = "Data Sets:" + E + E;
    for (std::size_t i = 0; i < count; ++i) {
        if (checked[i]) ExportDataUnit(out, experiment, kind, listed[i], choice);
        if (progress) progress(static_cast<int>(i) + 1);
    }
    return out;
}

void ExportDataUnit(std::string& out, const TExperiment& experiment, AnalysisKind kind, const std::string& unitName,
                    const TDataExportChoice& choice)
{
    out += unitName + ":" + E + E;
    const TDataUnit* unit = experiment.FindDataUnit(kind, unitName);
    if (unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        if (const TDataContainer* container = unit->FindContainer(name))
            ExportContainer(out, experiment, name, *container, choice);
    }
}

void ExportContainer(std::string& out, const TExperiment& experiment, const std::string& name,
                     const TDataContainer& container, const TDataExportChoice& choice)
{
    out += name + (container.Analyzed ? " (Analyzed)" : " (Not analyzed)") + ":" + E + E;
    if (choice.CriterionValue && container.Analyzed)
        out += "Criterion value = " + Number(container.CriterionValue) + E + E;
    if (choice.Parameters) ExportParameters(out, container, experiment.CIAnalysis);
    ExportArrays(out, container, choice);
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

void ExportArrays(std::string& out, const TDataContainer& container, const TDataExportChoice& choice)
{
    const TFluorDataSet* ds = container.DataSet.get();
    if (ds == nullptr) return;
    const int first = ds->StartChannelForAnalysis;
    const int rows = ds->AnalysedChannelsCount;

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
    add(choice.Theory && model, "Theory:", ds->ThTotal, 0);
    add(choice.Residuals && model, "Residuals:", ds->RTotal, 0);
    add(choice.Autocorrelation && model, "Autocorrelation:", ds->CTotal, 0);
    if (columns.empty()) return;

    out += "Graphical data:" + E + E;
    for (const TColumn& column : columns) out += column.Heading + S;
    out += E;
    for (int r = 0; r < rows; ++r) {
        for (const TColumn& column : columns) out += Number(column.Values[column.Offset + r]) + S;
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
