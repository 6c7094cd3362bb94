/*
 * Builds and runs the data export dialog. The kind combo box decides which data units of the bound
 * experiment fill the checkable unit list, and the checked units decide which array boxes are
 * enabled. Each Qt handler runs its work through Guarded: a failed fill falls back to
 * EmptyDataSetList, and a failed array update leaves the boxes as they stood. Export passes the
 * list's names and check marks, in list order, either to FinishExport with the whole dialog off
 * or, past DataExportManyUnits checked units, to LongExport with Stop live. FillingUnits mutes the
 * itemChanged handler while the code sets check marks itself, and Exporting with StopRequested
 * ties Stop, reject and done to a running long export.
 */
#include "dialogs/Exportdatadlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>

#include "framework/Analysiskinds.h"
#include "experiment/Experiment.h"
#include "rtl/Passguard.h"

namespace {

// The window title, and the caption that LongExport hands to WriteExportFile.
const char* const kCaption = "Export data";
// Each message is the box text Guarded shows when memory runs out in its step: the export, the
// filling of the unit list, or the update of the array boxes.
const char* const kNoMemoryToExport = "Not enough memory to export the data.";
const char* const kNoMemoryToList = "Not enough memory to list the data units.";
const char* const kNoMemoryForArrays = "Not enough memory to find the arrays of the checked data units.";

}  // namespace

