// The histogram preview on real widgets over a dependence chart built by
// the dependence curves themselves: the offered series, the labels and
// edits, the stairs against a count made here, the warnings, the empty
// states, the export and a picture.

#include "views/Histogrampreview.h"

#include "SysLib/Conversions.h"
#include "session/Dependencecurves.h"
#include "Chartlabels.h"
#include "Guitestmain.h"
#include "Messagerecorder.h"
#include "Named.h"
#include "Tempfolder.h"
#include "gui/Chart.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The dependence curves' view of the chart facade, as the main window has
// one: each series a series of the chart.
class TFacadeSeries : public TCurveSeries {
public:
    // Each facade series adds one chart series when made and removes it when destroyed, so its
    // lifetime on the chart is that of the unique_ptr holding it.
    TFacadeSeries(gui::TChart* chart, gui::TSeriesKind kind) : chart_(chart), series_(chart->AddSeries(kind)) {}
    ~TFacadeSeries() override { chart_->RemoveSeries(series_); }
    // Visibility is mapped to the chart series' active flag.
    void SetVisible(bool visible) override { series_->SetActive(visible); }
    // The colour is dropped; nothing here reads it.
    void SetColor(int) override {}
    void SetTitle(const std::string& title) override { series_->SetTitle(QString::fromStdString(title)); }
    void Clear() override { series_->Clear(); }
    int AddXY(double x, double y) override { return series_->AddXY(x, y); }
    void Delete(int index) override { series_->Delete(index); }
    int Count() const override { return series_->Count(); }
    double XValue(int index) const override { return series_->XValue(index); }
    double YValue(int index) const override { return series_->YValue(index); }

private:
    gui::TChart* chart_;
    gui::TChartSeries* series_;
};

// Line and point series map to the chart's own kinds; the point series' int argument is ignored.
class TFacadeChart : public TCurveChart {
public:
    explicit TFacadeChart(gui::TChart* chart) : chart_(chart) {}
    std::unique_ptr<TCurveSeries> AddLineSeries() override
    {
        return std::make_unique<TFacadeSeries>(chart_, gui::TSeriesKind::Line);
    }
    std::unique_ptr<TCurveSeries> AddPointSeries(int) override
    {
        return std::make_unique<TFacadeSeries>(chart_, gui::TSeriesKind::Point);
    }

private:
    gui::TChart* chart_;
};

// The form's parts, found by name as a user's tools find them; the
// histogram is the chart's one series.
struct TPreviewParts {
    // Each part is looked up by object name once; Series1 is taken only when the chart was found,
    // and is otherwise null.
    explicit TPreviewParts(const TPreviewHistogramForm& form)
        : HistogramChart(Named<gui::TChart>(form, "HistogramChart")),
          Series1(HistogramChart ? HistogramChart->Series(0) : nullptr),
          SeriesComboPanel(Named<QWidget>(form, "SeriesComboPanel")),
          SeriesComboBox(Named<QComboBox>(form, "SeriesComboBox")),
          SourceDataMinLabel(Named<QLabel>(form, "SourceDataMinLabel")),
          SourceDataMaxLabel(Named<QLabel>(form, "SourceDataMaxLabel")),
          SourceDataCountLabel(Named<QLabel>(form, "SourceDataCountLabel")),
          HistogramSettingsGroupBox(Named<QGroupBox>(form, "HistogramSettingsGroupBox")),
          AutoCheckBox(Named<QCheckBox>(form, "AutoCheckBox")),
          MinEdit(Named<QLineEdit>(form, "MinEdit")),
          MaxEdit(Named<QLineEdit>(form, "MaxEdit")),
          CountEdit(Named<QLineEdit>(form, "CountEdit")),
          CalculateBtn(Named<QPushButton>(form, "CalculateBtn")),
          ExportBtn(Named<QPushButton>(form, "ExportBtn")),
          Button1(Named<QPushButton>(form, "Button1")),
          ChartsPopupMenu(Named<QMenu>(form, "ChartsPopupMenu"))
    {
    }

    gui::TChart* HistogramChart;
    gui::TChartSeries* Series1;
    QWidget* SeriesComboPanel;
    QComboBox* SeriesComboBox;
    QLabel* SourceDataMinLabel;
    QLabel* SourceDataMaxLabel;
    QLabel* SourceDataCountLabel;
    QGroupBox* HistogramSettingsGroupBox;
    QCheckBox* AutoCheckBox;
    QLineEdit* MinEdit;
    QLineEdit* MaxEdit;
    QLineEdit* CountEdit;
    QPushButton* CalculateBtn;
    QPushButton* ExportBtn;
    QPushButton* Button1;
    QMenu* ChartsPopupMenu;
};

class HistogramPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The form is bound to the chart before the parts are looked up, and both pointers live
        // until the fixture ends.
        form = std::make_unique<TPreviewHistogramForm>();
        form->Bind(&chart);
        ui = std::make_unique<TPreviewParts>(*form);
    }

    // A curve of the parameter with the given values at windows 1, 2, ...;
    // its marker series shows the first value.
    TParameterCurve* AddCurve(const std::string& parameter, const std::vector<double>& values)
    {
        // Line points sit at windows 1, 2, ...; the marker point at window 1 exists so the tests
        // can show that the preview does not offer marker series.
        TParameterCurve* curve = dependencies.AddCurve(parameter, &facade);
        for (std::size_t i = 0; i < values.size(); ++i) curve->LineSeries->AddXY(i + 1.0, values[i]);
        if (!values.empty()) curve->MarkerSeries->AddXY(1, values.front());
        return curve;
    }

    void Show()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // The series holds the stairs as drawn: one point per bin edge, n + 1 for n bins, the last
    // repeating the last count.
    std::vector<double> Xs() const { return ui->Series1->XValues(); }
    std::vector<double> Ys() const { return ui->Series1->YValues(); }

    TMessageRecorder messages;
    // Members are destroyed in reverse order, so the chart outlives the facade, the curves and the
    // form, whose series call RemoveSeries on it.
    gui::TChart chart;
    TFacadeChart facade{&chart};
    // The name given here is what each offered item carries in parentheses, as in "tau1 (Total)".
    TParameterDependencies dependencies{"Total"};
    std::unique_ptr<TPreviewHistogramForm> form;
    std::unique_ptr<TPreviewParts> ui;
};

}  // namespace

