/*
 * Drives the chart configuration dialog and its colour helpers the way a user would, then checks
 * what reaches the chart. Each test builds a chart with four curves and a dialog over it. It finds
 * controls by object name through Named, edits them with clicks, typing or direct setters, and
 * presses OK or Cancel. Modal windows, such as the colour picker or the dialog shown by
 * ShowChartConfigDialog, block in their own event loop, so TModalAnswer must exist before the
 * blocking call to answer them from a timer. TMessageRecorder captures the error boxes that
 * validation raises, and some tests save screenshots for visual review.
 */
#include "views/Chartconfig.h"

#include "Chartfixture.h"
#include "Guitestmain.h"
#include "Messagerecorder.h"
#include "Named.h"

#include "gui/Colorcombo.h"
#include "gui/Stringgrid.h"
#include "rtl/Exceptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QColorDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace views;

namespace {

// A dialog prepared for the fixture's chart with every page and option.
class ChartConfigDialog : public ::testing::Test {
protected:
    // Prepare runs after both members are built, so it sees the fixture's chart with all its
    // curves. Tests that need another set of pages build a second dialog rather than re-preparing
    // this one.
    void SetUp() override { dialog.Prepare(ccAllPages); }
    // Ticks a check box as a user does, so that its click handling runs.
    static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // selectAll first makes the typed keys replace the whole text; without it "-5" would be
    // appended to the shown minimum "1" and read as "1-5".
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // A real click on OK runs the dialog's own check-and-apply path, including the error boxes and
    // page switching that a direct call would also need to reproduce.
    void PressOk() { QTest::mouseClick(Named<QPushButton>(dialog, "OkBtn"), Qt::LeftButton); }

    // Declared before dialog because the dialog is built from fixture.chart.get(); members die in
    // reverse order, so the dialog goes before the chart it points at.
    TChartFixture fixture;
    TTeeChartConfigDlg dialog{fixture.chart.get()};
    // Collects the message boxes and beeps raised while the test runs; tests clear or count its
    // Boxes.
    TMessageRecorder messages;
};

// Answers the next modal window with `act` once it is shown; a window that
// never opens leaves no timer behind for later tests.
class TModalAnswer {
public:
    // The act runs only from a timer tick inside the event loop of the blocking call, so the
    // object must be constructed before that call and must outlive it.
    explicit TModalAnswer(std::function<void(QWidget*)> act) : act_(std::move(act))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A tick that finds no modal window does nothing, so polling goes on every 10 ms until
            // the window appears.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Stopping before act runs means a second tick, delivered while act spins its own
                // events, cannot answer the same or a later window again.
                timer_.stop();
                answered_ = true;
                act_(modal);
            }
        });
        timer_.start();
    }
    // Fails the test if no tick ever found a modal window; the timer dies with this object, so it
    // cannot fire into the next test.
    ~TModalAnswer() { EXPECT_TRUE(answered_) << "no modal window opened"; }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    bool answered_ = false;
};

}  // namespace

// ScaleColor takes each of the three low bytes times the factor, truncates, clamps at 255 and
// leaves the top byte as it is, as the cases below trace.
TEST(ChartColours, ScaleColorMultipliesEachByteAndKeepsTheTop)
{
    const struct {
        unsigned color;
        double factor;
        unsigned expected;
    } cases[] = {
        // 0x20 * 0.9 = 28.8 -> 28, 0x40 * 0.9 = 57.6 -> 57, 0x80 * 0.9 = 115.2 -> 115
        {0x00804020, 0.9, (115u << 16) | (57u << 8) | 28u},
        {0x00FFFFFF, 0.9, (229u << 16) | (229u << 8) | 229u},  // 229.5 truncated
        {0x00FF8001, 2.0, (255u << 16) | (255u << 8) | 2u},    // 510 and 256 clamp to 255
        {0xFF00000F, 0.5, 0xFF000007},                         // the top byte stays
        {0x00123456, 1.0, 0x00123456},
        {0x00123456, 0.0, 0x00000000},
    };
    // Both sides are compared as unsigned, so a case with the top byte 0xFF is checked bit for bit
    // instead of as a negative int.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<unsigned>(ScaleColor(static_cast<int>(c.color), c.factor)), c.expected)
            << std::hex << c.color << " * " << c.factor;
    // Stored colours keep red in the low byte.
    EXPECT_EQ(ColorToInt(QColor(0x11, 0x22, 0x33)), 0x332211);
    // IntToColor reverses ColorToInt: the low byte 0x11 becomes red and the high byte 0x33 becomes
    // blue.
    EXPECT_EQ(IntToColor(0x332211), QColor(0x11, 0x22, 0x33));
    // The QColor overload scales each channel the same way: 200*0.9=180, 100*0.9=90, 10*0.9=9.
    EXPECT_EQ(ScaleColor(QColor(200, 100, 10), 0.9), QColor(180, 90, 9));
}

