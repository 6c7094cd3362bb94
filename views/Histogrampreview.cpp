/*
 * A dialog that bins the values of one curve into a histogram drawn on its own chart. With a
 * source chart bound, each showing lists that chart's series by title; choosing one copies its Y
 * values, drops the gaps that HistogramValues filters out, shows their range and count, and builds
 * the bins through BuildHistogramBins. Without a chart, the values given through SetSourceValues
 * are used instead and the series list is hidden. In Auto mode the edits take the shown range and
 * floor(sqrt(count)) bins. Export and picture saving ask for a path through ChooseFile, which an
 * installed callback can answer in place of a file dialog.
 */
#include "views/Histogrampreview.h"

#include "views/rules/Histogrampreviewrules.h"

#include "views/Chartconfig.h"
#include "SysLib/Conversions.h"
#include "SysLib/Messages.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Objectnames.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// Builds the chart, the left panel of source figures and histogram settings, the Close row and the
// chart's popup menu, then wires the controls to their handlers.
TPreviewHistogramForm::TPreviewHistogramForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PreviewHistogramForm"));
    setWindowTitle(QStringLiteral("Preview Histogram"));
    resize(640, 420);

    HistogramChart = new gui::TChart(this);
    HistogramChart->SetName(QStringLiteral("HistogramChart"));
    HistogramChart->SetBackColor(Qt::black);
    HistogramChart->SetLegendVisible(false);
    HistogramChart->RightAxis()->SetVisible(false);
    HistogramChart->TopAxis()->SetVisible(false);
    // The left axis is set by hand because BuildHistogram fixes its range for each kind of result.
    HistogramChart->LeftAxis()->SetAutomatic(false);
    HistogramChart->LeftAxis()->SetHeadroom(0.05);
    HistogramChart->LeftAxis()->SetTitle(QStringLiteral("Count"));
    HistogramChart->BottomAxis()->SetTitle(QStringLiteral("Value"));
    for (gui::TChartAxis* axis : {HistogramChart->LeftAxis(), HistogramChart->BottomAxis()}) {
        axis->SetTitleColor(QColor(0, 0, 128));
        // Grid lines a shade above the black background.
        axis->SetGridColor(QColor(0x40, 0x40, 0x40));
    }
    Series1 = HistogramChart->AddSeries(gui::TSeriesKind::Area);
    Series1->SetStairs(true);
    Series1->SetPointerVisible(false);
    const QColor lime(0, 255, 0);
    Series1->SetColor(lime);
    // Each colour channel is scaled by 0.9 and truncated, so the lime fill (0, 255, 0) gets an
    // outline of (0, 229, 0).
    auto darker = [](int c) { return std::min(255, static_cast<int>(c * 0.9)); };
    Series1->SetOutlineColor(QColor(darker(lime.red()), darker(lime.green()), darker(lime.blue())));

    // Left panel: the source and the histogram settings.
    SourceDataGroupBox = new QGroupBox(QStringLiteral(" Source Data "));
    SeriesComboPanel = new QWidget;
    SeriesComboBox = new QComboBox;
    SeriesComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SeriesComboBox->setMinimumContentsLength(14);
    auto* comboLayout = new QVBoxLayout(SeriesComboPanel);
    comboLayout->setContentsMargins(0, 0, 0, 0);
    comboLayout->addWidget(SeriesComboBox);
    SourceDataMinLabel = new QLabel(QStringLiteral("0"));
    SourceDataMaxLabel = new QLabel(QStringLiteral("0"));
    SourceDataCountLabel = new QLabel(QStringLiteral("0"));
    auto* sourceForm = new QFormLayout;
    sourceForm->addRow(QStringLiteral("Min:"), SourceDataMinLabel);
    sourceForm->addRow(QStringLiteral("Max:"), SourceDataMaxLabel);
    sourceForm->addRow(QStringLiteral("Count:"), SourceDataCountLabel);
    auto* sourceLayout = new QVBoxLayout(SourceDataGroupBox);
    sourceLayout->addWidget(SeriesComboPanel);
    sourceLayout->addLayout(sourceForm);

    HistogramSettingsGroupBox = new QGroupBox(QStringLiteral(" Histogram "));
    AutoCheckBox = new QCheckBox(QStringLiteral("Auto"));
    AutoCheckBox->setChecked(true);
    MinEdit = new QLineEdit(QStringLiteral("0"));
    MaxEdit = new QLineEdit(QStringLiteral("0"));
    CountEdit = new QLineEdit(QStringLiteral("0"));
    for (QLineEdit* edit : {MinEdit, MaxEdit, CountEdit}) edit->setEnabled(false);
    CalculateBtn = new QPushButton(QStringLiteral("Calculate"));
    ExportBtn = new QPushButton(QStringLiteral("Export"));
    ExportBtn->setEnabled(false);
    auto* settingsForm = new QFormLayout;
    settingsForm->addRow(AutoCheckBox);
    settingsForm->addRow(QStringLiteral("Min:"), MinEdit);
    settingsForm->addRow(QStringLiteral("Max:"), MaxEdit);
    settingsForm->addRow(QStringLiteral("Count:"), CountEdit);
    auto* settingsLayout = new QVBoxLayout(HistogramSettingsGroupBox);
    settingsLayout->addLayout(settingsForm);
    settingsLayout->addWidget(CalculateBtn);
    settingsLayout->addWidget(ExportBtn);

    auto* leftPanel = new QVBoxLayout;
    leftPanel->addWidget(SourceDataGroupBox);
    leftPanel->addWidget(HistogramSettingsGroupBox);
    leftPanel->addStretch();

    Button1 = new QPushButton(QStringLiteral("Close"));
    auto* bottomPanel = new QHBoxLayout;
    bottomPanel->addStretch();
    bottomPanel->addWidget(Button1);

    auto* middle = new QHBoxLayout;
    middle->addLayout(leftPanel);
    middle->addWidget(HistogramChart, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(bottomPanel);

    ChartsPopupMenu = new QMenu(this);
    ChartsPopupMenu->setObjectName(QStringLiteral("ChartsPopupMenu"));
    // The shared customize and settings items always act on the histogram chart, whichever chart
    // they are asked about.
    auto chartOf = [this]() -> gui::TChart* { return HistogramChart; };
    Defaultview1 = ChartsPopupMenu->addAction(QStringLiteral("Default view"), this, [this] { Defaultview1Click(); });
    PopupItems.CustomizeChart = views::AddCustomizeChartItem(ChartsPopupMenu, chartOf);
    ChartsPopupMenu->addSeparator();
    ExportToASCII1 =
        ChartsPopupMenu->addAction(QStringLiteral("Export to ASCII file"), this, [this] { ExportBtnClick(); });
    CopyToClipboard1 = ChartsPopupMenu->addAction(QStringLiteral("Copy to Clipboard"), this,
                                                  [this] { gui::CopyChartPicture(*HistogramChart); });
    SaveToBMP1 = ChartsPopupMenu->addAction(QStringLiteral("Save to BMP file"), this, [this] { SaveToBMP1Click(); });
    ChartsPopupMenu->addSeparator();
    const views::TChartPopupItems settings = views::AddChartSettingsItems(ChartsPopupMenu, chartOf);
    PopupItems.SaveSettings = settings.SaveSettings;
    PopupItems.LoadSettings = settings.LoadSettings;
    PopupItems.ResetSettings = settings.ResetSettings;
    HistogramChart->SetPopupMenu(ChartsPopupMenu);
    // The settings items are refreshed for the histogram chart just before the menu opens.
    HistogramChart->OnPopup = [this](gui::TChart*, const QPoint&) { ChartsPopupMenuPopup(); };
    HistogramChart->OnDblClick = [this](gui::TChart*) { HistogramChartDblClick(); };
    // After each draw, Export is enabled only when the histogram has points.
    HistogramChart->OnAfterDraw = [this](gui::TChart*) { HistogramChartAfterDraw(); };

    gui::SetObjectNames({
        {SourceDataGroupBox, "SourceDataGroupBox"},
        {SeriesComboPanel, "SeriesComboPanel"},
        {SeriesComboBox, "SeriesComboBox"},
        {SourceDataMinLabel, "SourceDataMinLabel"},
        {SourceDataMaxLabel, "SourceDataMaxLabel"},
        {SourceDataCountLabel, "SourceDataCountLabel"},
        {HistogramSettingsGroupBox, "HistogramSettingsGroupBox"},
        {AutoCheckBox, "AutoCheckBox"},
        {MinEdit, "MinEdit"},
        {MaxEdit, "MaxEdit"},
        {CountEdit, "CountEdit"},
        {CalculateBtn, "CalculateBtn"},
        {ExportBtn, "ExportBtn"},
        {Button1, "Button1"},
    });

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // activated fires only on a user's choice, not on setCurrentIndex, so FormShow must call
    // SeriesComboBoxChange itself.
    connect(SeriesComboBox, &QComboBox::activated, this, [this] { SeriesComboBoxChange(); });
    connect(CalculateBtn, &QPushButton::clicked, this, [this] { CalculateBtnClick(); });
    connect(AutoCheckBox, &QCheckBox::clicked, this, [this] { AutoCheckBoxClick(); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
}

TPreviewHistogramForm::~TPreviewHistogramForm() = default;

void TPreviewHistogramForm::Bind(gui::TChart* sourceChart)
{
    FSourceChart = sourceChart;
}

gui::TChart* TPreviewHistogramForm::SourceChart() const
{
    return FSourceChart;
}

// The count is read before the move, because the moved-from vector may no longer hold its values.
void TPreviewHistogramForm::SetSourceValues(std::vector<double> values, const QString& title)
{
    FSourceCount = static_cast<int>(values.size());
    FSourceValues = std::move(values);
    FSourceTitle = title;
}

void TPreviewHistogramForm::SetOnChooseFile(TChooseFile choose)
{
    OnChooseFile = std::move(choose);
}

// An installed callback takes precedence over the dialog. Otherwise the save dialog starts in the
// home directory with the chart's name and the suffix, e.g. "HistogramChart.txt".
QString TPreviewHistogramForm::ChooseFile(const QString& caption, const QString& filter, const QString& suffix)
{
    if (OnChooseFile) return OnChooseFile(caption, filter, suffix);
    return gui::AskSaveFileName(this, caption, QDir::home().filePath(HistogramChart->Name() + '.' + suffix), filter,
                                suffix);
}

// Only shows caused by the program refill the list; a spontaneous show, one raised by the window
// system, keeps the user's choice and settings.
void TPreviewHistogramForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// Reject, accept and Escape all pass through done, so FormClose runs on each of these ways of
// closing.
void TPreviewHistogramForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// The list is rebuilt from the bound chart on every showing. Marker series, and series whose
// values are all filtered out, are left out. The first remaining title is chosen, and the source
// figures and histogram are then refreshed from it, or cleared when nothing is left.
void TPreviewHistogramForm::FormShow()
{
    SeriesComboPanel->setVisible(!FSourceChart.isNull());
    SeriesComboBox->clear();
    if (FSourceChart) {
        for (int i = 0; i < FSourceChart->SeriesCount(); ++i) {
            const gui::TChartSeries* series = FSourceChart->Series(i);
            // A curve of gaps alone (no window analysed yet) has nothing to bin.
            if (!series->Title().contains(QStringLiteral("(marker)")) && !HistogramValues(series->YValues()).empty())
                SeriesComboBox->addItem(series->Title());
        }
        if (SeriesComboBox->count() > 0) SeriesComboBox->setCurrentIndex(0);
    }
    SeriesComboBoxChange();
}

// Values are dropped only when they came from a bound chart; values given through SetSourceValues
// are kept for the next showing.
void TPreviewHistogramForm::FormClose()
{
    if (FSourceChart) {
        FSourceValues.clear();
        FSourceCount = 0;
    }
}

void TPreviewHistogramForm::Button1Click()
{
    reject();
}

// Reloads the values of the chosen series, then fills the source figures and builds the histogram,
// or disables the settings and blanks the chart and the figures when no value is left.
void TPreviewHistogramForm::SeriesComboBoxChange()
{
    if (FSourceChart) {
        // Values of an earlier choice never stand in for a series without points.
        FSourceValues.clear();
        FSourceCount = 0;
        if (SeriesComboBox->currentIndex() >= 0) {
            const QString title = SeriesComboBox->currentText();
            // Series are matched by title, so when two series share a title the first one is used.
            for (int i = 0; i < FSourceChart->SeriesCount(); ++i) {
                const gui::TChartSeries* series = FSourceChart->Series(i);
                if (series->Title() != title) continue;
                Series1->SetTitle(title);
                FSourceTitle = title;
                FSourceValues = series->YValues();
                FSourceCount = series->Count();
                break;
            }
        }
    }
    // The gaps a curve keeps for windows without a fitted value are no
    // values: neither counted nor binned.
    FSourceValues.resize(static_cast<std::size_t>(std::clamp(FSourceCount, 0, static_cast<int>(FSourceValues.size()))));
    FSourceValues = HistogramValues(FSourceValues);
    FSourceCount = static_cast<int>(FSourceValues.size());

    if (FSourceCount > 0) {
        HistogramSettingsGroupBox->setEnabled(true);
        CalculateBtn->setEnabled(true);
        const auto [low, high] = std::minmax_element(FSourceValues.begin(), FSourceValues.end());
        const double min = *low, max = *high;
        // Distinct values get FloorNumberText for the minimum and CeilNumberText for the maximum.
        // A single repeated value gets one FormatNumber text, so both labels read the same.
        if (min != max) {
            SourceDataMinLabel->setText(Text(FloorNumberText(4, min)));
            SourceDataMaxLabel->setText(Text(CeilNumberText(4, max)));
        } else {
            SourceDataMinLabel->setText(Text(FormatNumber(4, min)));
            SourceDataMaxLabel->setText(SourceDataMinLabel->text());
        }
        SourceDataCountLabel->setText(QString::number(FSourceCount));
        // The auto edits must be filled before BuildHistogram reads them.
        ApplyAutoSettings();
        BuildHistogram();
    } else {
        HistogramSettingsGroupBox->setEnabled(false);
        CalculateBtn->setEnabled(false);
        Series1->Clear();
        Series1->SetTitle(QString());
        HistogramChart->SetTitle(QString());
        for (QLabel* label : {SourceDataMinLabel, SourceDataMaxLabel, SourceDataCountLabel})
            label->setText(QStringLiteral("0"));
        for (QLineEdit* edit : {MinEdit, MaxEdit, CountEdit}) edit->setText(QStringLiteral("0"));
        HistogramChart->Repaint();
    }
}

// Does nothing in manual mode, which keeps the user's text. Otherwise the bounds are copied from
// the labels, so the bins span the range as shown. The bin count is floor(sqrt(count)): 50 values
// give 7 bins, while 1 to 3 values give 1.
void TPreviewHistogramForm::ApplyAutoSettings()
{
    if (!AutoCheckBox->isChecked()) return;
    MinEdit->setText(SourceDataMinLabel->text());
    MaxEdit->setText(SourceDataMaxLabel->text());
    CountEdit->setText(QString::number(static_cast<int>(std::floor(std::sqrt(static_cast<double>(FSourceCount))))));
}

// The edits are editable only in manual mode. Switching Auto back on overwrites them with the
// automatic values.
void TPreviewHistogramForm::AutoCheckBoxClick()
{
    const bool automatic = AutoCheckBox->isChecked();
    for (QLineEdit* edit : {MinEdit, MaxEdit, CountEdit}) edit->setEnabled(!automatic);
    ApplyAutoSettings();
}

void TPreviewHistogramForm::CalculateBtnClick()
{
    BuildHistogram();
}

// Reads and checks the settings, then rebuilds the histogram. Returns false, with the chart
// untouched, when the count is not an integer, exceeds MaxHistogramBins, or a bound is not a
// finite number. A count of zero or less passes these checks; it clears the chart and sets its
// title but adds no bins.
bool TPreviewHistogramForm::BuildHistogram()
{
    int count = 0;
    if (!rtl::TryStrToInt(CountEdit->text().toStdString(), count)) {
        ShowWarningAndFocus("Number of channels must be an integer value", [this] { CountEdit->setFocus(); });
        return false;
    }
    // More bins than a screen has pixels only cost memory; a typo of a few
    // digits must not exhaust it.
    if (count > MaxHistogramBins) {
        ShowWarningAndFocus("Number of channels must not exceed " + rtl::IntToStr(MaxHistogramBins),
                            [this] { CountEdit->setFocus(); });
        return false;
    }
    double min = 0, max = 0;
    // The minimum is checked before the maximum, and focus goes to the first edit whose text
    // fails.
    for (auto [edit, value] : {std::pair{MinEdit, &min}, std::pair{MaxEdit, &max}}) {
        if (!rtl::TryStrToFloat(edit->text().toStdString(), *value) || !std::isfinite(*value)) {
            ShowWarningAndFocus("Can not convert to double", [edit] { edit->setFocus(); });
            return false;
        }
    }

    // Zoom and the label format are reset only when an earlier histogram is shown, so the new bins
    // are not seen through the old zoom.
    if (Series1->Count() > 0) {
        HistogramChart->UndoZoom();
        Series1->Clear();
        HistogramChart->BottomAxis()->SetLabelFormat(QStringLiteral("#.0##"));
    }
    HistogramChart->SetTitle(FSourceTitle);
    // n stays within the stored vector even when FSourceCount is larger.
    const int n = std::min(FSourceCount, static_cast<int>(FSourceValues.size()));
    if (count > 0 && n > 0) {
        const std::vector<double> values(FSourceValues.begin(), FSourceValues.begin() + n);
        const THistogram h = BuildHistogramBins(values, min, max, count);
        gui::TChartAxis* left = HistogramChart->LeftAxis();
        // For bars, the count axis runs from 0 to the tallest bin, or to 1 when every bin is 0, so
        // the range is never empty.
        if (h.Kind == THistogramKind::Bars) {
            for (std::size_t i = 0; i < h.X.size(); ++i) Series1->AddXY(h.X[i], h.Y[i]);
            const double top = *std::max_element(h.Y.begin(), h.Y.end());
            left->SetMinMax(0, top > 0 ? top : 1);
            left->SetAutomaticMaximum(true);
            left->SetIncrement(0);
        } else if (h.Kind == THistogramKind::Single) {
            Series1->AddXY(h.X[0], h.Y[0]);
            left->SetMinMax(0.99 * n, 1.01 * n);
            left->SetIncrement(0.02 * n);
        }
        // The bottom labels are formatted from the largest bin position.
        HistogramChart->BottomAxis()->SetLabelFormat(Text(NumberFormatPattern(3, Series1->MaxXValue())));
    }
    // The chart is repainted even without bins, so the cleared series and new title appear, and
    // the after-draw handler updates Export.
    HistogramChart->Repaint();
    return true;
}

void TPreviewHistogramForm::HistogramChartAfterDraw()
{
    ExportBtn->setEnabled(Series1->Count() > 0);
}

void TPreviewHistogramForm::HistogramChartDblClick()
{
    CustomizeChartClick();
}

void TPreviewHistogramForm::CustomizeChartClick()
{
    views::ShowChartConfigDialog(HistogramChart, views::ccAllPages);
}

void TPreviewHistogramForm::ChartsPopupMenuPopup()
{
    views::UpdateChartSettingsItems(PopupItems, HistogramChart);
}

void TPreviewHistogramForm::Defaultview1Click()
{
    HistogramChart->UndoZoom();
}

// Does nothing for an empty histogram, since the popup item reaches here even while the button is
// disabled. An empty path means the user cancelled, and a failed write is reported with the
// export's error text.
void TPreviewHistogramForm::ExportBtnClick()
{
    if (Series1->Count() == 0) return;
    const QString path = ChooseFile(QStringLiteral("Export to ASCII file"),
                                    QStringLiteral("Text files (*.txt);;All files (*)"), QStringLiteral("txt"));
    if (path.isEmpty()) return;
    QString error;
    if (!gui::ExportChartToTextFile(*HistogramChart, path, error)) ShowError(error.toStdString());
}

// The dialog offers BMP and PNG, with bmp as the default suffix. A failed save is reported with
// its error text.
void TPreviewHistogramForm::SaveToBMP1Click()
{
    const QString path = ChooseFile(QStringLiteral("Save to BMP file"),
                                    QStringLiteral("Bitmap files (*.bmp);;PNG files (*.png)"), QStringLiteral("bmp"));
    if (path.isEmpty()) return;
    QString error;
    if (!gui::SaveChartPictureFile(*HistogramChart, path, error)) ShowError(error.toStdString());
}
