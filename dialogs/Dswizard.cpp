/*
 * Builds and runs a seven-page dialog that gathers the choices, numbers and data files of one Tesk
 * data set. It works either step by step with Back and Next (import mode) or as tabbed pages
 * confirmed with OK (configuration mode). TTabbedPages pairs a tab bar with a stacked widget so
 * that each tab shows the page of the same index, TFileListBox takes file names dropped from the
 * dialog's own file list, and TFolderListBox keeps Enter from reaching the default button. Every
 * option control feeds ApplyRules, which reads the choices, asks ComputeLayout what to show,
 * enable and offer, and records which pages are enabled for navigation. The caller fills the form
 * through SetMode and the Set methods before showing it; Next or OK checks pages with
 * CheckWizardPage and then stores them through Save.
 */
#include "dialogs/Dswizard.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "SysLib/Messages.h"
#include "gui/Hourglass.h"
#include "gui/Objectnames.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

#include <algorithm>

namespace {

// Converts a std::string to QString, reading the bytes as UTF-8; S below converts back the same
// way, so text passed between the form and the rtl routines keeps its non-ASCII characters.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

// Makes a new label in the default font made bold; the layout it is added to takes ownership of
// it.
QLabel* Heading(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Makes a line edit for a number with a fixed width: minimum and maximum are set to the same
// value, so layouts neither stretch nor shrink it.
QLineEdit* NumberEdit(const QString& text)
{
    auto* edit = new QLineEdit(text);
    // Wide enough for the longest number a header fills in (a float's nine
    // digits with sign and exponent), so that none scrolls out of sight.
    const int longest = edit->fontMetrics().horizontalAdvance(QStringLiteral("-1.17549435E-38"));
    // At least 130 pixels, or the sample text's width plus 16 pixels of room when the font is
    // wider; for example a sample 120 pixels wide gives 136.
    const int width = std::max(130, longest + 16);
    edit->setMinimumWidth(width);
    edit->setMaximumWidth(width);
    return edit;
}

}  // namespace

// --- TTabbedPages ---------------------------------------------------------

TTabbedPages::TTabbedPages(QWidget* parent) : QWidget(parent)
{
    // Tab i and stack page i always belong together: AddPage adds to both at once, so an index
    // means the same page in either widget.
    FTabs = new QTabBar(this);
    FTabs->setObjectName(QStringLiteral("Tabs"));
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    Stack = new QStackedWidget(this);
    Stack->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTabs);
    layout->addWidget(Stack);
    // A click on a tab moves the stack and reports the new index; index -1 (no tab left) and a
    // change the stack already shows are dropped, so CurrentChanged fires once per real page
    // change whichever side started it.
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index == Stack->currentIndex()) return;
        Stack->setCurrentIndex(index);
        emit CurrentChanged(index);
    });
}

// Adds the caption to the bar and the page to the stack and returns the page's index. The bar's
// signals are blocked because the first tab added to an empty bar becomes current and emits
// currentChanged, which would otherwise switch the stack and emit CurrentChanged before the page
// exists.
int TTabbedPages::AddPage(QWidget* page, const QString& caption)
{
    const QSignalBlocker blocker(FTabs);
    FTabs->addTab(caption);
    return Stack->addWidget(page);
}

void TTabbedPages::SetTabsVisible(bool visible)
{
    FTabs->setVisible(visible);
}

// Reads the explicit hidden flag rather than isVisible, so the answer holds even while the dialog
// itself is not on screen.
bool TTabbedPages::TabsVisible() const
{
    return !FTabs->isHidden();
}

// Hiding a tab keeps its page in the stack; SetCurrentIndex can still show that page.
void TTabbedPages::SetTabVisible(int index, bool visible)
{
    FTabs->setTabVisible(index, visible);
}

bool TTabbedPages::IsTabVisible(int index) const
{
    return FTabs->isTabVisible(index);
}

void TTabbedPages::SetTabText(int index, const QString& caption)
{
    FTabs->setTabText(index, caption);
}

QString TTabbedPages::TabText(int index) const
{
    return FTabs->tabText(index);
}

int TTabbedPages::CurrentIndex() const
{
    return Stack->currentIndex();
}

// Shows page index in the stack and, when its tab is visible, selects that tab too, with the bar's
// signals blocked so the constructor's lambda does not run a second time. A hidden tab is left
// unselected, which lets ApplyRules show one pair page while the tabs are hidden. CurrentChanged
// is emitted only when the stack really changes.
void TTabbedPages::SetCurrentIndex(int index)
{
    if (FTabs->isTabVisible(index)) {
        const QSignalBlocker blocker(FTabs);
        FTabs->setCurrentIndex(index);
    }
    if (index == Stack->currentIndex()) return;
    Stack->setCurrentIndex(index);
    emit CurrentChanged(index);
}

// --- TFileListBox -----------------------------------------------------------

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    // Accepts drops only, never drags of its own, and lets several entries be selected so Delete
    // can remove them together.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// The handler decides, from the drag's source object, whether a drop is welcome; without a handler
// every drag is refused.
void TFileListBox::SetOnDragOver(std::function<bool(QObject* source)> handler)
{
    OnDragOver = std::move(handler);
}

// Called after an accepted drop with the list that received it.
void TFileListBox::SetOnDropFromSource(std::function<void(TFileListBox*)> handler)
{
    OnDropFromSource = std::move(handler);
}

// Called after each key release with the list and the Qt key code.
void TFileListBox::SetOnKeyUp(std::function<void(TFileListBox*, int key)> handler)
{
    OnKeyUp = std::move(handler);
}