TEST(ChartColours, SelectColorReturnsTheChoiceOrTheStartOnCancel)
{
    {
        // The braces end this answer before the next one is made, so its destructor checks that
        // the first picker really opened. The picker must start at the passed colour and offer no
        // alpha channel.
        TModalAnswer answer([](QWidget* modal) {
            auto* picker = qobject_cast<QColorDialog*>(modal);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->currentColor(), QColor(Qt::red));
            EXPECT_FALSE(picker->testOption(QColorDialog::ShowAlphaChannel));
            picker->setCurrentColor(QColor(0x10, 0x80, 0x30));
            picker->accept();
        });
        EXPECT_EQ(SelectColor(Qt::red), QColor(0x10, 0x80, 0x30));
    }
    // A rejected picker makes SelectColor give back its argument unchanged.
    TModalAnswer answer([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(SelectColor(Qt::blue), QColor(Qt::blue));
}

// Every named accessor throws rtl::Exception with the fixed prefix, the quoted name and the kind
// of name (Item, Control or Axis). The lookup is exact: "Background" and "X axis" are accepted
// elsewhere, while "background", "X axis" for the label getters and "Y" for GetAutomatic are
// refused.
TEST_F(ChartConfigDialog, NamedAccessorsRefuseUnknownNames)
{
    const std::string prefix = "Internal error of TeeChart ConfigDlg: ";
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { dialog.GetColor("Title"); }, "\"Title\" is wrong Item!"},
        {[&] { dialog.SetColor("background", Qt::red); }, "\"background\" is wrong Item!"},
        {[&] { dialog.SetPageVisible("Series page", true); }, "\"Series page\" is wrong Control!"},
        {[&] { dialog.GetTitle("X"); }, "\"X\" is wrong Item!"},
        {[&] { dialog.SetTitleOnMainAxis("X2 axis", true); }, "\"X2 axis\" is wrong Item!"},
        {[&] { dialog.GetAutomatic("Y"); }, "\"Y\" is wrong Item!"},
        {[&] { dialog.GetLabelFormat("X axis"); }, "\"X axis\" is wrong Axis!"},
        {[&] { dialog.SetLogarithmic("Z", true); }, "\"Z\" is wrong Axis!"},
        {[&] { dialog.GetIncrement("X2"); }, "\"X2\" is wrong Axis!"},
        {[&] { dialog.SetMinimum("Y2", 1); }, "\"Y2\" is wrong Axis!"},
        {[&] { dialog.GetAxis("Z"); }, "\"Z\" is wrong Axis!"},
    };
    // If the call returns normally, ADD_FAILURE records it and the loop still tries the remaining
    // cases.
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const rtl::Exception& error) {
            EXPECT_EQ(error.what(), prefix + c.message);
        }
    }
    // The secondary names map to the top and right axes of the chart.
    EXPECT_EQ(dialog.GetAxis("X2"), fixture.chart->TopAxis());
    EXPECT_EQ(dialog.GetAxis("Y2"), fixture.chart->RightAxis());

    // Without a chart, filling a page throws. The inner catch checks the text and rethrows, so
    // EXPECT_THROW still sees the exception type.
    TTeeChartConfigDlg orphan(nullptr);
    EXPECT_THROW(
        {
            try {
                orphan.FillAxesPage();
            } catch (const rtl::Exception& error) {
                EXPECT_STREQ(error.what(), "Internal error of TeeChart ConfigDlg: TeeChart pointer is NULL!");
                throw;
            }
        },
        rtl::Exception);
}

TEST_F(ChartConfigDialog, FlagsChoosePagesAndOptions)
{
    // With only the axes and labels flags, the other pages are hidden, the first shown page is
    // current, and the auto-format and auto-title boxes stay hidden. Under ccAllPages they show,
    // but the logarithmic box is hidden under both.
    TTeeChartConfigDlg partial(fixture.chart.get());
    partial.Prepare(ccAxesPage | ccLabelsPage);
    EXPECT_FALSE(partial.GetPageVisible("Window page"));
    EXPECT_FALSE(partial.GetPageVisible("Curves page"));
    EXPECT_TRUE(partial.GetPageVisible("Axes page"));
    EXPECT_TRUE(partial.GetPageVisible("Labels page"));
    EXPECT_EQ(Named<QTabWidget>(partial, "Pages")->currentWidget(), Named<QWidget>(partial, "AxesPage"));
    EXPECT_TRUE(Named<QCheckBox>(partial, "BottomLabelsAutoFormatCheckBox")->isHidden());
    EXPECT_TRUE(Named<QCheckBox>(partial, "LeftAxisAutoTitleCheckBox")->isHidden());

    for (const char* page : {"Window page", "Curves page", "Axes page", "Labels page"})
        EXPECT_TRUE(dialog.GetPageVisible(page)) << page;
    EXPECT_EQ(Named<QTabWidget>(dialog, "Pages")->currentWidget(), Named<QWidget>(dialog, "WindowPage"));
    EXPECT_FALSE(Named<QCheckBox>(dialog, "BottomLabelsAutoFormatCheckBox")->isHidden());
    EXPECT_FALSE(Named<QCheckBox>(dialog, "LeftAxisAutoTitleCheckBox")->isHidden());
    EXPECT_TRUE(Named<QCheckBox>(dialog, "LeftAxisLogarithmicCheckBox")->isHidden());

    int context = 0;
    // SetOnHelp is static and outlives the test, so it is reset to nullptr before the checks;
    // otherwise a later help click would call a lambda that holds a dead local. The help button
    // hands over context 1000.
    TTeeChartConfigDlg::SetOnHelp([&](int asked) { context = asked; });
    QTest::mouseClick(Named<QPushButton>(dialog, "HelpBtn"), Qt::LeftButton);
    TTeeChartConfigDlg::SetOnHelp(nullptr);
    EXPECT_EQ(context, 1000);
}

