/*
 * Implements the Options dialog, whose seven tab pages show and edit an options record. It also
 * implements three helper widgets: a spin edit that calls its change handler once per new value,
 * an arrows-only up-down limited to positive positions, and a parameter grid whose node rows fold
 * their curve rows and whose column-0 cells show curve colours. Bind supplies the record, the
 * sample calculator, the loader and the colour chooser. Each show made by the program copies the
 * record into the controls and the data lists and models into working arrays, and rebuilds the
 * grids; handlers check Filling so that fills made by code are not taken as user edits. OK
 * validates the texts, writes them, the working lists, the models and the grid rows back, and
 * accepts.
 */
#include "dialogs/Optionsdlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "experiment/fitcore/Dllloader.h"
#include "flow/Flowcalculator.h"
#include "gui/Dialogs.h"
#include "gui/Objectnames.h"
#include "gui/Qtmessagebox.h"
#include "SysLib/Messages.h"
#include "session/Optionsinfo.h"
#include "rtl/Numbertext.h"

namespace {

// Short converters between std::string and QString, used throughout the dialog.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
std::string S(const QString& text)
{
    return text.toStdString();
}
QString FloatText(double value)
{
    // Numbers shown in the edits use the text format of rtl::FloatToStr.
    return Q(rtl::FloatToStr(value));
}

// Colours as the record keeps them: red in the low byte, blue in the high.
QColor ColorOf(int value)
{
    // For example, 0x204080 gives red 0x80, green 0x40 and blue 0x20; ValueOf packs the channels
    // back the same way, so any colour with 8-bit channels survives the round trip.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
int ValueOf(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// The dependence kinds of the Charts page, in the order of its inner pages.
constexpr std::array<AnalysisKind, 4> kChartKinds = {AnalysisKind::Fluorescence, AnalysisKind::Autocorrelation,
                                                     AnalysisKind::IATD, AnalysisKind::Crosscorrelation};

QLineEdit* ReadOnlyEdit(QWidget* parent)
{
    // A read-only edit painted with the window colour as its base, so it reads as a display and
    // not as an input.
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

TOptionsSpinEdit* DoublingSpin(QWidget* parent, int min, int max)
{
    // Starts at its minimum and steps by 2; the value is set quietly so that building the page
    // reports no change.
    auto* spin = new TOptionsSpinEdit(parent);
    spin->SetMinValue(min);
    spin->SetMaxValue(max);
    spin->SetIncrement(2);
    spin->SetValueQuietly(min);
    spin->setMaximumWidth(80);
    return spin;
}

// An edit with its arrows (or button) on one row.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Line edits take the stretch, while arrows and buttons keep their size hint.
    for (QWidget* widget : widgets) layout->addWidget(widget, widget->inherits("QLineEdit") ? 1 : 0);
    return row;
}

QToolButton* RefreshButton(QWidget* parent, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("\u21BB"));
    button->setToolTip(tip);
    return button;
}

// Paints a curve row's column 0 as its colour swatch and a node row's as
// the expand or collapse sign.
class TSwatchDelegate : public QStyledItemDelegate {
public:
    explicit TSwatchDelegate(TParameterGrid* grid) : QStyledItemDelegate(grid), Grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Grid row 0 is the header, and grid row r shows Rows()[r-1]. Rows outside that range,
        // such as the empty row of an empty grid, are painted as plain cells.
        const int row = index.row();
        const auto& rows = Grid->Rows();
        if (row < 1 || row > static_cast<int>(rows.size())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const TParameterRow& data = rows[static_cast<std::size_t>(row - 1)];
        painter->save();
        if (data.Node) {
            // A 9-pixel box centred in the cell. The horizontal bar is always drawn and the
            // vertical one only while the node is collapsed, which gives + for collapsed and - for
            // expanded.
            const QRect box(option.rect.center().x() - 4, option.rect.center().y() - 4, 9, 9);
            painter->setPen(Grid->palette().color(QPalette::Mid));
            painter->fillRect(box, Grid->palette().color(QPalette::Base));
            painter->drawRect(box);
            painter->setPen(Grid->palette().color(QPalette::WindowText));
            painter->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
            if (!Grid->IsNodeExpanded(row))
                painter->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        } else if (data.Curve) {
            // SwatchRect is in viewport coordinates; shifting it by the offset between the paint
            // rectangle and the cell's visual rectangle moves it into the painter's coordinates.
            const QRect swatch =
                Grid->SwatchRect(row).translated(option.rect.topLeft() - Grid->visualRect(index).topLeft());
            // The colour is read from the curve at each paint, so a colour changed by a click
            // shows on the next update.
            painter->fillRect(swatch, ColorOf(data.Curve->Color));
            painter->setPen(Grid->palette().color(QPalette::WindowText));
            painter->drawRect(swatch);
        }
        painter->restore();
    }

private:
    // The delegate is a child of the grid and does not own it.
    TParameterGrid* Grid;
};

}  // namespace

// ---------------------------------------------------------------------------

TOptionsSpinEdit::TOptionsSpinEdit(QWidget* parent) : gui::TMDSpinEdit(parent)
{
    // Leaving the edit reports only when the value differs from the last one reported, so typing a
    // value and restoring the old one fires nothing.
    OnExit = [this](gui::TMDSpinEdit*) {
        if (Value() != Reported) Report();
    };
}

void TOptionsSpinEdit::UpClick()
{
    gui::TMDSpinEdit::UpClick();
    // Arrow clicks report at once unless the edit is read-only; the later exit check then finds
    // Reported already equal.
    if (!ReadOnly()) Report();
}

void TOptionsSpinEdit::DownClick()
{
    gui::TMDSpinEdit::DownClick();
    if (!ReadOnly()) Report();
}

void TOptionsSpinEdit::SetValueQuietly(int value)
{
    // Sets the value without calling OnChange and marks it as reported, so the next exit does not
    // report it either.
    SetValue(value);
    Reported = Value();
}

void TOptionsSpinEdit::Report()
{
    // Updated before the callback, so the exit check treats the value as reported even if the
    // handler moves the focus.
    Reported = Value();
    if (OnChange) OnChange();
}

TUpDown::TUpDown(QWidget* parent) : QAbstractSpinBox(parent)
{
    // Only the arrows: the position is not shown.
    lineEdit()->setVisible(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The arrows are only clicked, never typed into.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TUpDown::SetPosition(int position)
{
    // Clamps into [Min, Max]; unlike stepBy, this may set 0 when Min allows it.
    FPosition = std::max(Min, std::min(Max, position));
}

QSize TUpDown::sizeHint() const
{
    // 18 pixels wide, which leaves room for the arrows alone.
    return {18, QAbstractSpinBox::sizeHint().height()};
}

void TUpDown::stepBy(int steps)
{
    // Computed in long long, so FPosition + steps cannot overflow int before the limits are
    // checked.
    const long long wanted = static_cast<long long>(FPosition) + steps;
    // A move is allowed only to a position above 0 (and inside the limits).
    if (wanted <= 0 || wanted < Min || wanted > Max) return;
    FPosition = static_cast<int>(wanted);
    // OnChanged receives the new position; the dialog's handler turns it into a time, the position
    // times the clock period.
    if (OnChanged) OnChanged(FPosition);
}

QAbstractSpinBox::StepEnabled TUpDown::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (FPosition < Max) enabled |= StepUpEnabled;
    // Down is enabled only above max(Min, 1), which matches stepBy's refusal of 0: with Min 0 and
    // position 1, for example, the down arrow is greyed.
    if (FPosition > std::max(Min, 1)) enabled |= StepDownEnabled;
    return enabled;
}

// ---------------------------------------------------------------------------

TParameterGrid::TParameterGrid(const std::vector<TParameterRow>& rows, QWidget* parent)
    : gui::TAdvStringGrid(parent), FRows(rows), Expanded(rows.size(), false)
{
    // Filling marks cell writes made by the code, and the itemChanged handler ignores them.
    Filling = true;
    SetColCount(4);
    // A grid without curves keeps one empty row.
    SetRowCount(std::max(2, static_cast<int>(FRows.size()) + 1));
    SetFixedRows(1);
    SetFixedCols(0);
    ColumnHeaders = {QString(), QStringLiteral("Type"), QStringLiteral("Parameter"), QString()};
    ShowColumnHeaders();
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setMinimumSectionSize(18);
    // Column 0 holds the swatch or node sign, column 1 the type, column 2 the parameter with its
    // check box; column 3 is hidden.
    const std::array<int, 4> widths = {17, 65, 80, 20};
    for (int c = 0; c < 4; ++c) {
        setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
        // Column 2 keeps its editor so that clicks reach the check boxes;
        // its cells refuse text editing through their flags below.
        if (c != 2) SetColumnEditor(c, gui::TEditorType::None);
    }
    setItemDelegateForColumn(0, new TSwatchDelegate(this));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const TParameterRow& data = FRows[i];
        SetCells(1, row, Q(data.Type));
        SetCells(2, row, Q(data.Parameter));
        // Only a non-node row with a parameter gets a check box, and the itemChanged handler tests
        // for exactly that box.
        if (!data.Node && !data.Parameter.empty()) AddCheckBox(2, row, data.Checked);
        if (QTableWidgetItem* cell = item(row, 2)) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    }
    HideColumn(3);
    // All nodes start collapsed.
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Node) SetNodeExpanded(static_cast<int>(i) + 1, false);
    resizeColumnToContents(2);
    // Fits the longest parameter text but never drops below 80 pixels.
    setColumnWidth(2, std::max(80, columnWidth(2)));
    Filling = false;
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Reacts only to user changes of a column-2 check box, since every programmatic write runs
        // with Filling set.
        if (!Filling && item->column() == 2 && HasCheckBox(2, item->row())) CheckClicked(item->row());
    });
}

