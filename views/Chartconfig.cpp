/*
 * Shows a dialog that edits a chart's colours, curves, axis ranges and titles, and axis labels, on
 * four tab pages built in the constructor. Prepare(flags) chooses which pages are shown and fills
 * those pages from the chart. OkBtnClick then validates the numeric entries, applies each visible
 * page back to the chart, stores the auto-format and auto-title choices as bits of the chart's
 * Tag, repaints and accepts. Controls are reached through string keys ("X", "Y", "X axis",
 * "Background", "Axes page" and so on). Any unknown key makes Fail throw rtl::Exception. Colours
 * move between QColor and an int that holds red in the lowest byte.
 */
#include "views/Chartconfig.h"

#include "SysLib/Conversions.h"
#include "SysLib/Messages.h"
#include "gui/Chart.h"
#include "gui/Colorcombo.h"
#include "gui/Dialogs.h"
#include "gui/Stringgrid.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace views {

// One callback shared by every instance of the dialog. SetOnHelp replaces it, and HelpBtnClick
// calls it with the dialog's context 1000.
std::function<void(int context)> TTeeChartConfigDlg::OnHelp;

namespace {

// Fail appends these endings after the quoted key that was not recognised.
const char* const WrongItem = " is wrong Item!";
const char* const WrongControl = " is wrong Control!";
const char* const WrongAxis = " is wrong Axis!";

// Columns of the curves grid.
enum { colShown = 0, colSwatch = 1, colName = 2, colWidth = 3, colSeries = 4, colColor = 5, curvesColumns = 6 };

// Stores the number as the dynamic property "HelpContext". The numbers step by ten inside each
// page's thousand block: 1010 to 1050 on the window page, 2010 on the curves page, 3010 to 3050 on
// the axes page, 4010 to 4040 on the labels page.
void SetHelpContext(QWidget* widget, int context)
{
    widget->setProperty("HelpContext", context);
}

// Numbers are written through rtl::FloatToStr and read back through rtl::StrToFloat, so both
// directions use the same rtl conversions.
QString FloatText(double value)
{
    return QString::fromStdString(rtl::FloatToStr(value));
}

// Column 1 of a curve row is a colour swatch; the header row is drawn by
// the grid's own delegate.
class TSwatchDelegate : public QStyledItemDelegate {
public:
    // The grid is the QObject parent, so the grid owns and deletes the delegate.
    explicit TSwatchDelegate(gui::TAdvStringGrid* grid) : QStyledItemDelegate(grid), Grid(grid) {}

    // Data rows draw only a framed colour block, taken from the hidden colColor int of the same
    // row. The cell text is not drawn.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // ShowNoCurves disables the grid, so the "No Curves" placeholder and the header row are
        // drawn by the grid's normal delegate.
        if (index.row() < Grid->FixedRows() || !Grid->isEnabled()) {
            Grid->itemDelegate()->paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, Grid->palette().color(QPalette::Base));
        // The block is inset by 3 px on each side, 1 px at the top and 5 px at the bottom. A 44×20
        // cell gives a 38×14 block.
        const QRect swatch = option.rect.adjusted(3, 1, -3, -5);
        painter->fillRect(swatch, IntToColor(Grid->Ints(colColor, index.row())));
        painter->setPen(Grid->palette().color(QPalette::WindowText));
        // QPainter outlines a rectangle one pixel wider and taller than its size, so the frame is
        // shrunk by one pixel to stay inside the fill.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
    }

private:
    // This pointer does not own the grid; the grid is the delegate's parent.
    gui::TAdvStringGrid* Grid;
};

}  // namespace

// ---------------------------------------------------------------------------
int ColorToInt(const QColor& color)
{
    // Packs the colour as 0x00BBGGRR and drops alpha. For example, QColor(0x12, 0x34, 0x56)
    // becomes 0x563412.
    const QRgb rgb = color.rgb();
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

QColor IntToColor(int value)
{
    // Reverses ColorToInt. Bits above the lowest 24 are ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Multiplies each of the three low bytes by factor, truncates the result and clamps it to 0..255.
// With 0x00804020 and factor 0.9: 0x20 → 28 (0x1C), 0x40 → 57 (0x39), 0x80 → 115 (0x73), giving
// 0x0073391C. With factor 2, 0x80 gives 256, which is capped at 255.
int ScaleColor(int color, double factor)
{
    const auto value = static_cast<unsigned>(color);
    // The top byte is carried over unchanged; only the colour bytes are scaled.
    unsigned result = value & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double product = static_cast<double>((value >> shift) & 0xFF) * factor;
        // A negative factor would wrap into the neighbouring bytes; it gives black.
        const unsigned byte = product > 255.0 ? 255u : product > 0.0 ? static_cast<unsigned>(product) : 0u;
        result |= byte << shift;
    }
    return static_cast<int>(result);
}

QColor ScaleColor(const QColor& color, double factor)
{
    // The int form has no alpha, so the original alpha is put back after scaling.
    QColor scaled = IntToColor(ScaleColor(ColorToInt(color), factor));
    scaled.setAlpha(color.alpha());
    return scaled;
}

QColor SelectColor(const QColor& color, QWidget* parent)
{
    // If the colour choice yields no value, the colour passed in is returned unchanged.
    return gui::AskColor(color, parent).value_or(color);
}

// The dialog is parented to the chart's window, or has no parent when chart is null. With a null
// chart, filling any flagged page throws from CheckedChart.
int ShowChartConfigDialog(gui::TChart* chart, int flags)
{
    TTeeChartConfigDlg dialog(chart, chart ? chart->window() : nullptr);
    dialog.Prepare(flags);
    return gui::ExecDialog(dialog);
}

// ---------------------------------------------------------------------------
TTeeChartConfigDlg::TTeeChartConfigDlg(gui::TChart* chart, QWidget* parent) : QDialog(parent), FChart(chart)
{
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    // The builders must run before the object-name loop below, because they assign the member
    // pointers it reads. Tabs are added in the order Window, Curves, Axes, Labels, so their
    // indices are 0 to 3. PageIndex depends on that order.
    WindowPage = BuildWindowPage();
    CurvesPage = BuildCurvesPage();
    AxesPage = BuildAxesPage();
    LabelsPage = BuildLabelsPage();
    Pages->addTab(WindowPage, QStringLiteral("Window"));
    Pages->addTab(CurvesPage, QStringLiteral("Curves"));
    Pages->addTab(AxesPage, QStringLiteral("Axes"));
    Pages->addTab(LabelsPage, QStringLiteral("Labels"));
    layout->addWidget(Pages);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    OkBtn->setDefault(true);
    OkBtn->setAutoDefault(true);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    layout->addLayout(buttons);
    // OK does not accept the dialog directly. OkBtnClick accepts only after every shown entry has
    // passed validation.
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });

    SetHelpContext(this, 1000);
    SetHelpContext(OkBtn, 100);
    SetHelpContext(CancelBtn, 110);
    SetHelpContext(HelpBtn, 120);

    // Gives the controls fixed object names; each pointer in this list must already be set.
    for (const auto& [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {Pages, "Pages"},
             {WindowPage, "WindowPage"},
             {CurvesPage, "CurvesPage"},
             {AxesPage, "AxesPage"},
             {LabelsPage, "LabelsPage"},
             {BackgroundColorBox, "BackgroundColorBox"},
             {GridColorBox, "GridColorBox"},
             {FontColorBox, "FontColorBox"},
             {MarginsColorBox, "MarginsColorBox"},
             {DefaultBtn, "DefaultBtn"},
             {CurvesGrid, "CurvesGrid"},
             {OkBtn, "OkBtn"},
             {CancelBtn, "CancelBtn"},
             {HelpBtn, "HelpBtn"},
         })
        widget->setObjectName(QString::fromLatin1(name));
}

