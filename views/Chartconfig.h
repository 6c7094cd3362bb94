#pragma once
// The "Configuration" dialog that edits the look of one chart: colours
// (page "Window"), visibility, colour and width of the curves ("Curves"),
// axis titles, ranges and scales ("Axes"), label increments, overlapping and
// formats ("Labels"). The dialog lives for one call; the chart changes only
// when OK is pressed and every entry has been checked, so a bad number
// leaves the chart exactly as it was. The colour routines used elsewhere
// (options dialog, curve swatches) live here too.

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace gui {
class TAdvStringGrid;
class TChart;
class TChartAxis;
class TColorComboBox;
}  // namespace gui

namespace views {

// Flags of ShowChartConfigDialog: which pages are shown and which of the
// automatic options are offered.
enum : int {
    ccWindowPage = 0x01,
    ccCurvesPage = 0x02,
    ccAxesPage = 0x04,
    ccLabelsPage = 0x08,
    ccAutoFormat = 0x10,  // shows and checks both automatic label-format boxes
    ccAutoTitle = 0x20,   // shows both "Auto" title boxes
    ccAllPages = 0x3F,
};

// Bits of the chart's tag word kept by the dialog between calls.
enum : int {
    tagAutoFormatBottom = 0x01,
    tagAutoFormatLeft = 0x02,
    tagAutoTitleBottom = 0x04,
    tagAutoTitleLeft = 0x08,
};

// Colours as stored integers: red in the low byte, then green, then blue;
// the top byte is left to the caller (0 for plain colours).
int ColorToInt(const QColor& color);
QColor IntToColor(int value);

// Each of red, green and blue multiplied by `factor`; a product above 255
// gives 255, otherwise it is truncated. The top byte stays as it is.
int ScaleColor(int color, double factor);
QColor ScaleColor(const QColor& color, double factor);

// The platform's colour dialog for solid colours, started on `color`; the
// chosen colour, or `color` itself when the user cancels.
QColor SelectColor(const QColor& color, QWidget* parent = nullptr);

// Opens the dialog modally for `chart` and returns its result
// (QDialog::Accepted after OK). Every window passes ccAllPages.
int ShowChartConfigDialog(gui::TChart* chart, int flags = ccAllPages);

class TTeeChartConfigDlg : public QDialog {
    Q_OBJECT
public:
    // `chart` is the chart being configured (not owned).
    explicit TTeeChartConfigDlg(gui::TChart* chart, QWidget* parent = nullptr);
    ~TTeeChartConfigDlg() override;

    gui::TChart* Chart() const { return FChart; }

    // Shows the pages and options of `flags` and fills every shown page from
    // the chart; ShowChartConfigDialog calls it before opening.
    void Prepare(int flags);

    // Named access to the controls, as the pages use it. A name outside an
    // accessor's list raises rtl::Exception "Internal error of TeeChart
    // ConfigDlg: "<name>" is wrong Item!" (or "... Control!", "... Axis!").
    QColor GetColor(const QString& item) const;  // "Background", "Grid", "Fonts", "Margins"
    void SetColor(const QString& item, const QColor& color);
    bool GetPageVisible(const QString& page) const;  // "Window page", ... "Labels page"
    void SetPageVisible(const QString& page, bool visible);
    QString GetTitle(const QString& item) const;  // "X axis", "Y axis"
    void SetTitle(const QString& item, const QString& title);
    bool GetTitleOnMainAxis(const QString& item) const;
    void SetTitleOnMainAxis(const QString& item, bool main);
    bool GetAutomatic(const QString& item) const;  // "X labels", "Y labels", "X axis", "Y axis"
    void SetAutomatic(const QString& item, bool automatic);
    QString GetLabelFormat(const QString& axis) const;  // "X", "Y"
    void SetLabelFormat(const QString& axis, const QString& format);
    bool GetLogarithmic(const QString& axis) const;
    void SetLogarithmic(const QString& axis, bool logarithmic);
    // The "Increment:" edit read as a number; raises rtl::EConvertError when
    // it holds no number.
    double GetIncrement(const QString& axis) const;
    void SetIncrement(const QString& axis, double increment);
    bool GetNoOverlapping(const QString& axis) const;
    void SetNoOverlapping(const QString& axis, bool noOverlapping);
    void SetMinimum(const QString& axis, double value);
    void SetMaximum(const QString& axis, double value);
    // "X" bottom, "Y" left, "X2" top, "Y2" right axis of the chart.
    gui::TChartAxis* GetAxis(const QString& axis) const;