// Entering and moving both ask OnDragOver, so the cursor shows a refusal over the list for as long
// as the handler says no.
void TFileListBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDragOver && OnDragOver(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileListBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (OnDragOver && OnDragOver(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileListBox::dropEvent(QDropEvent* event)
{
    // The files come from the browser's selection, not from the drag data.
    if (!OnDragOver || !OnDragOver(event->source())) {
        event->ignore();
        return;
    }
    // The proposed action is accepted before the handler runs; the handler then reads the names
    // from the source list's selection.
    event->acceptProposedAction();
    if (OnDropFromSource) OnDropFromSource(this);
}

// The base handler runs first; the callback then gets every released key, and the form acts only
// on Delete.
void TFileListBox::keyReleaseEvent(QKeyEvent* event)
{
    QListWidget::keyReleaseEvent(event);
    if (OnKeyUp) OnKeyUp(this, event->key());
}

void TFolderListBox::keyPressEvent(QKeyEvent* event)
{
    QListWidget::keyPressEvent(event);
    // The item view activates the item and lets the key travel on to the
    // dialog, whose default button would press "Next >>" as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
}

// --- TDBDSWizardForm: construction ------------------------------------------

TDBDSWizardForm::TDBDSWizardForm(QWidget* owner) : QDialog(owner)
{
    // Every page counts as enabled until ApplyRules, run below, replaces the flags with those of
    // the computed layout.
    PageEnabled.fill(true);
    setWindowTitle(QStringLiteral("Tesk Data Configuration"));
    // BuildPages creates every control that NameControls and ApplyRules touch, so these three
    // calls must run in this order.
    BuildPages();
    NameControls();
    // The home folder until an import's files name another (the process's
    // current folder says nothing about where the user's measurements are).
    FCurrentFolder = rtl::IncludeTrailingPathDelimiter(S(QDir::homePath()));
    FolderLabel->setText(Q(FCurrentFolder));
    // Brings visibility, enabled states, tabs and router lists in line with the default choices
    // set while building.
    ApplyRules();
    // One size for both modes: room for the page tabs of the configuration.
    PagesTabBar->show();
    // Measured with the tab bar shown so the size has room for it, then fixed, so the dialog does
    // not resize when SetMode shows or hides the tabs and buttons; never smaller than 640 by 470
    // pixels.
    const QSize size = sizeHint().expandedTo(QSize(640, 470));
    PagesTabBar->hide();
    setFixedSize(size);
}

TDBDSWizardForm::~TDBDSWizardForm() = default;

void TDBDSWizardForm::BuildPages()
{
    // The order of these calls fixes each page's index in the stack, Introduction 0 through
    // Parameters 6, which CurrentPage() returns and the wp page constants are compared with.
    MainPages = new QStackedWidget;
    MainPages->addWidget(BuildIntroductionPage());
    MainPages->addWidget(BuildDestinctionsPage());
    MainPages->addWidget(BuildOptionsPage());
    MainPages->addWidget(BuildDeconvolutionPage());
    MainPages->addWidget(BuildFactorsPage());
    MainPages->addWidget(BuildFilesPage());
    MainPages->addWidget(BuildParametersPage());

    // The Introduction never has a tab: tab i shows page i + 1.
    PagesTabBar = new QTabBar;
    PagesTabBar->setExpanding(false);
    for (const char* caption : {"Destinctions", "Options", "Deconvolution", "Factors", "Files ", "Parameters "})
        PagesTabBar->addTab(QString::fromLatin1(caption));
    PagesTabBar->hide();
    // Choosing tab t shows page t + 1; the check skips the call when the page is already current,
    // and ShowPage blocks the bar's signals when it moves the tab itself.
    connect(PagesTabBar, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab >= 0 && tab + 1 != CurrentPage()) ShowPage(tab + 1);
    });

    auto* pagesFrame = new QFrame;
    pagesFrame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(pagesFrame);
    frameLayout->addWidget(MainPages);

    BackButton = new QPushButton(QStringLiteral("<< Back"));
    NextButton = new QPushButton(QStringLiteral("Next >>"));
    ExitButton = new QPushButton(QStringLiteral("Exit"));
    // No page precedes the first one, so Back starts disabled.
    BackButton->setEnabled(false);
    // Next is the dialog's default button, so Enter presses it; Back and Exit lose auto-default so
    // that keyboard focus on them does not make Enter go back or leave.
    NextButton->setDefault(true);
    BackButton->setAutoDefault(false);
    ExitButton->setAutoDefault(false);
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { ExitButtonClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BackButton);
    buttons->addWidget(NextButton);
    buttons->addSpacing(12);
    buttons->addWidget(ExitButton);

    // From top to bottom: tab bar, page frame taking all extra height, a 10-pixel gap and the
    // button row.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(PagesTabBar);
    layout->addWidget(pagesFrame, 1);
    layout->addSpacing(10);
    layout->addLayout(buttons);
}

void TDBDSWizardForm::NameControls()
{
    // Gives each control a fixed object name; must run after BuildPages, which sets every pointer
    // listed here.
    gui::SetObjectNames({
        {MainPages, "MainPages"},
        {PagesTabBar, "PagesTabBar"},
        {ImmobilizedRadioButton, "ImmobilizedRadioButton"},
        {IsSolutionRadioButton, "IsSolutionRadioButton"},
        {OneDetectorRadioButton, "OneDetectorRadioButton"},
        {TwoDetectorsRadioButton, "TwoDetectorsRadioButton"},
        {FourDetectorsRadioButton, "FourDetectorsRadioButton"},
        {PolarizationGroup, "PolarizationGroup"},
        {PolarizationRadioButton, "PolarizationRadioButton"},
        {TwoColourRadioButton, "TwoColourRadioButton"},
        {ChannelSetGroup, "ChannelSetGroup"},
        {ChannelSet1RadioButton, "ChannelSet1RadioButton"},
        {ChannelSet2RadioButton, "ChannelSet2RadioButton"},
        {IsConvolutionCheckBox, "IsConvolutionCheckBox"},
        {IsBackgroundCheckBox, "IsBackgroundCheckBox"},
        {UseSampleAsBackgroundCheckBox, "UseSampleAsBackgroundCheckBox"},
        {IsMultiExcitationCheckBox, "IsMultiExcitationCheckBox"},
        {DeconvolutionGroup, "DeconvolutionGroup"},
        {ScatterRadioButton, "ScatterRadioButton"},
        {ReferenceRadioButton, "ReferenceRadioButton"},
        {LifeTimeLabel, "LifeTimeLabel"},
        {LifeTimeEdit, "LifeTimeEdit"},
        {ShiftPages, "ShiftPages"},
        {Channel1ShiftEdit, "Channel1ShiftEdit"},
        {Channel2ShiftEdit, "Channel2ShiftEdit"},
        {Shift12Edit, "Shift12Edit"},
        {Channel3ShiftEdit, "Channel3ShiftEdit"},
        {Channel4ShiftEdit, "Channel4ShiftEdit"},
        {Shift34Edit, "Shift34Edit"},
        {Channel2ShiftLabel, "Channel2ShiftLabel"},
        {Shift12Label, "Shift12Label"},
        {EnergyTransferGroup, "EnergyTransferGroup"},
        {EnTrDEdit, "EnTrDEdit"},
        {EnTrLEdit, "EnTrLEdit"},
        {EnTrFAcceptorEdit, "EnTrFAcceptorEdit"},
        {EnTrFDonorEdit, "EnTrFDonorEdit"},
        {GFactorsGroup, "GFactorsGroup"},
        {GFactorPages, "GFactorPages"},
        {SampleG12Edit, "SampleG12Edit"},
        {ScatterG12Edit, "ScatterG12Edit"},
        {SampleG34Edit, "SampleG34Edit"},
        {ScatterG34Edit, "ScatterG34Edit"},
        {DFactorsGroup, "DFactorsGroup"},
        {SampleDEdit, "SampleDEdit"},
        {ScatterDEdit, "ScatterDEdit"},
        {ScatterDLabel, "ScatterDLabel"},
        {FolderLabel, "FolderLabel"},
        {DirectoryListBox, "DirectoryListBox"},
        {FilesListBox, "FilesListBox"},
        {DataPageControl, "DataPageControl"},
        {SampleListBox, "SampleListBox"},
        {ScatterListBox, "ScatterListBox"},
        {BackgroundListBox, "BackgroundListBox"},
        {SetupListBox, "SetupListBox"},
        {ITypeComboBox, "ITypeComboBox"},
        {ParametersPanel, "ParametersPanel"},
        {MTClockEdit, "MTClockEdit"},
        {ADCChannelsCountEdit, "ADCChannelsCountEdit"},
        {ADCBinTimeEdit, "ADCBinTimeEdit"},
        {MeasurementsDateEdit, "MeasurementsDateEdit"},
        {CalcAbsTimeCheckBox, "CalcAbsTimeCheckBox"},
        {DescriptionMemo, "DescriptionMemo"},
        {BackButton, "BackButton"},
        {NextButton, "NextButton"},
        {ExitButton, "ExitButton"},
    });
    // The lists of one kind carry their channel ("RouterComboBox1" for
    // "Channel 1:") or their pair ("ScatterGLabel12").
    for (std::size_t k = 0; k < RouterComboBoxes.size(); ++k) {
        // arg(k + 1) counts from 1, so slot 0 becomes RouterComboBox1 and RouterLabel1, matching
        // the caption "Channel 1:".
        RouterComboBoxes[k]->setObjectName(QStringLiteral("RouterComboBox%1").arg(k + 1));
        RouterLabels[k]->setObjectName(QStringLiteral("RouterLabel%1").arg(k + 1));
    }
    ScatterGLabels[0]->setObjectName(QStringLiteral("ScatterGLabel12"));
    ScatterGLabels[1]->setObjectName(QStringLiteral("ScatterGLabel34"));
}

QWidget* TDBDSWizardForm::BuildIntroductionPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The title takes the bold heading font enlarged by 1.4; a 9-point font gives 12.6 points.
    auto* title = Heading(QStringLiteral("Tesk Data Wizard"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(new QLabel(QStringLiteral("This wizard will help you quickly add  new experimental files ")));
    layout->addWidget(new QLabel(QStringLiteral("and service information forming one Tesk DataSet")));
    layout->addSpacing(16);
    layout->addWidget(new QLabel(QStringLiteral("To begin adding your new data set, click Next.")));
    layout->addStretch(1);
    return page;
}

QWidget* TDBDSWizardForm::BuildDestinctionsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Choose options of the experiment:")));

    auto* typeGroup = new QGroupBox(QStringLiteral(" Check required &type: "));
    auto* typeLayout = new QVBoxLayout(typeGroup);
    // The two type buttons share a group box, which makes them mutually exclusive; Immobilized is
    // the starting choice.
    ImmobilizedRadioButton = new QRadioButton(QStringLiteral("Immobilized Molecule"));
    IsSolutionRadioButton = new QRadioButton(QStringLiteral("In Solution"));
    ImmobilizedRadioButton->setChecked(true);
    typeLayout->addWidget(ImmobilizedRadioButton);
    typeLayout->addWidget(IsSolutionRadioButton);
    connect(IsSolutionRadioButton, &QRadioButton::toggled, this, [this] { IsSolutionClick(); });

    auto* detectorGroup = new QGroupBox(QStringLiteral(" Check &number of detectors: "));
    auto* detectorLayout = new QVBoxLayout(detectorGroup);
    OneDetectorRadioButton = new QRadioButton(QStringLiteral("One Detector"));
    TwoDetectorsRadioButton = new QRadioButton(QStringLiteral("Two Detectors"));
    FourDetectorsRadioButton = new QRadioButton(QStringLiteral("Four Detectors"));
    // Two detectors is the starting count, matching what ReadChoices reports when neither One nor
    // Four is checked.
    TwoDetectorsRadioButton->setChecked(true);
    for (QRadioButton* radio : {OneDetectorRadioButton, TwoDetectorsRadioButton, FourDetectorsRadioButton}) {
        detectorLayout->addWidget(radio);
        // Each switch toggles two buttons, one off and one on; reacting only to the one turning on
        // runs ApplyRules once per change.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on) OneDetectorClick();
        });
    }

    auto* groups = new QHBoxLayout;
    groups->addWidget(typeGroup, 1, Qt::AlignTop);
    groups->addWidget(detectorGroup, 1, Qt::AlignTop);
    layout->addSpacing(8);
    layout->addLayout(groups);
    layout->addStretch(1);
    return page;
}

