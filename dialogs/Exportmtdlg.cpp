/*
 * Builds the macro-time export dialog: one group holds trace lists on three tabs (sample, scatter,
 * background) and dependence-curve lists on four tabs, and each side has its own check-all and
 * clear-all buttons. Bind stores the charts and the dataset record, and window charts are wrapped
 * in readers that the dialog owns. Every showing runs FillLists, which rebuilds the seven lists
 * from the record and the charts, keeps check marks by item text and remembers the item behind
 * each row. Export reads the file name, then writes through FinishExport the text that
 * WriteMacroTimeExport makes from the charts and Selection, moving the progress bar at each new
 * percent.
 */
#include "dialogs/Exportmtdlg.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "session/Exportdata.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"

namespace {

const char* const kCaption = "Export Macro Time Data";
const char* const kNoMemoryToExport = "Not enough memory to export the macro traces.";
// Captions of the three trace tabs, in the order of MTListBoxes; FillLists hides tab 1 (Scatter)
// and tab 2 (Background) by these indices.
const char* const kTraceTabNames[3] = {"Sample", "Scatter", "Background"};

// An index at or past the end of the list counts as unchecked, so an item list longer than its
// widget reads as unchecked instead of indexing past the widget's rows.
bool IsChecked(const QListWidget* list, std::size_t i)
{
    return static_cast<int>(i) < list->count() && list->item(static_cast<int>(i))->checkState() == Qt::Checked;
}

}  // namespace

int TGuiExportChart::SeriesCount() const
{
    // A reader built from a null chart reports no series.
    return Chart == nullptr ? 0 : Chart->SeriesCount();
}

TExportSeries TGuiExportChart::Series(int index) const
{
    const gui::TChartSeries* series = Chart->Series(index);
    // Copies the title into a std::string and passes the X and Y values into one export series.
    return {series->Title().toStdString(), series->XValues(), series->YValues()};
}

void TExportMTDataDlg::Bind(const TMacroTimeCharts& charts, const TTeskDataSetInfo* info)
{
    // Both pointers are kept as given, so the charts and the record must outlive their use by
    // FillLists and by the export.
    FCharts = charts;
    FDataSetInfo = info;
}

void TExportMTDataDlg::Bind(const TMacroTimeGuiCharts& charts, const TTeskDataSetInfo* info)
{
    // Sources and targets are listed in the same order, so index i pairs a window chart with the
    // matching TMacroTimeCharts field.
    const gui::TChart* sources[11] = {charts.ChannelsMT,
                                      charts.TotalMT,
                                      charts.CalculatedMT,
                                      charts.ConvChannelsMT,
                                      charts.ConvTotalMT,
                                      charts.BackgrChannelsMT,
                                      charts.BackgrTotalMT,
                                      charts.FluorLifeTimeDependence,
                                      charts.TripletLifeTimeDependence,
                                      charts.CrossCorr,
                                      charts.IATD};
    TMacroTimeCharts readers;
    const TExportChart** targets[11] = {&readers.ChannelsMT,
                                        &readers.TotalMT,
                                        &readers.CalculatedMT,
                                        &readers.ConvChannelsMT,
                                        &readers.ConvTotalMT,
                                        &readers.BackgrChannelsMT,
                                        &readers.BackgrTotalMT,
                                        &readers.FluorLifeTimeDependence,
                                        &readers.TripletLifeTimeDependence,
                                        &readers.CrossCorr,
                                        &readers.IATD};
    for (std::size_t i = 0; i < 11; ++i) {
        // Each call replaces the readers of the previous binding; a null chart gets a null reader
        // and so a null field in readers. ChartReaders owns the readers, which keeps the pointers
        // handed to FCharts valid for as long as the dialog lives.
        ChartReaders[i] = sources[i] != nullptr ? std::make_unique<TGuiExportChart>(sources[i]) : nullptr;
        *targets[i] = ChartReaders[i].get();
    }
    // FCharts receives the set of reader pointers, while the readers themselves stay in
    // ChartReaders.
    Bind(readers, info);
}

