#include "app/Exportcommands.h"

#include "app/Dependencepanel.h"
#include "dialogs/Exportmtdlg.h"
#include "framework/Analysiskinds.h"
#include "views/Teskdatasetframe.h"

void ShowMacroTracesExport(QWidget* parent, TTeskDataSetFrame& frame, const TDependencePanel& dependence,
                           TTeskDataSetInfo* info)
{
    // The wrappers live until the dialog is gone.
    const TGuiExportChart channels(frame.ChannelsMTChart), total(frame.TotalMTChart),
        calculated(frame.CalculatedMTChart), convChannels(frame.ConvChannelsMTChart),
        convTotal(frame.ConvTotalMTChart), backgrChannels(frame.BackgrChannelsMTChart),
        backgrTotal(frame.BackgrTotalMTChart), fluor(dependence.DependenceChartOfKind(atFluorescence)),
        triplet(dependence.DependenceChartOfKind(atAutocorrelation)),
        crossCorr(dependence.DependenceChartOfKind(atCrosscorrelation)),
        iatd(dependence.DependenceChartOfKind(atIATD));
    TExportMTDataDlg dialog(parent);
    dialog.Charts.ChannelsMT = &channels;
    dialog.Charts.TotalMT = &total;
    dialog.Charts.CalculatedMT = &calculated;
    dialog.Charts.ConvChannelsMT = &convChannels;
    dialog.Charts.ConvTotalMT = &convTotal;
    dialog.Charts.BackgrChannelsMT = &backgrChannels;
    dialog.Charts.BackgrTotalMT = &backgrTotal;
    dialog.Charts.FluorLifeTimeDependence = &fluor;
    dialog.Charts.TripletLifeTimeDependence = &triplet;
    dialog.Charts.CrossCorr = &crossCorr;
    dialog.Charts.IATD = &iatd;
    dialog.DataSetInfo = info;
    dialog.exec();
}