QWidget* TDBDSWizardForm::BuildOptionsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Choose options specifying the Tesk DataSet:")));
    layout->addWidget(new QLabel(QStringLiteral("Your  data  set  may  be  followed by a number")));
    layout->addWidget(new QLabel(QStringLiteral("of characteristics used for further data analysis.")));
    layout->addSpacing(6);
    layout->addWidget(new QLabel(QStringLiteral("Check the required characteristics:")));

    PolarizationGroup = new QGroupBox;
    auto* polarizationLayout = new QVBoxLayout(PolarizationGroup);
    PolarizationRadioButton = new QRadioButton(QStringLiteral("&Polarization"));
    TwoColourRadioButton = new QRadioButton(QStringLiteral("&Two Colour"));
    PolarizationRadioButton->setChecked(true);
    polarizationLayout->addWidget(PolarizationRadioButton);
    polarizationLayout->addWidget(TwoColourRadioButton);
    // Toggling one button of an exclusive pair also toggles its partner, so one connection on the
    // first button covers both directions; the handler ignores the flag and reapplies the rules.
    connect(PolarizationRadioButton, &QRadioButton::toggled, this, [this] { IsPolarizationClick(); });

    ChannelSetGroup = new QGroupBox;
    auto* channelSetLayout = new QVBoxLayout(ChannelSetGroup);
    ChannelSet1RadioButton = new QRadioButton(QStringLiteral("Detectors &1 and 2"));
    ChannelSet2RadioButton = new QRadioButton(QStringLiteral("Detectors &3 and 4"));
    ChannelSet1RadioButton->setChecked(true);
    channelSetLayout->addWidget(ChannelSet1RadioButton);
    channelSetLayout->addWidget(ChannelSet2RadioButton);
    // Same pattern: ChannelSet2RadioButton needs no connection of its own.
    connect(ChannelSet1RadioButton, &QRadioButton::toggled, this, [this] { ChannelSet1RadioButtonClick(); });

    auto* choices = new QHBoxLayout;
    choices->addWidget(PolarizationGroup);
    choices->addWidget(ChannelSetGroup);
    choices->addStretch(1);
    layout->addLayout(choices);

    IsConvolutionCheckBox = new QCheckBox(QStringLiteral("&Convolution"));
    IsBackgroundCheckBox = new QCheckBox(QStringLiteral("&Background"));
    UseSampleAsBackgroundCheckBox = new QCheckBox(QStringLiteral("&Use Sample as Backgroung"));
    IsMultiExcitationCheckBox = new QCheckBox(QStringLiteral("&Multi Excitation"));
    IsConvolutionCheckBox->setChecked(true);
    // Disabled until ApplyRules enables it from the layout; IsBackgroundClick also clears it when
    // Background is unchecked.
    UseSampleAsBackgroundCheckBox->setEnabled(false);
    // No command shows it; it stays for measurements that need it later.
    IsMultiExcitationCheckBox->hide();
    connect(IsConvolutionCheckBox, &QCheckBox::toggled, this, [this] { IsConvolutionClick(); });
    connect(IsBackgroundCheckBox, &QCheckBox::toggled, this, [this] { IsBackgroundClick(); });
    connect(UseSampleAsBackgroundCheckBox, &QCheckBox::toggled, this, [this] { UseSampleAsBackgroundClick(); });
    connect(IsMultiExcitationCheckBox, &QCheckBox::toggled, this, [this] { IsMultiExcitationClick(); });
    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(8, 6, 0, 0);
    boxes->addWidget(IsConvolutionCheckBox);
    boxes->addWidget(IsBackgroundCheckBox);
    auto* useSample = new QHBoxLayout;
    useSample->addSpacing(20);
    useSample->addWidget(UseSampleAsBackgroundCheckBox);
    boxes->addLayout(useSample);
    boxes->addWidget(IsMultiExcitationCheckBox);
    layout->addLayout(boxes);
    layout->addStretch(1);
    return page;
}

QWidget* TDBDSWizardForm::BuildDeconvolutionPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Type shifts (in channels) needed for deconvolution:")));

    // Scatter or reference dye: no command shows this group yet.
    DeconvolutionGroup = new QGroupBox(QStringLiteral("&Deconvolution:"));
    auto* deconvolutionLayout = new QHBoxLayout(DeconvolutionGroup);
    ScatterRadioButton = new QRadioButton(QStringLiteral("Scatter"));
    ReferenceRadioButton = new QRadioButton(QStringLiteral("Reference"));
    ScatterRadioButton->setChecked(true);
    LifeTimeLabel = new QLabel(QStringLiteral("Life Time  [ns]: "));
    LifeTimeEdit = NumberEdit(QStringLiteral("0"));
    LifeTimeLabel->setBuddy(LifeTimeEdit);
    deconvolutionLayout->addWidget(ScatterRadioButton);
    deconvolutionLayout->addWidget(ReferenceRadioButton);
    deconvolutionLayout->addWidget(LifeTimeLabel);
    deconvolutionLayout->addWidget(LifeTimeEdit);
    // Only Reference is connected; its toggle also covers the change back to Scatter.
    connect(ReferenceRadioButton, &QRadioButton::toggled, this, [this] { IsReferenceClick(); });
    DeconvolutionGroup->hide();
    layout->addWidget(DeconvolutionGroup);

    auto* shiftsGroup = new QGroupBox(QStringLiteral("&Shifts (channels):"));
    auto* shiftsLayout = new QVBoxLayout(shiftsGroup);
    // Holds the shift edits of channels 1 and 2 as page 0 and of channels 3 and 4 as page 1;
    // ApplyRules hides the tabs and picks one page when the layout asks for it.
    ShiftPages = new TTabbedPages;
    shiftsLayout->addWidget(ShiftPages);

    auto* pair12 = new QWidget;
    auto* form12 = new QFormLayout(pair12);
    Channel1ShiftEdit = NumberEdit(QStringLiteral("0"));
    Channel2ShiftEdit = NumberEdit(QStringLiteral("0"));
    Shift12Edit = NumberEdit(QStringLiteral("0"));
    // Kept as members, unlike the Channel 1 caption, because ApplyRules hides these rows together
    // with their edits according to the layout's Channel2ShiftVisible.
    Channel2ShiftLabel = new QLabel(QStringLiteral("Channel 2:"));
    Shift12Label = new QLabel(QStringLiteral("Between 1 and 2:"));
    form12->addRow(QStringLiteral("Channel 1:"), Channel1ShiftEdit);
    form12->addRow(Channel2ShiftLabel, Channel2ShiftEdit);
    form12->addRow(Shift12Label, Shift12Edit);
    ShiftPages->AddPage(pair12, QStringLiteral("Channels &1 and 2"));

    auto* pair34 = new QWidget;
    auto* form34 = new QFormLayout(pair34);
    Channel3ShiftEdit = NumberEdit(QStringLiteral("0"));
    Channel4ShiftEdit = NumberEdit(QStringLiteral("0"));
    Shift34Edit = NumberEdit(QStringLiteral("0"));
    form34->addRow(QStringLiteral("Channel 3:"), Channel3ShiftEdit);
    form34->addRow(QStringLiteral("Channel 4:"), Channel4ShiftEdit);
    form34->addRow(QStringLiteral("Between 3 and 4:"), Shift34Edit);
    ShiftPages->AddPage(pair34, QStringLiteral("Channels &3 and 4"));
    // Changing the pair moves focus to its first edit, but only while this page is current, so a
    // pair switched by ApplyRules from another page does not pull focus onto a page not shown.
    connect(ShiftPages, &TTabbedPages::CurrentChanged, this, [this] {
        if (CurrentPage() == wpDeconvolution) DeconvolutionTabSheetShow();
    });

    layout->addSpacing(8);
    layout->addWidget(shiftsGroup);
    layout->addStretch(1);
    return page;
}