bool TParameterGrid::IsNodeExpanded(int row) const
{
    // Takes a grid row; rows outside FRows and rows that are not nodes count as collapsed.
    const int i = row - 1;
    return i >= 0 && i < static_cast<int>(FRows.size()) && FRows[static_cast<std::size_t>(i)].Node &&
           Expanded[static_cast<std::size_t>(i)];
}

void TParameterGrid::SetNodeExpanded(int row, bool expanded)
{
    const int i = row - 1;
    // Rows that are not nodes, or that lie outside FRows, are ignored.
    if (i < 0 || i >= static_cast<int>(FRows.size()) || !FRows[static_cast<std::size_t>(i)].Node) return;
    Expanded[static_cast<std::size_t>(i)] = expanded;
    // A node's members are the rows after it, up to the next node or the end, and they are hidden
    // or shown together.
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < FRows.size() && !FRows[j].Node; ++j)
        setRowHidden(static_cast<int>(j) + 1, !expanded);
    // Repaints so that the sign in column 0 follows the new state.
    viewport()->update();
}

int TParameterGrid::NodeOf(int row) const
{
    // Searches upward from the row itself and returns the grid row of the nearest node, or -1 when
    // no node precedes it.
    for (int i = row - 1; i >= 0; --i)
        if (FRows[static_cast<std::size_t>(i)].Node) return i + 1;
    return -1;
}

void TParameterGrid::CheckClicked(int row)
{
    // The row's Checked flag follows its check box.
    FRows[static_cast<std::size_t>(row - 1)].Checked = GetCheckBoxState(2, row);
    const int node = NodeOf(row);
    if (node < 0) return;
    Filling = true;
    // NodeCaption rebuilds the node's caption from its rows; Filling is set so that writing the
    // caption does not come back as a click.
    FRows[static_cast<std::size_t>(node - 1)].Parameter = NodeCaption(FRows, node - 1);
    SetCells(2, node, Q(FRows[static_cast<std::size_t>(node - 1)].Parameter));
    Filling = false;
    // Refits column 2 to the new caption.
    resizeColumnToContents(2);
}

QRect TParameterGrid::SwatchRect(int row) const
{
    const QRect cell = visualRect(model()->index(row, 0));
    // The column-0 cell shrunk by 2 pixels on three sides and by 3 at the bottom, in viewport
    // coordinates.
    return cell.adjusted(2, 2, -2, -3);
}

void TParameterGrid::Apply()
{
    // Every node is expanded first, so every row is shown again before the rows are applied.
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Node) SetNodeExpanded(static_cast<int>(i) + 1, true);
    // Writes the rows with their checks back through ApplyParameterRows; colours do not wait for
    // this, since a swatch click writes Curve->Color at once.
    ApplyParameterRows(FRows);
}

void TParameterGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0 && index.row() >= 1 &&
        index.row() <= static_cast<int>(FRows.size())) {
        // Left clicks in column 0 of a data row are handled here, and every other click goes to
        // the base grid.
        TParameterRow& data = FRows[static_cast<std::size_t>(index.row() - 1)];
        if (data.Node) {
            // A node toggles on any click in its column-0 cell, and the event stops here.
            SetNodeExpanded(index.row(), !IsNodeExpanded(index.row()));
            return;
        }
        // Strictly inside the cell, not on its border.
        const QRect cell = visualRect(index).adjusted(1, 1, -1, -1);
        if (data.Curve && cell.contains(event->position().toPoint())) {
            // Uses the dialog's chooser when one is set and the plain colour dialog otherwise; an
            // empty result from the plain dialog becomes an invalid QColor.
            const QColor chosen = OnSelectColor ? OnSelectColor(ColorOf(data.Curve->Color))
                                                : gui::AskColor(ColorOf(data.Curve->Color), this).value_or(QColor());
            // An invalid colour, as from a cancelled chooser, leaves the curve's colour as it was;
            // a valid one is written to the curve at once, not at Apply.
            if (chosen.isValid()) data.Curve->Color = ValueOf(chosen);
            viewport()->update();
            return;
        }
    }
    gui::TAdvStringGrid::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

TOptionsDlgForm::TOptionsDlgForm(QWidget* parent) : QDialog(parent), Loader(DllLoader)
{
    setObjectName(QStringLiteral("OptionsDlgForm"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);

    PageControl = new QTabWidget(this);
    // Every caption stays readable: the dialog is as wide as its tabs.
    PageControl->setUsesScrollButtons(false);
    PageControl->addTab(BuildDataGenerationPage(), QStringLiteral("Data generation"));
    PageControl->addTab(BuildSlidingPage(), QStringLiteral("Sliding"));
    PageControl->addTab(BuildFluorescencePage(), QStringLiteral("Fluorescence decays"));
    PageControl->addTab(BuildAutocorrelationPage(), QStringLiteral("Autocorrelation"));
    PageControl->addTab(BuildIATDPage(), QStringLiteral("IATD"));
    PageControl->addTab(BuildChartsPage(), QStringLiteral("Charts"));
    PageControl->addTab(BuildDataAnalysisPage(), QStringLiteral("Data analysis"));
    // Switching to the Sliding page recounts the time units, but a switch made by code with
    // Filling set, as in OkBtnClick, does not.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == opSliding && !Filling) UnitsClick();
    });

    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(OkBtn, &QPushButton::clicked, this, &TOptionsDlgForm::OkBtnClick);
    // Cancel rejects without running ApplyOptions.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);
    resize(470, 400);

    // The characteristic combo lists the kinds; each has a working list
    // and a model choice.
    Filling = true;
    // Filled with Filling set, so adding items does not run CharacteristicComboChange before any
    // working list is loaded; DoShow runs it once the lists are copied.
    for (const std::string& name : OptionsKindNames()) CharacteristicCombo->addItem(Q(name));
    CharacteristicCombo->setCurrentIndex(0);
    Filling = false;
    NameControls();
}