void TTeeChartConfigDlg::SetOnHelp(std::function<void(int context)> onHelp)
{
    // OnHelp is static, so this changes the help callback for every dialog, including dialogs
    // already open.
    OnHelp = std::move(onHelp);
}

TTeeChartConfigDlg::~TTeeChartConfigDlg() = default;

QWidget* TTeeChartConfigDlg::BuildWindowPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // Holds the addresses of the member pointers, so the loop can create each combo box straight
    // into its field. Rows and help contexts follow the order of this array.
    const std::pair<const char*, gui::TColorComboBox**> boxes[] = {
        {"Background color:", &BackgroundColorBox},
        {"Grid color:", &GridColorBox},
        {"Font color:", &FontColorBox},
        {"Margins color:", &MarginsColorBox},
    };
    int row = 0;
    int context = 1010;
    for (const auto& [caption, box] : boxes) {
        *box = new gui::TColorComboBox(page);
        auto* label = new QLabel(QString::fromLatin1(caption), page);
        label->setBuddy(*box);
        grid->addWidget(label, row, 0);
        grid->addWidget(*box, row, 1);
        SetHelpContext(*box, context);
        context += 10;
        ++row;
    }
    DefaultBtn = new QPushButton(QStringLiteral("Default"), page);
    SetHelpContext(DefaultBtn, 1050);
    grid->addWidget(DefaultBtn, row, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // The Default button takes row 4 and the stretch goes to row 5, which keeps the rows packed at
    // the top.
    grid->setRowStretch(row + 1, 1);
    connect(DefaultBtn, &QPushButton::clicked, this, [this] { DefaultBtnClick(); });
    return page;
}

QWidget* TTeeChartConfigDlg::BuildCurvesPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    CurvesGrid = new gui::TAdvStringGrid(page);
    SetHelpContext(CurvesGrid, 2010);
    CurvesGrid->setItemDelegateForColumn(colSwatch, new TSwatchDelegate(CurvesGrid));
    CurvesGrid->SetColumnEditor(colWidth, gui::TEditorType::Numeric);
    // Limits the width editor to the same MinWidth..MaxWidth bounds that FillCurvesPage and
    // ApplyCurvesPage clamp to.
    CurvesGrid->SetColumnNumericRange(colWidth, gui::TChartSeries::MinWidth, gui::TChartSeries::MaxWidth);
    CurvesGrid->horizontalHeader()->setStretchLastSection(false);
    // The shown box is toggled through the edit path too; its cell carries
    // no text editor (see FillCurvesPage).
    CurvesGrid->OnCanEditCell = [this](gui::TAdvStringGrid*, int row, int col, bool& canEdit) {
        // Only data rows can be edited. In those rows the shown box can always be toggled. The
        // width can be edited only where it is not "-", and "-" marks a curve that is not a line.
        canEdit = row >= CurvesGrid->FixedRows() &&
                  (col == colShown || (col == colWidth && CurvesGrid->Cells(colWidth, row) != "-"));
    };
    // Clicks are handled in CurvesGridClickCell, which ignores every column except the colour
    // swatch.
    connect(CurvesGrid, &QTableWidget::cellClicked, this, [this](int row, int col) { CurvesGridClickCell(row, col); });
    layout->addWidget(CurvesGrid);
    // The grid starts in the disabled placeholder state until FillCurvesPage finds curves with
    // data.
    ShowNoCurves();
    return page;
}