TEST_F(ChartConfigDialog, WindowPageColoursReachTheChart)
{
    gui::TChart& chart = *fixture.chart;
    // The window page's four boxes are filled from the chart: background, panel, the bottom axis
    // grid colour and the title colour.
    EXPECT_EQ(dialog.GetColor("Background"), chart.BackColor());
    EXPECT_EQ(dialog.GetColor("Margins"), chart.PanelColor());
    EXPECT_EQ(dialog.GetColor("Grid"), chart.BottomAxis()->GridColor());
    EXPECT_EQ(dialog.GetColor("Fonts"), chart.TitleColor());

    // Default refills the boxes with grey, silver, black and the palette's button colour.
    QTest::mouseClick(Named<QPushButton>(dialog, "DefaultBtn"), Qt::LeftButton);
    EXPECT_EQ(dialog.GetColor("Background"), QColor(0x808080));
    EXPECT_EQ(dialog.GetColor("Grid"), QColor(0xC0C0C0));
    EXPECT_EQ(dialog.GetColor("Fonts"), QColor(Qt::black));
    EXPECT_EQ(dialog.GetColor("Margins"), QApplication::palette().color(QPalette::Button));

    // Colour names map to the standard values, for example Navy to 0x000080, Olive to 0x808000 and
    // Teal to 0x008080.
    Named<gui::TColorComboBox>(dialog, "BackgroundColorBox")->setCurrentText("Navy");
    Named<gui::TColorComboBox>(dialog, "GridColorBox")->setCurrentText("Olive");
    Named<gui::TColorComboBox>(dialog, "FontColorBox")->setCurrentText("Yellow");
    Named<gui::TColorComboBox>(dialog, "MarginsColorBox")->setCurrentText("Teal");
    PressOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(chart.BackColor(), QColor(0x000080));
    EXPECT_EQ(chart.PanelColor(), QColor(0x008080));
    // OK applies one grid colour and one font colour to both the bottom and left axes, and the
    // font colour also reaches the chart title.
    for (const gui::TChartAxis* axis : {chart.BottomAxis(), chart.LeftAxis()}) {
        EXPECT_EQ(axis->GridColor(), QColor(0x808000));
        EXPECT_EQ(axis->LabelFontColor(), QColor(0xFFFF00));
    }
    EXPECT_EQ(chart.TitleColor(), QColor(0xFFFF00));
}