void TOptionsDlgForm::NameControls()
{
    // The object name of a control is its member's name.
#define VELKOR_NAMED(control) {control, #control}
    // The macro pairs each control with its member's name spelled out, so the object name cannot
    // drift from the member; every control must already exist, which is why this runs at the end
    // of the constructor.
    gui::SetObjectNames({
        VELKOR_NAMED(PageControl),
        VELKOR_NAMED(CharacteristicCombo),
        VELKOR_NAMED(DataCheckList),
        VELKOR_NAMED(CheckAllBtn),
        VELKOR_NAMED(ClearAllBtn),
        VELKOR_NAMED(ModelCombo),
        VELKOR_NAMED(UnitsPages),
        VELKOR_NAMED(TimeRangeEdit),
        VELKOR_NAMED(TimeRangeRefreshBtn),
        VELKOR_NAMED(TimeStepEdit),
        VELKOR_NAMED(TimeStepSpin),
        VELKOR_NAMED(TimeWidthEdit),
        VELKOR_NAMED(TimeWidthSpin),
        VELKOR_NAMED(TimeUnitsCountEdit),
        VELKOR_NAMED(TimeUnitsRefreshBtn),
        VELKOR_NAMED(PhotonsCountEdit),
        VELKOR_NAMED(PhotonsCountBtn),
        VELKOR_NAMED(PhotonStepEdit),
        VELKOR_NAMED(PhotonStepSpin),
        VELKOR_NAMED(PhotonWidthEdit),
        VELKOR_NAMED(PhotonWidthSpin),
        VELKOR_NAMED(PhotonUnitsCountEdit),
        VELKOR_NAMED(PhotonUnitsCountBtn),
        VELKOR_NAMED(ProgressBar),
        VELKOR_NAMED(ChannelsCheckList),
        VELKOR_NAMED(BurstsCountEdit),
        VELKOR_NAMED(BinningSpin),
        VELKOR_NAMED(ACLinearRadio),
        VELKOR_NAMED(ACLogRadio),
        VELKOR_NAMED(LinearACChannelsEdit),
        VELKOR_NAMED(LinearACTimeStepEdit),
        VELKOR_NAMED(LinearACTimeStepUpDown),
        VELKOR_NAMED(LogACChannelsEdit),
        VELKOR_NAMED(LogACTimeStepEdit),
        VELKOR_NAMED(LogACTimeStepUpDown),
        VELKOR_NAMED(CrossOrder12Radio),
        VELKOR_NAMED(CrossOrder21Radio),
        VELKOR_NAMED(NormalizeCheck),
        VELKOR_NAMED(WeightCheck),
        VELKOR_NAMED(IATDLinearRadio),
        VELKOR_NAMED(IATDLogRadio),
        VELKOR_NAMED(IATDBinsEdit),
        VELKOR_NAMED(IATDBinTimeEdit),
        VELKOR_NAMED(IATDBinTimeUpDown),
        VELKOR_NAMED(IATDOffsetEdit),
        VELKOR_NAMED(IATDOffsetUpDown),
        VELKOR_NAMED(LogIATDBinsEdit),
        VELKOR_NAMED(LogIATDBinTimeEdit),
        VELKOR_NAMED(LogIATDBinTimeUpDown),
        VELKOR_NAMED(LogIATDOffsetEdit),
        VELKOR_NAMED(LogIATDOffsetUpDown),
        VELKOR_NAMED(TotalGroup),
        VELKOR_NAMED(IATDModeCombo),
        VELKOR_NAMED(CoincidencePeakSpin),
        VELKOR_NAMED(PeaksCountSpin),
        VELKOR_NAMED(ChartsPages),
        VELKOR_NAMED(CIProbabilityEdit),
        VELKOR_NAMED(OkBtn),
        VELKOR_NAMED(CancelBtn),
    });
#undef VELKOR_NAMED
    // The radio buttons are named by index, from UnitsRadio0 to UnitsRadio2.
    for (std::size_t i = 0; i < UnitsRadio.size(); ++i)
        UnitsRadio[i]->setObjectName(QStringLiteral("UnitsRadio%1").arg(i));
}

TOptionsDlgForm::~TOptionsDlgForm()
{
    // The grids are deleted explicitly; as each one is a child of its page, the page's own cleanup
    // then no longer finds it.
    FreeParameterGrids();
}

QWidget* TOptionsDlgForm::BuildDataGenerationPage()
{
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Characteristic type:"), page), 0, 0);
    CharacteristicCombo = new QComboBox(page);
    layout->addWidget(CharacteristicCombo, 0, 1);
    // Index changes made by code while Filling is set are ignored.
    connect(CharacteristicCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!Filling) CharacteristicComboChange();
    });

    auto* group = new QGroupBox(QStringLiteral("Data to be generated:"), page);
    auto* groupLayout = new QGridLayout(group);
    DataCheckList = new QListWidget(group);
    // The list spans three grid rows beside the two buttons, and the third row takes the stretch.
    groupLayout->addWidget(DataCheckList, 0, 0, 3, 1);
    CheckAllBtn = new QPushButton(QStringLiteral("Check All"), group);
    ClearAllBtn = new QPushButton(QStringLiteral("Clear All"), group);
    groupLayout->addWidget(CheckAllBtn, 0, 1);
    groupLayout->addWidget(ClearAllBtn, 1, 1);
    groupLayout->setRowStretch(2, 1);
    layout->addWidget(group, 1, 0, 1, 2);
    // Each check toggled by the user is written into the working list of the characteristic shown.
    connect(DataCheckList, &QListWidget::itemChanged, this, [this] {
        if (!Filling) DataCheckListChanged();
    });
    connect(CheckAllBtn, &QPushButton::clicked, this, &TOptionsDlgForm::CheckAllClick);
    connect(ClearAllBtn, &QPushButton::clicked, this, &TOptionsDlgForm::ClearAllClick);

    layout->addWidget(new QLabel(QStringLiteral("Analysis model:"), page), 2, 0);
    ModelCombo = new QComboBox(page);
    layout->addWidget(ModelCombo, 2, 1);
    connect(ModelCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!Filling) ModelComboChange();
    });
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    return page;
}