// Returns a struct of raw pointers. The widgets themselves are owned by the group box through
// their parent.
TTeeChartConfigDlg::TAxisControls TTeeChartConfigDlg::BuildAxisGroup(const QString& caption, const QString& name,
                                                                     QWidget* parent)
{
    TAxisControls c;
    c.Group = new QGroupBox(caption, parent);
    auto* grid = new QGridLayout(c.Group);
    c.TitleCheckBox = new QCheckBox(QStringLiteral("Title:"), c.Group);
    c.AutoTitleCheckBox = new QCheckBox(QStringLiteral("Auto"), c.Group);
    c.TitleEdit = new QLineEdit(c.Group);
    c.AutoRangeCheckBox = new QCheckBox(QStringLiteral("Automatic range"), c.Group);
    c.MinLabel = new QLabel(QStringLiteral("Min:"), c.Group);
    c.MinEdit = new QLineEdit(c.Group);
    c.MaxLabel = new QLabel(QStringLiteral("Max:"), c.Group);
    c.MaxEdit = new QLineEdit(c.Group);
    c.LogarithmicCheckBox = new QCheckBox(QStringLiteral("Logarithmic"), c.Group);
    // The logarithmic box is hidden and not placed in the grid. Its checked state still travels
    // through FillAxesPage, ApplyAxesPage and Get/SetLogarithmic.
    c.LogarithmicCheckBox->setVisible(false);
    c.MinLabel->setBuddy(c.MinEdit);
    c.MaxLabel->setBuddy(c.MaxEdit);
    // Min and Max get a row each: range ends are often long exponent texts.
    grid->addWidget(c.TitleCheckBox, 0, 0);
    grid->addWidget(c.AutoTitleCheckBox, 0, 1, Qt::AlignRight);
    grid->addWidget(c.TitleEdit, 1, 0, 1, 2);
    grid->addWidget(c.AutoRangeCheckBox, 2, 0, 1, 2);
    grid->addWidget(c.MinLabel, 3, 0);
    grid->addWidget(c.MinEdit, 3, 1);
    grid->addWidget(c.MaxLabel, 4, 0);
    grid->addWidget(c.MaxEdit, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    SetHelpContext(c.TitleCheckBox, 3010);
    SetHelpContext(c.TitleEdit, 3020);
    SetHelpContext(c.AutoRangeCheckBox, 3030);
    SetHelpContext(c.MinEdit, 3040);
    SetHelpContext(c.MaxEdit, 3050);
    // Each name is the prefix plus the part, for example "LeftAxis" + "MinEdit" gives
    // "LeftAxisMinEdit".
    for (const auto& [widget, part] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {c.Group, "Group"},
             {c.TitleCheckBox, "TitleCheckBox"},
             {c.AutoTitleCheckBox, "AutoTitleCheckBox"},
             {c.TitleEdit, "TitleEdit"},
             {c.AutoRangeCheckBox, "AutoRangeCheckBox"},
             {c.MinLabel, "MinLabel"},
             {c.MinEdit, "MinEdit"},
             {c.MaxLabel, "MaxLabel"},
             {c.MaxEdit, "MaxEdit"},
             {c.LogarithmicCheckBox, "LogarithmicCheckBox"},
         })
        widget->setObjectName(name + QString::fromLatin1(part));
    return c;
}

QWidget* TTeeChartConfigDlg::BuildAxesPage()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    LeftAxis = BuildAxisGroup(QStringLiteral(" Left: "), QStringLiteral("LeftAxis"), page);
    BottomAxis = BuildAxisGroup(QStringLiteral(" Bottom: "), QStringLiteral("BottomAxis"), page);
    layout->addWidget(LeftAxis.Group);
    layout->addWidget(BottomAxis.Group);
    // Only QCheckBox::clicked is connected, and it fires on user clicks, not on setChecked. For
    // that reason FillAxesPage calls AutoRangeClick itself after setting the box.
    connect(LeftAxis.AutoRangeCheckBox, &QCheckBox::clicked, this, [this] { AutoRangeClick("Y"); });
    connect(BottomAxis.AutoRangeCheckBox, &QCheckBox::clicked, this, [this] { AutoRangeClick("X"); });
    return page;
}

TTeeChartConfigDlg::TLabelControls TTeeChartConfigDlg::BuildLabelGroup(const QString& caption, const QString& name,
                                                                       QWidget* parent)
{
    TLabelControls c;
    c.Group = new QGroupBox(caption, parent);
    auto* grid = new QGridLayout(c.Group);
    c.AutoLabelsCheckBox = new QCheckBox(QStringLiteral("Automatic"), c.Group);
    c.IncrementLabel = new QLabel(QStringLiteral("Increment:"), c.Group);
    c.IncrementEdit = new QLineEdit(c.Group);
    // The no-overlapping box belongs to the increment part. AutoLabelsClick enables it only while
    // automatic labels are off.
    c.NoOverlappingCheckBox = new QCheckBox(QStringLiteral("No overlapping"), c.Group);
    c.AutoFormatCheckBox = new QCheckBox(QStringLiteral("Automatic"), c.Group);
    c.FormatLabel = new QLabel(QStringLiteral("Format:"), c.Group);
    c.FormatEdit = new QLineEdit(c.Group);
    c.IncrementLabel->setBuddy(c.IncrementEdit);
    c.FormatLabel->setBuddy(c.FormatEdit);
    // Both boxes read "Automatic"; the hints tell them apart.
    c.AutoLabelsCheckBox->setToolTip(QStringLiteral("The axis chooses the distance of its labels"));
    c.AutoFormatCheckBox->setToolTip(QStringLiteral("The label format follows the values of the first curve"));
    grid->addWidget(c.AutoLabelsCheckBox, 0, 0, 1, 2);
    grid->addWidget(c.IncrementLabel, 1, 0);
    grid->addWidget(c.IncrementEdit, 1, 1);
    grid->addWidget(c.NoOverlappingCheckBox, 2, 0, 1, 2);
    // A sunken line separates the label-spacing controls above it from the label-format controls
    // below it.
    auto* line = new QFrame(c.Group);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 3, 0, 1, 2);
    grid->addWidget(c.AutoFormatCheckBox, 4, 0, 1, 2);
    grid->addWidget(c.FormatLabel, 5, 0);
    grid->addWidget(c.FormatEdit, 5, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);
    SetHelpContext(c.AutoLabelsCheckBox, 4010);
    SetHelpContext(c.IncrementEdit, 4020);
    SetHelpContext(c.NoOverlappingCheckBox, 4030);
    SetHelpContext(c.FormatEdit, 4040);
    for (const auto& [widget, part] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {c.Group, "Group"},
             {c.AutoLabelsCheckBox, "AutoLabelsCheckBox"},
             {c.IncrementLabel, "IncrementLabel"},
             {c.IncrementEdit, "IncrementEdit"},
             {c.NoOverlappingCheckBox, "NoOverlappingCheckBox"},
             {c.AutoFormatCheckBox, "AutoFormatCheckBox"},
             {c.FormatLabel, "FormatLabel"},
             {c.FormatEdit, "FormatEdit"},
         })
        widget->setObjectName(name + QString::fromLatin1(part));
    return c;
}