TEST_F(ChartConfigDialog, CurvesPageListsCurvesWithPointsAndAppliesTheirLook)
{
    // Cells, GetCheckBoxState and SetCurrentCell take the column first, while model()->index takes
    // the row first. Row 0 is the header and column 0 holds the shown box. Column 1 is the colour
    // swatch, column 2 the name and column 3 the width, which is "-" for curves that are not
    // lines. Columns 4 and 5 are hidden.
    gui::TAdvStringGrid* grid = Named<gui::TAdvStringGrid>(dialog, "CurvesGrid");
    ASSERT_TRUE(grid->isEnabled());
    ASSERT_EQ(grid->RowCount(), 4);  // header + the three curves with points
    EXPECT_EQ(grid->Cells(2, 0), "Name");
    EXPECT_EQ(grid->Cells(3, 0), "Width");
    EXPECT_EQ(grid->Cells(2, 1), "Lifetime");
    EXPECT_EQ(grid->Cells(3, 1), "2");
    EXPECT_EQ(grid->Cells(2, 2), "Amplitude");
    EXPECT_EQ(grid->Cells(3, 2), "-");
    EXPECT_EQ(grid->Cells(2, 3), "Residual");
    EXPECT_TRUE(grid->GetCheckBoxState(0, 1));
    EXPECT_FALSE(grid->IsHiddenColumn(0));
    EXPECT_FALSE(grid->IsHiddenColumn(1));
    EXPECT_TRUE(grid->IsHiddenColumn(4));
    EXPECT_TRUE(grid->IsHiddenColumn(5));

    // Only the shown box and the width of line curves can be edited.
    grid->SetCurrentCell(0, 1);
    EXPECT_FALSE(grid->ShowEditor());  // a box, no text
    grid->SetCurrentCell(2, 1);
    EXPECT_FALSE(grid->ShowEditor());
    grid->SetCurrentCell(3, 2);
    EXPECT_FALSE(grid->ShowEditor());
    grid->SetCurrentCell(3, 1);
    ASSERT_TRUE(grid->ShowEditor());
    // The edited width stays in the grid until OK applies it.
    grid->SetEditorText("4");
    grid->HideEditor();

    // The dialog must be on screen for visualRect and mouse clicks to hit real cell positions.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Named<QTabWidget>(dialog, "Pages")->setCurrentWidget(Named<QWidget>(dialog, "CurvesPage"));
    // A click on the shown box of a row hides its curve.
    const QRect shown = grid->visualRect(grid->model()->index(3, 0));
    // The click lands 10 px inside the left edge of the Residual row's first cell, where the shown
    // box is drawn.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(shown.left() + 10, shown.center().y()));
    EXPECT_FALSE(grid->GetCheckBoxState(0, 3));
    // A click on a swatch picks the curve's colour.
    TModalAnswer answer([](QWidget* modal) {
        auto* picker = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        // The picker starts at the Amplitude curve's colour, since the click is on that row's
        // swatch.
        EXPECT_EQ(picker->currentColor(), QColor(0x20, 0x40, 0xC0));
        picker->setCurrentColor(QColor(0x00, 0xC8, 0x64));
        picker->accept();
    });
    const QRect swatch = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, swatch.center());
    guitest::SavePicture(dialog.grab().toImage(), "chartconfig-curves-edited.png");
    PressOk();

    // Lifetime keeps its shown box because only Residual's box was clicked.
    EXPECT_EQ(fixture.lifetime->Width(), 4);
    EXPECT_TRUE(fixture.lifetime->Active());
    EXPECT_EQ(fixture.amplitude->Color(), QColor(0x00, 0xC8, 0x64));
    EXPECT_EQ(fixture.amplitude->OutlineColor(), QColor(0x00, 180, 90));  // 0.9 of each byte
    EXPECT_FALSE(fixture.residual->Active());
    // The empty curve is not listed and keeps its look.
    EXPECT_EQ(fixture.empty->Color(), QColor(Qt::darkCyan));
    EXPECT_EQ(fixture.empty->Width(), 3);
}

// A curve width beyond what the dialog offers (a stored 1,000,000 makes each
// drawing take most of a second) is shown and applied at the largest width.
TEST(ChartConfigCurves, WidthIsHeldToTheRangeTheDialogOffers)
{
    TChartFixture fixture;
    // The width is set directly on the series, past anything the dialog would accept.
    fixture.lifetime->SetWidth(1000000);
    TTeeChartConfigDlg dialog(fixture.chart.get());
    dialog.Prepare(ccAllPages);
    gui::TAdvStringGrid* grid = Named<gui::TAdvStringGrid>(dialog, "CurvesGrid");
    // The grid shows the clamped width, not the stored 1000000.
    EXPECT_EQ(grid->Cells(3, 1).toInt(), gui::TChartSeries::MaxWidth);
    grid->SetCurrentCell(3, 1);
    ASSERT_TRUE(grid->ShowEditor());
    auto* editor = qobject_cast<QLineEdit*>(grid->EditorWidget());
    ASSERT_NE(editor, nullptr);
    // The editor limits typed input to MinWidth..MaxWidth.
    const auto* validator = qobject_cast<const QIntValidator*>(editor->validator());
    ASSERT_NE(validator, nullptr);
    EXPECT_EQ(validator->bottom(), gui::TChartSeries::MinWidth);
    EXPECT_EQ(validator->top(), gui::TChartSeries::MaxWidth);
    grid->HideEditor();
    // SetCells writes past the validator, so the clamping that OK does on its own is what the last
    // check proves.
    grid->SetCells(3, 1, QStringLiteral("1000000"));
    QTest::mouseClick(Named<QPushButton>(dialog, "OkBtn"), Qt::LeftButton);
    EXPECT_EQ(fixture.lifetime->Width(), gui::TChartSeries::MaxWidth);
}

TEST(ChartConfigCurves, ChartWithOnlyEmptyCurvesShowsNoCurvesAndKeepsThem)
{
    gui::TChart chart;
    // The chart's only curve has no points, so the grid lists nothing.
    gui::TChartSeries* series = chart.AddSeries(gui::TSeriesKind::Line);
    series->SetColor(Qt::blue);
    series->SetActive(false);
    TTeeChartConfigDlg dialog(&chart);
    dialog.Prepare(ccAllPages);
    // A disabled grid with one "No Curves" row and the box and swatch columns hidden leaves
    // nothing to click.
    EXPECT_FALSE(Named<gui::TAdvStringGrid>(dialog, "CurvesGrid")->isEnabled());
    EXPECT_EQ(Named<gui::TAdvStringGrid>(dialog, "CurvesGrid")->RowCount(), 2);
    EXPECT_EQ(Named<gui::TAdvStringGrid>(dialog, "CurvesGrid")->Cells(2, 1), "No Curves");
    EXPECT_TRUE(Named<gui::TAdvStringGrid>(dialog, "CurvesGrid")->IsHiddenColumn(0));
    EXPECT_TRUE(Named<gui::TAdvStringGrid>(dialog, "CurvesGrid")->IsHiddenColumn(1));
    Named<QTabWidget>(dialog, "Pages")->setCurrentWidget(Named<QWidget>(dialog, "CurvesPage"));
    guitest::SavePicture(dialog.grab().toImage(), "chartconfig-no-curves.png");
    // The OK handler is called directly; it still accepts, and the unlisted curve keeps its colour
    // and hidden state.
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(series->Color(), QColor(Qt::blue));
    EXPECT_FALSE(series->Active());
}