TExportMTDataDlg::TExportMTDataDlg(QWidget* owner) : TExportDialog(owner, kCaption, " &File: ", "resultsMT.txt")
{
    auto* dataGroup = new QGroupBox(" Data to be saved: ", this);

    MTPageControl = new QTabWidget(dataGroup);
    for (std::size_t i = 0; i < MTListBoxes.size(); ++i) {
        MTListBoxes[i] = new QListWidget(MTPageControl);
        MTListBoxes[i]->setObjectName(QStringLiteral("MTListBoxes%1").arg(i));
        MTPageControl->addTab(MTListBoxes[i], kTraceTabNames[i]);
    }
    // The preferred width of the tab bar plus a small margin, so every trace caption fits without
    // scroll arrows.
    MTPageControl->setMinimumWidth(MTPageControl->tabBar()->sizeHint().width() + 8);
    // Creates both buttons, stores them in the two members and returns their row; the object names
    // and connections below need these members set.
    QHBoxLayout* mtButtons = CheckAndClearButtons(dataGroup, CheckAllMTBtn, ClearAllMTBtn);
    auto* mtColumn = new QVBoxLayout;
    mtColumn->addWidget(new QLabel("Macro Time:", dataGroup));
    mtColumn->addWidget(MTPageControl, 1);
    mtColumn->addLayout(mtButtons);

    PDPageControl = new QTabWidget(dataGroup);
    for (std::size_t i = 0; i < PDListBoxes.size(); ++i) {
        PDListBoxes[i] = new QListWidget(PDPageControl);
        PDListBoxes[i]->setObjectName(QStringLiteral("PDListBoxes%1").arg(i));
        PDPageControl->addTab(PDListBoxes[i], DependenceTabNames[i]);
    }
    // Every tab caption readable without scroll arrows.
    PDPageControl->setMinimumWidth(PDPageControl->tabBar()->sizeHint().width() + 8);
    QHBoxLayout* pdButtons = CheckAndClearButtons(dataGroup, CheckAllPDBtn, ClearAllPDBtn);
    auto* pdColumn = new QVBoxLayout;
    pdColumn->addWidget(new QLabel("Parameters Dependencies:", dataGroup));
    pdColumn->addWidget(PDPageControl, 1);
    pdColumn->addLayout(pdButtons);

    auto* dataLayout = new QHBoxLayout(dataGroup);
    dataLayout->addLayout(mtColumn, 1);
    dataLayout->addSpacing(12);
    dataLayout->addLayout(pdColumn, 1);

    // Names are set here, after CheckAndClearButtons has created the buttons they refer to.
    MTPageControl->setObjectName(QStringLiteral("MTPageControl"));
    CheckAllMTBtn->setObjectName(QStringLiteral("CheckAllMTBtn"));
    ClearAllMTBtn->setObjectName(QStringLiteral("ClearAllMTBtn"));
    PDPageControl->setObjectName(QStringLiteral("PDPageControl"));
    CheckAllPDBtn->setObjectName(QStringLiteral("CheckAllPDBtn"));
    ClearAllPDBtn->setObjectName(QStringLiteral("ClearAllPDBtn"));

    // Hands the group to the shared dialog layout.
    SetDataGroup(dataGroup);
    resize(640, 400);

    connect(CheckAllMTBtn, &QPushButton::clicked, this, [this] { CheckAllMTBtnClick(); });
    connect(ClearAllMTBtn, &QPushButton::clicked, this, [this] { ClearAllMTBtnClick(); });
    connect(CheckAllPDBtn, &QPushButton::clicked, this, [this] { CheckAllPDBtnClick(); });
    connect(ClearAllPDBtn, &QPushButton::clicked, this, [this] { ClearAllPDBtnClick(); });
}

void TExportMTDataDlg::showEvent(QShowEvent* event)
{
    // The base show runs first, then the lists are refilled on every showing, so charts or a
    // record bound since the last showing are picked up.
    QDialog::showEvent(event);
    FormShow();
}

void TExportMTDataDlg::FormShow()
{
    FillLists();
}

