#include "Exportmtdlg.h"

#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Exportdata.h"
#include "Tdsinfo.h"
#include "gui/Chart.h"

namespace {

const char* const kCaption = "Export Macro Time Data";
const char* const kFileFilter = "Data files (*.txt);;All files (*.*)";
const char* const kTraceTabNames[3] = {"Sample", "Scatter", "Background"};

QPushButton* Button(const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setAutoDefault(false);
    return button;
}

void FillList(QListWidget* list, const std::vector<std::string>& texts)
{
    list->clear();
    for (const std::string& text : texts) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

void CheckList(QListWidget* list, bool checked)
{
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool IsChecked(const QListWidget* list, std::size_t i)
{
    return static_cast<int>(i) < list->count() && list->item(static_cast<int>(i))->checkState() == Qt::Checked;
}

}  // namespace

int TGuiExportChart::SeriesCount() const { return chart_ == nullptr ? 0 : chart_->SeriesCount(); }

TExportSeries TGuiExportChart::Series(int index) const
{
    const gui::TChartSeries* series = chart_->Series(index);
    return {series->Title().toStdString(), series->XValues(), series->YValues()};
}

TExportMTDataDlg::TExportMTDataDlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(kCaption);

    auto* fileGroup = new QGroupBox(" &File: ", this);
    FileNameEdit = new QLineEdit(QDir(QDir::homePath()).filePath("resultsMT.txt"), fileGroup);
    BrowseBtn = Button("&Browse", fileGroup);
    auto* fileLayout = new QHBoxLayout(fileGroup);
    fileLayout->addWidget(FileNameEdit, 1);
    fileLayout->addWidget(BrowseBtn);

    auto* dataGroup = new QGroupBox(" Data to be saved: ", this);

    MTPageControl = new QTabWidget(dataGroup);
    for (std::size_t i = 0; i < MTListBoxes.size(); ++i) {
        MTListBoxes[i] = new QListWidget(MTPageControl);
        MTPageControl->addTab(MTListBoxes[i], kTraceTabNames[i]);
    }
    MTPageControl->setMinimumWidth(MTPageControl->tabBar()->sizeHint().width() + 8);
    CheckAllMTBtn = Button("Check all", dataGroup);
    ClearAllMTBtn = Button("Clear all", dataGroup);
    auto* mtButtons = new QHBoxLayout;
    mtButtons->addWidget(CheckAllMTBtn);
    mtButtons->addWidget(ClearAllMTBtn);
    auto* mtColumn = new QVBoxLayout;
    mtColumn->addWidget(new QLabel("Macro Time:", dataGroup));
    mtColumn->addWidget(MTPageControl, 1);
    mtColumn->addLayout(mtButtons);

    PDPageControl = new QTabWidget(dataGroup);
    for (std::size_t i = 0; i < PDListBoxes.size(); ++i) {
        PDListBoxes[i] = new QListWidget(PDPageControl);
        PDPageControl->addTab(PDListBoxes[i], DependenceTabNames[i]);
    }
    // Every tab caption readable without scroll arrows.
    PDPageControl->setMinimumWidth(PDPageControl->tabBar()->sizeHint().width() + 8);
    CheckAllPDBtn = Button("Check all", dataGroup);
    ClearAllPDBtn = Button("Clear all", dataGroup);
    auto* pdButtons = new QHBoxLayout;
    pdButtons->addWidget(CheckAllPDBtn);
    pdButtons->addWidget(ClearAllPDBtn);
    auto* pdColumn = new QVBoxLayout;
    pdColumn->addWidget(new QLabel("Parameters Dependencies:", dataGroup));
    pdColumn->addWidget(PDPageControl, 1);
    pdColumn->addLayout(pdButtons);

    auto* dataLayout = new QHBoxLayout(dataGroup);
    dataLayout->addLayout(mtColumn, 1);
    dataLayout->addSpacing(12);
    dataLayout->addLayout(pdColumn, 1);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    ExportBtn = Button("&Export", this);
    CloseBtn = new QPushButton("&Close", this);
    CloseBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExportBtn);
    buttons->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileGroup);
    layout->addWidget(dataGroup, 1);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    resize(640, 400);

    ChooseFile = [this](const QString& start) {
        return QFileDialog::getSaveFileName(this, QString(), start, kFileFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };

    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    connect(CheckAllMTBtn, &QPushButton::clicked, this, [this] { CheckAllMTBtnClick(); });
    connect(ClearAllMTBtn, &QPushButton::clicked, this, [this] { ClearAllMTBtnClick(); });
    connect(CheckAllPDBtn, &QPushButton::clicked, this, [this] { CheckAllPDBtnClick(); });
    connect(ClearAllPDBtn, &QPushButton::clicked, this, [this] { ClearAllPDBtnClick(); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TExportMTDataDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TExportMTDataDlg::FormShow() { FillLists(); }

void TExportMTDataDlg::FillLists()
{
    // Without a record no measurement is loaded: no trace to offer.
    const bool scatterVisible = DataSetInfo != nullptr && ScatterTraceTabVisible(*DataSetInfo);
    const bool backgroundVisible = DataSetInfo != nullptr && BackgroundTraceTabVisible(*DataSetInfo);
    MTPageControl->setTabVisible(1, scatterVisible);
    MTPageControl->setTabVisible(2, backgroundVisible);

    const TTracePart parts[3] = {TTracePart::Sample, TTracePart::Scatter, TTracePart::Background};
    for (std::size_t i = 0; i < 3; ++i) {
        traceItems_[i] = DataSetInfo != nullptr ? TraceItems(*DataSetInfo, parts[i]) : std::vector<TTraceItem>{};
        std::vector<std::string> texts;
        for (const TTraceItem& item : traceItems_[i]) texts.push_back(item.Text);
        FillList(MTListBoxes[i], texts);
    }
    for (std::size_t tab = 0; tab < 4; ++tab) {
        dependenceItems_[tab] = DependenceItems(DependenceChart(Charts, static_cast<int>(tab)));
        std::vector<std::string> texts;
        for (const TDependenceItem& item : dependenceItems_[tab]) texts.push_back(item.Text);
        FillList(PDListBoxes[tab], texts);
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

void TExportMTDataDlg::BrowseBtnClick()
{
    if (!ChooseFile) return;
    const QString chosen = ChooseFile(FileNameEdit->text());
    if (!chosen.isEmpty()) FileNameEdit->setText(chosen);
}

TMacroTimeSelection TExportMTDataDlg::Selection() const
{
    TMacroTimeSelection selection;
    std::vector<TTraceItem>* lists[3] = {&selection.Sample, &selection.Scatter, &selection.Background};
    for (std::size_t i = 0; i < 3; ++i) {
        *lists[i] = traceItems_[i];
        for (std::size_t k = 0; k < lists[i]->size(); ++k) (*lists[i])[k].Checked = IsChecked(MTListBoxes[i], k);
    }
    for (std::size_t tab = 0; tab < 4; ++tab) {
        selection.Dependences[tab] = dependenceItems_[tab];
        for (std::size_t k = 0; k < selection.Dependences[tab].size(); ++k)
            selection.Dependences[tab][k].Checked = IsChecked(PDListBoxes[tab], k);
    }
    selection.ScatterVisible = MTPageControl->isTabVisible(1);
    selection.BackgroundVisible = MTPageControl->isTabVisible(2);
    selection.IsReference = DataSetInfo != nullptr && DataSetInfo->IsReference;
    return selection;
}

void TExportMTDataDlg::ExportBtnClick()
{
    const std::string fileName = FileNameEdit->text().toStdString();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    std::error_code ignored;
    if (std::filesystem::exists(fileName, ignored) && !ConfirmReplace(fileName, kCaption)) return;

    std::string text;
    {
        // The buttons stay off while the events run, so that no second
        // export can start inside this one; events run only when the bar
        // moves by a percent, not per row.
        setEnabled(false);
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        int shownPercent = -1;
        const auto progress = [&](int done, int total) {
            const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
            if (percent == shownPercent) return;
            shownPercent = percent;
            ProgressBar->setRange(0, total);
            ProgressBar->setValue(done);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        text = BuildMacroTimeExportText(Charts, Selection(), progress);
    }
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    SaveExportText(fileName, text, kCaption);
}
