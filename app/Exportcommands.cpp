/*
 * Collects the frame's macro-time charts and the dependence panel's charts into one set. It binds
 * that set and the record to the session's export dialog and runs the dialog modally.
 */
#include "app/Exportcommands.h"

#include "app/Dependencepanel.h"
#include "app/Sessiondialogs.h"
#include "dialogs/Exportmtdlg.h"
#include "framework/Analysiskinds.h"
#include "gui/Dialogs.h"
#include "views/Teskdatasetframe.h"

void ShowMacroTracesExport(QWidget* parent, TTeskDataSetFrame& frame, const TDependencePanel& dependence,
                           TTeskDataSetInfo* info)
{
    TExportMTDataDlg& dialog = SessionDialog<TExportMTDataDlg>(parent);
    TMacroTimeGuiCharts charts;
    // Going by the fields filled, indexes 0, 1 and 2 pick the frame's sample, convolution and
    // background charts. The calculated chart takes no index.
    charts.ChannelsMT = frame.ChannelsChart(0);
    charts.TotalMT = frame.TotalChart(0);
    charts.CalculatedMT = frame.CalculatedChart();
    charts.ConvChannelsMT = frame.ChannelsChart(1);
    charts.ConvTotalMT = frame.TotalChart(1);
    charts.BackgrChannelsMT = frame.ChannelsChart(2);
    charts.BackgrTotalMT = frame.TotalChart(2);
    // The dependence panel picks out these four charts by analysis kind. The dialog is bound only
    // after every field is set.
    charts.FluorLifeTimeDependence = dependence.DependenceChartOfKind(AnalysisKind::Fluorescence);
    charts.TripletLifeTimeDependence = dependence.DependenceChartOfKind(AnalysisKind::Autocorrelation);
    charts.CrossCorr = dependence.DependenceChartOfKind(AnalysisKind::Crosscorrelation);
    charts.IATD = dependence.DependenceChartOfKind(AnalysisKind::IATD);
    dialog.Bind(charts, info);
    gui::ExecDialog(dialog);
}