TEST_F(ChartConfigDialog, AxesPageTitlesRangesAndAutomaticRange)
{
    gui::TChart& chart = *fixture.chart;
    // The left title sits on the right axis: the edit shows it, "Title:" clear.
    EXPECT_EQ(dialog.GetTitle("Y axis"), "Lifetime, ns");
    EXPECT_FALSE(dialog.GetTitleOnMainAxis("Y axis"));
    EXPECT_EQ(dialog.GetTitle("X axis"), "Window position, s");
    EXPECT_TRUE(dialog.GetTitleOnMainAxis("X axis"));
    // Automatic range: the edits are locked and show the data range.
    EXPECT_TRUE(dialog.GetAutomatic("X axis"));
    EXPECT_FALSE(Named<QLineEdit>(dialog, "BottomAxisMinEdit")->isEnabled());
    // With an automatic range, the locked edits show the data range of the Lifetime points: x from
    // 1 to 250 and a largest y of 12.5.
    EXPECT_EQ(Named<QLineEdit>(dialog, "BottomAxisMinEdit")->text(), "1");
    EXPECT_EQ(Named<QLineEdit>(dialog, "BottomAxisMaxEdit")->text(), "250");
    EXPECT_EQ(Named<QLineEdit>(dialog, "LeftAxisMaxEdit")->text(), "12.5");

    // Unchecking automatic range enables the min and max edits and their labels.
    Click(Named<QCheckBox>(dialog, "BottomAxisAutoRangeCheckBox"));
    EXPECT_TRUE(Named<QLineEdit>(dialog, "BottomAxisMinEdit")->isEnabled());
    EXPECT_TRUE(Named<QLabel>(dialog, "BottomAxisMaxLabel")->isEnabled());
    Type(Named<QLineEdit>(dialog, "BottomAxisMinEdit"), "-5");
    // "1E3" is accepted as 1000.
    Type(Named<QLineEdit>(dialog, "BottomAxisMaxEdit"), "1E3");
    // Checking the box moves the title to the left axis; clicking the checked bottom box moves its
    // title to the top axis.
    Click(Named<QCheckBox>(dialog, "LeftAxisTitleCheckBox"));  // the title moves to the left axis
    Type(Named<QLineEdit>(dialog, "LeftAxisTitleEdit"), "Tau, ns");
    Click(Named<QCheckBox>(dialog, "BottomAxisTitleCheckBox"));  // and this one to the top axis
    PressOk();

    EXPECT_FALSE(chart.BottomAxis()->Automatic());
    EXPECT_EQ(chart.BottomAxis()->Minimum(), -5);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 1000);
    // The left axis range was not touched, so it stays automatic.
    EXPECT_TRUE(chart.LeftAxis()->Automatic());
    EXPECT_EQ(chart.LeftAxis()->Title(), "Tau, ns");
    EXPECT_EQ(chart.RightAxis()->Title(), "");
    EXPECT_EQ(chart.BottomAxis()->Title(), "");
    EXPECT_EQ(chart.TopAxis()->Title(), "Window position, s");
}

TEST_F(ChartConfigDialog, ClearingTheLeftTitleMovesItToTheRightAxis)
{
    // The chart is changed after SetUp filled the page, so FillAxesPage must run again to pick up
    // the new titles.
    fixture.chart->LeftAxis()->SetTitle("Tau");
    fixture.chart->RightAxis()->SetTitle("");
    dialog.FillAxesPage();
    ASSERT_TRUE(dialog.GetTitleOnMainAxis("Y axis"));
    // Clearing the checked box sends the title from the left axis to the right one.
    Click(Named<QCheckBox>(dialog, "LeftAxisTitleCheckBox"));
    PressOk();
    EXPECT_EQ(fixture.chart->LeftAxis()->Title(), "");
    EXPECT_EQ(fixture.chart->RightAxis()->Title(), "Tau");
}