TExportDataDlg::TExportDataDlg(QWidget* owner) : TExportDialog(owner, kCaption, "&File:", "results.txt")
{
    auto* dataGroup = new QGroupBox("Data to be saved:", this);
    UnitTypeComboBox = new QComboBox(dataGroup);
    // Filled at every showing: sized for the longest kind name up front.
    UnitTypeComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // "Crosscorrelation" has 16 characters, so the box keeps room for 17.
    UnitTypeComboBox->setMinimumContentsLength(static_cast<int>(std::string("Crosscorrelation").size()) + 1);

    auto* unitsLabel = new QLabel("DataSets:", dataGroup);
    DSListBox = new QListWidget(dataGroup);
    DSListBox->setMinimumWidth(220);
    // CheckAndClearButtons sets both button members through its reference parameters, so they
    // exist from here on.
    QHBoxLayout* unitButtons = CheckAndClearButtons(dataGroup, CheckAllDSBtn, ClearAllDSBtn);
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
    QHBoxLayout* arrayButtons = CheckAndClearButtons(dataGroup, CheckAllArraysBtn, ClearAllArraysBtn);
    auto* arraysColumn = new QVBoxLayout;
    arraysColumn->addWidget(arraysLabel);
    // All seven boxes already exist here, and the order ArrayBoxes returns is their order down the
    // column.
    for (QCheckBox* box : ArrayBoxes()) arraysColumn->addWidget(box);
    arraysColumn->addStretch(1);
    arraysColumn->addLayout(arrayButtons);

    auto* lists = new QHBoxLayout;
    lists->addLayout(unitsColumn, 1);
    lists->addSpacing(12);
    lists->addLayout(arraysColumn);

    // These two boxes are not among ArrayBoxes. The arrays' Check all and Clear all leave them
    // alone, and UpdateArrayButtons ignores them; only UpdateArrayChecks and EmptyDataSetList set
    // them.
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

    UnitTypeComboBox->setObjectName(QStringLiteral("UnitTypeComboBox"));
    DSListBox->setObjectName(QStringLiteral("DSListBox"));
    CheckAllDSBtn->setObjectName(QStringLiteral("CheckAllDSBtn"));
    ClearAllDSBtn->setObjectName(QStringLiteral("ClearAllDSBtn"));
    TimeCheckBox->setObjectName(QStringLiteral("TimeCheckBox"));
    ExperimentCheckBox->setObjectName(QStringLiteral("ExperimentCheckBox"));
    TheoryCheckBox->setObjectName(QStringLiteral("TheoryCheckBox"));
    ResidualsCheckBox->setObjectName(QStringLiteral("ResidualsCheckBox"));
    AutocorrelationCheckBox->setObjectName(QStringLiteral("AutocorrelationCheckBox"));
    ScatterCheckBox->setObjectName(QStringLiteral("ScatterCheckBox"));
    BackgroundCheckBox->setObjectName(QStringLiteral("BackgroundCheckBox"));
    CheckAllArraysBtn->setObjectName(QStringLiteral("CheckAllArraysBtn"));
    ClearAllArraysBtn->setObjectName(QStringLiteral("ClearAllArraysBtn"));
    ParametersCheckBox->setObjectName(QStringLiteral("ParametersCheckBox"));
    CriterionCheckBox->setObjectName(QStringLiteral("CriterionCheckBox"));

    // SetDataGroup builds the top layout with the buttons' row as its last item, which the
    // insertion below depends on. DataGroup is kept so that LongExport can switch off the whole
    // group at once.
    SetDataGroup(dataGroup);
    DataGroup = dataGroup;
    // The long export's line and Stop take the place before Export and
    // Close, in the buttons' row the shared frame lays out last.
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    StopBtn = Button("S&top", this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->hide();
    // If the top layout or its last item is not a box layout, nothing is inserted.
    if (auto* rows = qobject_cast<QBoxLayout*>(layout()))
        if (auto* buttons = qobject_cast<QBoxLayout*>(rows->itemAt(rows->count() - 1)->layout())) {
            // At index 0, before the row's stretch and with stretch factor 1, the label takes the
            // free width. Stop goes in at Export's index, so the row reads label, Stop, Export,
            // Close.
            buttons->insertWidget(0, ProgressLabel, 1);
            buttons->insertWidget(buttons->indexOf(ExportBtn), StopBtn);
        }
    resize(520, 460);

    connect(UnitTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { UnitTypeComboBoxChange(); });
    // itemChanged also fires for check marks the code sets. FillingUnits skips those during
    // FillList, SetAllUnits and EmptyDataSetList, so the handler runs only for the user's clicks.
    connect(DSListBox, &QListWidget::itemChanged, this, [this] {
        if (!FillingUnits) DSListBoxClickCheck();
    });
    connect(CheckAllDSBtn, &QPushButton::clicked, this, [this] { CheckAllDSBtnClick(); });
    connect(ClearAllDSBtn, &QPushButton::clicked, this, [this] { ClearAllDSBtnClick(); });
    // All seven array boxes share this one handler, whatever its name.
    for (QCheckBox* box : ArrayBoxes()) connect(box, &QCheckBox::clicked, this, [this] { TimeCheckBoxClick(); });
    connect(CheckAllArraysBtn, &QPushButton::clicked, this, [this] { CheckAllArraysBtnClick(); });
    connect(ClearAllArraysBtn, &QPushButton::clicked, this, [this] { ClearAllArraysBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
}

std::array<QCheckBox*, 7> TExportDataDlg::ArrayBoxes() const
{
    return {TimeCheckBox,    ExperimentCheckBox, TheoryCheckBox, ResidualsCheckBox, AutocorrelationCheckBox,
            ScatterCheckBox, BackgroundCheckBox};
}

void TExportDataDlg::showEvent(QShowEvent* event)
{
    // The base event runs first; after it, each showing refills the lists from the bound
    // experiment.
    QDialog::showEvent(event);
    FormShow();
}

void TExportDataDlg::FormShow()
{
    ProgressLabel->clear();
    // If the step fails, the unit list is left empty and Export is off.
    Guarded(
        kNoMemoryToList,
        [this] {
            rtl::TStringList names;
            FillAnalysisTypeNames(names);
            {
                // The kind chosen at an earlier showing stays chosen (the
                // dialog lives for the session); the first showing starts at
                // the first.
                const QString chosen = UnitTypeComboBox->currentText();
                // With signals blocked, clear, addItem and setCurrentIndex do not call
                // UnitTypeComboBoxChange, so the list is filled once, by the FillDataSetList call
                // below.
                const QSignalBlocker block(UnitTypeComboBox);
                UnitTypeComboBox->clear();
                for (int i = 0; i < names.Count(); ++i)
                    UnitTypeComboBox->addItem(QString::fromStdString(names.Strings(i)));
                // findText gives -1 when the earlier name is absent, as at the first showing, and
                // max turns that into index 0.
                UnitTypeComboBox->setCurrentIndex(std::max(0, UnitTypeComboBox->findText(chosen)));
            }
            FillDataSetList();
        },
        [this] { EmptyDataSetList(); });
}

void TExportDataDlg::UnitTypeComboBoxChange()
{
    Guarded(
        kNoMemoryToList, [this] { FillDataSetList(); }, [this] { EmptyDataSetList(); });
}

std::optional<AnalysisKind> TExportDataDlg::SelectedKind() const
{
    return AnalysisTypeFromName(UnitTypeComboBox->currentText().toStdString());
}

void TExportDataDlg::FillDataSetList()
{
    const std::optional<AnalysisKind> kind = SelectedKind();
    std::vector<std::string> names;
    // Without an experiment or a known kind, names stays empty and the list is cleared.
    if (FExperiment != nullptr && kind) {
        for (int i = 0; i < FExperiment->GetDataUnitsCount(*kind); ++i)
            if (const TDataUnit* unit = FExperiment->GetDataUnit(*kind, i)) names.push_back(unit->Name);
    }
    {
        const rtl::TPassGuard filling(FillingUnits);
        FillList(DSListBox, names);
    }
    // FillList leaves every item unchecked, so this step gives each showing and each change of
    // kind a list with every unit checked.
    SetAllUnits(true);
    // Nothing here is guarded on its own: a failure in UpdateArrayChecks reaches the caller's
    // Guarded, which empties the list.
    UpdateArrayChecks();
    // An empty list has nothing to check or clear.
    UpdateUnitButtons();
    // An empty list turns Export off, even when the experiment has units of other kinds.
    ExportBtn->setEnabled(DSListBox->count() > 0);
}

void TExportDataDlg::EmptyDataSetList()
{
    {
        const rtl::TPassGuard filling(FillingUnits);
        // Cleared under the guard so that no itemChanged reaches DSListBoxClickCheck.
        DSListBox->clear();
    }
    // What an empty list allows: no unit, so no array box and no export.
    for (QCheckBox* box : ArrayBoxes()) {
        box->setEnabled(false);
        box->setChecked(false);
    }
    for (QCheckBox* box : {ParametersCheckBox, CriterionCheckBox}) {
        box->setEnabled(false);
        box->setChecked(false);
    }
    UpdateArrayButtons();
    UpdateUnitButtons();
    ExportBtn->setEnabled(false);
}

void TExportDataDlg::SetAllUnits(bool checked)
{
    // Holding FillingUnits stops one itemChanged per item from calling DSListBoxClickCheck for
    // each of them. The callers update the boxes and buttons once afterwards.
    const rtl::TPassGuard filling(FillingUnits);
    CheckList(DSListBox, checked);
}

void TExportDataDlg::UpdateUnitButtons()
{
    // For example, with three items of which two are checked, both buttons are enabled. With an
    // empty list both flags stay false and both buttons are off.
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

// The array boxes follow the checked units. When that fails they stay as
// they stood: the export writes no array a unit lacks, whatever its box.
void TExportDataDlg::DSListBoxClickCheck()
{
    // The recovery does nothing, so the boxes keep their last state. The unit buttons are still
    // updated afterwards, outside the guard, from the check marks alone.
    Guarded(
        kNoMemoryForArrays, [this] { UpdateArrayChecks(); }, [] {});
    UpdateUnitButtons();
}

void TExportDataDlg::CheckAllDSBtnClick()
{
    // SetAllUnits mutes the per-item handler, and DSListBoxClickCheck then updates the boxes and
    // buttons once.
    SetAllUnits(true);
    DSListBoxClickCheck();
}

void TExportDataDlg::ClearAllDSBtnClick()
{
    SetAllUnits(false);
    DSListBoxClickCheck();
}

std::vector<std::string> TExportDataDlg::CheckedUnits() const
{
    std::vector<std::string> names;
    // Names come in list order, and a name that is listed twice appears twice.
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
    // When there is no experiment or kind, only AnyUnit is set, from the check marks; the other
    // flags keep the struct's default values.
    TDataExportAvailability available;
    if (FExperiment != nullptr && SelectedKind())
        available = DataExportAvailability(*FExperiment, *SelectedKind(), CheckedUnits());
    else
        available.AnyUnit = AnyDataSetChecked();
    // Disabling a box also unchecks it, so a box that becomes enabled again starts unchecked. A
    // box that stays enabled keeps its check mark.
    auto apply = [](QCheckBox* box, bool enabled) {
        box->setEnabled(enabled);
        if (!enabled) box->setChecked(false);
    };
    // Time, Experiment and Parameters follow AnyUnit, Scatter follows AnyScatter, Background
    // follows AnyBackground, and the four analysis boxes follow AnyAnalyzed.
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
        // Disabled boxes are skipped. When every array box is disabled, both buttons are off.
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
    // If the update fails, the boxes keep their marks and only the two buttons are made to match
    // them.
    Guarded(
        kNoMemoryForArrays, [this] { UpdateArrayChecks(); }, [this] { UpdateArrayButtons(); });
}

void TExportDataDlg::CheckAllArraysBtnClick()
{
    // Only enabled boxes end up checked; a disabled one stays unchecked.
    for (QCheckBox* box : ArrayBoxes()) box->setChecked(box->isEnabled());
    CheckAllArraysBtn->setEnabled(false);
    ClearAllArraysBtn->setEnabled(true);
}

void TExportDataDlg::ClearAllArraysBtnClick()
{
    // Disabled boxes are already unchecked, so clearing every box changes only the enabled ones.
    for (QCheckBox* box : ArrayBoxes()) box->setChecked(false);
    CheckAllArraysBtn->setEnabled(true);
    ClearAllArraysBtn->setEnabled(false);
}

TDataExportChoice TExportDataDlg::Choice() const
{
    TDataExportChoice choice;
    // Choice is read at the moment the text is written. In a long export the data group is off, so
    // the boxes cannot change while it runs.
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
    // A failure ends the export with nothing written (the file is written
    // beside the target and renamed over it only at the end); the controls
    // come back as the export's own guards leave them, the bar and the line
    // say that nothing was written.
    Guarded(
        kNoMemoryToExport, [this] { Export(); },
        [this] {
            setEnabled(true);
            // The bar goes back to its idle 0–100 range.
            ProgressBar->setRange(0, 100);
            ProgressBar->setValue(0);
            ProgressLabel->setText(QStringLiteral("Not written"));
        });
}

void TExportDataDlg::Export()
{
    const std::optional<AnalysisKind> kind = SelectedKind();
    // With no experiment or kind, the export returns without a message.
    if (FExperiment == nullptr || !kind) return;
    const std::string fileName = FileNameEdit->text().toStdString();
    // StartExport resets the bar and may ask before replacing the file. If the answer is no,
    // nothing further happens.
    if (!StartExport(fileName)) return;
    // Value 1 on the 0–100 range that StartExport set shows that the export has begun.
    ProgressBar->setValue(1);

    // The two vectors run in parallel: checked[i] is the mark of listed[i], and unchecked units
    // are passed too.
    std::vector<std::string> listed;
    std::vector<bool> checked;
    for (int i = 0; i < DSListBox->count(); ++i) {
        listed.push_back(DSListBox->item(i)->text().toStdString());
        checked.push_back(DSListBox->item(i)->checkState() == Qt::Checked);
    }
    // Only strictly more than DataExportManyUnits checked units take the long path; exactly that
    // many are written by the short one.
    if (std::count(checked.begin(), checked.end(), true) > DataExportManyUnits) {
        LongExport(fileName, *kind, listed, checked);
        return;
    }
    ProgressLabel->clear();
    // With no unit checked, the export still runs and the bar keeps the 0–100 range.
    if (AnyDataSetChecked()) ProgressBar->setRange(0, static_cast<int>(listed.size()));

    FinishExport(fileName, [&](rtl::TTextSink& sink) {
        // This step leaves out user input while events run, and it always returns true: a short
        // export cannot be stopped.
        const auto step = [this](int done) {
            ProgressBar->setValue(done);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        };
        return WriteDataExport(sink, *FExperiment, *kind, listed, checked, Choice(), step);
    });
}

void TExportDataDlg::LongExport(const std::string& fileName, AnalysisKind kind, const std::vector<std::string>& listed,
                                const std::vector<bool>& checked)
{
    // Everything but Stop is off while the file is written: the events run,
    // so that Stop can be clicked, and no second export starts inside.
    const std::vector<QWidget*> controls = {FileNameEdit, BrowseBtn, DataGroup, ExportBtn, CloseBtn};
    // Switching off DataGroup also freezes the boxes that Choice reads during the write.
    for (QWidget* control : controls) control->setEnabled(false);
    // StopRequested is cleared here, so a Stop from an earlier export cannot end this one.
    StopRequested = false;
    StopBtn->setEnabled(true);
    StopBtn->show();
    // Replaced by WriteExportFile's result. If the write raises, the switch below never runs and
    // ExportBtnClick's recovery sets the line.
    TExportEnd end = TExportEnd::Failed;
    {
        // The controls come back however the text ends, a raise included.
        const rtl::TPassGuard pass(Exporting, [&] {
            StopBtn->hide();
            for (QWidget* control : controls) control->setEnabled(true);
            ProgressBar->setRange(0, 100);
            ProgressBar->setValue(0);
        });
        const QString line =
            QStringLiteral("Exporting %1 units ...").arg(QString::fromStdString(AnalysisTypeName(kind)));
        ProgressLabel->setText(line);
        // The bar's maximum is the number of listed units, checked or not.
        ProgressBar->setRange(0, static_cast<int>(listed.size()));

        // Progress when the percentage changes; the queue at the start and
        // then at most every 100 ms: thousands of repaints cost more than
        // writing the units.
        int lastPercent = -1;
        QElapsedTimer sincePump;
        const auto step = [&](int done) {
            // max with 1 avoids a division by zero on an empty list. For example, with 250 listed
            // units and done at 5, 500 / 250 gives 2%, and integer division truncates.
            const int percent = done * 100 / std::max<int>(1, static_cast<int>(listed.size()));
            if (percent != lastPercent) {
                lastPercent = percent;
                ProgressBar->setValue(done);
                ProgressLabel->setText(line + QStringLiteral(" %1%").arg(percent));
            }
            // The timer is invalid at the first call, so events run at once. Here all events run,
            // input included, so that a click on Stop is delivered.
            if (!sincePump.isValid() || sincePump.elapsed() >= 100) {
                QCoreApplication::processEvents();
                sincePump.start();
            }
            // Returning false asks the write to stop. StopRequested can only change while
            // processEvents above runs, through StopBtnClick, reject or done.
            return !StopRequested;
        };
        // Unit by unit into the file: a Stop leaves no temporary and an
        // older file as it was.
        end = WriteExportFile(fileName, kCaption, [&](rtl::TTextSink& sink) {
            return WriteDataExport(sink, *FExperiment, kind, listed, checked, Choice(), step);
        });
    }
    // By now the guard has restored the controls, and the line stays showing the outcome.
    switch (end) {
    case TExportEnd::Written: ProgressLabel->setText(QStringLiteral("Done")); break;
    case TExportEnd::Stopped: ProgressLabel->setText(QStringLiteral("Stopped: nothing written")); break;
    case TExportEnd::Failed: ProgressLabel->setText(QStringLiteral("Not written")); break;
    }
}

void TExportDataDlg::StopBtnClick()
{
    // Only sets the flag; the write ends at the next step call that reads it.
    StopRequested = true;
}

void TExportDataDlg::reject()
{
    // During a long export, a reject only asks the export to stop and the dialog stays open.
    if (Exporting) {
        StopRequested = true;
        return;
    }
    TExportDialog::reject();
}

void TExportDataDlg::done(int result)
{
    // Ended otherwise than by its Close (the end of the session ends the
    // dialogs so): a long export stops as its Stop would, nothing written.
    if (Exporting) StopRequested = true;
    // Unlike reject, done is passed on, so the dialog closes even while the export is stopping.
    TExportDialog::done(result);
}