QWidget* TDBDSWizardForm::BuildFactorsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Type factors:")));

    EnergyTransferGroup = new QGroupBox(QStringLiteral(" &Energy Transfer factors: "));
    auto* energy = new QFormLayout(EnergyTransferGroup);
    EnTrDEdit = NumberEdit(QStringLiteral("1"));
    EnTrLEdit = NumberEdit(QStringLiteral("0"));
    EnTrFAcceptorEdit = NumberEdit(QStringLiteral("1"));
    EnTrFDonorEdit = NumberEdit(QStringLiteral("1"));
    energy->addRow(QStringLiteral("D:"), EnTrDEdit);
    energy->addRow(QStringLiteral("L:"), EnTrLEdit);
    energy->addRow(QStringLiteral("F acceptor:"), EnTrFAcceptorEdit);
    energy->addRow(QStringLiteral("F donor:"), EnTrFDonorEdit);

    GFactorsGroup = new QGroupBox(QStringLiteral(" &G-factors: "));
    auto* gLayout = new QVBoxLayout(GFactorsGroup);
    GFactorPages = new TTabbedPages;
    gLayout->addWidget(GFactorPages);
    // Builds one pair page and writes the new edits back through the reference parameters; index
    // picks the ScatterGLabels slot, 0 for channels 1 and 2 and 1 for channels 3 and 4, which must
    // match the order the pages are added in.
    auto addPair = [this](QLineEdit*& sample, QLineEdit*& scatter, int index, const QString& caption) {
        auto* pair = new QWidget;
        auto* form = new QFormLayout(pair);
        sample = NumberEdit(QStringLiteral("1"));
        scatter = NumberEdit(QStringLiteral("1"));
        ScatterGLabels[static_cast<std::size_t>(index)] = new QLabel(QStringLiteral("Scatter:"));
        form->addRow(QStringLiteral("Sample:"), sample);
        form->addRow(ScatterGLabels[static_cast<std::size_t>(index)], scatter);
        GFactorPages->AddPage(pair, caption);
    };
    addPair(SampleG12Edit, ScatterG12Edit, 0, QStringLiteral("Channels &1 and 2"));
    addPair(SampleG34Edit, ScatterG34Edit, 1, QStringLiteral("Channels &3 and 4"));
    // Same focus rule as for the shift pairs, for the Factors page.
    connect(GFactorPages, &TTabbedPages::CurrentChanged, this, [this] {
        if (CurrentPage() == wpFactors) FactorsTabSheetShow();
    });

    DFactorsGroup = new QGroupBox(QStringLiteral("&D-factors:"));
    auto* dLayout = new QFormLayout(DFactorsGroup);
    SampleDEdit = NumberEdit(QStringLiteral("1"));
    ScatterDEdit = NumberEdit(QStringLiteral("1"));
    ScatterDLabel = new QLabel(QStringLiteral("Scatter:"));
    dLayout->addRow(QStringLiteral("Sample:"), SampleDEdit);
    dLayout->addRow(ScatterDLabel, ScatterDEdit);

    // Energy transfer factors on the left, aligned to the top; G- and D-factors stacked on the
    // right and given the spare width.
    auto* columns = new QHBoxLayout;
    columns->addWidget(EnergyTransferGroup, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(GFactorsGroup);
    right->addWidget(DFactorsGroup);
    right->addStretch(1);
    columns->addLayout(right, 1);
    layout->addSpacing(8);
    layout->addLayout(columns);
    layout->addStretch(1);
    return page;
}

QWidget* TDBDSWizardForm::BuildFilesPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Select files with data:")));
    // Shows the current folder; the Ignored horizontal policy keeps a long path from widening the
    // fixed-size dialog.
    FolderLabel = new QLabel;
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FolderLabel->setMinimumWidth(100);
    FolderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(FolderLabel);

    DirectoryListBox = new TFolderListBox;
    DirectoryListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Activation (double-click or Enter) opens a folder. For "..", removing the trailing delimiter
    // first lets ExtractFilePath take the last folder as the name part, leaving its parent; any
    // other entry is appended to the current folder, which always ends in a delimiter.
    // ChangeFolder ignores a target that does not exist.
    connect(DirectoryListBox, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const std::string name = S(item->text());
        if (name == "..")
            ChangeFolder(rtl::ExtractFilePath(rtl::ExcludeTrailingPathDelimiter(FCurrentFolder)));
        else
            ChangeFolder(FCurrentFolder + name);
    });

    // The browser's file list is a drag source only; the four TFileListBox targets accept a drop
    // only when it comes from this list.
    FilesListBox = new QListWidget;
    FilesListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FilesListBox->setDragEnabled(true);
    FilesListBox->setDragDropMode(QAbstractItemView::DragOnly);
    FilesListBox->setDefaultDropAction(Qt::CopyAction);
    connect(FilesListBox, &QListWidget::itemDoubleClicked, this, [this] { FilesListBoxDblClick(); });

    DataPageControl = new TTabbedPages;
    // Tab order and the ft constants must agree: the loop assigns each new list to the member
    // picked by comparing its index with ftSample, ftScatter and ftBackground, the remaining one
    // going to SetupListBox.
    const char* captions[FileTabCount] = {"&Sample", "S&catter", "&Background", "Se&tup"};
    for (int tab = 0; tab < FileTabCount; ++tab) {
        auto* list = new TFileListBox;
        // All four lists share the form's handlers, which find the tab by comparing the list
        // pointer.
        list->SetOnDragOver([this](QObject* source) { return FilesListBoxDragOver(source); });
        list->SetOnDropFromSource([this](TFileListBox* target) { FilesListBoxEndDrag(target); });
        list->SetOnKeyUp([this](TFileListBox* target, int key) { FilesListBoxKeyUp(target, key); });
        DataPageControl->AddPage(list, QString::fromLatin1(captions[tab]));
        (tab == ftSample       ? SampleListBox
         : tab == ftScatter    ? ScatterListBox
         : tab == ftBackground ? BackgroundListBox
                               : SetupListBox) = list;
    }
    // Background and Setup start hidden; ApplyRules shows them when the layout asks for them.
    DataPageControl->SetTabVisible(ftBackground, false);
    DataPageControl->SetTabVisible(ftSetup, false);
    // A change of file tab recomputes the mask, which depends on whether Setup is current, and
    // relists the folder.
    connect(DataPageControl, &TTabbedPages::CurrentChanged, this, [this] { DataPageControlChange(); });

    auto* lists = new QHBoxLayout;
    auto* folderColumn = new QVBoxLayout;
    folderColumn->addWidget(new QLabel(QStringLiteral("Folders:")));
    folderColumn->addWidget(DirectoryListBox);
    auto* fileColumn = new QVBoxLayout;
    fileColumn->addWidget(new QLabel(QStringLiteral("Files:")));
    fileColumn->addWidget(FilesListBox);
    lists->addLayout(folderColumn, 3);
    lists->addLayout(fileColumn, 3);
    lists->addWidget(DataPageControl, 4);
    layout->addLayout(lists, 1);
    auto* hint =
        new QLabel(QStringLiteral("Double-click a file, or drag the selected files onto a list; Delete removes "
                                  "the selected entries of a list."));
    hint->setWordWrap(true);
    hint->setEnabled(false);
    layout->addWidget(hint);

    ITypeComboBox = new QComboBox;
    // Room for 28 characters so that longer type names are not cut off.
    ITypeComboBox->setMinimumContentsLength(28);
    // Picking another import type reapplies the rules, which may change tabs and routers, then
    // relists the files with the new mask.
    connect(ITypeComboBox, &QComboBox::currentIndexChanged, this, [this] { ITypeComboBoxChange(); });
    auto* typeRow = new QHBoxLayout;
    auto* typeLabel = new QLabel(QStringLiteral("Import as:"));
    typeLabel->setBuddy(ITypeComboBox);
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(ITypeComboBox);
    typeRow->addStretch(1);
    layout->addLayout(typeRow);
    return page;
}

