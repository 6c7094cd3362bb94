/*
 * Writes the correlation export. It walks the units of one kind and writes each named container as
 * a heading plus, when curves exist, a table of lag time and measured correlation. Theory and
 * residual columns are added only once the container is analysed. WriteCorrelationExport runs the
 * loop and reports progress after every unit. ExportCorrelationContainer writes one block, using
 * HasModelCurves and FirstWrittenChannel from the data-unit export so that both files give the
 * same columns and rows.
 */
#include "session/Exportcorrelations.h"

#include "rtl/Textfile.h"
#include "session/Exportdata.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "rtl/Numbertext.h"

namespace {

constexpr std::string_view S = ExportSeparator;
constexpr std::string_view E = ExportLineEnd;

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
    // The kinds that hold no correlation curves fall through to this general name.
    return "Correlations.txt";
}

bool WriteCorrelationExport(rtl::TTextSink& sink, const TExperiment& experiment, AnalysisKind kind,
                            const TCorrelationExportProgress& progress)
{
    sink << AnalysisTypeName(kind) << " curves:" << E << E;
    const int units = experiment.GetDataUnitsCount(kind);
    for (int u = 0; u < units; ++u) {
        const TDataUnit* unit = experiment.GetDataUnit(kind, u);
        sink << unit->Name << ":" << E << E;
        for (int i = 0; i < unit->GetContainersCount(); ++i) {
            const std::string name = unit->GetContainerName(i);
            // A container name that finds no container is skipped, heading included.
            if (const TDataContainer* container = unit->FindContainer(name))
                ExportCorrelationContainer(sink, kind, name, *container, !unit->CurvesMissing);
        }
        // Progress is called after the unit is written. With 3 units it sees (1,3), (2,3) and
        // (3,3); returning false at (2,3) leaves two whole units in the sink.
        if (progress && !progress(u + 1, units)) return false;
    }
    return true;
}

void ExportCorrelationContainer(rtl::TTextSink& sink, AnalysisKind kind, const std::string& name,
                                const TDataContainer& container, bool curves)
{
    sink << name << (container.Analyzed ? " (Analyzed)" : " (Not analyzed)") << ":" << E << E;
    const TFluorDataSet* ds = container.DataSet.get();
    // A data set whose curve was never generated, or whose generation was
    // stopped or failed, has nothing to write.
    if (!curves || ds == nullptr || ds->Time == nullptr || ds->Experiment[ccTotal] == nullptr) return;

    const bool model = HasModelCurves(container);
    sink << "Time:" << S << "Experiment:" << S;
    if (model) sink << "Theory:" << S << "Residuals:" << S;
    sink << E;
    const int channels = ds->GetChannelsCount();
    const int first = ds->StartChannelForAnalysis;
    const int window = ds->AnalysedChannelsCount;
    // A correlation of 100 channels thus writes 99 rows, lags 1 to 99.
    for (int c = FirstWrittenChannel(kind); c < channels; ++c) {
        sink << Number(ds->Time[c]) << S << Number(ds->Experiment[ccTotal][c]) << S;
        if (model) {
            // The model's curves hold the analysis window only.
            const int r = c - first;
            if (r >= 0 && r < window)
                sink << Number(ds->ThTotal[r]) << S << Number(ds->RTotal[r]) << S;
            else
                sink << S << S;
        }
        sink << E;
    }
    sink << E;
}
