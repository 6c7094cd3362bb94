#pragma once
// "Export data": writes the data units of one analysis kind as
// tab-separated text (the text itself comes from Exportdata.h). Created once
// by the main window, which binds the experiment before showing it modally;
// every showing refills the kind and unit lists and checks every unit, while
// the file name, the chosen kind and the array boxes keep their state.
//
// With more than DataExportManyUnits checked units the export is a long one,
// as the correlation export of the main window is: a progress line beside
// the buttons, and Stop, which ends it without writing anything (so does
// closing the dialog meanwhile). The file is written unit by unit into a
// temporary beside it and renamed over it at the end: whole or not at all,
// with the memory of one unit's writing however many units it holds.
//
// Every handler that Qt calls (a click, a showing, a change of kind or of a
// check mark) ends there: a failure in it, memory that ran out included,
// lets go of what the step held, is told in one box that names the step,
// and leaves the dialog usable (enabled, no export running, a list that
// could not be filled empty with Export off). Qt must never see a raise.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "session/Exportdata.h"
#include "dialogs/Exportdialog.h"
#include "framework/Analysiskinds.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TExperiment;

class TExportDataDlg : public TExportDialog {
    Q_OBJECT
public:
    explicit TExportDataDlg(QWidget* owner = nullptr);

    // The experiment whose units are exported, set before showing; not
    // owned. Without one the lists stay empty and Export does nothing.
    void Bind(TExperiment* experiment) { FExperiment = experiment; }
    const TExperiment* Experiment() const { return FExperiment; }

    // Handlers.
    void FormShow();
    void UnitTypeComboBoxChange();
    void DSListBoxClickCheck();
    void CheckAllDSBtnClick();
    void ClearAllDSBtnClick();
    void TimeCheckBoxClick();
    void CheckAllArraysBtnClick();
    void ClearAllArraysBtnClick();
    void ExportBtnClick() override;
    void StopBtnClick();
    // Closing the dialog during a long export stops it; so does ending it
    // otherwise (done), which also closes it.
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TExperiment* FExperiment = nullptr;

    // Controls (captions as shown), besides the shared ones; each carries its
    // member's name as object name.
    QComboBox* UnitTypeComboBox = nullptr;
    QListWidget* DSListBox = nullptr;
    QPushButton* CheckAllDSBtn = nullptr;
    QPushButton* ClearAllDSBtn = nullptr;
    QCheckBox* TimeCheckBox = nullptr;
    QCheckBox* ExperimentCheckBox = nullptr;
    QCheckBox* TheoryCheckBox = nullptr;
    QCheckBox* ResidualsCheckBox = nullptr;
    QCheckBox* AutocorrelationCheckBox = nullptr;
    QCheckBox* ScatterCheckBox = nullptr;
    QCheckBox* BackgroundCheckBox = nullptr;
    QPushButton* CheckAllArraysBtn = nullptr;
    QPushButton* ClearAllArraysBtn = nullptr;
    QCheckBox* ParametersCheckBox = nullptr;
    QCheckBox* CriterionCheckBox = nullptr;
    // The long export's progress line and its "S&top", shown only then.
    QLabel* ProgressLabel = nullptr;
    QPushButton* StopBtn = nullptr;

    void FillDataSetList();
    // The unit list emptied, with what follows from an empty one: the safe
    // state after a fill that failed.
    void EmptyDataSetList();
    // The export itself (ExportBtnClick guards it).
    void Export();
    void UpdateArrayChecks();
    bool AnyDataSetChecked() const;
    // The kind named in the combo box; none before the first showing.
    std::optional<AnalysisKind> SelectedKind() const;
    // The boxes as the export reads them.
    TDataExportChoice Choice() const;
    // Fixed, so that the handlers that only set boxes need no memory.
    std::array<QCheckBox*, 7> ArrayBoxes() const;
    void UpdateArrayButtons();
    void UpdateUnitButtons();
    void SetAllUnits(bool checked);
    std::vector<std::string> CheckedUnits() const;

    // The long export: the units by name with their check marks.
    void LongExport(const std::string& fileName, AnalysisKind kind, const std::vector<std::string>& listed,
                    const std::vector<bool>& checked);

    // True while the handlers themselves change unit check marks.
    bool FillingUnits = false;
    QWidget* DataGroup = nullptr;
    bool Exporting = false;
    bool StopRequested = false;
};