QWidget* TDBDSWizardForm::BuildParametersPage()
{
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    // The inner panel holds every control of the page, so SetParametersUsable can disable all of
    // them at once while the page itself is still shown.
    ParametersPanel = new QWidget;
    outer->addWidget(ParametersPanel);
    auto* layout = new QVBoxLayout(ParametersPanel);
    layout->addWidget(Heading(QStringLiteral("Type parameters:")));

    auto* grid = new QGridLayout;
    // Starting texts; SetMode writes the same values again for each import.
    MTClockEdit = NumberEdit(QStringLiteral("5E-8"));
    ADCChannelsCountEdit = NumberEdit(QStringLiteral("256"));
    ADCBinTimeEdit = NumberEdit(QStringLiteral("1"));
    MeasurementsDateEdit = new QLineEdit;
    MeasurementsDateEdit->setReadOnly(true);
    // Shown, never typed: it looks like a display, not like an edit.
    QPalette display = MeasurementsDateEdit->palette();
    display.setColor(QPalette::Base, display.color(QPalette::Window));
    MeasurementsDateEdit->setPalette(display);
    MeasurementsDateEdit->setMaximumWidth(130);
    // Adds caption, control and an optional unit to columns 0 to 2 of the given row; the label
    // becomes the control's buddy.
    auto addRow = [grid](int row, const QString& caption, QWidget* edit, const QString& unit) {
        auto* label = new QLabel(caption);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (!unit.isEmpty()) grid->addWidget(new QLabel(unit), row, 2);
    };
    addRow(0, QStringLiteral("MT Clock (MT Sync):"), MTClockEdit, QStringLiteral("sec"));
    addRow(1, QStringLiteral("ADC Channels Count:"), ADCChannelsCountEdit, QString());
    addRow(2, QStringLiteral("ADC Bin Time:"), ADCBinTimeEdit, QStringLiteral("ns"));
    addRow(3, QStringLiteral("Measurements Date:"), MeasurementsDateEdit, QString());
    // Column 3 is an empty 24-pixel gap between the parameters and the router columns 4 and 5;
    // column 6 takes the spare width.
    grid->setColumnMinimumWidth(3, 24);
    for (int k = 0; k < 4; ++k) {
        auto* combo = new QComboBox;
        // The combos start empty; ApplyRules fills them with router numbers and gives each visible
        // one its default.
        combo->setCurrentIndex(-1);
        auto* label = new QLabel(QStringLiteral("Channel %1:").arg(k + 1));
        label->setBuddy(combo);
        RouterComboBoxes[static_cast<std::size_t>(k)] = combo;
        RouterLabels[static_cast<std::size_t>(k)] = label;
        grid->addWidget(label, k, 4);
        grid->addWidget(combo, k, 5);
    }
    grid->setColumnStretch(6, 1);
    layout->addLayout(grid);

    CalcAbsTimeCheckBox = new QCheckBox(
        QStringLiteral("Calculate absolute arrival time taking into account Micro Time (for sample data)"));
    layout->addWidget(CalcAbsTimeCheckBox);
    layout->addWidget(new QLabel(QStringLiteral("Description:")));
    DescriptionMemo = new QPlainTextEdit;
    // No wrapping, so each description line stays as typed.
    DescriptionMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(DescriptionMemo, 1);
    return page;
}

// --- modes and showing ------------------------------------------------------

void TDBDSWizardForm::SetMode(bool importMode)
{
    // Import mode steps through the pages with Back and Next and resets every list and number to
    // its default; configuration mode shows tabs for the enabled pages, OK and Cancel, and leaves
    // values as the caller set them.
    FImportMode = importMode;
    PagesTabBar->setVisible(!importMode);
    // Tab page - 1 stands for page; the Introduction, page 0, has no tab.
    for (int page = 1; page < WizardPageCount; ++page)
        PagesTabBar->setTabVisible(page - 1, !importMode && PageEnabled[static_cast<std::size_t>(page)]);
    BackButton->setVisible(importMode);
    NextButton->setText(importMode ? QStringLiteral("Next >>") : QStringLiteral("OK"));
    ExitButton->setText(importMode ? QStringLiteral("Exit") : QStringLiteral("Cancel"));
    if (!importMode) return;
    // Clearing each list together with its folder vector keeps both the same length, which
    // FilePaths and ReadPageTexts use to pair names with folders.
    for (int tab = 0; tab < FileTabCount; ++tab) {
        ListOf(tab)->clear();
        FolderListOf(tab).clear();
    }
    MeasurementsDateEdit->clear();
    MTClockEdit->setText(QStringLiteral("5E-8"));
    ADCChannelsCountEdit->setText(QStringLiteral("256"));
    ADCBinTimeEdit->setText(QStringLiteral("1"));
    LifeTimeEdit->setText(QStringLiteral("0"));
    for (QLineEdit* edit :
         {Channel1ShiftEdit, Channel2ShiftEdit, Shift12Edit, Channel3ShiftEdit, Channel4ShiftEdit, Shift34Edit})
        edit->setText(QStringLiteral("0"));
    for (QLineEdit* edit : {SampleG12Edit, ScatterG12Edit, SampleG34Edit, ScatterG34Edit})
        edit->setText(QStringLiteral("1"));
    EnTrDEdit->setText(QStringLiteral("1"));
    EnTrLEdit->setText(QStringLiteral("0"));
    EnTrFAcceptorEdit->setText(QStringLiteral("1"));
    EnTrFDonorEdit->setText(QStringLiteral("1"));
    DescriptionMemo->clear();
}

void TDBDSWizardForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; only
    // a show the program asked for resets the form.
    if (!event->spontaneous()) FormShow();
}

void TDBDSWizardForm::FormShow()
{
    // Runs ApplyRules for the current type first; the mask and file list are built again below
    // because the Sample tab chosen there may differ from the tab current at this point.
    ITypeComboBoxChange();
    // Each showing starts afresh: the first page's show handlers run again.
    ShownPage = -1;
    // Import starts at the Introduction; configuration has no Introduction tab and opens on
    // Destinctions.
    ShowPage(FImportMode ? wpIntroduction : wpDestinctions);
    // Selecting Sample emits CurrentChanged only if another tab was current, so SetFileMask and
    // the two refreshes below run in any case.
    DataPageControl->SetCurrentIndex(ftSample);
    if (FImportMode) {
        // Next may have been turned off by SetParametersUsable; each import starts with Next on
        // and Back off.
        BackButton->setEnabled(false);
        NextButton->setEnabled(true);
    }
    SetFileMask();
    RefreshFolderList();
    RefreshFileList();
}

int TDBDSWizardForm::CurrentPage() const
{
    return MainPages->currentIndex();
}

void TDBDSWizardForm::ShowPage(int index)
{
    if (index < 0 || index >= WizardPageCount) return;
    MainPages->setCurrentIndex(index);
    // The tab bar follows the page only when the page has a visible tab, with its signals blocked
    // so the bar's handler does not call back here.
    if (index >= 1 && PagesTabBar->isTabVisible(index - 1)) {
        const QSignalBlocker blocker(PagesTabBar);
        PagesTabBar->setCurrentIndex(index - 1);
    }
    // PageChanged runs only for a page other than the last one handled, so repeating ShowPage for
    // the same page does not move focus again; FormShow resets ShownPage to force it.
    if (index != ShownPage) PageChanged(index);
}

void TDBDSWizardForm::PageChanged(int index)
{
    // Records the page, then hands Deconvolution, Factors and Parameters to their show handlers;
    // the other pages have none.
    ShownPage = index;
    switch (index) {
    case wpDeconvolution: DeconvolutionTabSheetShow(); break;
    case wpFactors: FactorsTabSheetShow(); break;
    case wpParameters: ParametersTabSheetShow(); break;
    default: break;
    }
}

// --- navigation ---------------------------------------------------------------

void TDBDSWizardForm::NextButtonClick()
{
    // Configuration mode checks pages 1 up to the last in order and stops at the first fault,
    // which ShowFault brings on screen; only when all pass is Save called.
    if (!FImportMode) {
        for (int page = 1; page < WizardPageCount; ++page)
            if (!CheckPage(page)) return;
        Save();
        return;
    }
    const int current = CurrentPage();
    // Import mode checks only the page being left; on the last enabled page Next saves, elsewhere
    // it moves on to the next enabled page, skipping disabled ones.
    const int last = LastEnabledPage(PageEnabled);
    if (!CheckPage(current)) return;
    if (current == last) {
        Save();
        return;
    }
    const int next = NeighbourPage(PageEnabled, current, +1);
    if (next < 0) return;
    ShowPage(next);
    // Reaching the last enabled page relabels Next as Finish; BackButtonClick restores "Next >>"
    // when leaving it.
    if (next == LastEnabledPage(PageEnabled)) NextButton->setText(QStringLiteral("Finish"));
    // Back is disabled only on the Introduction, page 0.
    BackButton->setEnabled(next != 0);
}

void TDBDSWizardForm::BackButtonClick()
{
    const int current = CurrentPage();
    // Leaving the last enabled page takes back the Finish label.
    if (current == LastEnabledPage(PageEnabled)) NextButton->setText(QStringLiteral("Next >>"));
    // The Parameters page disables Next for a setup file of another board;
    // going back lets the user change it.
    if (!NextButton->isEnabled() && current != 0) NextButton->setEnabled(true);
    const int previous = NeighbourPage(PageEnabled, current, -1);
    // No enabled page before this one: stay where we are.
    if (previous < 0) return;
    ShowPage(previous);
    BackButton->setEnabled(previous != 0);
}

void TDBDSWizardForm::ExitButtonClick()
{
    reject();
}

bool TDBDSWizardForm::FormClose()
{
    // Configuration mode closes without asking; import mode asks, and only OK lets the dialog
    // close.
    if (!FImportMode) return true;
    return rtl::MessageBox("Are you sure you want to exit wizard?", "Wizard", rtl::TMsgIcon::Question,
                           rtl::TMsgButtons::OkCancel) == rtl::mrOk;
}

// Exit, Escape and the window's close button all end in reject, so each one goes through FormClose
// before the dialog closes.
void TDBDSWizardForm::reject()
{
    if (!FormClose()) return;
    QDialog::reject();
}