    // Page fill and apply, and the OK check that runs before anything is
    // applied. Validate shows the error and focuses the control at fault.
    void FillWindowPage();
    void ApplyWindowPage();
    void FillCurvesPage();
    void ApplyCurvesPage();
    void FillAxesPage();
    void ApplyAxesPage();
    void FillLabelsPage();
    void ApplyLabelsPage();
    bool ValidatePages();

    // Handlers of the controls, named after what happened.
    void DefaultBtnClick();
    void AutoRangeClick(const QString& axis);
    void AutoLabelsClick(const QString& axis);
    void AutoFormatClick(const QString& axis);
    void CurvesGridClickCell(int row, int col);
    void OkBtnClick();

    // Called with a help context (the dialog's 1000, or a control's) when
    // the user asks for help; the program has no help file of its own yet.
    static void SetOnHelp(std::function<void(int context)> onHelp);

private:
    static std::function<void(int context)> OnHelp;

    gui::TChart* FChart = nullptr;

    // The controls; each carries its member's name as object name (an axis
    // group's controls with the group's name in front: "LeftAxisMinEdit").
    QTabWidget* Pages;
    QWidget* WindowPage;
    QWidget* CurvesPage;
    QWidget* AxesPage;
    QWidget* LabelsPage;
    gui::TColorComboBox* BackgroundColorBox;
    gui::TColorComboBox* GridColorBox;
    gui::TColorComboBox* FontColorBox;
    gui::TColorComboBox* MarginsColorBox;
    QPushButton* DefaultBtn;
    gui::TAdvStringGrid* CurvesGrid;
    struct TAxisControls {
        QGroupBox* Group;
        QCheckBox* TitleCheckBox;
        QCheckBox* AutoTitleCheckBox;
        QLineEdit* TitleEdit;
        QCheckBox* AutoRangeCheckBox;
        QLabel* MinLabel;
        QLineEdit* MinEdit;
        QLabel* MaxLabel;
        QLineEdit* MaxEdit;
        QCheckBox* LogarithmicCheckBox;
    };
    struct TLabelControls {
        QGroupBox* Group;
        QCheckBox* AutoLabelsCheckBox;
        QLabel* IncrementLabel;
        QLineEdit* IncrementEdit;
        QCheckBox* NoOverlappingCheckBox;
        QCheckBox* AutoFormatCheckBox;
        QLabel* FormatLabel;
        QLineEdit* FormatEdit;
    };
    TAxisControls LeftAxis, BottomAxis;
    TLabelControls LeftLabels, BottomLabels;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    [[noreturn]] static void Fail(const QString& name, const char* ending);
    gui::TChart* CheckedChart() const;
    const TAxisControls& AxisOfItem(const QString& item) const;
    const TAxisControls& AxisOfName(const QString& axis) const;
    const TLabelControls& LabelControls(const QString& axis) const;
    gui::TColorComboBox* ColorBox(const QString& item) const;
    int PageIndex(const QString& page) const;
    QWidget* BuildWindowPage();
    QWidget* BuildCurvesPage();
    QWidget* BuildAxesPage();
    QWidget* BuildLabelsPage();
    TAxisControls BuildAxisGroup(const QString& caption, const QString& name, QWidget* parent);
    TLabelControls BuildLabelGroup(const QString& caption, const QString& name, QWidget* parent);
    void ShowNoCurves();
    void HelpBtnClick();
};

}  // namespace views