TEST_F(ChartConfigDialog, LabelsPageIncrementOverlappingAndFormats)
{
    gui::TChart& chart = *fixture.chart;
    // A non-zero increment clears "Automatic", and separation 0 clears "No overlapping" on the
    // left labels. The bottom axis keeps increment 0, so it shows automatic with its increment
    // edit and overlap box locked.
    chart.LeftAxis()->SetIncrement(2.5);
    chart.LeftAxis()->SetLabelsSeparation(0);
    chart.LeftAxis()->SetLabelFormat("0.0E+");
    chart.SetTag(tagAutoFormatBottom);
    // The chart is changed after SetUp, so the labels page is filled again.
    dialog.FillLabelsPage();
    EXPECT_FALSE(dialog.GetAutomatic("Y labels"));
    EXPECT_EQ(Named<QLineEdit>(dialog, "LeftLabelsIncrementEdit")->text(), "2.5");
    EXPECT_FALSE(dialog.GetNoOverlapping("Y"));
    EXPECT_TRUE(Named<QLineEdit>(dialog, "LeftLabelsIncrementEdit")->isEnabled());
    EXPECT_TRUE(dialog.GetAutomatic("X labels"));
    EXPECT_TRUE(dialog.GetNoOverlapping("X"));
    EXPECT_FALSE(Named<QLineEdit>(dialog, "BottomLabelsIncrementEdit")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>(dialog, "BottomLabelsNoOverlappingCheckBox")->isEnabled());

    // Clearing "Automatic" offers the increment the axis would choose.
    Click(Named<QCheckBox>(dialog, "BottomLabelsAutoLabelsCheckBox"));
    EXPECT_TRUE(Named<QLineEdit>(dialog, "BottomLabelsIncrementEdit")->isEnabled());
    // The offered increment equals the axis's own CalcIncrement, which is positive.
    EXPECT_DOUBLE_EQ(dialog.GetIncrement("X"), chart.BottomAxis()->CalcIncrement());
    EXPECT_GT(dialog.GetIncrement("X"), 0);
    Type(Named<QLineEdit>(dialog, "BottomLabelsIncrementEdit"), "50");
    // Unchecking "No overlapping" here is written to the chart as separation 0.
    Click(Named<QCheckBox>(dialog, "BottomLabelsNoOverlappingCheckBox"));
    // Checking it again on the left sets 0 and "No overlapping".
    Click(Named<QCheckBox>(dialog, "LeftLabelsAutoLabelsCheckBox"));
    EXPECT_EQ(Named<QLineEdit>(dialog, "LeftLabelsIncrementEdit")->text(), "0");
    EXPECT_TRUE(dialog.GetNoOverlapping("Y"));

    // The automatic format boxes come from the tag word; an automatic format
    // follows the first curve: largest x 250, largest y 12.5.
    EXPECT_TRUE(Named<QCheckBox>(dialog, "BottomLabelsAutoFormatCheckBox")->isChecked());
    EXPECT_FALSE(Named<QLineEdit>(dialog, "BottomLabelsFormatEdit")->isEnabled());
    // The locked bottom format is the automatic one for a largest x of 250.
    EXPECT_EQ(dialog.GetLabelFormat("X"), "##0.###");
    EXPECT_FALSE(Named<QCheckBox>(dialog, "LeftLabelsAutoFormatCheckBox")->isChecked());
    EXPECT_TRUE(Named<QLineEdit>(dialog, "LeftLabelsFormatEdit")->isEnabled());
    EXPECT_EQ(dialog.GetLabelFormat("Y"), "0.0E+");
    Click(Named<QCheckBox>(dialog, "LeftLabelsAutoFormatCheckBox"));
    EXPECT_FALSE(Named<QLineEdit>(dialog, "LeftLabelsFormatEdit")->isEnabled());
    // The automatic left format for a largest y of 12.5 replaces the typed "0.0E+".
    EXPECT_EQ(dialog.GetLabelFormat("Y"), "#,##0.###");
    Click(Named<QCheckBox>(dialog, "LeftLabelsAutoFormatCheckBox"));
    // Unchecking unlocks the edit but keeps the automatic text until it is typed over.
    EXPECT_TRUE(Named<QLineEdit>(dialog, "LeftLabelsFormatEdit")->isEnabled());
    Type(Named<QLineEdit>(dialog, "LeftLabelsFormatEdit"), "0.00");
    PressOk();

    // The left increment is 0 from re-checking "Automatic", and "No overlapping" becomes
    // separation 5.
    EXPECT_EQ(chart.LeftAxis()->Increment(), 0);
    EXPECT_EQ(chart.LeftAxis()->LabelsSeparation(), 5);
    EXPECT_EQ(chart.LeftAxis()->LabelFormat(), "0.00");
    EXPECT_EQ(chart.BottomAxis()->Increment(), 50);
    EXPECT_EQ(chart.BottomAxis()->LabelsSeparation(), 0);
    EXPECT_EQ(chart.BottomAxis()->LabelFormat(), "##0.###");
    // Only the two low bits are compared: the bottom format box was checked and the left one ended
    // unchecked.
    EXPECT_EQ(chart.Tag() & 0x3, tagAutoFormatBottom);
}