QWidget* TTeeChartConfigDlg::BuildLabelsPage()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    LeftLabels = BuildLabelGroup(QStringLiteral(" Left axis:"), QStringLiteral("LeftLabels"), page);
    BottomLabels = BuildLabelGroup(QStringLiteral(" Bottom axis:"), QStringLiteral("BottomLabels"), page);
    layout->addWidget(LeftLabels.Group);
    layout->addWidget(BottomLabels.Group);
    // As on the axes page, only user clicks fire these handlers. FillLabelsPage and Prepare call
    // AutoFormatClick themselves after changing the boxes.
    connect(LeftLabels.AutoLabelsCheckBox, &QCheckBox::clicked, this, [this] { AutoLabelsClick("Y"); });
    connect(BottomLabels.AutoLabelsCheckBox, &QCheckBox::clicked, this, [this] { AutoLabelsClick("X"); });
    connect(LeftLabels.AutoFormatCheckBox, &QCheckBox::clicked, this, [this] { AutoFormatClick("Y"); });
    connect(BottomLabels.AutoFormatCheckBox, &QCheckBox::clicked, this, [this] { AutoFormatClick("X"); });
    return page;
}

// ---------------------------------------------------------------------------
void TTeeChartConfigDlg::Fail(const QString& name, const char* ending)
{
    // Always throws. For example, Fail("Z", WrongAxis) gives: Internal error of TeeChart
    // ConfigDlg: "Z" is wrong Axis! The lookups below end with this call and return no value of
    // their own.
    throw rtl::Exception("Internal error of TeeChart ConfigDlg: \"" + name.toStdString() + "\"" + ending);
}

gui::TChart* TTeeChartConfigDlg::CheckedChart() const
{
    // Every fill and apply step goes through this check, so a dialog without a chart throws
    // instead of dereferencing null.
    if (!FChart) throw rtl::Exception("Internal error of TeeChart ConfigDlg: TeeChart pointer is NULL!");
    return FChart;
}

gui::TColorComboBox* TTeeChartConfigDlg::ColorBox(const QString& item) const
{
    // Keys are compared exactly and are case-sensitive. The font key is the plural "Fonts".
    if (item == "Background") return BackgroundColorBox;
    if (item == "Grid") return GridColorBox;
    if (item == "Fonts") return FontColorBox;
    if (item == "Margins") return MarginsColorBox;
    Fail(item, WrongItem);
}

int TTeeChartConfigDlg::PageIndex(const QString& page) const
{
    // These names must stay in the same order as the tabs added in the constructor. The loop bound
    // 4 is the count of this array.
    static const char* const names[] = {"Window page", "Curves page", "Axes page", "Labels page"};
    for (int i = 0; i < 4; ++i)
        if (page == names[i]) return i;
    Fail(page, WrongControl);
}

// Titles and ranges are addressed as items ("X axis", "Y axis"), the other
// axis controls by axis ("X", "Y").
const TTeeChartConfigDlg::TAxisControls& TTeeChartConfigDlg::AxisOfItem(const QString& item) const
{
    // Item keys map the X axis to the bottom group and the Y axis to the left group.
    if (item == "X axis") return BottomAxis;
    if (item == "Y axis") return LeftAxis;
    Fail(item, WrongItem);
}

const TTeeChartConfigDlg::TAxisControls& TTeeChartConfigDlg::AxisOfName(const QString& axis) const
{
    if (axis == "X") return BottomAxis;
    if (axis == "Y") return LeftAxis;
    Fail(axis, WrongAxis);
}

const TTeeChartConfigDlg::TLabelControls& TTeeChartConfigDlg::LabelControls(const QString& axis) const
{
    if (axis == "X") return BottomLabels;
    if (axis == "Y") return LeftLabels;
    Fail(axis, WrongAxis);
}

QColor TTeeChartConfigDlg::GetColor(const QString& item) const
{
    return ColorBox(item)->ColorValue();
}
void TTeeChartConfigDlg::SetColor(const QString& item, const QColor& color)
{
    ColorBox(item)->SetColorValue(color);
}

bool TTeeChartConfigDlg::GetPageVisible(const QString& page) const
{
    // A hidden tab keeps its index, so PageIndex stays valid whether or not the page is shown.
    return Pages->isTabVisible(PageIndex(page));
}
void TTeeChartConfigDlg::SetPageVisible(const QString& page, bool visible)
{
    Pages->setTabVisible(PageIndex(page), visible);
}

QString TTeeChartConfigDlg::GetTitle(const QString& item) const
{
    return AxisOfItem(item).TitleEdit->text();
}
void TTeeChartConfigDlg::SetTitle(const QString& item, const QString& title)
{
    AxisOfItem(item).TitleEdit->setText(title);
}

// Checked means the title belongs on the main axis (left or bottom). Unchecked means ApplyAxesPage
// moves it to the opposite axis (right or top).
bool TTeeChartConfigDlg::GetTitleOnMainAxis(const QString& item) const
{
    return AxisOfItem(item).TitleCheckBox->isChecked();
}
void TTeeChartConfigDlg::SetTitleOnMainAxis(const QString& item, bool main)
{
    AxisOfItem(item).TitleCheckBox->setChecked(main);
}