QWidget* TOptionsDlgForm::BuildSlidingPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* units = new QGroupBox(QStringLiteral("Units:"), page);
    auto* unitsLayout = new QHBoxLayout(units);
    // Ids 0 to 2 follow the caption order; UnitsClick compares them with suTime, suPhotons and
    // suBursts and shows the stack page of the same index.
    UnitsGroup = new QButtonGroup(this);
    const std::array<const char*, 3> captions = {"Time", "Photons", "Bursts"};
    for (int i = 0; i < 3; ++i) {
        UnitsRadio[static_cast<std::size_t>(i)] =
            new QRadioButton(QString::fromLatin1(captions[static_cast<std::size_t>(i)]), units);
        UnitsGroup->addButton(UnitsRadio[static_cast<std::size_t>(i)], i);
        unitsLayout->addWidget(UnitsRadio[static_cast<std::size_t>(i)], 1);
    }
    // idClicked fires only on clicks, not on setChecked, so DoShow calls UnitsClick itself after
    // checking a radio.
    connect(UnitsGroup, &QButtonGroup::idClicked, this, [this] { UnitsClick(); });
    layout->addWidget(units);

    UnitsPages = new QStackedWidget(page);
    layout->addWidget(UnitsPages, 1);

    // Time.
    auto* time = new QWidget;
    auto* timeLayout = new QFormLayout(time);
    TimeRangeEdit = ReadOnlyEdit(time);
    TimeRangeRefreshBtn = RefreshButton(time, QStringLiteral("Take the range of the selection"));
    timeLayout->addRow(QStringLiteral("Time range:"), Row(time, {TimeRangeEdit, TimeRangeRefreshBtn}));
    TimeStepEdit = new QLineEdit(QStringLiteral("1"), time);
    // The spin's value divides the time range to give the step (see TimeSpinChanged).
    TimeStepSpin = DoublingSpin(time, 1, 32656);
    timeLayout->addRow(QStringLiteral("Step:"), Row(time, {TimeStepEdit, TimeStepSpin}));
    TimeWidthEdit = new QLineEdit(QStringLiteral("10"), time);
    TimeWidthSpin = DoublingSpin(time, 1, 32656);
    timeLayout->addRow(QStringLiteral("Window width:"), Row(time, {TimeWidthEdit, TimeWidthSpin}));
    TimeUnitsCountEdit = ReadOnlyEdit(time);
    TimeUnitsRefreshBtn = RefreshButton(time, QStringLiteral("Count the units"));
    timeLayout->addRow(QStringLiteral("Units count:"), Row(time, {TimeUnitsCountEdit, TimeUnitsRefreshBtn}));
    // Stack pages are added in unit order: time, photons, bursts.
    UnitsPages->addWidget(time);
    connect(TimeRangeRefreshBtn, &QToolButton::clicked, this, &TOptionsDlgForm::TimeRangeRefreshClick);
    connect(TimeUnitsRefreshBtn, &QToolButton::clicked, this, &TOptionsDlgForm::RecalculateTimeUnitsCount);
    // Leaving the step or width edit counts again.
    for (QLineEdit* edit : {TimeStepEdit, TimeWidthEdit})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { StepOrWidthEditingFinished(edit); });
    // Only the step spin recounts the units; the width spin just rewrites its edit.
    TimeStepSpin->SetOnChange([this] { TimeSpinChanged(TimeStepEdit, TimeStepSpin, true); });
    TimeWidthSpin->SetOnChange([this] { TimeSpinChanged(TimeWidthEdit, TimeWidthSpin, false); });

    // Photons.
    auto* photons = new QWidget;
    auto* photonsLayout = new QGridLayout(photons);
    auto* photonsForm = new QFormLayout;
    PhotonsCountEdit = ReadOnlyEdit(photons);
    PhotonsCountBtn = new QPushButton(QStringLiteral("Count"), photons);
    photonsForm->addRow(QStringLiteral("Num. photons:"), Row(photons, {PhotonsCountEdit, PhotonsCountBtn}));
    PhotonStepEdit = new QLineEdit(QStringLiteral("1"), photons);
    PhotonStepSpin = DoublingSpin(photons, 1, 32656);
    photonsForm->addRow(QStringLiteral("Step:"), Row(photons, {PhotonStepEdit, PhotonStepSpin}));
    PhotonWidthEdit = new QLineEdit(QStringLiteral("10"), photons);
    PhotonWidthSpin = DoublingSpin(photons, 1, 32656);
    photonsForm->addRow(QStringLiteral("Window width:"), Row(photons, {PhotonWidthEdit, PhotonWidthSpin}));
    PhotonUnitsCountEdit = ReadOnlyEdit(photons);
    PhotonUnitsCountBtn = new QPushButton(QStringLiteral("Count"), photons);
    photonsForm->addRow(QStringLiteral("Units count:"), Row(photons, {PhotonUnitsCountEdit, PhotonUnitsCountBtn}));
    ProgressBar = new QProgressBar(photons);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    photonsForm->addRow(ProgressBar);
    photonsLayout->addLayout(photonsForm, 0, 0);
    auto* channels = new QGroupBox(QStringLiteral("Channels"), photons);
    auto* channelsLayout = new QVBoxLayout(channels);
    ChannelsCheckList = new QListWidget(channels);
    channelsLayout->addWidget(ChannelsCheckList);
    photonsLayout->addWidget(channels, 0, 1);
    photonsLayout->setColumnStretch(0, 3);
    photonsLayout->setColumnStretch(1, 2);
    UnitsPages->addWidget(photons);
    connect(PhotonsCountBtn, &QPushButton::clicked, this, &TOptionsDlgForm::PhotonsCountClick);
    connect(PhotonUnitsCountBtn, &QPushButton::clicked, this, &TOptionsDlgForm::PhotonUnitsCountClick);
    // The photon spins set their edit from the photon count and the spin value; neither recounts.
    PhotonStepSpin->SetOnChange([this] { PhotonSpinChanged(PhotonStepEdit, PhotonStepSpin); });
    PhotonWidthSpin->SetOnChange([this] { PhotonSpinChanged(PhotonWidthEdit, PhotonWidthSpin); });

    // Bursts.
    auto* bursts = new QWidget;
    auto* burstsLayout = new QFormLayout(bursts);
    BurstsCountEdit = ReadOnlyEdit(bursts);
    burstsLayout->addRow(QStringLiteral("Units count:"), BurstsCountEdit);
    UnitsPages->addWidget(bursts);
    return page;
}

QWidget* TOptionsDlgForm::BuildFluorescencePage()
{
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    BinningSpin = DoublingSpin(page, 1, 256);
    // The arrows only: a binning is a power of two.
    BinningSpin->SetEditorEnabled(false);
    BinningSpin->setFixedWidth(80);
    layout->addRow(QStringLiteral("Binning:"), BinningSpin);
    return page;
}

QWidget* TOptionsDlgForm::BuildAutocorrelationPage()
{
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    ACLinearRadio = new QRadioButton(QStringLiteral("Linear"), page);
    ACLogRadio = new QRadioButton(QStringLiteral("Logarithmic"), page);
    ACLinearRadio->setChecked(true);
    auto* typeGroup = new QButtonGroup(page);
    typeGroup->addButton(ACLinearRadio);
    typeGroup->addButton(ACLogRadio);

    // Builds one settings group and hands the created controls back through the reference
    // parameters, so the linear and logarithmic groups are built alike.
    const auto settings = [&](const QString& caption, QLineEdit*& channels, QLineEdit*& step, TUpDown*& upDown,
                              const QString& channelsText, const QString& stepText) {
        auto* group = new QGroupBox(caption, page);
        auto* form = new QFormLayout(group);
        channels = new QLineEdit(channelsText, group);
        step = new QLineEdit(stepText, group);
        upDown = new TUpDown(group);
        form->addRow(QStringLiteral("Number of channels:"), channels);
        form->addRow(QStringLiteral("Time step:"), Row(group, {step, upDown}));
        QLineEdit* edit = step;
        // The arrow writes position times the clock period into the step edit of this group.
        upDown->SetOnChanged([this, edit](int position) { UpDownChanged(edit, position); });
        return group;
    };
    layout->addWidget(ACLinearRadio, 0, 0);
    layout->addWidget(settings(QStringLiteral(" Linear Autocorrelation: "), LinearACChannelsEdit, LinearACTimeStepEdit,
                               LinearACTimeStepUpDown, QStringLiteral("256"), QStringLiteral("1E-4")),
                      1, 0);
    layout->addWidget(ACLogRadio, 0, 1);
    layout->addWidget(settings(QStringLiteral(" Logarithmic autocorrelation: "), LogACChannelsEdit, LogACTimeStepEdit,
                               LogACTimeStepUpDown, QStringLiteral("175"), QStringLiteral("2E-7")),
                      1, 1);

    auto* cross = new QGroupBox(QStringLiteral(" Crosscorrelation: "), page);
    auto* crossLayout = new QVBoxLayout(cross);
    CrossOrder12Radio = new QRadioButton(QStringLiteral("Channel1 to Channel2"), cross);
    CrossOrder21Radio = new QRadioButton(QStringLiteral("Channel2 to Channel1"), cross);
    CrossOrder21Radio->setChecked(true);
    crossLayout->addWidget(CrossOrder12Radio);
    crossLayout->addWidget(CrossOrder21Radio);
    layout->addWidget(cross, 2, 0);

    auto* checks = new QVBoxLayout;
    NormalizeCheck = new QCheckBox(QStringLiteral("Normalize"), page);
    WeightCheck = new QCheckBox(QStringLiteral("Calculate Weight"), page);
    // Hidden, but still set by DoShow and read by ReadTexts, so the record's weight flag passes
    // through unchanged.
    WeightCheck->setVisible(false);
    checks->addWidget(NormalizeCheck);
    checks->addWidget(WeightCheck);
    checks->addStretch(1);
    layout->addLayout(checks, 2, 1);
    layout->setRowStretch(3, 1);
    return page;
}