TEST(ChartConfigLabels, AutomaticFormatOfTheLeftAxisByLargestY)
{
    const struct {
        double largestY;
        const char* format;
    } cases[] = {
        {12.5, "#,##0.###"}, {0.001, "#,##0.###"}, {1e7, "#,##0.###"},
        {5e7, "0.###E+"},    {0.0005, "0.###E+"},  {-3, "##0.###"},
    };
    for (const auto& c : cases) {
        gui::TChart chart;
        gui::TChartSeries* first = chart.AddSeries(gui::TSeriesKind::Line);
        first->AddXY(0.001, c.largestY);
        // The second curve's 1e9 would force scientific if it counted, so a fixed format proves
        // that only the first curve is read.
        chart.AddSeries(gui::TSeriesKind::Line)->AddXY(1, 1e9);  // only the first curve counts
        TTeeChartConfigDlg dialog(&chart);
        dialog.Prepare(ccAllPages);
        dialog.SetAutomatic("Y labels", true);
        // setChecked does not run the click handler, so AutoFormatClick is called next to compute
        // the format.
        Named<QCheckBox>(dialog, "LeftLabelsAutoFormatCheckBox")->setChecked(true);
        dialog.AutoFormatClick("Y");
        Named<QCheckBox>(dialog, "BottomLabelsAutoFormatCheckBox")->setChecked(true);
        dialog.AutoFormatClick("X");
        EXPECT_EQ(dialog.GetLabelFormat("Y"), c.format) << c.largestY;
        EXPECT_EQ(dialog.GetLabelFormat("X"), "0.###E+");  // 0.001 lies below the fixed range
    }
}

TEST_F(ChartConfigDialog, BadNumbersKeepTheDialogOpenAndTheChartUntouched)
{
    gui::TChart& chart = *fixture.chart;
    // Kept to prove that a refused OK applies nothing, not even the window page's colour change.
    const QColor back = chart.BackColor();
    // "1,5" is refused because the decimal point is the separator in use. "-10" as the bottom
    // maximum falls below the data minimum of 1, and a negative increment is refused.
    const struct {
        std::function<QLineEdit*()> edit;
        QString text;
        std::string message;
    } cases[] = {
        {[&] { return Named<QLineEdit>(dialog, "BottomAxisMinEdit"); }, "abc",
         "'abc' is not a valid floating point value"},
        {[&] { return Named<QLineEdit>(dialog, "LeftAxisMaxEdit"); }, "", "'' is not a valid floating point value"},
        {[&] { return Named<QLineEdit>(dialog, "BottomAxisMaxEdit"); }, "-10",
         "Axis minimum value must be <= maximum."},
        {[&] { return Named<QLineEdit>(dialog, "LeftLabelsIncrementEdit"); }, "1,5",
         "'1,5' is not a valid floating point value"},
        {[&] { return Named<QLineEdit>(dialog, "BottomLabelsIncrementEdit"); }, "-1", "Axis increment must be >= 0."},
    };
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const auto& c : cases) {
        // Prepare refills every page, so each case starts from the chart as it is.
        dialog.Prepare(ccAllPages);
        Named<gui::TColorComboBox>(dialog, "BackgroundColorBox")->setCurrentText("Maroon");  // an earlier page's change
        // Unchecking with setChecked skips the handlers, so they are called directly to unlock the
        // range and increment edits.
        Named<QCheckBox>(dialog, "BottomAxisAutoRangeCheckBox")->setChecked(false);
        Named<QCheckBox>(dialog, "LeftAxisAutoRangeCheckBox")->setChecked(false);
        dialog.AutoRangeClick("X");
        dialog.AutoRangeClick("Y");
        dialog.SetAutomatic("X labels", false);
        dialog.SetAutomatic("Y labels", false);
        dialog.AutoLabelsClick("X");
        dialog.AutoLabelsClick("Y");
        QLineEdit* edit = c.edit();
        edit->setEnabled(true);
        edit->setText(c.text);
        messages.Boxes.clear();
        // The window page is made current so that the later check can see the page with the bad
        // entry come forward.
        Named<QTabWidget>(dialog, "Pages")->setCurrentWidget(Named<QWidget>(dialog, "WindowPage"));
        PressOk();
        // Exactly one error box per OK shows that validation stops at the first bad entry.
        ASSERT_EQ(messages.Boxes.size(), 1u) << c.message;
        EXPECT_EQ(messages.Boxes[0].Text, c.message);
        EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The page with the bad entry comes forward with the entry focused.
        EXPECT_TRUE(edit->isVisibleTo(Named<QTabWidget>(dialog, "Pages")->currentWidget())) << c.message;
        EXPECT_EQ(chart.BackColor(), back);
        EXPECT_TRUE(chart.BottomAxis()->Automatic());
        EXPECT_TRUE(chart.LeftAxis()->Automatic());
        // The bottom increment stays at the fixture's 0, so none of the labels page was applied.
        EXPECT_EQ(chart.BottomAxis()->Increment(), 0);
    }
}