bool TTeeChartConfigDlg::GetAutomatic(const QString& item) const
{
    // "X labels" and "Y labels" select the label page's automatic box, with left(1) giving "X" or
    // "Y". Any other key must be "X axis" or "Y axis" and selects the range box; anything else
    // throws.
    if (item == "X labels" || item == "Y labels") return LabelControls(item.left(1)).AutoLabelsCheckBox->isChecked();
    return AxisOfItem(item).AutoRangeCheckBox->isChecked();
}
void TTeeChartConfigDlg::SetAutomatic(const QString& item, bool automatic)
{
    if (item == "X labels" || item == "Y labels")
        LabelControls(item.left(1)).AutoLabelsCheckBox->setChecked(automatic);
    else
        AxisOfItem(item).AutoRangeCheckBox->setChecked(automatic);
}

QString TTeeChartConfigDlg::GetLabelFormat(const QString& axis) const
{
    return LabelControls(axis).FormatEdit->text();
}
void TTeeChartConfigDlg::SetLabelFormat(const QString& axis, const QString& format)
{
    LabelControls(axis).FormatEdit->setText(format);
}

bool TTeeChartConfigDlg::GetLogarithmic(const QString& axis) const
{
    return AxisOfName(axis).LogarithmicCheckBox->isChecked();
}
void TTeeChartConfigDlg::SetLogarithmic(const QString& axis, bool logarithmic)
{
    AxisOfName(axis).LogarithmicCheckBox->setChecked(logarithmic);
}

double TTeeChartConfigDlg::GetIncrement(const QString& axis) const
{
    // OkBtnClick reaches ApplyLabelsPage, the caller of this, only after ValidatePages has parsed
    // the same text and checked it.
    return rtl::StrToFloat(LabelControls(axis).IncrementEdit->text().toStdString());
}
void TTeeChartConfigDlg::SetIncrement(const QString& axis, double increment)
{
    LabelControls(axis).IncrementEdit->setText(FloatText(increment));
}

bool TTeeChartConfigDlg::GetNoOverlapping(const QString& axis) const
{
    return LabelControls(axis).NoOverlappingCheckBox->isChecked();
}
void TTeeChartConfigDlg::SetNoOverlapping(const QString& axis, bool noOverlapping)
{
    LabelControls(axis).NoOverlappingCheckBox->setChecked(noOverlapping);
}

void TTeeChartConfigDlg::SetMinimum(const QString& axis, double value)
{
    // The edit shows FloatText of the value. ApplyAxesPage parses that text back only when the
    // range is not automatic.
    AxisOfName(axis).MinEdit->setText(FloatText(value));
}
void TTeeChartConfigDlg::SetMaximum(const QString& axis, double value)
{
    AxisOfName(axis).MaxEdit->setText(FloatText(value));
}

gui::TChartAxis* TTeeChartConfigDlg::GetAxis(const QString& axis) const
{
    gui::TChart* chart = CheckedChart();
    if (axis == "X") return chart->BottomAxis();
    if (axis == "Y") return chart->LeftAxis();
    if (axis == "X2") return chart->TopAxis();
    if (axis == "Y2") return chart->RightAxis();
    Fail(axis, WrongAxis);
}

// ---------------------------------------------------------------------------
void TTeeChartConfigDlg::Prepare(int flags)
{
    // Page visibility is set before anything else. The tab loop at the end and OkBtnClick both
    // decide by visibility which pages to select and apply.
    SetPageVisible("Window page", flags & ccWindowPage);
    SetPageVisible("Curves page", flags & ccCurvesPage);
    SetPageVisible("Axes page", flags & ccAxesPage);
    SetPageVisible("Labels page", flags & ccLabelsPage);
    // The auto-format boxes appear only with ccAutoFormat and then start checked. If the labels
    // page is filled, FillLabelsPage later replaces these states with the chart's Tag bits.
    for (TLabelControls* labels : {&BottomLabels, &LeftLabels}) {
        const bool offered = flags & ccAutoFormat;
        labels->AutoFormatCheckBox->setVisible(offered);
        if (offered) labels->AutoFormatCheckBox->setChecked(true);
    }
    // Runs the handler so the format edits are disabled and filled with the pattern from the first
    // curve.
    if (flags & ccAutoFormat) {
        AutoFormatClick("X");
        AutoFormatClick("Y");
    }
    BottomAxis.AutoTitleCheckBox->setVisible(flags & ccAutoTitle);
    LeftAxis.AutoTitleCheckBox->setVisible(flags & ccAutoTitle);

    // Only flagged pages are filled. Unflagged pages keep their built defaults but stay hidden, so
    // they are never applied.
    if (flags & ccWindowPage) FillWindowPage();
    if (flags & ccCurvesPage) FillCurvesPage();
    if (flags & ccAxesPage) FillAxesPage();
    if (flags & ccLabelsPage) FillLabelsPage();

    // Opens on the first visible tab. If no tab is visible, the current index is left as it is.
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->isTabVisible(i)) {
            Pages->setCurrentIndex(i);
            break;
        }
}

void TTeeChartConfigDlg::FillWindowPage()
{
    gui::TChart* chart = CheckedChart();
    SetColor("Margins", chart->PanelColor());
    SetColor("Background", chart->BackColor());
    // The window page shows the bottom axis's grid colour. ApplyWindowPage later writes the chosen
    // grid colour to both the bottom and left axes.
    SetColor("Grid", chart->BottomAxis()->GridColor());
    SetColor("Fonts", chart->TitleColor());
}

void TTeeChartConfigDlg::ApplyWindowPage()
{
    gui::TChart* chart = CheckedChart();
    chart->SetPanelColor(GetColor("Margins"));
    chart->SetBackColor(GetColor("Background"));
    const QColor grid = GetColor("Grid");
    const QColor fonts = GetColor("Fonts");
    for (gui::TChartAxis* axis : {chart->BottomAxis(), chart->LeftAxis()}) {
        axis->SetGridColor(grid);
        axis->SetLabelFontColor(fonts);
    }
    chart->SetTitleColor(fonts);
}