TEST_F(HistogramPreview, OffersCurvesWithPointsAndBinsTheFirst)
{
    AddCurve("tau1", {1, 2, 3, 4});
    AddCurve("tau2", {});
    AddCurve("F1", {0.5, 0.25});
    Show();
    // Marker series and curves without points are not offered.
    ASSERT_TRUE(ui->SeriesComboPanel->isVisible());
    ASSERT_EQ(ui->SeriesComboBox->count(), 2);
    EXPECT_EQ(ui->SeriesComboBox->itemText(0), "tau1 (Total)");
    EXPECT_EQ(ui->SeriesComboBox->itemText(1), "F1 (Total)");
    EXPECT_EQ(form->windowTitle(), "Preview Histogram");

    // 1 2 3 4: labels 1 and 4, floor(sqrt 4) = 2 bins of 1.5; the last bin is
    // closed, so 4 is counted with 3.
    EXPECT_EQ(ui->SourceDataMinLabel->text(), "1");
    EXPECT_EQ(ui->SourceDataMaxLabel->text(), "4");
    EXPECT_EQ(ui->SourceDataCountLabel->text(), "4");
    EXPECT_EQ(ui->MinEdit->text(), "1");
    EXPECT_EQ(ui->MaxEdit->text(), "4");
    // The count edit is disabled while Auto is on, and the count is floor(sqrt n) of the points.
    EXPECT_EQ(ui->CountEdit->text(), "2");
    EXPECT_FALSE(ui->CountEdit->isEnabled());
    EXPECT_EQ(Xs(), (std::vector<double>{1, 2.5, 4}));
    // Three points for two bins: the closing edge at 4 repeats the last bin's count.
    EXPECT_EQ(Ys(), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(ui->HistogramChart->Title(), "tau1 (Total)");
    EXPECT_EQ(ui->Series1->Title(), "tau1 (Total)");
    // The left axis starts fixed at 0 for bars, while its maximum stays automatic.
    EXPECT_DOUBLE_EQ(ui->HistogramChart->LeftAxis()->Minimum(), 0);
    EXPECT_FALSE(ui->HistogramChart->LeftAxis()->AutomaticMinimum());
    EXPECT_TRUE(ui->HistogramChart->LeftAxis()->AutomaticMaximum());
    ui->HistogramChart->Repaint();
    EXPECT_TRUE(ui->ExportBtn->isEnabled());

    // Another series.
    ui->SeriesComboBox->setCurrentIndex(1);
    // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand as a user's
    // choice would.
    emit ui->SeriesComboBox->activated(1);
    EXPECT_EQ(ui->SourceDataCountLabel->text(), "2");
    // Two values give floor(sqrt 2) = 1 bin, so two stair points.
    EXPECT_EQ(ui->CountEdit->text(), "1");
    EXPECT_EQ(Ys(), (std::vector<double>{2, 2}));
    EXPECT_EQ(ui->HistogramChart->Title(), "F1 (Total)");
}

// A window the fit has not analysed keeps its place in the curve as a gap
// (NaN): the preview bins the values only, and a curve of gaps alone has
// nothing to offer.
TEST_F(HistogramPreview, GapsOfUnanalysedWindowsAreNoValues)
{
    const double gap = std::nan("");
    AddCurve("tau1", {1, gap, 3, 4, gap});
    AddCurve("tau2", {gap, gap});
    AddCurve("F1", {gap, 0.5, 0.5});
    Show();
    ASSERT_EQ(ui->SeriesComboBox->count(), 2);
    EXPECT_EQ(ui->SeriesComboBox->itemText(0), "tau1 (Total)");
    EXPECT_EQ(ui->SeriesComboBox->itemText(1), "F1 (Total)");

    // 1 3 4: three values, floor(sqrt 3) = 1 bin over [1, 4].
    EXPECT_EQ(ui->SourceDataMinLabel->text(), "1");
    EXPECT_EQ(ui->SourceDataMaxLabel->text(), "4");
    EXPECT_EQ(ui->SourceDataCountLabel->text(), "3");
    EXPECT_EQ(ui->CountEdit->text(), "1");
    EXPECT_EQ(Xs(), (std::vector<double>{1, 4}));
    // One bin over [1, 4] holds all three values, and both stair points carry 3.
    EXPECT_EQ(Ys(), (std::vector<double>{3, 3}));

    // Equal values after a gap: one bar of the two values at 0.5.
    ui->SeriesComboBox->setCurrentIndex(1);
    emit ui->SeriesComboBox->activated(1);
    EXPECT_EQ(ui->SourceDataCountLabel->text(), "2");
    EXPECT_EQ(Xs(), (std::vector<double>{0.5}));
    EXPECT_EQ(Ys(), (std::vector<double>{2}));
    // A single bar gets the axis maximum 1.01 times its height, here 1.01·2.
    EXPECT_DOUBLE_EQ(ui->HistogramChart->LeftAxis()->Maximum(), 1.01 * 2);
}

TEST_F(HistogramPreview, OwnSettingsAgainstACountByHand)
{
    std::vector<double> values;
    uint32_t state = 7;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        // 300 values spread over [−5, 5).
        values.push_back(-5 + 10.0 * (state >> 8) / 16777216.0);
    }
    AddCurve("r0", values);
    Show();
    // floor(sqrt 300) = 17, as 17² = 289 and 18² = 324.
    EXPECT_EQ(ui->CountEdit->text(), "17");
    // Unchecking Auto enables the edits, so the values typed next are the ones read.
    ui->AutoCheckBox->click();
    EXPECT_TRUE(ui->CountEdit->isEnabled());
    ui->MinEdit->setText("-2");
    ui->MaxEdit->setText("3");
    ui->CountEdit->setText("5");
    ui->CalculateBtn->click();
    // Unit bins from −2: values below −2 or above 3 are not counted, and 3 itself goes to the
    // last, closed bin.
    std::vector<double> expected(5, 0.0);
    for (double v : values)
        for (int i = 0; i < 5; ++i)
            if ((v >= -2 + i && v < -1 + i) || (i == 4 && v == 3)) expected[static_cast<std::size_t>(i)] += 1;
    // Five bins give six stair points.
    ASSERT_EQ(ui->Series1->Count(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(ui->Series1->XValue(i), -2 + i);
        EXPECT_EQ(ui->Series1->YValue(i), expected[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(ui->Series1->YValue(5), expected[4]);
    // Auto back on: the edits take the labels again.
    ui->AutoCheckBox->click();
    EXPECT_FALSE(ui->MinEdit->isEnabled());
    EXPECT_EQ(ui->MinEdit->text(), ui->SourceDataMinLabel->text());
    EXPECT_EQ(ui->CountEdit->text(), "17");
}

TEST_F(HistogramPreview, EqualValuesGiveOneBarOfAllOfThem)
{
    AddCurve("bg", {5, 5, 5, 5, 5});
    Show();
    // The label is compared with FormatNumber(4, 5) rather than a literal, so the test follows
    // that formatter's output.
    EXPECT_EQ(ui->SourceDataMinLabel->text(), QString::fromStdString(FormatNumber(4, 5)));
    EXPECT_EQ(ui->SourceDataMaxLabel->text(), ui->SourceDataMinLabel->text());
    EXPECT_EQ(Xs(), (std::vector<double>{5}));
    EXPECT_EQ(Ys(), (std::vector<double>{5}));
    // Unlike the bars, a single bar sets both axis ends around its height: 0.99·5 and 1.01·5.
    EXPECT_DOUBLE_EQ(ui->HistogramChart->LeftAxis()->Minimum(), 0.99 * 5);
    EXPECT_DOUBLE_EQ(ui->HistogramChart->LeftAxis()->Maximum(), 1.01 * 5);

    // Values that are all negative are binned, not collapsed into one bar.
    AddCurve("shift", {-4, -3, -2, -1});
    // The combo box is emptied before FormShow refills it, which puts the new curve at index 1.
    ui->SeriesComboBox->clear();
    form->FormShow();
    ui->SeriesComboBox->setCurrentIndex(1);
    emit ui->SeriesComboBox->activated(1);
    // Width (−1 − (−4))/2 = 1.5 gives edges −4, −2.5 and −1.
    EXPECT_EQ(Xs(), (std::vector<double>{-4, -2.5, -1}));
    EXPECT_EQ(Ys(), (std::vector<double>{2, 2, 2}));
}

TEST_F(HistogramPreview, LabelsReadBackWithTheUsersDecimalSeparator)
{
    // The scope sets a comma separator for this whole test, and the form must read back the labels
    // it wrote with it.
    const rtl::TDecimalSeparatorScope comma(',');
    AddCurve("tau1", {1.5, 2, 2.5, 3.25});
    Show();
    EXPECT_EQ(ui->SourceDataMinLabel->text(), "1,5");
    EXPECT_EQ(ui->SourceDataMaxLabel->text(), "3,25");
    // No message box means the labels with commas converted without a warning.
    EXPECT_TRUE(messages.Boxes.empty());
    // Width (3.25 − 1.5)/2 = 0.875 puts the middle edge at 2.375; 1.5 and 2 fall below it, 2.5 and
    // 3.25 in the closed last bin.
    EXPECT_EQ(Xs(), (std::vector<double>{1.5, 2.375, 3.25}));
    EXPECT_EQ(Ys(), (std::vector<double>{2, 2, 2}));
}

TEST_F(HistogramPreview, UnreadableEditsWarnAndKeepThePreviousHistogram)
{
    AddCurve("tau1", {1, 2, 3, 4});
    Show();
    // Auto off makes Calculate read the edits instead of the labels.
    ui->AutoCheckBox->click();
    struct TCase {
        QLineEdit* edit;
        QString text;
        std::string warning;
    };
    const TCase cases[] = {
        {ui->CountEdit, "x", "Number of channels must be an integer value"},
        {ui->CountEdit, "2.5", "Number of channels must be an integer value"},
        {ui->CountEdit, "2000000000", "Number of channels must not exceed 100000"},
        {ui->MinEdit, "abc", "Can not convert to double"},
        {ui->MaxEdit, "", "Can not convert to double"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // All three edits are reset per case so that only the edit under test holds a bad value.
        ui->MinEdit->setText("1");
        ui->MaxEdit->setText("4");
        ui->CountEdit->setText("2");
        c.edit->setText(c.text);
        // Clearing the boxes before the click lets the test demand exactly one warning.
        messages.Boxes.clear();
        ui->CalculateBtn->click();
        ASSERT_EQ(messages.Boxes.size(), 1u);
        EXPECT_EQ(messages.Boxes[0].Text, c.warning);
        EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Warning);
        // The warning leaves the focus on the offending edit.
        EXPECT_TRUE(c.edit->hasFocus());
        // A refused input keeps the stairs of the last good calculation, 2 2 2.
        EXPECT_EQ(Ys(), (std::vector<double>{2, 2, 2}));
    }
    // A count of 0 empties the histogram but still sets the title.
    ui->CountEdit->setText("0");
    ui->MinEdit->setText("1");
    ui->MaxEdit->setText("4");
    ui->HistogramChart->SetTitle("old");
    ui->CalculateBtn->click();
    // A count of 0 raises no warning here but leaves the series empty.
    EXPECT_EQ(ui->Series1->Count(), 0);
    EXPECT_EQ(ui->HistogramChart->Title(), "tau1 (Total)");
    ui->HistogramChart->Repaint();
    // After a repaint of the empty chart the export button is disabled.
    EXPECT_FALSE(ui->ExportBtn->isEnabled());
    // Min above max draws nothing.
    ui->MinEdit->setText("4");
    ui->MaxEdit->setText("1");
    ui->CountEdit->setText("2");
    ui->CalculateBtn->click();
    // Min above max also empties the series; no warning is checked for it.
    EXPECT_EQ(ui->Series1->Count(), 0);
}

TEST_F(HistogramPreview, EmptyStatesAndClosing)
{
    // Only marker series hold points: nothing is offered.
    TParameterCurve* curve = AddCurve("tau1", {});
    // The only point is on the marker series, which the preview never offers.
    curve->MarkerSeries->AddXY(1, 3);
    Show();
    EXPECT_EQ(ui->SeriesComboBox->count(), 0);
    // With nothing offered, the settings group and Calculate are disabled and the count labels
    // read 0.
    EXPECT_FALSE(ui->HistogramSettingsGroupBox->isEnabled());
    EXPECT_FALSE(ui->CalculateBtn->isEnabled());
    EXPECT_EQ(ui->SourceDataCountLabel->text(), "0");
    EXPECT_EQ(ui->CountEdit->text(), "0");
    EXPECT_EQ(ui->HistogramChart->Title(), "");
    EXPECT_EQ(ui->Series1->Count(), 0);
    // Button1 closes the form.
    ui->Button1->click();
    EXPECT_FALSE(form->isVisible());

    // Closing drops the values taken from the chart; a later showing
    // without a chart hides the series choice.
    AddCurve("tau2", {1, 2});
    Show();
    // Only tau2 has line points, so the form holds its two values.
    EXPECT_EQ(form->SourceCount(), 2);
    ui->Button1->click();
    // Closing clears the values taken from the chart.
    EXPECT_TRUE(form->SourceValues().empty());
    // Without a chart the values are handed over directly and the series choice is hidden.
    form->Bind(nullptr);
    form->SetSourceValues({3, 3.5, 4}, "values");
    Show();
    EXPECT_FALSE(ui->SeriesComboPanel->isVisible());
    EXPECT_EQ(ui->SourceDataCountLabel->text(), "3");
    // Three values give one bin, so two stair points.
    EXPECT_EQ(ui->Series1->Count(), 2);
    ui->Button1->click();
    // Values handed over directly survive closing, unlike those taken from the chart.
    EXPECT_EQ(form->SourceValues().size(), 3u);
}

TEST_F(HistogramPreview, ExportWritesTheStairsAsTabSeparatedText)
{
    AddCurve("tau1", {1, 2, 3, 4});
    Show();
    TTempFolder folder;
    const std::string path = folder.File("h.txt");
    // The chooser callback returns the temporary path, so no file dialog opens.
    form->SetOnChooseFile([&](const QString&, const QString&, const QString&) { return QString::fromStdString(path); });
    ui->ExportBtn->click();
    // Binary mode keeps the \r\n line ends exactly as written.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // The one chart-export layout: the bottom axis title, each series title
    // with the left axis title, then a row per point.
    const QString axis = ui->HistogramChart->BottomAxis()->Title();
    // Each row ends with a tab, and an empty bottom axis title is written as X.
    EXPECT_EQ(text.str(), (axis.isEmpty() ? QStringLiteral("X") : axis).toStdString() +
                              "\ttau1 (Total), Count\t\r\n1\t2\t\r\n2.5\t2\t\r\n4\t2\t\r\n");
    // The popup offers the chart items.
    QStringList items;
    for (QAction* action : ui->ChartsPopupMenu->actions())
        if (!action->isSeparator()) items << action->text();
    EXPECT_EQ(items, (QStringList{"Default view", "Customize Chart...", "Export to ASCII file", "Copy to Clipboard",
                                  "Save to BMP file", "Save settings", "Load settings", "Reset settings"}));
}

TEST_F(HistogramPreview, Picture)
{
    std::vector<double> values;
    uint32_t state = 3;
    for (int i = 0; i < 400; ++i) {
        // Roughly bell-shaped: the mean of four uniform numbers.
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            sum += (state >> 8) / 16777216.0;
        }
        // Each value is 2 plus the mean of four numbers in [0, 1), so it lies in [2, 3).
        values.push_back(2.0 + sum / 4);
    }
    AddCurve("tau1", values);
    AddCurve("F1", {0.5, 0.25});
    form->resize(720, 460);
    Show();
    ui->HistogramChart->Repaint();
    QApplication::processEvents();
    const QImage picture = form->grab().toImage();
    const QString path = guitest::SavePicture(picture, QStringLiteral("Histogrampreview.png"));
    SCOPED_TRACE(path.toStdString());
    // The plot rectangle is mapped from chart to form coordinates so that it indexes the grabbed
    // picture.
    const QRect plot = ui->HistogramChart->ChartRect().translated(ui->HistogramChart->mapTo(form.get(), QPoint(0, 0)));
    // More than 2000 pixels near pure green lie inside the plot, 2 pixels in from its edges.
    EXPECT_GT(guitest::CountPixels(picture, plot.adjusted(2, 2, -2, -2), QColor(0, 255, 0), 60), 2000);

    // One bar of equal values is visible too.
    AddCurve("bg", {5, 5, 5});
    form->FormShow();
    // bg is the third item offered, after tau1 and F1.
    ui->SeriesComboBox->setCurrentIndex(2);
    emit ui->SeriesComboBox->activated(2);
    ui->HistogramChart->Repaint();
    QApplication::processEvents();
    const QImage single = form->grab().toImage();
    guitest::SavePicture(single, QStringLiteral("Histogrampreview-single.png"));
}

// The tallest bar keeps room above it with a tick label there, and the
// picture the chart saves shows every label whole, also the right-most one
// of small values ("1.200E-2").
TEST_F(HistogramPreview, TallestBarHasHeadroomAndTheSavedPictureKeepsItsLabels)
{
    std::vector<double> values;
    // Because 7 and 40 share no factor, (i·7) % 40 takes each of 0..39 once, spreading 40 values
    // over [0.0005, 0.012].
    for (int i = 0; i < 40; ++i) values.push_back(0.0005 + 0.0115 * ((i * 7) % 40) / 39.0);
    // The extra 0.012 repeats the maximum, so the tallest bar may hold it twice.
    values.push_back(0.012);
    AddCurve("F1", values);
    form->resize(640, 420);
    Show();
    gui::TChart* chart = ui->HistogramChart;
    chart->Repaint();
    QApplication::processEvents();
    const double top = ui->Series1->MaxYValue();
    const int topPixel = chart->LeftAxis()->CalcPosValue(top);
    // Pixel rows grow downward, so a bar top more than 4 pixels below the plot's top leaves room
    // above it.
    EXPECT_GT(topPixel, chart->ChartRect().top() + 4);
    bool labelAbove = false;
    for (const gui::TTickLabel& label : chart->LeftAxis()->TickLabels())
        labelAbove = labelAbove || label.Rect.center().y() < topPixel - 2;
    EXPECT_TRUE(labelAbove);
    // Each fault found in the form's tick labels is reported as its own failure.
    for (const std::string& fault : guitest::TickLabelFaults(form.get())) ADD_FAILURE() << fault;

    TTempFolder folder;
    const std::string file = folder.File("histogram.bmp");
    QString error;
    ASSERT_TRUE(chart->SaveToBitmapFile(QString::fromStdString(file), error)) << error.toStdString();
    QImage saved(QString::fromStdString(file));
    // The saved bitmap has the chart's size, so label rectangles in chart coordinates can be
    // tested against it directly.
    ASSERT_EQ(saved.size(), chart->size());
    guitest::SavePicture(saved, QStringLiteral("Histogrampreview-export.png"));
    const std::vector<gui::TTickLabel> bottom = chart->BottomAxis()->TickLabels();
    ASSERT_FALSE(bottom.empty());
    // Every bottom tick label, including the right-most one, must lie wholly inside the saved
    // picture.
    for (const gui::TTickLabel& label : bottom)
        EXPECT_TRUE(QRect(QPoint(0, 0), saved.size()).contains(label.Rect)) << label.Text.toStdString();
}