QWidget* TOptionsDlgForm::BuildIATDPage()
{
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    IATDLinearRadio = new QRadioButton(QStringLiteral("Linear"), page);
    IATDLogRadio = new QRadioButton(QStringLiteral("Logarithmic"), page);
    IATDLinearRadio->setChecked(true);
    auto* typeGroup = new QButtonGroup(page);
    typeGroup->addButton(IATDLinearRadio);
    typeGroup->addButton(IATDLogRadio);

    const auto settings = [&](const QString& caption, QLineEdit*& bins, QLineEdit*& binTime, TUpDown*& binUpDown,
                              QLineEdit*& offset, TUpDown*& offsetUpDown, const QString& binsText,
                              const QString& binTimeText) {
        auto* group = new QGroupBox(caption, page);
        auto* form = new QFormLayout(group);
        bins = new QLineEdit(binsText, group);
        binTime = new QLineEdit(binTimeText, group);
        binUpDown = new TUpDown(group);
        // Offsets start at 0 in both groups.
        offset = new QLineEdit(QStringLiteral("0"), group);
        offsetUpDown = new TUpDown(group);
        form->addRow(QStringLiteral("Number of bins:"), bins);
        form->addRow(QStringLiteral("Bin time:"), Row(group, {binTime, binUpDown}));
        form->addRow(QStringLiteral("Offset:"), Row(group, {offset, offsetUpDown}));
        QLineEdit* timeEdit = binTime;
        QLineEdit* offsetEdit = offset;
        // Each arrow writes position times the clock period into its own edit.
        binUpDown->SetOnChanged([this, timeEdit](int position) { UpDownChanged(timeEdit, position); });
        offsetUpDown->SetOnChanged([this, offsetEdit](int position) { UpDownChanged(offsetEdit, position); });
        return group;
    };
    layout->addWidget(IATDLinearRadio, 0, 0);
    layout->addWidget(settings(QStringLiteral(" Linear IATD: "), IATDBinsEdit, IATDBinTimeEdit, IATDBinTimeUpDown,
                               IATDOffsetEdit, IATDOffsetUpDown, QStringLiteral("256"), QStringLiteral("1")),
                      1, 0);
    layout->addWidget(IATDLogRadio, 0, 1);
    layout->addWidget(
        settings(QStringLiteral(" Logarithmic IATD: "), LogIATDBinsEdit, LogIATDBinTimeEdit, LogIATDBinTimeUpDown,
                 LogIATDOffsetEdit, LogIATDOffsetUpDown, QStringLiteral("200"), QStringLiteral("5E-8")),
        1, 1);

    // UpdateTotalGroup shows or hides this group from the working lists and the detector flag.
    TotalGroup = new QGroupBox(QStringLiteral(" Total  "), page);
    auto* totalLayout = new QVBoxLayout(TotalGroup);
    totalLayout->addWidget(new QLabel(QStringLiteral("Leading channel -- Trailing channel"), TotalGroup));
    IATDModeCombo = new QComboBox(TotalGroup);
    IATDModeCombo->addItems({QStringLiteral("Independently from router"), QStringLiteral("Channel 1 -- Channel 2"),
                             QStringLiteral("Channel 2 -- Channel 1")});
    totalLayout->addWidget(IATDModeCombo);
    layout->addWidget(TotalGroup, 2, 0);

    auto* peaks = new QFormLayout;
    CoincidencePeakSpin = new QSpinBox(page);
    CoincidencePeakSpin->setRange(0, 32767);
    PeaksCountSpin = new QSpinBox(page);
    // The peaks count never goes below 2.
    PeaksCountSpin->setRange(2, 32767);
    peaks->addRow(QStringLiteral("Coincidence peak No:"), CoincidencePeakSpin);
    peaks->addRow(QStringLiteral("Peaks count:"), PeaksCountSpin);
    layout->addLayout(peaks, 2, 1, Qt::AlignTop);
    layout->setRowStretch(3, 1);
    return page;
}

QWidget* TOptionsDlgForm::BuildChartsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ChartsPages = new QTabWidget(page);
    ChartsPages->setUsesScrollButtons(false);
    const std::array<const char*, 4> captions = {"Fluor. Parameters", "Autocorr. Parameters", "IATD Parameters",
                                                 "Crosscorr. Parameters"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // The pages start empty; DoShow adds a grid to each on every showing.
        ChartPages[i] = new QWidget;
        auto* pageLayout = new QVBoxLayout(ChartPages[i]);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // The inner page order matches kChartKinds, so Grids[i] and ChartPages[i] both belong to
        // kChartKinds[i].
        ChartsPages->addTab(ChartPages[i], QString::fromLatin1(captions[i]));
    }
    layout->addWidget(ChartsPages);
    return page;
}

QWidget* TOptionsDlgForm::BuildDataAnalysisPage()
{
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    CIProbabilityEdit = new QLineEdit(page);
    CIProbabilityEdit->setFixedWidth(120);
    layout->addRow(QStringLiteral("CI probability:"), CIProbabilityEdit);
    return page;
}

// ---------------------------------------------------------------------------

void TOptionsDlgForm::Bind(const TOptionsDlgBinding& binding)
{
    // Nothing is owned: the record is read at every showing and written on OK.
    OptionsInfo = binding.OptionsInfo;
    SampleCalculator = binding.SampleCalculator;
    // A null loader makes CharacteristicComboChange fall back to the global DllLoader.
    Loader = binding.Loader;
    SelectColor = binding.SelectColor;
}

void TOptionsDlgForm::SetBurstsCountAndChannelSet(int burstsCount, int activeChannelSet)
{
    // Both are read at showing: the bursts count by UnitsClick, the channel set for the channel
    // captions.
    BurstsCount = burstsCount;
    ActiveChannelsSet = activeChannelSet;
}

bool TOptionsDlgForm::IsDataSelectionChanged(const std::string& kindName) const
{
    // Meaningful after OK, since FChanges is reset at each showing and filled by ApplyOptions.
    return FChanges.IsDataSelectionChanged(kindName);
}

bool TOptionsDlgForm::HasReader() const
{
    // True only with a calculator that has a flow source; the time-step arrows need its clock
    // period.
    return SampleCalculator && SampleCalculator->GetFlowSource();
}

void TOptionsDlgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring a minimised window, keep the controls as the user left
    // them; only a show made by the program reloads the record.
    if (!event->spontaneous()) DoShow();
}

void TOptionsDlgForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Likewise, only a hide made by the program frees the grids.
    if (!event->spontaneous()) FreeParameterGrids();
}

void TOptionsDlgForm::FreeParameterGrids()
{
    // Nulling each pointer lets DoShow, hideEvent and the destructor call this in any order.
    for (TParameterGrid*& grid : Grids) {
        delete grid;
        grid = nullptr;
    }
}