void TTeeChartConfigDlg::DefaultBtnClick()
{
    // Only the combo boxes change here. The chart keeps its colours until OK applies the window
    // page.
    SetColor("Background", QColor(0x80, 0x80, 0x80));
    SetColor("Grid", QColor(0xC0, 0xC0, 0xC0));
    SetColor("Fonts", Qt::black);
    SetColor("Margins", QApplication::palette().color(QPalette::Button));
}

void TTeeChartConfigDlg::ShowNoCurves()
{
    // Resets the grid to a header row and one placeholder row. Columns 0, 1, 4 and 5 are hidden,
    // which leaves Name and Width.
    CurvesGrid->clear();
    CurvesGrid->SetColCount(curvesColumns);
    CurvesGrid->SetRowCount(2);
    CurvesGrid->SetFixedRows(1);
    // Only the first four columns have captions. Columns colSeries and colColor stay hidden and
    // hold the series index and the packed colour int.
    CurvesGrid->ColumnHeaders = {QStringLiteral("Show"), QStringLiteral("Color"), QStringLiteral("Name"),
                                 QStringLiteral("Width")};
    CurvesGrid->ShowColumnHeaders();
    CurvesGrid->SetCells(colName, 1, QStringLiteral("No Curves"));
    CurvesGrid->HideColumn(colShown);
    CurvesGrid->HideColumn(colSwatch);
    CurvesGrid->HideColumn(colSeries);
    CurvesGrid->HideColumn(colColor);
    CurvesGrid->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    // A disabled grid makes ApplyCurvesPage skip the page, makes the click handler ignore swatch
    // clicks, and makes the delegate draw plain cells.
    CurvesGrid->setEnabled(false);
}

void TTeeChartConfigDlg::FillCurvesPage()
{
    gui::TChart* chart = CheckedChart();
    // Starting from the placeholder state means a refill always begins from the same column setup,
    // whatever was shown before.
    ShowNoCurves();
    CurvesGrid->SetRowCount(chart->SeriesCount() + 1);
    CurvesGrid->SetCells(colName, 1, QString());
    int row = 1;
    for (int i = 0; i < chart->SeriesCount(); ++i) {
        const gui::TChartSeries* series = chart->Series(i);
        // Series without points get no row, so a row number can differ from its series index. If
        // series 0 is empty and series 1 and 2 hold data, rows 1 and 2 store indices 1 and 2, and
        // the row count ends at 3.
        if (series->Count() == 0) continue;
        CurvesGrid->AddCheckBox(colShown, row, series->Active());
        QTableWidgetItem* shown = CurvesGrid->item(row, colShown);
        shown->setFlags(shown->flags() & ~Qt::ItemIsEditable);
        CurvesGrid->SetCells(colName, row, series->Title());
        CurvesGrid->SetInts(colColor, row, ColorToInt(series->Color()));
        // Only line curves get a width, and it is clamped into the editor's range. Every other
        // kind shows "-", which also blocks editing in OnCanEditCell.
        if (series->Kind() == gui::TSeriesKind::Line)
            CurvesGrid->SetInts(colWidth, row,
                                std::clamp(series->Width(), gui::TChartSeries::MinWidth, gui::TChartSeries::MaxWidth));
        else
            CurvesGrid->SetCells(colWidth, row, QStringLiteral("-"));
        CurvesGrid->SetInts(colSeries, row, i);
        ++row;
    }
    // If every series was empty, the placeholder is put back, so the grid stays disabled and is
    // not applied.
    if (row == 1) {
        ShowNoCurves();
        return;
    }
    CurvesGrid->SetRowCount(row);
    CurvesGrid->UnHideColumn(colShown);
    CurvesGrid->UnHideColumn(colSwatch);
    CurvesGrid->setColumnWidth(colShown, 48);
    CurvesGrid->setColumnWidth(colSwatch, 44);
    CurvesGrid->setColumnWidth(colWidth, 52);
    CurvesGrid->setEnabled(true);
}

void TTeeChartConfigDlg::CurvesGridClickCell(int row, int col)
{
    // Only swatch cells in data rows open the colour choice, and only while the grid is enabled.
    if (col != colSwatch || row < CurvesGrid->FixedRows() || !CurvesGrid->isEnabled()) return;
    // If the colour choice is cancelled, SelectColor returns the current colour, so the row keeps
    // its value.
    const QColor chosen = SelectColor(IntToColor(CurvesGrid->Ints(colColor, row)), this);
    CurvesGrid->SetInts(colColor, row, ColorToInt(chosen));
    // The swatch is drawn from the hidden colColor cell, so the viewport is repainted to show the
    // new colour.
    CurvesGrid->viewport()->update();
}

void TTeeChartConfigDlg::ApplyCurvesPage()
{
    gui::TChart* chart = CheckedChart();
    if (!CurvesGrid->isEnabled()) return;
    for (int row = CurvesGrid->FixedRows(); row < CurvesGrid->RowCount(); ++row) {
        const int index = CurvesGrid->Ints(colSeries, row);
        // Rows whose stored index no longer names a series are skipped. The index comes from
        // colSeries and not from the row number.
        if (index < 0 || index >= chart->SeriesCount()) continue;
        gui::TChartSeries* series = chart->Series(index);
        series->SetActive(CurvesGrid->GetCheckBoxState(colShown, row));
        const QColor color = IntToColor(CurvesGrid->Ints(colColor, row));
        series->SetColor(color);
        // Area curves get an outline at 90 % of the fill colour. For example, (200, 100, 50) gives
        // an outline of (180, 90, 45).
        if (series->Kind() == gui::TSeriesKind::Area) series->SetOutlineColor(ScaleColor(color, 0.9));
        if (series->Kind() == gui::TSeriesKind::Line)
            series->SetWidth(
                std::clamp(CurvesGrid->Ints(colWidth, row), gui::TChartSeries::MinWidth, gui::TChartSeries::MaxWidth));
    }
}

