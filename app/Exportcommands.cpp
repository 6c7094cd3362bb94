#include "app/Exportcommands.h"

#include "app/Dependencepanel.h"
#include "app/Sessiondialogs.h"
#include "dialogs/Exportmtdlg.h"
#include "framework/Analysiskinds.h"
#include "views/Teskdatasetframe.h"

void ShowMacroTracesExport(QWidget* parent, TTeskDataSetFrame& frame, const TDependencePanel& dependence,
                           TTeskDataSetInfo* info)
{
    TExportMTDataDlg& dialog = SessionDialog<TExportMTDataDlg>(parent);
    TMacroTimeGuiCharts charts;
    charts.ChannelsMT = frame.ChannelsMTChart;
    charts.TotalMT = frame.TotalMTChart;
    charts.CalculatedMT = frame.CalculatedMTChart;
    charts.ConvChannelsMT = frame.ConvChannelsMTChart;
    charts.ConvTotalMT = frame.ConvTotalMTChart;
    charts.BackgrChannelsMT = frame.BackgrChannelsMTChart;
    charts.BackgrTotalMT = frame.BackgrTotalMTChart;
    charts.FluorLifeTimeDependence = dependence.DependenceChartOfKind(AnalysisKind::Fluorescence);
    charts.TripletLifeTimeDependence = dependence.DependenceChartOfKind(AnalysisKind::Autocorrelation);
    charts.CrossCorr = dependence.DependenceChartOfKind(AnalysisKind::Crosscorrelation);
    charts.IATD = dependence.DependenceChartOfKind(AnalysisKind::IATD);
    dialog.SetCharts(charts);
    dialog.DataSetInfo = info;
    dialog.exec();
}