void TDBDSWizardForm::Save()
{
    // accept() is reached only when SaveSettings returns; any exception leaves the dialog open
    // with its pages as they were.
    try {
        {
            // The inner scope ends the hourglass cursor before accept or any message box.
            const gui::THourglassCursor hourglass;
            SaveSettings();
        }
        accept();
    } catch (int) {
        // The save step has said why (or needs no words): stay open.
    } catch (const rtl::EFileError& e) {
        // File errors get their own title and a warning icon; this handler precedes the general
        // std::exception one, so it is the one chosen for them.
        rtl::MessageBox(e.what(), "File Error", rtl::TMsgIcon::Warning, rtl::TMsgButtons::Ok);
    } catch (const std::exception& e) {
        // The save step converts every page before it stores anything, so the
        // record is unchanged: the user corrects the page and tries again.
        rtl::MessageBox(e.what(), rtl::ApplicationTitle(), rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
    }
}

// --- rules -----------------------------------------------------------------------

std::string TDBDSWizardForm::ImportTypeText() const
{
    return S(ITypeComboBox->currentText());
}

TWizardChoices TDBDSWizardForm::ReadChoices() const
{
    TWizardChoices c;
    // Neither One nor Four checked means two detectors, the starting choice.
    c.NumberOfDetectors = OneDetectorRadioButton->isChecked() ? 1 : FourDetectorsRadioButton->isChecked() ? 4 : 2;
    c.IsPolarization = PolarizationRadioButton->isChecked();
    // True when detectors 3 and 4 are chosen.
    c.Detectors34 = ChannelSet2RadioButton->isChecked();
    c.IsConvolution = IsConvolutionCheckBox->isChecked();
    c.IsBackground = IsBackgroundCheckBox->isChecked();
    c.UseSampleAsBackground = UseSampleAsBackgroundCheckBox->isChecked();
    c.IsReference = ReferenceRadioButton->isChecked();
    c.IsMultiExcitation = IsMultiExcitationCheckBox->isChecked();
    c.ImportTypeText = ImportTypeText();
    return c;
}

TWizardPageTexts TDBDSWizardForm::ReadPageTexts() const
{
    // Copies every value as text; converting and range-checking them is left to CheckWizardPage,
    // which names the control at fault.
    TWizardPageTexts t;
    t.Choices = ReadChoices();
    t.IsSolution = IsSolutionRadioButton->isChecked();
    t.CalcAbsTime = CalcAbsTimeCheckBox->isChecked();
    t.LifeTime = S(LifeTimeEdit->text());
    t.Channel1Shift = S(Channel1ShiftEdit->text());
    t.Channel2Shift = S(Channel2ShiftEdit->text());
    t.Shift12 = S(Shift12Edit->text());
    t.Channel3Shift = S(Channel3ShiftEdit->text());
    t.Channel4Shift = S(Channel4ShiftEdit->text());
    t.Shift34 = S(Shift34Edit->text());
    t.EnTrD = S(EnTrDEdit->text());
    t.EnTrL = S(EnTrLEdit->text());
    t.EnTrFAcceptor = S(EnTrFAcceptorEdit->text());
    t.EnTrFDonor = S(EnTrFDonorEdit->text());
    t.SampleG12 = S(SampleG12Edit->text());
    t.ScatterG12 = S(ScatterG12Edit->text());
    t.SampleG34 = S(SampleG34Edit->text());
    t.ScatterG34 = S(ScatterG34Edit->text());
    t.SampleD = S(SampleDEdit->text());
    t.ScatterD = S(ScatterDEdit->text());
    t.MTClock = S(MTClockEdit->text());
    t.ADCBinTime = S(ADCBinTimeEdit->text());
    t.ADCChannelsCount = S(ADCChannelsCountEdit->text());
    t.MeasurementsDate = S(MeasurementsDateEdit->text());
    t.Description = S(DescriptionMemo->toPlainText());
    // Router choices are stored as list positions, -1 where none is chosen.
    for (std::size_t k = 0; k < 4; ++k) t.Routers[k] = RouterComboBoxes[k]->currentIndex();
    // Each file becomes folder plus name; a row beyond the end of the folder vector gets an empty
    // folder, leaving just the name.
    for (int tab = 0; tab < FileTabCount; ++tab) {
        const TFileListBox* list = ListOf(tab);
        const std::vector<std::string>& dirs = DirsOf(tab);
        auto& files = t.Files[static_cast<std::size_t>(tab)];
        for (int i = 0; i < list->count(); ++i)
            files.push_back((i < static_cast<int>(dirs.size()) ? dirs[static_cast<std::size_t>(i)] : std::string()) +
                            S(list->item(i)->text()));
    }
    return t;
}

void TDBDSWizardForm::ApplyRules()
{
    // Setting a control below runs its handler, which lands here again.
    if (ApplyingRules) return;
    ApplyingRules = true;
    // ComputeLayout turns the choices into every visibility and enabled flag, so this method only
    // copies its result onto the controls.
    const TWizardChoices c = ReadChoices();
    const TWizardLayout l = ComputeLayout(c);

    PolarizationGroup->setVisible(l.PolarizationVisible);
    ChannelSetGroup->setVisible(l.DetectorPairVisible);
    EnergyTransferGroup->setVisible(l.EnergyTransferVisible);
    for (QWidget* w : std::initializer_list<QWidget*>{Channel2ShiftLabel, Channel2ShiftEdit, Shift12Label, Shift12Edit})
        w->setVisible(l.Channel2ShiftVisible);
    // When the layout hides the pair tabs, the chosen pair's page is shown directly;
    // SetCurrentIndex switches the stack even though its tab is hidden.
    for (TTabbedPages* pairs : {ShiftPages, GFactorPages}) {
        pairs->SetTabsVisible(l.PairTabsVisible);
        if (!l.PairTabsVisible) pairs->SetCurrentIndex(l.ShownPair);
    }
    GFactorsGroup->setVisible(l.GFactorsVisible);
    GFactorsGroup->setTitle(Q(l.GFactorsCaption));
    DFactorsGroup->setVisible(l.DFactorsVisible);
    for (QWidget* w : std::initializer_list<QWidget*>{ScatterG12Edit, ScatterG34Edit, ScatterGLabels[0],
                                                      ScatterGLabels[1], ScatterDEdit, ScatterDLabel})
        w->setVisible(l.ScatterFactorsVisible);
    LifeTimeEdit->setEnabled(l.LifeTimeEnabled);
    LifeTimeLabel->setEnabled(l.LifeTimeEnabled);
    ScatterRadioButton->setEnabled(l.ReferenceChoiceEnabled);
    ReferenceRadioButton->setEnabled(l.ReferenceChoiceEnabled);
    UseSampleAsBackgroundCheckBox->setEnabled(l.UseSampleEnabled);

    // A tab about to be hidden must not stay current, so Sample is chosen first; otherwise the
    // stack would keep showing a list whose tab is gone.
    const int activeTab = DataPageControl->CurrentIndex();
    if (!l.FileTabVisible[static_cast<std::size_t>(activeTab)]) DataPageControl->SetCurrentIndex(ftSample);
    for (int tab = 0; tab < FileTabCount; ++tab)
        DataPageControl->SetTabVisible(tab, l.FileTabVisible[static_cast<std::size_t>(tab)]);
    DataPageControl->SetTabText(ftScatter, Q(l.ScatterTabCaption));
    CalcAbsTimeCheckBox->setVisible(l.AbsTimeVisible);

    // Each combo offers the numbers 0 to RouterCount - 1, item text equal to its position. Only a
    // changed count rebuilds it: going from 2 to 4 adds 2 and 3 and keeps router 1 chosen; going
    // from 4 to 2 with router 3 chosen leaves none, and the loop below then picks the default.
    for (QComboBox* combo : RouterComboBoxes) {
        if (combo->count() == l.RouterCount) continue;
        // The router number is the list position: a router the new type
        // still offers stays chosen.
        const int router = combo->currentIndex();
        const QSignalBlocker blocker(combo);
        while (combo->count() > l.RouterCount) combo->removeItem(combo->count() - 1);
        while (combo->count() < l.RouterCount) combo->addItem(QString::number(combo->count()));
        combo->setCurrentIndex(router < l.RouterCount ? router : -1);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        RouterComboBoxes[k]->setVisible(l.RouterVisible[k]);
        RouterLabels[k]->setVisible(l.RouterVisible[k]);
        // A visible channel without a router gets DefaultRouter for its channel number, 1 to 4.
        if (l.RouterVisible[k] && RouterComboBoxes[k]->currentIndex() < 0)
            RouterComboBoxes[k]->setCurrentIndex(DefaultRouter(static_cast<int>(k) + 1));
    }

    // Navigation reads these flags: NeighbourPage and LastEnabledPage skip pages switched off
    // here. In configuration mode the tabs follow them at once; in import mode the bar is hidden
    // and SetMode sets the tabs.
    PageEnabled = l.PageEnabled;
    if (!FImportMode)
        for (int page = 1; page < WizardPageCount; ++page)
            PagesTabBar->setTabVisible(page - 1, PageEnabled[static_cast<std::size_t>(page)]);
    ApplyingRules = false;
}

void TDBDSWizardForm::IsSolutionClick() {}

void TDBDSWizardForm::OneDetectorClick()
{
    ApplyRules();
}

void TDBDSWizardForm::IsPolarizationClick()
{
    ApplyRules();
}

void TDBDSWizardForm::ChannelSet1RadioButtonClick()
{
    ApplyRules();
}

void TDBDSWizardForm::IsConvolutionClick()
{
    ApplyRules();
}

void TDBDSWizardForm::IsBackgroundClick()
{
    // Use Sample as Background depends on Background, so it is cleared first; its own handler runs
    // ApplyRules for that change, and the call below covers the Background change.
    if (!IsBackgroundCheckBox->isChecked()) UseSampleAsBackgroundCheckBox->setChecked(false);
    ApplyRules();
}

void TDBDSWizardForm::UseSampleAsBackgroundClick()
{
    ApplyRules();
}

void TDBDSWizardForm::IsMultiExcitationClick()
{
    // Multi excitation forces Scatter deconvolution before the rules are computed again.
    if (IsMultiExcitationCheckBox->isChecked()) ScatterRadioButton->setChecked(true);
    ApplyRules();
}

void TDBDSWizardForm::IsReferenceClick()
{
    ApplyRules();
}

void TDBDSWizardForm::FactorsTabSheetShow()
{
    // Focus goes to the first energy transfer field when that group is shown, otherwise to the
    // Sample G edit of the pair on show, page 1 being channels 3 and 4. isHidden tests the group's
    // own flag, which ApplyRules sets, whether or not the dialog is on screen.
    if (!EnergyTransferGroup->isHidden())
        EnTrDEdit->setFocus();
    else
        (GFactorPages->CurrentIndex() == 1 ? SampleG34Edit : SampleG12Edit)->setFocus();
}

// Puts focus on the first shift edit of the pair on show; page 1 of ShiftPages is channels 3 and
// 4.
void TDBDSWizardForm::DeconvolutionTabSheetShow()
{
    (ShiftPages->CurrentIndex() == 1 ? Channel3ShiftEdit : Channel1ShiftEdit)->setFocus();
}

void TDBDSWizardForm::ITypeComboBoxChange()
{
    // Rules first: the type can change which file tabs exist and how many routers the combos
    // offer, and the mask depends on the type.
    ApplyRules();
    SetFileMask();
    RefreshFileList();
}

// Every change of file tab recomputes the mask, since Setup can use another, and relists the
// current folder.
void TDBDSWizardForm::DataPageControlChange()
{
    SetFileMask();
    RefreshFileList();
}

// --- what the record and the headers set ------------------------------------------

void TDBDSWizardForm::SetImportTypes(const std::vector<std::string>& texts)
{
    // Signals are blocked while items are added and the first one chosen, so the change handler
    // runs once, explicitly, after the list is complete.
    const QSignalBlocker blocker(ITypeComboBox);
    for (const std::string& text : texts) ITypeComboBox->addItem(Q(text));
    ITypeComboBox->setCurrentIndex(0);
    ITypeComboBoxChange();
}

// Selects the first type whose text contains part and returns true; an empty part matches the
// first item. Selecting a different item runs ITypeComboBoxChange through the signal; with no
// match the selection stays and false is returned.
bool TDBDSWizardForm::ChooseImportType(const std::string& part)
{
    for (int i = 0; i < ITypeComboBox->count(); ++i) {
        if (S(ITypeComboBox->itemText(i)).find(part) == std::string::npos) continue;
        ITypeComboBox->setCurrentIndex(i);
        return true;
    }
    return false;
}

void TDBDSWizardForm::SetChoice(TWizardChoice choice, bool value)
{
    // A radio button is set through the pair's other button when it goes off.
    const auto setPair = [value](QRadioButton* on, QRadioButton* off) {
        // For example SetChoice(IsReference, false) with Reference checked checks Scatter, which
        // unchecks Reference; with Reference already unchecked nothing happens.
        if (on->isChecked() == value) return;
        (value ? on : off)->setChecked(true);
    };
    using C = TWizardChoice;
    switch (choice) {
    case C::IsSolution: setPair(IsSolutionRadioButton, ImmobilizedRadioButton); break;
    case C::IsPolarization: setPair(PolarizationRadioButton, TwoColourRadioButton); break;
    case C::ChannelSet1: setPair(ChannelSet1RadioButton, ChannelSet2RadioButton); break;
    case C::IsReference: setPair(ReferenceRadioButton, ScatterRadioButton); break;
    // Checking a box runs its toggled handler, and so ApplyRules, just as a click would; setting
    // it to its present state emits nothing.
    case C::IsConvolution: IsConvolutionCheckBox->setChecked(value); break;
    case C::IsBackground: IsBackgroundCheckBox->setChecked(value); break;
    case C::UseSampleAsBackground: UseSampleAsBackgroundCheckBox->setChecked(value); break;
    case C::CalcAbsTime: CalcAbsTimeCheckBox->setChecked(value); break;
    }
}

// Any count other than 1 or 4 selects two detectors, mirroring ReadChoices.
void TDBDSWizardForm::SetNumberOfDetectors(int count)
{
    (count == 1   ? OneDetectorRadioButton
     : count == 4 ? FourDetectorsRadioButton
                  : TwoDetectorsRadioButton)
        ->setChecked(true);
}

void TDBDSWizardForm::SetEditText(TWizardControl edit, const std::string& text)
{
    // Only line edits take text: a list control, or a value ControlOf maps to null, is ignored.
    if (auto* line = qobject_cast<QLineEdit*>(ControlOf(edit))) line->setText(Q(text));
}

void TDBDSWizardForm::SetMeasurementsDate(const std::string& date)
{
    MeasurementsDateEdit->setText(Q(date));
}

void TDBDSWizardForm::SetDescription(const QString& text)
{
    DescriptionMemo->setPlainText(text);
}

// Channels run from 1 to 4; other numbers are ignored. A router outside the items ApplyRules gave
// the combo for the current type falls back to the channel's default: with four items, router 5
// gives DefaultRouter(channel).
void TDBDSWizardForm::SetRouter(int channel, int router)
{
    if (channel < 1 || channel > static_cast<int>(RouterComboBoxes.size())) return;
    QComboBox* combo = RouterComboBoxes[static_cast<std::size_t>(channel - 1)];
    combo->setCurrentIndex(router >= 0 && router < combo->count() ? router : DefaultRouter(channel));
}

void TDBDSWizardForm::SetFileList(int fileTab, const std::vector<std::string>& paths)
{
    TFileListBox* items = ListOf(fileTab);
    std::vector<std::string>& folders = FolderListOf(fileTab);
    items->clear();
    folders.clear();
    // Each path is split into its folder, kept in the parallel vector, and the file name shown in
    // the list, so row i's full path is folders[i] plus the row's text.
    for (const std::string& path : paths) {
        folders.push_back(rtl::ExtractFilePath(path));
        items->addItem(Q(rtl::ExtractFileName(path)));
    }
}

std::vector<std::string> TDBDSWizardForm::FilePaths(int fileTab) const
{
    const TFileListBox* items = ListOf(fileTab);
    const std::vector<std::string>& folders = DirsOf(fileTab);
    std::vector<std::string> paths;
    // Stops at the shorter of list and folder vector, so a row without a folder is left out here,
    // while ReadPageTexts gives it an empty folder.
    for (int i = 0; i < items->count() && i < static_cast<int>(folders.size()); ++i)
        paths.push_back(folders[static_cast<std::size_t>(i)] + S(items->item(i)->text()));
    return paths;
}

std::vector<std::string> TDBDSWizardForm::FileNames(int fileTab) const
{
    const TFileListBox* items = ListOf(fileTab);
    std::vector<std::string> names;
    // Names only, without folders, one per row.
    for (int i = 0; i < items->count(); ++i) names.push_back(S(items->item(i)->text()));
    return names;
}

// Disabling also turns Next off, and BackButtonClick turns it on again; enabling here leaves Next
// as it is.
void TDBDSWizardForm::SetParametersUsable(bool usable)
{
    if (!usable) {
        // The user must go back and change the setup file or the type.
        NextButton->setEnabled(false);
        ParametersPanel->setEnabled(false);
    } else {
        ParametersPanel->setEnabled(true);
        ADCBinTimeEdit->setFocus();
    }
}

// --- checks --------------------------------------------------------------------------

QWidget* TDBDSWizardForm::ControlOf(TWizardControl control) const
{
    using C = TWizardControl;
    // Maps a control named in a check result to its widget, the page lists included so a fault can
    // focus them. Any value not listed gives null, which ShowFault and SetEditText both allow for.
    switch (control) {
    case C::LifeTime: return LifeTimeEdit;
    case C::Channel1Shift: return Channel1ShiftEdit;
    case C::Channel2Shift: return Channel2ShiftEdit;
    case C::Shift12: return Shift12Edit;
    case C::Channel3Shift: return Channel3ShiftEdit;
    case C::Channel4Shift: return Channel4ShiftEdit;
    case C::Shift34: return Shift34Edit;
    case C::EnTrD: return EnTrDEdit;
    case C::EnTrL: return EnTrLEdit;
    case C::EnTrFAcceptor: return EnTrFAcceptorEdit;
    case C::EnTrFDonor: return EnTrFDonorEdit;
    case C::SampleG12: return SampleG12Edit;
    case C::ScatterG12: return ScatterG12Edit;
    case C::SampleG34: return SampleG34Edit;
    case C::ScatterG34: return ScatterG34Edit;
    case C::SampleD: return SampleDEdit;
    case C::ScatterD: return ScatterDEdit;
    case C::SampleList: return SampleListBox;
    case C::ScatterList: return ScatterListBox;
    case C::BackgroundList: return BackgroundListBox;
    case C::MTClock: return MTClockEdit;
    case C::ADCBinTime: return ADCBinTimeEdit;
    case C::ADCChannelsCount: return ADCChannelsCountEdit;
    }
    return nullptr;
}

bool TDBDSWizardForm::CheckPage(int pageIndex)
{
    // Rules are reapplied first for pages wpDestinctions to wpParameters, so router defaults and
    // enabled flags match the current choices before the texts are read.
    if (pageIndex >= wpDestinctions && pageIndex <= wpParameters) ApplyRules();
    // CheckWizardPage gets every text and a probe that tests whether a file exists, and returns a
    // fault, or an empty result when the page passes.
    const auto fault =
        CheckWizardPage(pageIndex, ReadPageTexts(), [](const std::string& path) { return rtl::FileExists(path); });
    if (!fault) return true;
    ShowFault(*fault);
    return false;
}

void TDBDSWizardForm::ShowFault(const TPageFault& fault)
{
    // The control must be on screen before the message: in configuration
    // mode every page is checked whichever one is shown.
    const TControlPlace place = PlaceOf(fault.Control);
    // Shows the fault's page, then the pair tab (shift pairs on Deconvolution, G-factor pairs
    // otherwise) and the file tab where PlaceOf gives them; a negative value means none.
    ShowPage(place.Page);
    if (place.PairTab >= 0) (place.Page == wpDeconvolution ? ShiftPages : GFactorPages)->SetCurrentIndex(place.PairTab);
    if (place.FileTab >= 0) DataPageControl->SetCurrentIndex(place.FileTab);
    QWidget* control = ControlOf(fault.Control);
    const auto focus = [control] {
        if (control != nullptr) control->setFocus();
    };
    // Conversion faults use a plain error box and then move focus; other faults go to
    // ShowErrorAndFocus with the same focus step.
    if (fault.Box == TFaultBox::Conversion) {
        rtl::MessageBox(fault.Message, S(windowTitle()), rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        focus();
    } else {
        ShowErrorAndFocus(fault.Message, focus);
    }
}

// Returns true when the text converts with rtl::StrToFloat; otherwise shows the conversion message
// and puts focus on the edit.
bool TDBDSWizardForm::CheckFloatEdit(QLineEdit* edit)
{
    try {
        rtl::StrToFloat(S(edit->text()));
        return true;
    } catch (const rtl::EConvertError& e) {
        rtl::MessageBox(e.what(), S(windowTitle()), rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        edit->setFocus();
        return false;
    }
}

// --- file browser and lists -------------------------------------------------------------

std::vector<std::string>& TDBDSWizardForm::FolderListOf(int fileTab)
{
    // Reuses DirsOf; casting const away here is well defined because this non-const method runs on
    // an object that is not const.
    return const_cast<std::vector<std::string>&>(std::as_const(*this).DirsOf(fileTab));
}

const std::vector<std::string>& TDBDSWizardForm::DirsOf(int fileTab) const
{
    // Any index other than Scatter, Background or Setup maps to the sample folders, so every index
    // yields a valid reference.
    switch (fileTab) {
    case ftScatter: return ScatterDirs;
    case ftBackground: return BackgroundDirs;
    case ftSetup: return SetupDirs;
    default: return SampleDirs;
    }
}

TFileListBox* TDBDSWizardForm::ListOf(int fileTab) const
{
    // Same mapping as DirsOf, so a list and its folders always come from the same tab.
    switch (fileTab) {
    case ftScatter: return ScatterListBox;
    case ftBackground: return BackgroundListBox;
    case ftSetup: return SetupListBox;
    default: return SampleListBox;
    }
}

std::string TDBDSWizardForm::CurrentFolder() const
{
    return FCurrentFolder;
}

void TDBDSWizardForm::ChangeFolder(const std::string& folder)
{
    // An empty name or a folder that does not exist leaves everything unchanged.
    if (folder.empty() || !rtl::DirectoryExists(folder)) return;
    // cleanPath resolves "." and ".." parts and doubled separators, and the trailing delimiter
    // lets names be appended directly: "/data/run/../x" becomes "/data/x/".
    FCurrentFolder = rtl::IncludeTrailingPathDelimiter(S(QDir::cleanPath(Q(folder))));
    FolderLabel->setText(Q(FCurrentFolder));
    RefreshFolderList();
    RefreshFileList();
}

void TDBDSWizardForm::SetFileMask()
{
    // The mask depends on the import type and on whether the Setup tab is current.
    FileMask = FileMaskOf(ImportTypeText(), DataPageControl->CurrentIndex() == ftSetup);
}

void TDBDSWizardForm::RefreshFolderList()
{
    DirectoryListBox->clear();
    const QDir dir(Q(FCurrentFolder));
    // A ".." entry is offered everywhere but at a root; the subfolders follow sorted by name,
    // without "." and "..".
    if (!dir.isRoot()) DirectoryListBox->addItem(QStringLiteral(".."));
    DirectoryListBox->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
}

void TDBDSWizardForm::RefreshFileList()
{
    FilesListBox->clear();
    QStringList patterns;
    // The mask is split into its separate patterns; only files matching one of them are listed,
    // sorted by name.
    for (const std::string& pattern : MaskPatterns(FileMask)) patterns << Q(pattern);
    const QDir dir(Q(FCurrentFolder));
    FilesListBox->addItems(dir.entryList(patterns, QDir::Files, QDir::Name));
}

void TDBDSWizardForm::AppendFile(int fileTab, const std::string& name)
{
    // The name is shown and the current folder recorded at the same position, so one list can hold
    // files from different folders.
    ListOf(fileTab)->addItem(Q(name));
    FolderListOf(fileTab).push_back(rtl::IncludeTrailingPathDelimiter(FCurrentFolder));
}

void TDBDSWizardForm::FilesListBoxDblClick()
{
    QListWidgetItem* item = FilesListBox->currentItem();
    if (item == nullptr) return;
    // The current file goes into the list of the file tab now shown.
    AppendFile(DataPageControl->CurrentIndex(), S(item->text()));
}

void TDBDSWizardForm::FilesListBoxEndDrag(TFileListBox* target)
{
    int tab = -1;
    // Finds the tab of the receiving list, then appends every selected browser file in row order.
    for (int i = 0; i < FileTabCount; ++i)
        if (ListOf(i) == target) tab = i;
    if (tab < 0) return;
    for (int row = 0; row < FilesListBox->count(); ++row)
        if (FilesListBox->item(row)->isSelected()) AppendFile(tab, S(FilesListBox->item(row)->text()));
}

bool TDBDSWizardForm::FilesListBoxDragOver(QObject* source) const
{
    // Only drags started in the browser's file list are accepted; a drag from another widget has
    // another source, and one from another application has none.
    return source == FilesListBox;
}

void TDBDSWizardForm::FilesListBoxKeyUp(TFileListBox* list, int key)
{
    if (key != Qt::Key_Delete) return;
    int tab = -1;
    for (int i = 0; i < FileTabCount; ++i)
        if (ListOf(i) == list) tab = i;
    if (tab < 0) return;
    std::vector<std::string>& dirs = FolderListOf(tab);
    // Rows are removed from the bottom up so that a removal does not shift rows still to visit,
    // and the folder at the same index goes with each; with rows 1 and 3 selected, row 3 goes
    // first, then row 1.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (!list->item(row)->isSelected()) continue;
        // takeItem detaches the item and hands its ownership to the caller, hence the delete.
        delete list->takeItem(row);
        if (row < static_cast<int>(dirs.size())) dirs.erase(dirs.begin() + row);
    }
}