void TOptionsDlgForm::DoShow()
{
    // The range refresh is enabled only when a calculator is bound.
    TimeRangeRefreshBtn->setEnabled(SampleCalculator != nullptr);
    // Cleared before the null check, so a show without a record leaves no changes to report.
    FChanges = TOptionsChanges{};
    if (OptionsInfo == nullptr) return;
    const TOptionsInfo& record = *OptionsInfo;
    // The text of every edit, formatted from the record in one place.
    const TOptionsTexts t = TextsFromRecord(record);

    Filling = true;
    // Any unit type past suBursts falls to Bursts.
    const int units = std::min<int>(record.SlidingUnitsType, suBursts);
    UnitsRadio[static_cast<std::size_t>(units)]->setChecked(true);
    // Only the pair of edits for the record's unit type is loaded; the other pair keeps the text
    // it had.
    if (units == suTime) {
        TimeStepEdit->setText(Q(t.TimeStep));
        TimeWidthEdit->setText(Q(t.TimeWidth));
    } else {
        PhotonStepEdit->setText(Q(t.PhotonStep));
        PhotonWidthEdit->setText(Q(t.PhotonWidth));
    }
    TimeRangeEdit->setText(FloatText(record.SlidingRangeEnd - record.SlidingRangeBegin));
    PhotonsCountEdit->setText(FloatText(record.PhotonsInRange));

    // One unchecked item per available channel, captioned for the active channel set; the selected
    // channels are then checked by their position in the available list.
    ChannelsCheckList->clear();
    for (int i = 0; i < record.AvailableChannels.Count(); ++i) {
        auto* item = new QListWidgetItem(Q(ChannelCaption(ActiveChannelsSet, i)), ChannelsCheckList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    for (int channel : record.SelectedChannels) {
        const int index = IndexOfInteger(record.AvailableChannels, channel);
        // A selected channel that is not available (index -1) is skipped.
        if (index >= 0) ChannelsCheckList->item(index)->setCheckState(Qt::Checked);
    }

    BinningSpin->SetValueQuietly(record.Binning);
    (record.ACType ? ACLogRadio : ACLinearRadio)->setChecked(true);
    WeightCheck->setChecked(record.ACWeights);
    NormalizeCheck->setChecked(record.ACNormalize);
    LinearACChannelsEdit->setText(Q(t.LinearACChannels));
    LinearACTimeStepEdit->setText(Q(t.LinearACTimeStep));
    LogACChannelsEdit->setText(Q(t.LogACChannels));
    LogACTimeStepEdit->setText(Q(t.LogACTimeStep));
    (record.ChannelsSetOrder == 0 ? CrossOrder12Radio : CrossOrder21Radio)->setChecked(true);
    (record.IATDType ? IATDLogRadio : IATDLinearRadio)->setChecked(true);
    IATDBinsEdit->setText(Q(t.IATDBins));
    IATDBinTimeEdit->setText(Q(t.IATDBinTime));
    IATDOffsetEdit->setText(Q(t.IATDOffset));
    LogIATDBinsEdit->setText(Q(t.LogIATDBins));
    LogIATDBinTimeEdit->setText(Q(t.LogIATDBinTime));
    LogIATDOffsetEdit->setText(Q(t.LogIATDOffset));
    CoincidencePeakSpin->setValue(static_cast<std::int16_t>(record.IATDCoincidencePeakNo));
    PeaksCountSpin->setValue(static_cast<std::int16_t>(record.IATDNumberOfPeaks));
    // Modes above 2 leave the combo with no choice, which ReadTexts reads as 0.
    IATDModeCombo->setCurrentIndex(record.IATDMode <= 2 ? record.IATDMode : -1);
    CIProbabilityEdit->setText(Q(t.CIProbability));

    // The parameter grids, built afresh from the curves as the charts show them.
    FreeParameterGrids();
    // One grid per chart kind; a kind with no dependence list gets an empty grid, which still has
    // its single empty row.
    for (std::size_t i = 0; i < kChartKinds.size(); ++i) {
        std::vector<TParameterDependencies*> dependencies;
        if (auto* list = OptionsInfo->GetDependencies(kChartKinds[i]))
            for (TParameterDependencies* dependence : *list) dependencies.push_back(dependence);
        Grids[i] = new TParameterGrid(BuildParameterRows(dependencies), ChartPages[i]);
        Grids[i]->setObjectName(Q(AnalysisTypeName(kChartKinds[i]) + "ParameterGrid"));
        // Swatch clicks go to the bound chooser, parented on the dialog, or else to the plain
        // colour dialog.
        Grids[i]->SetOnSelectColor([this](const QColor& color) {
            if (SelectColor) return SelectColor(color, this);
            return gui::AskColor(color, this).value_or(QColor());
        });
        ChartPages[i]->layout()->addWidget(Grids[i]);
    }

    const auto names = OptionsKindNames();
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Working lists and models are copies, so the record changes only through ApplyOptions on
        // OK.
        OptionsInfo->CopyDataToGenerate(names[k], Working[k]);
        Models[k] = OptionsInfo->GetAnalysisModel(names[k]);
    }
    // Handlers were silenced during the fill, so the characteristic lists and the units page are
    // brought up to date here, once.
    Filling = false;
    CharacteristicComboChange();
    UnitsClick();

    const bool arrows = HasReader();
    // Without a flow source the arrows are disabled, since a position then has no time to map to.
    for (TUpDown* upDown : {LinearACTimeStepUpDown, LogACTimeStepUpDown, IATDBinTimeUpDown, IATDOffsetUpDown,
                            LogIATDBinTimeUpDown, LogIATDOffsetUpDown})
        upDown->setEnabled(arrows);
    if (arrows) {
        // Start the arrows where the edits stand, so that the first click
        // moves from the shown value rather than from one clock period.
        const double clock = SampleCalculator->GetFlowSource()->MTClock;
        const std::array<std::pair<TUpDown*, QLineEdit*>, 6> pairs = {{{LinearACTimeStepUpDown, LinearACTimeStepEdit},
                                                                       {LogACTimeStepUpDown, LogACTimeStepEdit},
                                                                       {IATDBinTimeUpDown, IATDBinTimeEdit},
                                                                       {IATDOffsetUpDown, IATDOffsetEdit},
                                                                       {LogIATDBinTimeUpDown, LogIATDBinTimeEdit},
                                                                       {LogIATDOffsetUpDown, LogIATDOffsetEdit}}};
        for (const auto& [upDown, edit] : pairs)
            if (const auto position = UpDownStartPosition(S(edit->text()), clock)) upDown->SetPosition(*position);
    }
    UpdateTotalGroup();
}

void TOptionsDlgForm::CharacteristicComboChange()
{
    // k indexes both Working and Models, in OptionsKindNames order.
    const int k = CharacteristicCombo->currentIndex();
    if (k < 0 || k >= OptionsKindCount) return;
    const rtl::TStringList& list = Working[static_cast<std::size_t>(k)];
    Filling = true;
    DataCheckList->clear();
    for (int i = 0; i < list.Count(); ++i) {
        auto* item = new QListWidgetItem(Q(list.Names(i)), DataCheckList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check comes from the item's flag in the working list, as WorkingFlag reads it.
        item->setCheckState(WorkingFlag(list, i) ? Qt::Checked : Qt::Unchecked);
    }
    ModelCombo->clear();
    rtl::TStringList names;
    const TDllLoader* loader = Loader ? Loader : DllLoader;
    // With no loader at all, the model combo stays empty.
    if (loader) loader->GetModelNames(OptionsKindNames()[static_cast<std::size_t>(k)], names);
    int chosen = -1;
    for (int i = 0; i < names.Count(); ++i) {
        ModelCombo->addItem(Q(names.Strings(i)));
        // Picks the first name equal to the stored model. With no match the combo shows no choice
        // and the stored model stays, since ModelComboChange ignores index -1.
        if (chosen < 0 && names.Strings(i) == Models[static_cast<std::size_t>(k)]) chosen = i;
    }
    ModelCombo->setCurrentIndex(chosen);
    Filling = false;
    UpdateCheckButtons();
}

void TOptionsDlgForm::UpdateCheckButtons()
{
    bool someChecked = false;
    bool someUnchecked = false;
    for (int i = 0; i < DataCheckList->count(); ++i)
        (DataCheckList->item(i)->checkState() == Qt::Checked ? someChecked : someUnchecked) = true;
    // For example, when every item is checked, Check All is disabled and Clear All is enabled.
    CheckAllBtn->setEnabled(someUnchecked);
    ClearAllBtn->setEnabled(someChecked);
}

void TOptionsDlgForm::DataCheckListChanged()
{
    const int k = CharacteristicCombo->currentIndex();
    if (k < 0 || k >= OptionsKindCount) return;
    rtl::TStringList& list = Working[static_cast<std::size_t>(k)];
    // Rewrites each entry as name=1 or name=0 by position; rows beyond the shorter of the two are
    // ignored.
    for (int i = 0; i < DataCheckList->count() && i < list.Count(); ++i)
        list.SetStrings(i, list.Names(i) + "=" + (DataCheckList->item(i)->checkState() == Qt::Checked ? "1" : "0"));
    UpdateCheckButtons();
    // The Total group depends on the working lists, so it is evaluated again on every change.
    UpdateTotalGroup();
}

void TOptionsDlgForm::CheckAllClick()
{
    // Per-item signals are silenced, so the list is written back once, after every item has
    // changed.
    Filling = true;
    for (int i = 0; i < DataCheckList->count(); ++i) DataCheckList->item(i)->setCheckState(Qt::Checked);
    Filling = false;
    DataCheckListChanged();
}

void TOptionsDlgForm::ClearAllClick()
{
    Filling = true;
    for (int i = 0; i < DataCheckList->count(); ++i) DataCheckList->item(i)->setCheckState(Qt::Unchecked);
    Filling = false;
    DataCheckListChanged();
}

void TOptionsDlgForm::ModelComboChange()
{
    const int k = CharacteristicCombo->currentIndex();
    if (k < 0 || k >= OptionsKindCount || ModelCombo->currentIndex() < 0) return;
    // Stored by text, for the current characteristic only.
    Models[static_cast<std::size_t>(k)] = S(ModelCombo->currentText());
}

void TOptionsDlgForm::UpdateTotalGroup()
{
    // IATDTotalGroupVisible decides from all the working lists; no record counts as no multiple
    // detectors.
    TotalGroup->setVisible(IATDTotalGroupVisible(Working, OptionsInfo && OptionsInfo->MultipleDetectors));
}

void TOptionsDlgForm::UnitsClick()
{
    // With no radio checked the id is -1, which matches no case and leaves the stack as it is.
    const int units = UnitsGroup->checkedId();
    if (units == suTime) {
        UnitsPages->setCurrentIndex(suTime);
        // Choosing Time recounts the units, with a warning when the step or width does not read.
        RecalculateTimeUnitsCount();
    } else if (units == suPhotons) {
        UnitsPages->setCurrentIndex(suPhotons);
    } else if (units == suBursts) {
        UnitsPages->setCurrentIndex(suBursts);
        // The count set by SetBurstsCountAndChannelSet.
        BurstsCountEdit->setText(QString::number(BurstsCount));
    }
}

void TOptionsDlgForm::TimeRangeRefreshClick()
{
    // The range is the end minus the begin of the record's sliding range, as it stands now.
    if (OptionsInfo) TimeRangeEdit->setText(FloatText(OptionsInfo->SlidingRangeEnd - OptionsInfo->SlidingRangeBegin));
}

bool TOptionsDlgForm::ReadStepAndWidth(QLineEdit* step, QLineEdit* width, double& stepValue, double& widthValue,
                                       bool warn)
{
    // The step is read before the width, and the first text that does not read stops the loop, so
    // at most one box appears and it focuses that edit.
    for (auto [edit, value] : {std::pair{step, &stepValue}, std::pair{width, &widthValue}}) {
        if (!rtl::TryStrToFloat(S(edit->text()), *value)) {
            if (warn) Warn("Can not convert to number", edit);
            return false;
        }
    }
    return true;
}

void TOptionsDlgForm::Warn(const std::string& text, QWidget* focus)
{
    // Saved and restored instead of cleared, so a box shown while another is up leaves ShowingBox
    // set until the outer box ends.
    const bool wasShowing = ShowingBox;
    ShowingBox = true;
    // While an edit is being left the box waits (StepOrWidthEditingFinished),
    // and so does the focus.
    ShowWarningAndFocus(text, [focus] { gui::TPostedBoxes::FocusAfterBox(focus); });
    ShowingBox = wasShowing;
}

void TOptionsDlgForm::StepOrWidthEditingFinished(QLineEdit* edit)
{
    // A box about the step or the width, open or about to open, takes the
    // focus from the edit; that is not the user leaving the edit, and
    // counting again would repeat the box.
    if (ShowingBox || gui::TPostedBoxes::Pending(TimeStepEdit) || gui::TPostedBoxes::Pending(TimeWidthEdit)) return;
    // The focus leaves the edit inside the event that moves it (a click on
    // another control, Tab, Return for the default button): a box shown
    // from there runs an event loop in the middle of that event, and the
    // click or the key goes on once it is closed (OK shows a second box,
    // Cancel closes the dialog under the first). The count is made now; its
    // box waits until the event is over. By then OK may have named what it
    // refuses (it withdraws this one) or the dialog may be closed (none).
    const gui::TPostedBoxes posted(edit);
    // The guard lives until this call returns, covering the count and any box it raises.
    ShowTimeUnitsCount(true);
}

void TOptionsDlgForm::RecalculateTimeUnitsCount()
{
    // The refresh button counts and warns when the texts do not read.
    ShowTimeUnitsCount(true);
}

void TOptionsDlgForm::ShowTimeUnitsCount(bool warn)
{
    if (OptionsInfo == nullptr) return;
    double step = 0, width = 0;
    // A step or width that does not read shows a count of 0.
    long long count = 0;
    if (ReadStepAndWidth(TimeStepEdit, TimeWidthEdit, step, width, warn))
        count = CountTimeUnits(OptionsInfo->SlidingRangeBegin, OptionsInfo->SlidingRangeEnd, step, width);
    TimeUnitsCountEdit->setText(QString::number(count));
}

void TOptionsDlgForm::TimeSpinChanged(QLineEdit* edit, TOptionsSpinEdit* spin, bool recount)
{
    // With no record or a spin value of zero the edit stays as it is, which avoids a division by
    // zero.
    if (OptionsInfo == nullptr || spin->Value() == 0) return;
    const double range = TimeSpinRange(OptionsInfo->SlidingRangeBegin, OptionsInfo->SlidingRangeEnd);
    // The range divided by the spin value; for example, a range of 100 with the spin at 4 gives
    // 25.
    edit->setText(FloatText(range / spin->Value()));
    if (recount) RecalculateTimeUnitsCount();
}

void TOptionsDlgForm::PhotonSpinChanged(QLineEdit* edit, TOptionsSpinEdit* spin)
{
    if (OptionsInfo == nullptr || spin->Value() == 0) return;
    // The floor of the photons in range over the spin value; for example, 1000 photons with the
    // spin at 3 gives 333.
    edit->setText(FloatText(std::floor(OptionsInfo->PhotonsInRange / spin->Value())));
}

void TOptionsDlgForm::UpDownChanged(QLineEdit* edit, int position)
{
    // Position times the clock period; for example, position 4 with a clock of 5E-8 gives 2E-7.
    // Without a reader the edit stays as it is.
    if (HasReader()) edit->setText(FloatText(position * SampleCalculator->GetFlowSource()->MTClock));
}

std::vector<int> TOptionsDlgForm::CheckedChannels() const
{
    std::vector<int> channels;
    if (OptionsInfo == nullptr) return channels;
    // List rows map to AvailableChannels by position, and the result holds channel values, not row
    // indices.
    for (int i = 0; i < ChannelsCheckList->count() && i < OptionsInfo->AvailableChannels.Count(); ++i)
        if (ChannelsCheckList->item(i)->checkState() == Qt::Checked)
            channels.push_back(OptionsInfo->AvailableChannels.Value(i));
    return channels;
}

void TOptionsDlgForm::ReportPass(const TPhotonPassResult& result)
{
    // Only a pass that reports an error shows a box, and that box focuses no control.
    if (!result.Error.empty()) Warn(result.Error, nullptr);
}

void TOptionsDlgForm::PhotonsCountClick()
{
    if (OptionsInfo == nullptr) return;
    const auto progress = [this](int percent) {
        // Repaints at once, since the pass runs inside this click and no event loop turns
        // meanwhile.
        ProgressBar->setValue(percent);
        ProgressBar->repaint();
    };
    const TPhotonPassResult result = CountPhotons(SampleCalculator, OptionsInfo->SlidingRangeBegin,
                                                  OptionsInfo->SlidingRangeEnd, CheckedChannels(), progress);
    ReportPass(result);
    // The count goes into the record at once, even if the dialog is later cancelled, and
    // PhotonSpinChanged divides by it.
    OptionsInfo->PhotonsInRange = result.Count;
    PhotonsCountEdit->setText(FloatText(result.Count));
}

void TOptionsDlgForm::PhotonUnitsCountClick()
{
    if (OptionsInfo == nullptr) return;
    double step = 0, width = 0;
    // Read with warn at its default; text that does not read shows 0, and no pass runs.
    if (!ReadStepAndWidth(PhotonStepEdit, PhotonWidthEdit, step, width)) {
        PhotonUnitsCountEdit->setText(QStringLiteral("0"));
        return;
    }
    const auto truncated = [](double value) {
        // Truncates toward zero and clamps to the int range: 12.7 gives 12, and 1E12 gives
        // 2147483647.
        return static_cast<int>(std::max(-2147483647.0, std::min(2147483647.0, std::trunc(value))));
    };
    const auto progress = [this](int percent) {
        ProgressBar->setValue(percent);
        ProgressBar->repaint();
    };
    const TPhotonPassResult result =
        CountPhotonWindows(SampleCalculator, OptionsInfo->SlidingRangeBegin, OptionsInfo->SlidingRangeEnd,
                           truncated(step), truncated(width), CheckedChannels(), progress);
    ReportPass(result);
    // The result is shown but not stored in the record.
    PhotonUnitsCountEdit->setText(FloatText(result.Count));
}

TOptionsTexts TOptionsDlgForm::ReadTexts() const
{
    TOptionsTexts t;
    const int units = UnitsGroup->checkedId();
    // No radio checked reads as time.
    t.UnitsType = static_cast<std::uint8_t>(units < 0 ? suTime : units);
    t.PhotonStep = S(PhotonStepEdit->text());
    t.PhotonWidth = S(PhotonWidthEdit->text());
    t.TimeStep = S(TimeStepEdit->text());
    t.TimeWidth = S(TimeWidthEdit->text());
    t.CheckedChannels = CheckedChannels();
    t.Binning = BinningSpin->Value();
    t.ACType = ACLogRadio->isChecked();
    t.ACWeights = WeightCheck->isChecked();
    t.ACNormalize = NormalizeCheck->isChecked();
    // Order 1 to 2 is saved as 0 and any other state as 1, matching DoShow.
    t.ChannelsSetOrder = CrossOrder12Radio->isChecked() ? 0 : 1;
    t.LinearACChannels = S(LinearACChannelsEdit->text());
    t.LinearACTimeStep = S(LinearACTimeStepEdit->text());
    t.LogACChannels = S(LogACChannelsEdit->text());
    t.LogACTimeStep = S(LogACTimeStepEdit->text());
    t.IATDType = IATDLogRadio->isChecked();
    t.IATDBins = S(IATDBinsEdit->text());
    t.IATDBinTime = S(IATDBinTimeEdit->text());
    t.IATDOffset = S(IATDOffsetEdit->text());
    t.LogIATDBins = S(LogIATDBinsEdit->text());
    t.LogIATDBinTime = S(LogIATDBinTimeEdit->text());
    t.LogIATDOffset = S(LogIATDOffsetEdit->text());
    t.IATDCoincidencePeakNo = CoincidencePeakSpin->value();
    t.IATDNumberOfPeaks = PeaksCountSpin->value();
    // A combo with no choice (-1) saves as mode 0.
    t.IATDMode = static_cast<std::uint8_t>(std::max(0, IATDModeCombo->currentIndex()));
    t.CIProbability = S(CIProbabilityEdit->text());
    return t;
}

QWidget* TOptionsDlgForm::FieldWidget(TOptionsField field) const
{
    // Maps a refused field to its edit so that the warning can focus it; a field without an edit
    // gives nullptr.
    switch (field) {
    case ofPhotonStep: return PhotonStepEdit;
    case ofPhotonWidth: return PhotonWidthEdit;
    case ofTimeStep: return TimeStepEdit;
    case ofTimeWidth: return TimeWidthEdit;
    case ofLinearACChannels: return LinearACChannelsEdit;
    case ofLinearACTimeStep: return LinearACTimeStepEdit;
    case ofLogACChannels: return LogACChannelsEdit;
    case ofLogACTimeStep: return LogACTimeStepEdit;
    case ofIATDBins: return IATDBinsEdit;
    case ofIATDBinTime: return IATDBinTimeEdit;
    case ofIATDOffset: return IATDOffsetEdit;
    case ofLogIATDBins: return LogIATDBinsEdit;
    case ofLogIATDBinTime: return LogIATDBinTimeEdit;
    case ofLogIATDOffset: return LogIATDOffsetEdit;
    case ofCIProbability: return CIProbabilityEdit;
    }
    return nullptr;
}

void TOptionsDlgForm::OkBtnClick()
{
    // Without a record there is nothing to apply, so OK acts as Cancel.
    if (OptionsInfo == nullptr) {
        reject();
        return;
    }
    const TOptionsTexts texts = ReadTexts();
    // Validation runs on the texts before anything is written, so a refused value changes nothing.
    if (const auto problem = ValidateOptions(texts)) {
        Filling = true;
        // The page switches run with Filling set, so the recount on entering the Sliding page
        // raises no second box.
        PageControl->setCurrentIndex(problem->Page);
        // Photon fields live on the photons page of the Units stack, which is shown even when
        // another unit is chosen.
        if (problem->Field == ofPhotonStep || problem->Field == ofPhotonWidth) UnitsPages->setCurrentIndex(suPhotons);
        Filling = false;
        // One box names what is refused: the count's box still waiting from
        // leaving the step or the width would say it again.
        gui::TPostedBoxes::Withdraw(TimeStepEdit);
        gui::TPostedBoxes::Withdraw(TimeWidthEdit);
        Warn(problem->Message, FieldWidget(problem->Field));
        return;
    }
    // Writes the texts, working lists and models into the record, and keeps the summary of changes
    // for IsDataSelectionChanged.
    FChanges = ApplyOptions(texts, Working, Models, *OptionsInfo);
    // Grids are applied after the record, and a freed (null) grid is skipped.
    for (TParameterGrid* grid : Grids)
        if (grid) grid->Apply();
    accept();
}