void TTeeChartConfigDlg::FillAxesPage()
{
    gui::TChart* chart = CheckedChart();
    const struct {
        TAxisControls& Controls;
        gui::TChartAxis* Main;
        gui::TChartAxis* Opposite;
        const char* Name;
    } axes[] = {{LeftAxis, chart->LeftAxis(), chart->RightAxis(), "Y"},
                {BottomAxis, chart->BottomAxis(), chart->TopAxis(), "X"}};
    for (const auto& a : axes) {
        a.Controls.AutoRangeCheckBox->setChecked(a.Main->Automatic());
        // The axis's own minimum and maximum are shown first. AutoRangeClick then replaces them
        // with the data range when the range is automatic, and enables the edits when it is not.
        SetMinimum(a.Name, a.Main->Minimum());
        SetMaximum(a.Name, a.Main->Maximum());
        AutoRangeClick(a.Name);
        // A non-empty main title wins. Otherwise the opposite axis's title is shown with the box
        // unchecked. For example, if the left title is empty and the right title is "Volts", the
        // edit shows "Volts" and the box is unchecked.
        const bool onMain = !a.Main->Title().isEmpty();
        a.Controls.TitleEdit->setText(onMain ? a.Main->Title() : a.Opposite->Title());
        a.Controls.TitleCheckBox->setChecked(onMain);
        a.Controls.LogarithmicCheckBox->setChecked(a.Main->Logarithmic());
    }
    // Auto-title states come from the chart's Tag bits, and OkBtnClick writes them back there.
    BottomAxis.AutoTitleCheckBox->setChecked(chart->Tag() & tagAutoTitleBottom);
    LeftAxis.AutoTitleCheckBox->setChecked(chart->Tag() & tagAutoTitleLeft);
}

void TTeeChartConfigDlg::AutoRangeClick(const QString& axis)
{
    const TAxisControls& c = AxisOfName(axis);
    const bool automatic = c.AutoRangeCheckBox->isChecked();
    // The four min/max widgets are enabled only for a manual range.
    for (QWidget* w : {static_cast<QWidget*>(c.MinLabel), static_cast<QWidget*>(c.MinEdit),
                       static_cast<QWidget*>(c.MaxLabel), static_cast<QWidget*>(c.MaxEdit)})
        w->setEnabled(!automatic);
    // For an automatic range, the edits show the data range of the matching direction. After the
    // box is unchecked, these values remain as the starting manual range.
    if (automatic) {
        double min = 0, max = 0;
        if (axis == "X")
            CheckedChart()->DataRangeX(min, max);
        else
            CheckedChart()->DataRangeY(min, max);
        SetMinimum(axis, min);
        SetMaximum(axis, max);
    }
}

void TTeeChartConfigDlg::ApplyAxesPage()
{
    gui::TChart* chart = CheckedChart();
    // Any zoom is undone before the new ranges and titles are applied.
    chart->UndoZoom();
    const struct {
        TAxisControls& Controls;
        gui::TChartAxis* Main;
        gui::TChartAxis* Opposite;
    } axes[] = {{LeftAxis, chart->LeftAxis(), chart->RightAxis()}, {BottomAxis, chart->BottomAxis(), chart->TopAxis()}};
    for (const auto& a : axes) {
        // ValidatePages has already parsed both ends of each manual range and checked that min <=
        // max.
        if (a.Controls.AutoRangeCheckBox->isChecked())
            a.Main->SetAutomatic(true);
        else
            a.Main->SetMinMax(rtl::StrToFloat(a.Controls.MinEdit->text().toStdString()),
                              rtl::StrToFloat(a.Controls.MaxEdit->text().toStdString()));
        const QString title = a.Controls.TitleEdit->text();
        const bool onMain = a.Controls.TitleCheckBox->isChecked();
        // The title always ends up on exactly one of the two axes, and the other axis's title is
        // cleared.
        a.Main->SetTitle(onMain ? title : QString());
        a.Opposite->SetTitle(onMain ? QString() : title);
    }
    chart->BottomAxis()->SetLogarithmic(BottomAxis.LogarithmicCheckBox->isChecked());
    chart->LeftAxis()->SetLogarithmic(LeftAxis.LogarithmicCheckBox->isChecked());
}

void TTeeChartConfigDlg::FillLabelsPage()
{
    gui::TChart* chart = CheckedChart();
    const struct {
        TLabelControls& Controls;
        gui::TChartAxis* Axis;
    } axes[] = {{LeftLabels, chart->LeftAxis()}, {BottomLabels, chart->BottomAxis()}};
    for (const auto& a : axes) {
        a.Controls.FormatEdit->setText(a.Axis->LabelFormat());
        // An increment of 0 stands for automatic labels. With increment 0, the box is checked, the
        // edit shows "0" and the no-overlapping box is checked and disabled. With 2.5 and
        // separation 0, automatic is off and no-overlapping is unchecked.
        const bool automatic = a.Axis->Increment() == 0;
        a.Controls.AutoLabelsCheckBox->setChecked(automatic);
        a.Controls.IncrementEdit->setText(FloatText(a.Axis->Increment()));
        a.Controls.NoOverlappingCheckBox->setChecked(a.Axis->LabelsSeparation() != 0 || automatic);
        a.Controls.IncrementLabel->setEnabled(!automatic);
        a.Controls.IncrementEdit->setEnabled(!automatic);
        a.Controls.NoOverlappingCheckBox->setEnabled(!automatic);
    }
    // Each auto-format box is set from its Tag bit before its handler runs, so the handler fills
    // or leaves the format edit to match the box.
    BottomLabels.AutoFormatCheckBox->setChecked(chart->Tag() & tagAutoFormatBottom);
    AutoFormatClick("X");
    LeftLabels.AutoFormatCheckBox->setChecked(chart->Tag() & tagAutoFormatLeft);
    AutoFormatClick("Y");
}