TEST(ChartConfigModal, CancelChangesNothingAndOkChangesTitleAndColour)
{
    TChartFixture fixture;
    gui::TChart& chart = *fixture.chart;
    // Bit 0x40 is outside the dialog's flags and must survive both a cancelled and an accepted
    // run.
    chart.SetTag(0x40 | tagAutoTitleLeft);
    chart.SetTitle("Dependence");
    const QColor back = chart.BackColor();
    const QImage before = chart.ToImage();

    // Makes the same edits for both runs; it returns nullptr after recording a failure when the
    // modal window is not the configuration dialog.
    auto edit = [](QWidget* modal) {
        auto* dialog = qobject_cast<TTeeChartConfigDlg*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "the configuration dialog did not open";
            return static_cast<TTeeChartConfigDlg*>(nullptr);
        }
        EXPECT_EQ(dialog->windowTitle(), "Configuration");
        Named<gui::TColorComboBox>(*dialog, "BackgroundColorBox")->setCurrentText("Yellow");
        Named<QCheckBox>(*dialog, "LeftAxisTitleCheckBox")->setChecked(true);
        Named<QLineEdit>(*dialog, "LeftAxisTitleEdit")->setText("Tau, ns");
        Named<QCheckBox>(*dialog, "BottomAxisAutoTitleCheckBox")->setChecked(true);
        Named<QCheckBox>(*dialog, "LeftAxisAutoTitleCheckBox")->setChecked(false);
        Named<QCheckBox>(*dialog, "LeftAxisAutoRangeCheckBox")->setChecked(false);
        dialog->SetMinimum("Y", 0);
        dialog->SetMaximum("Y", 20);
        Named<QCheckBox>(*dialog, "LeftLabelsAutoFormatCheckBox")->setChecked(false);
        return dialog;
    };
    {
        TModalAnswer answer([&](QWidget* modal) {
            if (TTeeChartConfigDlg* dialog = edit(modal))
                QTest::mouseClick(Named<QPushButton>(*dialog, "CancelBtn"), Qt::LeftButton);
        });
        // ShowChartConfigDialog blocks in its own loop and returns the dialog's result; the answer
        // was made first so it can act inside that loop.
        EXPECT_EQ(ShowChartConfigDialog(&chart, ccAllPages), QDialog::Rejected);
    }
    EXPECT_EQ(chart.BackColor(), back);
    EXPECT_EQ(chart.LeftAxis()->Title(), "");
    EXPECT_EQ(chart.RightAxis()->Title(), "Lifetime, ns");
    EXPECT_TRUE(chart.LeftAxis()->Automatic());
    EXPECT_EQ(chart.Tag(), 0x40 | tagAutoTitleLeft);
    // A pixel-for-pixel equal image shows that Cancel left the chart's look as it was.
    EXPECT_EQ(chart.ToImage(), before);

    {
        TModalAnswer answer([&](QWidget* modal) {
            if (TTeeChartConfigDlg* dialog = edit(modal))
                QTest::keyClick(dialog, Qt::Key_Return);  // OK is the default button
        });
        // The same edits confirmed with Return must reach the chart.
        EXPECT_EQ(ShowChartConfigDialog(&chart, ccAllPages), QDialog::Accepted);
    }
    EXPECT_EQ(chart.BackColor(), QColor(0xFFFF00));
    EXPECT_EQ(chart.LeftAxis()->Title(), "Tau, ns");
    EXPECT_EQ(chart.RightAxis()->Title(), "");
    EXPECT_EQ(chart.LeftAxis()->Minimum(), 0);
    EXPECT_EQ(chart.LeftAxis()->Maximum(), 20);
    // Bits 0-3 are the boxes' states (the format boxes came from the word's
    // clear bits 0 and 1); other bits of the word stay.
    EXPECT_EQ(chart.Tag(), 0x40 | tagAutoTitleBottom);
    guitest::SavePicture(chart.ToImage(), "chartconfig-chart-after-ok.png");
}

TEST_F(ChartConfigDialog, PagesRenderReadably)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const char* names[] = {"window", "curves", "axes", "labels"};
    // The names array has one entry per tab that ccAllPages shows.
    for (int page = 0; page < Named<QTabWidget>(dialog, "Pages")->count(); ++page) {
        Named<QTabWidget>(dialog, "Pages")->setCurrentIndex(page);
        // Lets the new tab lay out and paint before it is grabbed and measured.
        QApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        guitest::SavePicture(image, QString("chartconfig-%1.png").arg(names[page]));
        // Nothing is clipped: every control fits inside the dialog.
        for (QWidget* child : Named<QTabWidget>(dialog, "Pages")->currentWidget()->findChildren<QWidget*>()) {
            if (!child->isVisible()) continue;
            // Each visible child's rectangle, mapped to dialog coordinates, must lie inside the
            // dialog's own rectangle.
            EXPECT_TRUE(dialog.rect().contains(QRect(child->mapTo(&dialog, QPoint(0, 0)), child->size())))
                << names[page] << " " << child->metaObject()->className();
        }
    }
}
