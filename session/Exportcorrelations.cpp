#include "session/Exportcorrelations.h"

#include "session/Exportdata.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "rtl/Numbertext.h"

namespace {

const std::string S = ExportSeparator;
const std::string E = ExportLineEnd;

std::string Number(double value)
{
    return rtl::FloatToStr(value);
}

}  // namespace

bool IsCorrelationExportKind(AnalysisKind kind)
{
    return kind == AnalysisKind::Autocorrelation || kind == AnalysisKind::FCS ||
           kind == AnalysisKind::Crosscorrelation || kind == AnalysisKind::FCCS;
}

int FirstWrittenChannel(AnalysisKind kind)
{
    return IsCorrelationExportKind(kind) ? 1 : 0;
}

std::string CorrelationExportFileName(AnalysisKind kind)
{
    // Named after the page the units are listed on.
    switch (kind) {
    case AnalysisKind::Autocorrelation: return "Autocorrelations.txt";
    case AnalysisKind::FCS: return "FCS.txt";
    case AnalysisKind::Crosscorrelation: return "Crosscorrelation.txt";
    case AnalysisKind::FCCS: return "FCCS.txt";
    case AnalysisKind::Fluorescence:
    case AnalysisKind::Anisotropy:
    case AnalysisKind::IATD: break;
    }
    return "Correlations.txt";
}

std::optional<std::string> BuildCorrelationExportText(const TExperiment& experiment, AnalysisKind kind,
                                                      const TCorrelationExportProgress& progress)
{
    std::string out = AnalysisTypeName(kind) + " curves:" + E + E;
    const int units = experiment.GetDataUnitsCount(kind);
    for (int u = 0; u < units; ++u) {
        const TDataUnit* unit = experiment.GetDataUnit(kind, u);
        out += unit->Name + ":" + E + E;
        for (int i = 0; i < unit->GetContainersCount(); ++i) {
            const std::string name = unit->GetContainerName(i);
            if (const TDataContainer* container = unit->FindContainer(name))
                ExportCorrelationContainer(out, kind, name, *container, !unit->CurvesMissing);
        }
        if (progress && !progress(u + 1, units)) return std::nullopt;
    }
    return out;
}

void ExportCorrelationContainer(std::string& out, AnalysisKind kind, const std::string& name,
                                const TDataContainer& container, bool curves)
{
    out += name + (container.Analyzed ? " (Analyzed)" : " (Not analyzed)") + ":" + E + E;
    const TFluorDataSet* ds = container.DataSet.get();
    // A data set whose curve was never generated, or whose generation was
    // stopped or failed, has nothing to write.
    if (!curves || ds == nullptr || ds->Time == nullptr || ds->Experiment[ccTotal] == nullptr) return;

    const bool model = HasModelCurves(container);
    out += "Time:" + S + "Experiment:" + S;
    if (model) out += "Theory:" + S + "Residuals:" + S;
    out += E;
    const int channels = ds->GetChannelsCount();
    const int first = ds->StartChannelForAnalysis;
    const int window = ds->AnalysedChannelsCount;
    for (int c = FirstWrittenChannel(kind); c < channels; ++c) {
        out += Number(ds->Time[c]) + S + Number(ds->Experiment[ccTotal][c]) + S;
        if (model) {
            // The model's curves hold the analysis window only.
            const int r = c - first;
            if (r >= 0 && r < window)
                out += Number(ds->ThTotal[r]) + S + Number(ds->RTotal[r]) + S;
            else
                out += S + S;
        }
        out += E;
    }
    out += E;
}
