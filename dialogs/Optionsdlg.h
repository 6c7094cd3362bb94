#pragma once
// The modal "Options" dialog in which the user edits the options record:
// the data to generate and the model per analysis kind, the sliding
// windows, the decay binning, the correlation and IATD settings, the
// dependence curves shown on the charts and the confidence probability.
//
// It works on copies of the data lists and model choices and writes the
// record only when OK passes every check; Cancel leaves the record and the
// charts as they were. The rules (checks, what OK writes, the change
// indications, the counts) live in Optionsdlgrules.h; the form wires
// controls to them.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractSpinBox>
#include <QColor>
#include <QDialog>

#include "dialogs/rules/Optionsdlgrules.h"
#include "gui/Mdspinedit.h"
#include "gui/Stringgrid.h"
#include "session/Photonpass.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TDllLoader;
class TFlowCalculator;
class TOptionsInfo;

// A spin edit of the dialog that reports a new value: after a button
// click, or when the focus leaves it with a typed value.
class TOptionsSpinEdit : public gui::TMDSpinEdit {
    Q_OBJECT
public:
    explicit TOptionsSpinEdit(QWidget* parent = nullptr);
    void UpClick() override;
    void DownClick() override;
    // Sets the value without reporting it.
    void SetValueQuietly(int value);
    // Called with each reported value.
    void SetOnChange(std::function<void()> onChange) { OnChange = std::move(onChange); }

private:
    void Report();
    std::function<void()> OnChange;
    int Reported = 0;
};

// Up-down arrows beside an edit: a position of at least Min that the arrows
// move by one, without wrapping.
class TUpDown : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    int Position() const { return FPosition; }
    void SetPosition(int position);
    // Called after an arrow moved the position.
    void SetOnChanged(std::function<void(int position)> onChanged) { OnChanged = std::move(onChanged); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // An arrow click: moves by `steps` when the new position is allowed.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int Min = 1;
    int Max = 32767;
    std::function<void(int position)> OnChanged;
    int FPosition = 1;
};

// The tree grid of one dependence kind: a node row per data name (its
// column 0 expands or collapses it), under it a row per curve with a
// colour swatch in column 0 and a check box in column 2 that shows the
// curve; the node's column 2 lists the checked curves.
class TParameterGrid : public gui::TAdvStringGrid {
    Q_OBJECT
public:
    explicit TParameterGrid(const std::vector<TParameterRow>& rows, QWidget* parent = nullptr);

    // The rows below the header row, as the user set them.
    const std::vector<TParameterRow>& Rows() const { return FRows; }
    bool IsNodeExpanded(int row) const;
    void SetNodeExpanded(int row, bool expanded);
    // Expands every node, then shows and colours the curves as checked.
    void Apply();
    // Picks a colour for a swatch; the colour itself when cancelled.
    // QColorDialog when not set.
    void SetOnSelectColor(std::function<QColor(const QColor&)> onSelectColor)
    {
        OnSelectColor = std::move(onSelectColor);
    }
    // The swatch rectangle of a curve row's column 0.
    QRect SwatchRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CheckClicked(int row);
    int NodeOf(int row) const;

    std::vector<TParameterRow> FRows;
    std::vector<bool> Expanded;
    std::function<QColor(const QColor&)> OnSelectColor;
    bool Filling = false;
};

// What the dialog works on, set by the one who shows it.
struct TOptionsDlgBinding {
    // The record (not owned).
    TOptionsInfo* OptionsInfo = nullptr;
    // The sample calculator (not owned, may be null) that counts photons
    // and gives the macro-time clock.
    TFlowCalculator* SampleCalculator = nullptr;
    // The loader whose model names the model choice offers; the program's
    // one loader when null.
    const TDllLoader* Loader = nullptr;
    // The colour dialog of the grids' swatches (QColorDialog when empty).
    std::function<QColor(const QColor&, QWidget*)> SelectColor;
};

class TOptionsDlgForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsDlgForm(QWidget* parent = nullptr);
    ~TOptionsDlgForm() override;

    // Takes the collaborators before the dialog is shown; replaces any
    // bound earlier.
    void Bind(const TOptionsDlgBinding& binding);

    void SetBurstsCountAndChannelSet(int burstsCount, int activeChannelSet);
    // The last OK changed the kind's data-to-generate selection.
    bool IsDataSelectionChanged(const std::string& kindName) const;
    // Indications of the last OK, cleared at each show.
    bool ACChanged() const { return FChanges.ACChanged; }
    bool IATDChanged() const { return FChanges.IATDChanged; }
    bool CIChanged() const { return FChanges.CIChanged; }
    const TOptionsChanges& Changes() const { return FChanges; }

    // The controls as texts and choices.
    TOptionsTexts ReadTexts() const;
    // The working copies of the data lists and model choices (kind order).
    const std::array<rtl::TStringList, OptionsKindCount>& WorkingLists() const { return Working; }
    const std::array<std::string, OptionsKindCount>& ModelChoices() const { return Models; }

    // Handlers.
    void OkBtnClick();
    void CharacteristicComboChange();
    void CheckAllClick();
    void ClearAllClick();
    void UnitsClick();
    void TimeRangeRefreshClick();
    void RecalculateTimeUnitsCount();
    void PhotonsCountClick();
    void PhotonUnitsCountClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The collaborators of Bind (see TOptionsDlgBinding).
    TOptionsInfo* OptionsInfo = nullptr;
    TFlowCalculator* SampleCalculator = nullptr;
    const TDllLoader* Loader = nullptr;
    std::function<QColor(const QColor&, QWidget*)> SelectColor;
    int BurstsCount = 0;
    int ActiveChannelsSet = 0;

    // Controls, named as the program names them; each carries its name as
    // its object name too (the units radios with their index appended, the
    // parameter grids as "<kind>ParameterGrid").
    QTabWidget* PageControl = nullptr;
    QComboBox* CharacteristicCombo = nullptr;
    QListWidget* DataCheckList = nullptr;
    QPushButton* CheckAllBtn = nullptr;
    QPushButton* ClearAllBtn = nullptr;
    QComboBox* ModelCombo = nullptr;
    std::array<QRadioButton*, 3> UnitsRadio{};
    QStackedWidget* UnitsPages = nullptr;
    QLineEdit* TimeRangeEdit = nullptr;
    QToolButton* TimeRangeRefreshBtn = nullptr;
    QLineEdit* TimeStepEdit = nullptr;
    TOptionsSpinEdit* TimeStepSpin = nullptr;
    QLineEdit* TimeWidthEdit = nullptr;
    TOptionsSpinEdit* TimeWidthSpin = nullptr;
    QLineEdit* TimeUnitsCountEdit = nullptr;
    QToolButton* TimeUnitsRefreshBtn = nullptr;
    QLineEdit* PhotonsCountEdit = nullptr;
    QPushButton* PhotonsCountBtn = nullptr;
    QLineEdit* PhotonStepEdit = nullptr;
    TOptionsSpinEdit* PhotonStepSpin = nullptr;
    QLineEdit* PhotonWidthEdit = nullptr;
    TOptionsSpinEdit* PhotonWidthSpin = nullptr;
    QLineEdit* PhotonUnitsCountEdit = nullptr;
    QPushButton* PhotonUnitsCountBtn = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QListWidget* ChannelsCheckList = nullptr;
    QLineEdit* BurstsCountEdit = nullptr;
    TOptionsSpinEdit* BinningSpin = nullptr;
    QRadioButton* ACLinearRadio = nullptr;
    QRadioButton* ACLogRadio = nullptr;
    QLineEdit* LinearACChannelsEdit = nullptr;
    QLineEdit* LinearACTimeStepEdit = nullptr;
    TUpDown* LinearACTimeStepUpDown = nullptr;
    QLineEdit* LogACChannelsEdit = nullptr;
    QLineEdit* LogACTimeStepEdit = nullptr;
    TUpDown* LogACTimeStepUpDown = nullptr;
    QRadioButton* CrossOrder12Radio = nullptr;
    QRadioButton* CrossOrder21Radio = nullptr;
    QCheckBox* NormalizeCheck = nullptr;
    QCheckBox* WeightCheck = nullptr;
    QRadioButton* IATDLinearRadio = nullptr;
    QRadioButton* IATDLogRadio = nullptr;
    QLineEdit* IATDBinsEdit = nullptr;
    QLineEdit* IATDBinTimeEdit = nullptr;
    TUpDown* IATDBinTimeUpDown = nullptr;
    QLineEdit* IATDOffsetEdit = nullptr;
    TUpDown* IATDOffsetUpDown = nullptr;
    QLineEdit* LogIATDBinsEdit = nullptr;
    QLineEdit* LogIATDBinTimeEdit = nullptr;
    TUpDown* LogIATDBinTimeUpDown = nullptr;
    QLineEdit* LogIATDOffsetEdit = nullptr;
    TUpDown* LogIATDOffsetUpDown = nullptr;
    QGroupBox* TotalGroup = nullptr;
    QComboBox* IATDModeCombo = nullptr;
    QSpinBox* CoincidencePeakSpin = nullptr;
    QSpinBox* PeaksCountSpin = nullptr;
    QTabWidget* ChartsPages = nullptr;
    QLineEdit* CIProbabilityEdit = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void NameControls();
    QWidget* BuildDataGenerationPage();
    QWidget* BuildSlidingPage();
    QWidget* BuildFluorescencePage();
    QWidget* BuildAutocorrelationPage();
    QWidget* BuildIATDPage();
    QWidget* BuildChartsPage();
    QWidget* BuildDataAnalysisPage();

    void DoShow();
    void FreeParameterGrids();
    void DataCheckListChanged();
    void UpdateCheckButtons();
    void UpdateTotalGroup();
    void ModelComboChange();
    QWidget* FieldWidget(TOptionsField field) const;
    std::vector<int> CheckedChannels() const;
    bool HasReader() const;
    // A spin of the time page: the edit gets the range divided by its value.
    void TimeSpinChanged(QLineEdit* edit, TOptionsSpinEdit* spin, bool recount);
    void PhotonSpinChanged(QLineEdit* edit, TOptionsSpinEdit* spin);
    void UpDownChanged(QLineEdit* edit, int position);
    // Reads step and width of a page; false (after the warning when `warn`)
    // when either is no number.
    bool ReadStepAndWidth(QLineEdit* step, QLineEdit* width, double& stepValue, double& widthValue, bool warn = true);
    // The time page's count of units; a text that is no number counts 0,
    // with its warning when `warn`.
    void ShowTimeUnitsCount(bool warn);
    // Shows a failed photon pass's message.
    void ReportPass(const TPhotonPassResult& result);
    // The warning box with a beep, then the focus on `focus` (when set).
    void Warn(const std::string& text, QWidget* focus);
    // The step or width edit of the time page lost the focus or took Return:
    // counts again; a box about it waits until that event is over.
    void StepOrWidthEditingFinished(QLineEdit* edit);

    std::array<rtl::TStringList, OptionsKindCount> Working;
    std::array<std::string, OptionsKindCount> Models;
    TOptionsChanges FChanges;
    // Fluor., Autocorr., IATD, Crosscorr.
    std::array<QWidget*, 4> ChartPages{};
    std::array<TParameterGrid*, 4> Grids{};
    QButtonGroup* UnitsGroup = nullptr;
    bool Filling = false;
    // One of the dialog's warning boxes is open.
    bool ShowingBox = false;
};
