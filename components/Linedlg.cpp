/*
 * Builds the markers editor in code: an interval chooser, a tab with Min and Max, a tab with line
 * style, dash period and colour, and a tab with the glyph-size slider and example glyphs. The
 * first showEvent calls FormShow, which fills the controls from the manager with signals blocked
 * while FLoading is true. After that, each control's signal goes to its handler, which writes
 * straight to the interval returned by Selected(). Only the size is held back until OkBtnClick
 * hands it to the manager. The radio button ids 0..4 are used as TLineStyle values in both
 * directions.
 */
#include "components/Linedlg.h"

#include "components/Glyphs.h"
#include "components/Intervalmanager.h"
#include "gui/Dialogs.h"
#include "rtl/Numbertext.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>
#include <utility>

namespace {
QLabel* ImageLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // 24 pixels leaves room for the largest glyph, which is 20 pixels.
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

TLineDialog::TLineDialog(TIntervalManager* manager, QWidget* parent) : QDialog(parent), FManager(manager)
{
    // FormCreate: filling the controls below changes nothing.
    FLoading = true;
    setWindowTitle(QStringLiteral("Markers editor"));
    setObjectName(QStringLiteral("LineDialog"));
    // The default chooser leaves the colour untouched and returns false when the colour dialog is
    // cancelled.
    ChooseColor = [this](QColor& color) {
        const std::optional<QColor> chosen = gui::AskColor(color, this);
        if (!chosen) return false;
        color = *chosen;
        return true;
    };

    auto* layout = new QVBoxLayout(this);
    IntervalsPanel = new QWidget(this);
    auto* panelLayout = new QHBoxLayout(IntervalsPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    IntervalsComboBox = new QComboBox(IntervalsPanel);
    panelLayout->addWidget(IntervalsComboBox);
    layout->addWidget(IntervalsPanel);

    Pages = new QTabWidget(this);
    layout->addWidget(Pages);

    ValuesPage = new QWidget;
    auto* values = new QGridLayout(ValuesPage);
    MinLabel = new QLabel(QStringLiteral("Min:"), ValuesPage);
    MinEdit = new QLineEdit(ValuesPage);
    MaxLabel = new QLabel(QStringLiteral("Max:"), ValuesPage);
    MaxEdit = new QLineEdit(ValuesPage);
    MinLabel->setBuddy(MinEdit);
    MaxLabel->setBuddy(MaxEdit);
    values->addWidget(MinLabel, 0, 0);
    values->addWidget(MinEdit, 0, 1);
    values->addWidget(MaxLabel, 1, 0);
    values->addWidget(MaxEdit, 1, 1);
    values->setRowStretch(2, 1);
    Pages->addTab(ValuesPage, QStringLiteral(" Values "));

    StylePage = new QWidget;
    auto* style = new QHBoxLayout(StylePage);
    auto* styleBox = new QGroupBox(QStringLiteral("&Style:"), StylePage);
    RGStyle = styleBox;
    auto* styleButtons = new QVBoxLayout(styleBox);
    RGStyleButtons = new QButtonGroup(this);
    const char* styles[] = {"Solid", "Dash", "Dot", "Dash Dot", "UnVisible"};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(styles[i]), styleBox);
        // The id is the style's position in the list, and RGStyleClick casts it straight to
        // TLineStyle.
        RGStyleButtons->addButton(button, i);
        styleButtons->addWidget(button);
    }
    style->addWidget(styleBox);
    auto* right = new QGridLayout;
    IntervalLabel = new QLabel(QStringLiteral("&Interval:"), StylePage);
    EInterval = new QSpinBox(StylePage);
    // The same 2..50 range that TIntervalManager::SetLineDashInterval accepts.
    EInterval->setRange(2, 50);
    IntervalLabel->setBuddy(EInterval);
    BColor = new QPushButton(QStringLiteral("&Color..."), StylePage);
    SHColor = new QLabel(StylePage);
    SHColor->setFixedSize(40, 20);
    SHColor->setFrameShape(QFrame::Box);
    SHColor->setAutoFillBackground(true);
    // Clicks on the colour swatch reach eventFilter, which treats them like the Color button.
    SHColor->installEventFilter(this);
    right->addWidget(IntervalLabel, 0, 0);
    right->addWidget(EInterval, 0, 1);
    right->addWidget(BColor, 1, 0);
    right->addWidget(SHColor, 1, 1);
    right->setRowStretch(2, 1);
    style->addLayout(right);
    Pages->addTab(StylePage, QStringLiteral(" Style "));