void TExportMTDataDlg::FillLists()
{
    // Without a record no measurement is loaded: no trace to offer.
    const bool scatterVisible = FDataSetInfo != nullptr && ScatterTraceTabVisible(*FDataSetInfo);
    const bool backgroundVisible = FDataSetInfo != nullptr && BackgroundTraceTabVisible(*FDataSetInfo);
    // Tab 0 (Sample) always stays visible; tabs 1 and 2 follow the record.
    MTPageControl->setTabVisible(1, scatterVisible);
    MTPageControl->setTabVisible(2, backgroundVisible);

    // The dialog lives for the session: an item offered again keeps the
    // check the user gave it last time.
    const TTracePart parts[3] = {TTracePart::Sample, TTracePart::Scatter, TTracePart::Background};
    for (std::size_t i = 0; i < 3; ++i) {
        // Check marks are read by text before the list is rebuilt and put back by text afterwards.
        // For example, a checked item offered again under the same text stays checked, and a
        // checked item whose text is gone is dropped.
        const QStringList checked = CheckedTexts(MTListBoxes[i]);
        // TraceItemLists keeps the items in list order, which Selection relies on to pair each
        // item with the widget row of the same index.
        TraceItemLists[i] = FDataSetInfo != nullptr ? TraceItems(*FDataSetInfo, parts[i]) : std::vector<TTraceItem>{};
        std::vector<std::string> texts;
        for (const TTraceItem& item : TraceItemLists[i]) texts.push_back(item.Text);
        FillList(MTListBoxes[i], texts);
        CheckTexts(MTListBoxes[i], checked);
    }
    for (std::size_t tab = 0; tab < 4; ++tab) {
        const QStringList checked = CheckedTexts(PDListBoxes[tab]);
        // Dependence lists ignore the record: they come from the bound charts, one chart per tab.
        DependenceItemLists[tab] = DependenceItems(DependenceChart(FCharts, static_cast<int>(tab)));
        std::vector<std::string> texts;
        for (const TDependenceItem& item : DependenceItemLists[tab]) texts.push_back(item.Text);
        FillList(PDListBoxes[tab], texts);
        CheckTexts(PDListBoxes[tab], checked);
    }
}

void TExportMTDataDlg::CheckAllMTBtnClick()
{
    for (QListWidget* list : MTListBoxes) CheckList(list, true);
}

void TExportMTDataDlg::ClearAllMTBtnClick()
{
    for (QListWidget* list : MTListBoxes) CheckList(list, false);
}

void TExportMTDataDlg::CheckAllPDBtnClick()
{
    for (QListWidget* list : PDListBoxes) CheckList(list, true);
}

void TExportMTDataDlg::ClearAllPDBtnClick()
{
    for (QListWidget* list : PDListBoxes) CheckList(list, false);
}

TMacroTimeSelection TExportMTDataDlg::Selection() const
{
    TMacroTimeSelection selection;
    // The pointers let one loop fill the three named members in tab order.
    std::vector<TTraceItem>* lists[3] = {&selection.Sample, &selection.Scatter, &selection.Background};
    for (std::size_t i = 0; i < 3; ++i) {
        *lists[i] = TraceItemLists[i];
        // Each copied item takes its Checked flag from the widget row of the same index.
        for (std::size_t k = 0; k < lists[i]->size(); ++k) (*lists[i])[k].Checked = IsChecked(MTListBoxes[i], k);
    }
    for (std::size_t tab = 0; tab < 4; ++tab) {
        selection.Dependences[tab] = DependenceItemLists[tab];
        for (std::size_t k = 0; k < selection.Dependences[tab].size(); ++k)
            selection.Dependences[tab][k].Checked = IsChecked(PDListBoxes[tab], k);
    }
    // Visibility is read back from the tabs, as FillLists last set it.
    selection.ScatterVisible = MTPageControl->isTabVisible(1);
    selection.BackgroundVisible = MTPageControl->isTabVisible(2);
    selection.IsReference = FDataSetInfo != nullptr && FDataSetInfo->IsReference;
    return selection;
}

void TExportMTDataDlg::ExportBtnClick()
{
    // A failure ends the export with nothing written (the file is written
    // beside the target and renamed over it only at the end), and the
    // dialog stays usable.
    Guarded(
        kNoMemoryToExport,
        [this] {
            // The file name is read once and used both to start and to finish the export.
            const std::string fileName = FileNameEdit->text().toStdString();
            // When StartExport returns false, the export ends before anything is written.
            if (!StartExport(fileName)) return;
            FinishExport(fileName, [&](rtl::TTextSink& sink) {
                // Events run only when the bar moves by a percent, not per row.
                int shownPercent = -1;
                const auto progress = [&](int done, int total) {
                    // The percent uses a 64-bit product, so done times 100 cannot overflow int;
                    // for example, 250 of 1000 rows gives 25, and a total of 0 counts as 100.
                    const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
                    // Calls that fall within the percent already shown return at once.
                    if (percent == shownPercent) return;
                    shownPercent = percent;
                    ProgressBar->setRange(0, total);
                    ProgressBar->setValue(done);
                    // Lets the bar repaint while user input stays excluded, so no click reaches
                    // the dialog during the write.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                };
                // Selection is taken at write time, from the lists as they stand when the button
                // is clicked.
                WriteMacroTimeExport(sink, FCharts, Selection(), progress);
                return true;
            });
        },
        [] {});
}
