#include "Exportdatadlg.h"

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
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
#include <QVBoxLayout>

#include "Analysiskinds.h"
#include "Experiment.h"

namespace {

const char* const kCaption = "Export data";
const char* const kFileFilter = "Data files (*.txt);;All files (*.*)";

QPushButton* Button(const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TExportDataDlg::TExportDataDlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(kCaption);

    auto* fileGroup = new QGroupBox("&File:", this);
    FileNameEdit = new QLineEdit(QDir(QDir::homePath()).filePath("results.txt"), fileGroup);
    BrowseBtn = Button("&Browse", fileGroup);
    auto* fileLayout = new QHBoxLayout(fileGroup);
    fileLayout->addWidget(FileNameEdit, 1);
    fileLayout->addWidget(BrowseBtn);

    auto* dataGroup = new QGroupBox("Data to be saved:", this);
    UnitTypeComboBox = new QComboBox(dataGroup);
    // Filled at every showing: sized for the longest kind name up front.
    UnitTypeComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    UnitTypeComboBox->setMinimumContentsLength(static_cast<int>(std::string("Crosscorrelation").size()) + 1);

    auto* unitsLabel = new QLabel("DataSets:", dataGroup);
    DSListBox = new QListWidget(dataGroup);
    DSListBox->setMinimumWidth(220);
    CheckAllDSBtn = Button("Check all", dataGroup);
    ClearAllDSBtn = Button("Clear all", dataGroup);
    auto* unitButtons = new QHBoxLayout;
    unitButtons->addWidget(CheckAllDSBtn);
    unitButtons->addWidget(ClearAllDSBtn);
    auto* unitsColumn = new QVBoxLayout;
    unitsColumn->addWidget(unitsLabel);
    unitsColumn->addWidget(DSListBox, 1);
    unitsColumn->addLayout(unitButtons);

    auto* arraysLabel = new QLabel("Arrays to be saved:", dataGroup);
    TimeCheckBox = new QCheckBox("Time", dataGroup);
    ExperimentCheckBox = new QCheckBox("Experimental data", dataGroup);
    TheoryCheckBox = new QCheckBox("Theoretical data", dataGroup);
    ResidualsCheckBox = new QCheckBox("Residuals", dataGroup);
    AutocorrelationCheckBox = new QCheckBox("Autocorrelation", dataGroup);
    ScatterCheckBox = new QCheckBox("Scatter/Reference", dataGroup);
    BackgroundCheckBox = new QCheckBox("Background", dataGroup);
    CheckAllArraysBtn = Button("Check all", dataGroup);
    ClearAllArraysBtn = Button("Clear all", dataGroup);
    auto* arrayButtons = new QHBoxLayout;
    arrayButtons->addWidget(CheckAllArraysBtn);
    arrayButtons->addWidget(ClearAllArraysBtn);
    auto* arraysColumn = new QVBoxLayout;
    arraysColumn->addWidget(arraysLabel);
    for (QCheckBox* box : ArrayBoxes()) arraysColumn->addWidget(box);
    arraysColumn->addStretch(1);
    arraysColumn->addLayout(arrayButtons);

    auto* lists = new QHBoxLayout;
    lists->addLayout(unitsColumn, 1);
    lists->addSpacing(12);
    lists->addLayout(arraysColumn);

    ParametersCheckBox = new QCheckBox("Related parameters", dataGroup);
    CriterionCheckBox = new QCheckBox("Criterion value", dataGroup);
    auto* extras = new QHBoxLayout;
    extras->addWidget(ParametersCheckBox);
    extras->addWidget(CriterionCheckBox);
    extras->addStretch(1);

    auto* dataLayout = new QVBoxLayout(dataGroup);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(UnitTypeComboBox);
    kindRow->addStretch(1);
    dataLayout->addLayout(kindRow);
    dataLayout->addLayout(lists, 1);
    dataLayout->addLayout(extras);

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
    resize(520, 460);

    ChooseFile = [this](const QString& start) {
        return QFileDialog::getSaveFileName(this, QString(), start, kFileFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };

    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    connect(UnitTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { UnitTypeComboBoxChange(); });
    connect(DSListBox, &QListWidget::itemChanged, this, [this] {
        if (!fillingUnits_) DSListBoxClickCheck();
    });
    connect(CheckAllDSBtn, &QPushButton::clicked, this, [this] { CheckAllDSBtnClick(); });
    connect(ClearAllDSBtn, &QPushButton::clicked, this, [this] { ClearAllDSBtnClick(); });
    for (QCheckBox* box : ArrayBoxes()) connect(box, &QCheckBox::clicked, this, [this] { TimeCheckBoxClick(); });
    connect(CheckAllArraysBtn, &QPushButton::clicked, this, [this] { CheckAllArraysBtnClick(); });
    connect(ClearAllArraysBtn, &QPushButton::clicked, this, [this] { ClearAllArraysBtnClick(); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

std::vector<QCheckBox*> TExportDataDlg::ArrayBoxes() const
{
    return {TimeCheckBox,           ExperimentCheckBox, TheoryCheckBox,    ResidualsCheckBox,
            AutocorrelationCheckBox, ScatterCheckBox,   BackgroundCheckBox};
}

void TExportDataDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TExportDataDlg::FormShow()
{
    rtl::TStringList names;
    FillAnalysisTypeNames(names);
    {
        const QSignalBlocker block(UnitTypeComboBox);
        UnitTypeComboBox->clear();
        for (int i = 0; i < names.Count(); ++i) UnitTypeComboBox->addItem(QString::fromStdString(names.Strings(i)));
        UnitTypeComboBox->setCurrentIndex(0);
    }
    FillDataSetList();
}

void TExportDataDlg::UnitTypeComboBoxChange() { FillDataSetList(); }

int TExportDataDlg::SelectedKind() const { return AnalysisTypeFromName(UnitTypeComboBox->currentText().toStdString()); }

void TExportDataDlg::FillDataSetList()
{
    fillingUnits_ = true;
    DSListBox->clear();
    const int kind = SelectedKind();
    if (Experiment != nullptr) {
        for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i) {
            const TDataUnit* unit = Experiment->GetDataUnit(kind, i);
            if (unit == nullptr) continue;
            auto* item = new QListWidgetItem(QString::fromStdString(unit->Name), DSListBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    fillingUnits_ = false;
    CheckAllDSBtnClick();
    ExportBtn->setEnabled(DSListBox->count() > 0);
}

void TExportDataDlg::SetAllUnits(bool checked)
{
    fillingUnits_ = true;
    for (int i = 0; i < DSListBox->count(); ++i)
        DSListBox->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    fillingUnits_ = false;
}

void TExportDataDlg::UpdateUnitButtons()
{
    bool anyChecked = false;
    bool anyUnchecked = false;
    for (int i = 0; i < DSListBox->count(); ++i) {
        if (DSListBox->item(i)->checkState() == Qt::Checked)
            anyChecked = true;
        else
            anyUnchecked = true;
    }
    CheckAllDSBtn->setEnabled(anyUnchecked);
    ClearAllDSBtn->setEnabled(anyChecked);
}

void TExportDataDlg::DSListBoxClickCheck()
{
    UpdateArrayChecks();
    UpdateUnitButtons();
}

void TExportDataDlg::CheckAllDSBtnClick()
{
    SetAllUnits(true);
    UpdateArrayChecks();
    // An empty list has nothing to check or clear.
    UpdateUnitButtons();
}

void TExportDataDlg::ClearAllDSBtnClick()
{
    SetAllUnits(false);
    UpdateArrayChecks();
    UpdateUnitButtons();
}

std::vector<std::string> TExportDataDlg::CheckedUnits() const
{
    std::vector<std::string> names;
    for (int i = 0; i < DSListBox->count(); ++i)
        if (DSListBox->item(i)->checkState() == Qt::Checked) names.push_back(DSListBox->item(i)->text().toStdString());
    return names;
}

bool TExportDataDlg::AnyDataSetChecked() const
{
    for (int i = 0; i < DSListBox->count(); ++i)
        if (DSListBox->item(i)->checkState() == Qt::Checked) return true;
    return false;
}

void TExportDataDlg::UpdateArrayChecks()
{
    TDataExportAvailability available;
    if (Experiment != nullptr) available = DataExportAvailability(*Experiment, SelectedKind(), CheckedUnits());
    else available.AnyUnit = AnyDataSetChecked();
    auto apply = [](QCheckBox* box, bool enabled) {
        box->setEnabled(enabled);
        if (!enabled) box->setChecked(false);
    };
    apply(TimeCheckBox, available.AnyUnit);
    apply(ExperimentCheckBox, available.AnyUnit);
    apply(ParametersCheckBox, available.AnyUnit);
    apply(ScatterCheckBox, available.AnyScatter);
    apply(BackgroundCheckBox, available.AnyBackground);
    apply(TheoryCheckBox, available.AnyAnalyzed);
    apply(ResidualsCheckBox, available.AnyAnalyzed);
    apply(AutocorrelationCheckBox, available.AnyAnalyzed);
    apply(CriterionCheckBox, available.AnyAnalyzed);
    UpdateArrayButtons();
}

void TExportDataDlg::UpdateArrayButtons()
{
    bool anyUnchecked = false;
    bool anyChecked = false;
    for (QCheckBox* box : ArrayBoxes()) {
        if (!box->isEnabled()) continue;
        if (box->isChecked())
            anyChecked = true;
        else
            anyUnchecked = true;
    }
    CheckAllArraysBtn->setEnabled(anyUnchecked);
    ClearAllArraysBtn->setEnabled(anyChecked);
}

void TExportDataDlg::TimeCheckBoxClick()
{
    UpdateArrayChecks();
}

void TExportDataDlg::CheckAllArraysBtnClick()
{
    for (QCheckBox* box : ArrayBoxes()) box->setChecked(box->isEnabled());
    CheckAllArraysBtn->setEnabled(false);
    ClearAllArraysBtn->setEnabled(true);
}

void TExportDataDlg::ClearAllArraysBtnClick()
{
    for (QCheckBox* box : ArrayBoxes()) box->setChecked(false);
    CheckAllArraysBtn->setEnabled(true);
    ClearAllArraysBtn->setEnabled(false);
}

void TExportDataDlg::BrowseBtnClick()
{
    if (!ChooseFile) return;
    const QString chosen = ChooseFile(FileNameEdit->text());
    if (!chosen.isEmpty()) FileNameEdit->setText(chosen);
}

TDataExportChoice TExportDataDlg::Choice() const
{
    TDataExportChoice choice;
    choice.Time = TimeCheckBox->isChecked();
    choice.Experiment = ExperimentCheckBox->isChecked();
    choice.Theory = TheoryCheckBox->isChecked();
    choice.Residuals = ResidualsCheckBox->isChecked();
    choice.Autocorrelation = AutocorrelationCheckBox->isChecked();
    choice.Scatter = ScatterCheckBox->isChecked();
    choice.Background = BackgroundCheckBox->isChecked();
    choice.Parameters = ParametersCheckBox->isChecked();
    choice.CriterionValue = CriterionCheckBox->isChecked();
    return choice;
}

void TExportDataDlg::ExportBtnClick()
{
    if (Experiment == nullptr) return;
    const std::string fileName = FileNameEdit->text().toStdString();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    std::error_code ignored;
    if (std::filesystem::exists(fileName, ignored) && !ConfirmReplace(fileName, kCaption)) return;
    ProgressBar->setValue(1);

    std::vector<std::string> listed;
    std::vector<bool> checked;
    for (int i = 0; i < DSListBox->count(); ++i) {
        listed.push_back(DSListBox->item(i)->text().toStdString());
        checked.push_back(DSListBox->item(i)->checkState() == Qt::Checked);
    }
    if (AnyDataSetChecked()) ProgressBar->setRange(0, static_cast<int>(listed.size()));

    std::string text;
    {
        // The buttons stay off while the events run, so that no second
        // export can start inside this one.
        setEnabled(false);
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        const auto progress = [this](int done) {
            ProgressBar->setValue(done);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        text = BuildDataExportText(*Experiment, SelectedKind(), listed, checked, Choice(), progress);
    }
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    SaveExportText(fileName, text, kCaption);
}