    SizePage = new QWidget;
    auto* size = new QHBoxLayout(SizePage);
    auto* barColumn = new QVBoxLayout;
    MarkersSizeTrackBar = new QSlider(Qt::Vertical, SizePage);
    // The slider position is not the size itself: SelectedSize turns it around within this range.
    MarkersSizeTrackBar->setRange(TIntervalManager::MinMarkerSize, TIntervalManager::MaxMarkerSize);
    MarkersSizeTrackBar->setTickInterval(2);
    MarkersSizeTrackBar->setTickPosition(QSlider::TicksBothSides);
    MarkersSizeTrackBar->setSingleStep(1);
    MarkersSizeTrackBar->setPageStep(2);
    // Position 10 at the top: the top of the bar is the largest size.
    MarkersSizeTrackBar->setInvertedAppearance(true);
    MarkersSizeTrackBar->setInvertedControls(true);
    // This text is replaced by MarkersSizeTrackBarChange as soon as FormShow runs.
    MarkersSizeLabel = new QLabel(QStringLiteral("100%"), SizePage);
    MarkersSizeLabel->setAlignment(Qt::AlignCenter);
    barColumn->addWidget(MarkersSizeTrackBar, 1, Qt::AlignHCenter);
    barColumn->addWidget(MarkersSizeLabel);
    size->addLayout(barColumn);
    auto* examples = new QGroupBox(QStringLiteral(" Markers example view: "), SizePage);
    auto* grid = new QGridLayout(examples);
    LeftMarkerImage = ImageLabel(examples);
    RightMarkerImage = ImageLabel(examples);
    BottomMarkerImage = ImageLabel(examples);
    TopMarkerImage = ImageLabel(examples);
    const std::pair<const char*, QLabel*> images[] = {{"Left:", LeftMarkerImage},
                                                      {"Right:", RightMarkerImage},
                                                      {"Bottom:", BottomMarkerImage},
                                                      {"Top:", TopMarkerImage}};
    int row = 0;
    for (const auto& [caption, image] : images) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), examples), row, 0);
        grid->addWidget(image, row, 1);
        ++row;
    }
    size->addWidget(examples, 1);
    Pages->addTab(SizePage, QStringLiteral("Size"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setDefault(true);
    buttons->addWidget(OkBtn);
    layout->addLayout(buttons);

    connect(IntervalsComboBox, &QComboBox::currentIndexChanged, this, [this] { IntervalsComboBoxChange(); });
    connect(MinEdit, &QLineEdit::textChanged, this, [this] { MinEditChange(); });
    connect(MaxEdit, &QLineEdit::textChanged, this, [this] { MaxEditChange(); });
    connect(EInterval, &QSpinBox::valueChanged, this, [this] { EIntervalChange(); });
    connect(RGStyleButtons, &QButtonGroup::idClicked, this, [this] { RGStyleClick(); });
    connect(BColor, &QPushButton::clicked, this, [this] { BColorClick(); });
    connect(MarkersSizeTrackBar, &QSlider::valueChanged, this, [this] { MarkersSizeTrackBarChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });

    // Every control carries its member's name.
    for (const auto& [object, name] : std::initializer_list<std::pair<QObject*, const char*>>{
             {IntervalsPanel, "IntervalsPanel"},
             {IntervalsComboBox, "IntervalsComboBox"},
             {Pages, "Pages"},
             {ValuesPage, "ValuesPage"},
             {StylePage, "StylePage"},
             {SizePage, "SizePage"},
             {MinLabel, "MinLabel"},
             {MinEdit, "MinEdit"},
             {MaxLabel, "MaxLabel"},
             {MaxEdit, "MaxEdit"},
             {RGStyle, "RGStyle"},
             {RGStyleButtons, "RGStyleButtons"},
             {IntervalLabel, "IntervalLabel"},
             {EInterval, "EInterval"},
             {BColor, "BColor"},
             {SHColor, "SHColor"},
             {MarkersSizeTrackBar, "MarkersSizeTrackBar"},
             {MarkersSizeLabel, "MarkersSizeLabel"},
             {LeftMarkerImage, "LeftMarkerImage"},
             {RightMarkerImage, "RightMarkerImage"},
             {BottomMarkerImage, "BottomMarkerImage"},
             {TopMarkerImage, "TopMarkerImage"},
             {OkBtn, "OkBtn"},
         })
        object->setObjectName(QString::fromLatin1(name));

    // A fixed dialog frame, centred on the screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Centres the dialog on the available area of the screen it is on, if there is one.
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

int TLineDialog::SelectedSize() const
{
    // Inverts the slider position within its range. For example, position 10 gives 20 - 10 + 10 =
    // 20, and position 20 gives 10.
    return MarkersSizeTrackBar->maximum() - MarkersSizeTrackBar->value() + TIntervalManager::MinMarkerSize;
}

TInterval* TLineDialog::Selected() const
{
    const int index = IntervalsComboBox->currentIndex();
    // Returns null when there is no manager or no interval. With the "No intervals" placeholder,
    // index 0 is not less than a count of 0, so the result is null.
    if (!FManager || index < 0 || index >= FManager->GetIntervalCount()) return nullptr;
    return FManager->GetInterval(index);
}

void TLineDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FLoading is true only from construction until the first FormShow ends, so the controls are
    // filled on the first show and not again when the dialog is shown later.
    if (FLoading) FormShow();
}

void TLineDialog::FormShow()
{
    FLoading = true;
    {
        // Clearing the list with its signals blocked keeps the change handler from running on an
        // empty list.
        const QSignalBlocker blocker(IntervalsComboBox);
        IntervalsComboBox->clear();
    }
    const int size = FManager ? FManager->MarkerSize() : TIntervalManager::MinMarkerSize;
    // This is the inverse of SelectedSize; for example, a manager size of 20 puts the slider at
    // position 10.
    MarkersSizeTrackBar->setValue(MarkersSizeTrackBar->maximum() - size + TIntervalManager::MinMarkerSize);
    // Called directly so the label and example glyphs are set even when setValue leaves the
    // position unchanged and emits nothing.
    MarkersSizeTrackBarChange();
    const int count = FManager ? FManager->GetIntervalCount() : 0;
    if (count == 0) {
        const QSignalBlocker blocker(IntervalsComboBox);
        IntervalsComboBox->addItem(QStringLiteral("No intervals"));
        IntervalsComboBox->setCurrentIndex(0);
        IntervalsComboBox->setEnabled(false);
        // With no interval, the whole set of pages is disabled, including the size tab.
        Pages->setEnabled(false);
    } else {
        {
            const QSignalBlocker blocker(IntervalsComboBox);
            for (int i = 0; i < count; ++i) IntervalsComboBox->addItem(FManager->GetIntervalTitle(i));
            IntervalsComboBox->setCurrentIndex(0);
        }
        // The items were added with signals blocked, so the first interval is loaded into the
        // controls by this single explicit call.
        IntervalsComboBoxChange();
        IntervalsComboBox->setEnabled(true);
        Pages->setEnabled(true);
    }
    // The chooser is shown only when there is more than one interval.
    IntervalsPanel->setVisible(count > 1);
    // From here on, EIntervalChange writes spin-box changes back to the interval.
    FLoading = false;
}

void TLineDialog::EnableIntervalControls(bool enabled)
{
    EInterval->setEnabled(enabled);
    IntervalLabel->setEnabled(enabled);
}

void TLineDialog::ShowSwatch(const QColor& color)
{
    QPalette palette = SHColor->palette();
    palette.setColor(QPalette::Window, color);
    SHColor->setPalette(palette);
}

void TLineDialog::IntervalsComboBoxChange()
{
    TInterval* interval = Selected();
    if (!interval) return;
    {
        const QSignalBlocker blocker(EInterval);
        // Signals are blocked so that loading the value does not write it back to the interval.
        EInterval->setValue(interval->LineDashInterval());
    }
    if (QAbstractButton* button = RGStyleButtons->button(interval->LineStyle())) button->setChecked(true);
    // The dash period is only editable for styles other than solid.
    EnableIntervalControls(interval->LineStyle() != lsSolid);
    ShowSwatch(interval->LineColor());
    // The Color button is enabled only while the colour swatch is not hidden.
    BColor->setEnabled(!SHColor->isHidden());
    // The blockers last to the end of the method, so setting the texts does not run MinEditChange
    // or MaxEditChange.
    const QSignalBlocker minBlocker(MinEdit);
    const QSignalBlocker maxBlocker(MaxEdit);
    MinEdit->setText(QString::fromStdString(rtl::FloatToStr(interval->GetMin())));
    MaxEdit->setText(QString::fromStdString(rtl::FloatToStr(interval->GetMax())));
}

void TLineDialog::MinEditChange()
{
    TInterval* interval = Selected();
    double value;
    // Text that is not a number is ignored, so a half-typed value changes nothing.
    if (!interval || !rtl::TryStrToFloat(MinEdit->text().toStdString(), value)) return;
    // A Min above the current Max is ignored. For example, with Max 5, typing 7 leaves Min
    // unchanged.
    if (value > interval->GetMax()) return;
    interval->SetMin(value);
    // Both handlers get true, which marks the Min side; MaxEditChange passes false for the Max
    // side.
    if (interval->GetOnChange()) interval->GetOnChange()(interval, true);
    if (interval->GetOnAfterChange()) interval->GetOnAfterChange()(interval, true);
}

void TLineDialog::MaxEditChange()
{
    TInterval* interval = Selected();
    double value;
    if (!interval || !rtl::TryStrToFloat(MaxEdit->text().toStdString(), value)) return;
    if (value < interval->GetMin()) return;
    interval->SetMax(value);
    if (interval->GetOnChange()) interval->GetOnChange()(interval, false);
    if (interval->GetOnAfterChange()) interval->GetOnAfterChange()(interval, false);
}

void TLineDialog::EIntervalChange()
{
    // Ignores spin-box changes made while the form is being filled.
    if (FLoading) return;
    if (TInterval* interval = Selected()) interval->SetLineDashInterval(EInterval->value());
}

void TLineDialog::RGStyleClick()
{
    TInterval* interval = Selected();
    const int style = RGStyleButtons->checkedId();
    // checkedId is -1 when no button is checked, which this range check rejects.
    if (!interval || style < lsSolid || style > lsUnVisible) return;
    interval->SetLineStyle(static_cast<TLineStyle>(style));
    EnableIntervalControls(style != lsSolid);
}

void TLineDialog::BColorClick()
{
    TInterval* interval = Selected();
    if (!interval || !ChooseColor) return;
    QColor color = interval->LineColor();
    // A cancelled choice leaves both the interval and the swatch as they were.
    if (!ChooseColor(color)) return;
    interval->SetLineColor(color);
    ShowSwatch(color);
}

void TLineDialog::SHColorMouseUp()
{
    BColorClick();
}

bool TLineDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the swatch is acted on only while the swatch and the pages are enabled, so it
    // does nothing when there is no interval.
    if (watched == SHColor && event->type() == QEvent::MouseButtonRelease && SHColor->isEnabled() &&
        Pages->isEnabled()) {
        SHColorMouseUp();
        // The release is consumed, so the swatch label does not handle it further.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TLineDialog::MarkersSizeTrackBarChange()
{
    const int size = SelectedSize();
    // The percentage is relative to 10 pixels; for example, a size of 15 shows 150%.
    MarkersSizeLabel->setText(QString::number(size * 10) + QStringLiteral("%"));
    // FShownSize starts at 0, so the first call always draws the glyphs; later calls redraw only
    // when the size changes.
    if (size == FShownSize) return;
    FShownSize = size;
    const QColor face = ButtonFaceColor();
    LeftMarkerImage->setPixmap(QPixmap::fromImage(DrawLeftMarkerImage(size, face, face)));
    RightMarkerImage->setPixmap(QPixmap::fromImage(DrawRightMarkerImage(size, face, face)));
    BottomMarkerImage->setPixmap(QPixmap::fromImage(DrawBottomMarkerImage(size, face, face)));
    TopMarkerImage->setPixmap(QPixmap::fromImage(DrawTopMarkerImage(size, face, face)));
}

void TLineDialog::OkBtnClick()
{
    // Only here does the size reach the manager, which stores it and redraws every glyph; closing
    // the dialog any other way leaves the size unchanged.
    if (FManager) FManager->SetMarkerSize(SelectedSize());
    accept();
}