void TTeeChartConfigDlg::AutoLabelsClick(const QString& axis)
{
    const TLabelControls& c = LabelControls(axis);
    const bool automatic = c.AutoLabelsCheckBox->isChecked();
    c.IncrementLabel->setEnabled(!automatic);
    c.IncrementEdit->setEnabled(!automatic);
    c.NoOverlappingCheckBox->setEnabled(!automatic);
    // Turning automatic on stores increment 0 and switches no-overlapping on. Turning it off puts
    // the axis's calculated increment in the edit as a starting value.
    if (automatic) {
        SetIncrement(axis, 0);
        c.NoOverlappingCheckBox->setChecked(true);
    } else {
        SetIncrement(axis, GetAxis(axis)->CalcIncrement());
    }
}

void TTeeChartConfigDlg::AutoFormatClick(const QString& axis)
{
    const TLabelControls& c = LabelControls(axis);
    const bool automatic = c.AutoFormatCheckBox->isChecked();
    c.FormatLabel->setEnabled(!automatic);
    c.FormatEdit->setEnabled(!automatic);
    // The pattern follows the first curve; a chart without curves keeps its format.
    if (!automatic || !FChart || FChart->SeriesCount() == 0) return;
    const gui::TChartSeries* first = FChart->Series(0);
    std::string pattern;
    if (axis == "X") {
        pattern = NumberFormatPattern(-3, first->MaxXValue());
    } else {
        const double y = first->MaxYValue();
        // Y maxima from 0.001 to 1e7 use the fixed pattern. For example, 5000 gives "#,##0.###",
        // while 1e8 goes to NumberFormatPattern.
        pattern = y >= 0.001 && y <= 1e7 ? "#,##0.###" : NumberFormatPattern(-3, y);
    }
    c.FormatEdit->setText(QString::fromStdString(pattern));
}

void TTeeChartConfigDlg::ApplyLabelsPage()
{
    gui::TChart* chart = CheckedChart();
    const struct {
        TLabelControls& Controls;
        gui::TChartAxis* Axis;
        const char* Name;
    } axes[] = {{LeftLabels, chart->LeftAxis(), "Y"}, {BottomLabels, chart->BottomAxis(), "X"}};
    for (const auto& a : axes) {
        a.Axis->SetLabelFormat(a.Controls.FormatEdit->text());
        a.Axis->SetIncrement(GetIncrement(a.Name));
        // A checked box stores separation 5 and an unchecked box stores 0. FillLabelsPage treats
        // any non-zero separation as checked.
        a.Axis->SetLabelsSeparation(a.Controls.NoOverlappingCheckBox->isChecked() ? 5 : 0);
    }
}

// Every number of the shown pages is checked before anything is applied, so
// that a refused entry leaves the chart as it was and the dialog open.
bool TTeeChartConfigDlg::ValidatePages()
{
    // Holds the edit being checked, so the handler can point the user at it. It is set before each
    // parse.
    QLineEdit* atFault = nullptr;
    try {
        if (GetPageVisible("Axes page"))
            for (TAxisControls* c : {&LeftAxis, &BottomAxis}) {
                if (c->AutoRangeCheckBox->isChecked()) continue;
                atFault = c->MinEdit;
                const double min = rtl::StrToFloat(c->MinEdit->text().toStdString());
                atFault = c->MaxEdit;
                const double max = rtl::StrToFloat(c->MaxEdit->text().toStdString());
                // It is switched back before the order check, so a reversed range highlights the
                // minimum.
                atFault = c->MinEdit;
                // The negated comparison also refuses NaN, because every comparison with NaN is
                // false.
                if (!(min <= max)) throw rtl::Exception("Axis minimum value must be <= maximum.");
            }
        if (GetPageVisible("Labels page"))
            for (TLabelControls* c : {&LeftLabels, &BottomLabels}) {
                atFault = c->IncrementEdit;
                const double increment = rtl::StrToFloat(c->IncrementEdit->text().toStdString());
                // Negative, NaN and infinite increments are refused; 0 is allowed and means
                // automatic labels.
                if (!(increment >= 0) || std::isinf(increment)) throw rtl::Exception("Axis increment must be >= 0.");
            }
    } catch (const rtl::Exception& error) {
        // Every checked edit sits in a group box that sits on its tab page, so the page is the
        // edit's grandparent.
        QWidget* page = atFault->parentWidget()->parentWidget();
        // The callback handed over with the message switches to that page, focuses the entry and
        // selects its text.
        ShowErrorAndFocus(error.what(), [this, page, atFault] {
            Pages->setCurrentWidget(page);
            atFault->setFocus();
            atFault->selectAll();
        });
        return false;
    }
    return true;
}

void TTeeChartConfigDlg::OkBtnClick()
{
    gui::TChart* chart = CheckedChart();
    // Nothing is applied unless every shown entry passes, so a refused entry leaves the chart
    // unchanged and the dialog open.
    if (!ValidatePages()) return;
    if (GetPageVisible("Window page")) ApplyWindowPage();
    if (GetPageVisible("Curves page")) ApplyCurvesPage();
    if (GetPageVisible("Axes page")) ApplyAxesPage();
    if (GetPageVisible("Labels page")) ApplyLabelsPage();
    // Only the four auto-format and auto-title bits are cleared, and all other Tag bits are kept.
    // These bits are then written from the boxes whether or not their pages are visible.
    int tag = chart->Tag() & ~(tagAutoFormatBottom | tagAutoFormatLeft | tagAutoTitleBottom | tagAutoTitleLeft);
    if (BottomLabels.AutoFormatCheckBox->isChecked()) tag |= tagAutoFormatBottom;
    if (LeftLabels.AutoFormatCheckBox->isChecked()) tag |= tagAutoFormatLeft;
    if (BottomAxis.AutoTitleCheckBox->isChecked()) tag |= tagAutoTitleBottom;
    if (LeftAxis.AutoTitleCheckBox->isChecked()) tag |= tagAutoTitleLeft;
    chart->SetTag(tag);
    // The chart is repainted after all changes are made, and then the dialog closes as accepted.
    chart->Repaint();
    accept();
}

void TTeeChartConfigDlg::HelpBtnClick()
{
    // Nothing happens when no callback has been set.
    if (OnHelp) OnHelp(1000);
}

}  // namespace views
