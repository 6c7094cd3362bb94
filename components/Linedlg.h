#pragma once
// "Markers editor": edits one interval of an interval manager at a time
// (its Min and Max, line style, colour and dash interval) and the manager's
// marker size. Look and values take effect on the interval at once; only
// the size waits for OK.

#include <QColor>
#include <QDialog>

#include <functional>
#include <utility>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;
class TIntervalManager;
class TInterval;

class TLineDialog : public QDialog {
public:
    explicit TLineDialog(TIntervalManager* manager, QWidget* parent = nullptr);

    TIntervalManager* Manager() const { return FManager; }
    bool Loading() const { return FLoading; }
    int ShownSize() const { return FShownSize; }
    // The size the track bar shows (10 at the bottom, 20 at the top).
    int SelectedSize() const;

    // Asks for a colour starting at the given one; false when cancelled.
    // The default opens the platform's colour dialog.
    void SetChooseColor(std::function<bool(QColor& color)> choose) { ChooseColor = std::move(choose); }

    void FormShow();
    void IntervalsComboBoxChange();
    void MinEditChange();
    void MaxEditChange();
    void EIntervalChange();
    void RGStyleClick();
    void BColorClick();
    void SHColorMouseUp();
    void MarkersSizeTrackBarChange();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TInterval* Selected() const;
    void EnableIntervalControls(bool enabled);
    void ShowSwatch(const QColor& color);

    std::function<bool(QColor& color)> ChooseColor;

    // The form's controls, named as the handlers know them.
    QWidget* IntervalsPanel;
    QComboBox* IntervalsComboBox;
    QTabWidget* Pages;
    QWidget* ValuesPage;
    QWidget* StylePage;
    QWidget* SizePage;
    QLabel* MinLabel;
    QLineEdit* MinEdit;
    QLabel* MaxLabel;
    QLineEdit* MaxEdit;
    QWidget* RGStyle;
    QButtonGroup* RGStyleButtons;
    QLabel* IntervalLabel;
    QSpinBox* EInterval;  // the edit and its up-down UDInterval in one
    QPushButton* BColor;
    QLabel* SHColor;
    QSlider* MarkersSizeTrackBar;
    QLabel* MarkersSizeLabel;
    QLabel* LeftMarkerImage;
    QLabel* RightMarkerImage;
    QLabel* BottomMarkerImage;
    QLabel* TopMarkerImage;
    QPushButton* OkBtn;

    TIntervalManager* FManager;
    bool FLoading = true;
    int FShownSize = 0;
};
