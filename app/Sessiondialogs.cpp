/*
 * Builds the four session dialogs up front, each as a child of the main window, so that later
 * SessionDialog calls reuse the same instance.
 */
#include "app/Sessiondialogs.h"

#include "dialogs/Exportdatadlg.h"
#include "dialogs/Exportmtdlg.h"
#include "views/Histogrampreview.h"
#include "views/Shiftdetection.h"

void CreateSessionDialogs(QWidget* mainWindow)
{
    SessionDialog<TExportDataDlg>(mainWindow);
    SessionDialog<TExportMTDataDlg>(mainWindow);
    SessionDialog<TShiftDetectionForm>(mainWindow);
    SessionDialog<TPreviewHistogramForm>(mainWindow);
}
