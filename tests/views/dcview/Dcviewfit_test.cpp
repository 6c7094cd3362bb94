// The view after a real fit: an anisotropy measurement written as an SPC
// file, its initial unit generated and fitted through the Kestrin criterion,
// the Dampfit method and the Anisotropy model from the build's Lib/, then
// shown, edited and fitted again over a window dragged in the view; on a
// real display, the dialogs it opens while it is kept on top.

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include <cmath>

#include "Anisotropymeasurement.h"
#include "experiment/fitcore/Basecriterion.h"
#include "SysLib/Conversions.h"
#include "Dcviewfixture.h"
#include "Guitestmain.h"
#include "components/Markers.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "experiment/fitcore/Thmodel.h"
#include "Realboxes.h"
#include "Realdisplay.h"
#include "Screenwalk.h"
#include "components/Intervalmanager.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Qtmessagebox.h"
#include "rtl/Messagebox.h"
#include "views/Chartsettings.h"
#include "Waituntil.h"

using views::pcCILeft;
using views::pcCIRight;
using views::pcMaximum;
using views::pcMinimum;
using views::pcValue;

namespace {

using anisotropymeasurement::R0;
using anisotropymeasurement::Rotation;

// The main window the view is kept on top of: the whole screen, with a chart
// of its own at its left edge, beside the view, whose popup opens what the
// main window's charts open (their markers, their look, their exports,
// their settings) through the same code.
class TMainWindowStandIn : public QWidget {
public:
    TMainWindowStandIn()
    {
        setWindowTitle(QStringLiteral("Main window"));
        auto* layout = new QHBoxLayout(this);
        Chart = new gui::TChart(this);
        Chart->SetName(QStringLiteral("MainWindowChart"));
        Chart->setFixedWidth(200);
        gui::TChartSeries* series = Chart->AddSeries(gui::TSeriesKind::Line);
        series->SetTitle(QStringLiteral("Counts"));
        for (int i = 0; i < 10; ++i) series->AddXY(i, i * i);
        layout->addWidget(Chart);
        layout->addStretch(1);
        Markers = new TIntervalManager(this);
        Markers->SetAssociate(Chart);
        Markers->AddInterval();
        auto* popup = new QMenu(this);
        const auto chartOf = [this] { return Chart; };
        popup->addAction(QStringLiteral("Customize Markers..."), popup, [this] { Markers->EditIntervalLine(); });
        views::AddCustomizeChartItem(popup, chartOf);
        gui::AddChartExportItems(popup, chartOf);
        const views::TChartPopupItems items = views::AddChartSettingsItems(popup, chartOf);
        Chart->SetPopupMenu(popup);
        Chart->OnPopup = [this, items](gui::TChart*, const QPoint&) { views::UpdateChartSettingsItems(items, Chart); };
    }

    gui::TChart* Chart;
    TIntervalManager* Markers;
};

}  // namespace

class DcviewFitTest : public DcviewFixture {
protected:
    void SetUp() override
    {
        if (!HasPlugin("Criter/Kestrin.so") || !HasPlugin("Methods/Dampfit.so") || !HasPlugin("Models/Anisotropy.so"))
            GTEST_SKIP() << "Needs the Kestrin, Dampfit and Anisotropy plug-ins in " << BuildLib;
        DcviewFixture::SetUp();
        anisotropymeasurement::Write(folder_.File("anisotropy.spc"));
        reader_.SetFileNames(folder_.File("anisotropy.spc"));
        Experiment->SampleCalculator->SetFlowSource(&reader_);
        Experiment->SetModelName(AnalysisKind::Anisotropy, "Anisotropy");
        Experiment->SetCIAnalysis(true);
        Container = Experiment->AddDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial")->AddContainer("Total");
        TFluorDataSet& ds = *Container->DataSet;
        anisotropymeasurement::SetUpDataSet(ds);
        Services.Connect(Experiment.get());
        Experiment->GenerateDataUnits(AnalysisKind::Anisotropy, Services.InitialPredicate());
        ASSERT_EQ(Experiment->GetGenerationError(), "");
        // What the main window does after a generation: starting values,
        // and the generated window becomes the view's.
        TTheoreticalModel* model = Experiment->GetModel(AnalysisKind::Anisotropy, "Total");
        ASSERT_NE(model, nullptr);
        Experiment->AttachContainer(model, Container);
        model->SetInitialValues();
        for (int i = 0; i < model->ParameterCount(); ++i) model->Parameter(i)->SetNeedsCIAnalysis(true);
        Experiment->DetachContainer(model, Container);
        View->SetStartChannel(AnalysisKind::Anisotropy, "Total", ds.StartChannelForAnalysis);
        View->SetEndChannel(AnalysisKind::Anisotropy, "Total", ds.GetEndChannelForAnalysis());
        Host->Kind = AnalysisKind::Anisotropy;
        Host->Selected[2] = 0;
    }
    void TearDown() override
    {
        if (Experiment) Experiment->SampleCalculator->SetFlowSource(nullptr);
        Services.Connect(nullptr);
        DcviewFixture::TearDown();
    }

    // The analysis command of the main window: leave the view, copy its
    // windows into the data sets, fit, show again.
    void Analyze()
    {
        View->ClearView();
        TFluorDataSet& ds = *Container->DataSet;
        ds.SetAnalysisWindow(View->GetStartChannel(AnalysisKind::Anisotropy, "Total"),
                             View->GetEndChannel(AnalysisKind::Anisotropy, "Total"));
        ds.UpdateArrays();
        Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
        View->ShowSelectedUnit();
        QApplication::processEvents();
    }

    TDataContainer* Container = nullptr;
    // The progress list of the fits.
    THeadlessServices Services;

private:
    TTempFolder folder_;
    TTeskFlowSource reader_;
};

TEST_F(DcviewFitTest, ShowsTheFitEditsAMarginAndRefitsOverTheDraggedWindow)
{
    Analyze();
    std::string log;
    for (const std::string& line : Services.Lines) log += line + "\n";
    ASSERT_TRUE(Container->Analyzed) << log;
    ASSERT_TRUE(View->Attached());
    const TParameter* r1 = Container->FindParameter("r1");
    ASSERT_NE(r1, nullptr);
    EXPECT_NEAR(r1->Value, R0, 0.02 * R0);

    // The fitted parameters with their intervals, as the container holds them.
    gui::TMoxStringGrid* grid = Grid("ParametersGrid");
    int r1Row = -1, phiRow = -1;
    for (int row = 1; row < grid->RowCount(); ++row) {
        if (grid->Cells(1, row) == "r1") r1Row = row;
        if (grid->Cells(1, row) == "phi1") phiRow = row;
    }
    ASSERT_GT(r1Row, 0);
    ASSERT_GT(phiRow, 0);
    EXPECT_EQ(grid->RowCount(), Container->GetParametersCount() + 1);
    EXPECT_EQ(grid->Cells(pcValue, r1Row).toStdString(), FormatNumber3(r1->Value));
    EXPECT_FALSE(grid->IsHiddenColumn(pcCILeft));
    EXPECT_NE(grid->Cells(pcCILeft, r1Row), "-");
    EXPECT_EQ(grid->Cells(pcCILeft, r1Row).toStdString(), ReformatNumberText(r1->LeftDeviation, 3));
    EXPECT_EQ(grid->Cells(pcCIRight, r1Row).toStdString(), ReformatNumberText(r1->RightDeviation, 3));
    EXPECT_EQ(FitCriterionMemo()->text().toStdString(), FormatNumber3(Container->CriterionValue));
    EXPECT_EQ(DecaysBox()->title(), "Anisotropy:");
    // The model's properties, read-only for nobody: the initial unit edits them.
    ASSERT_GT(Grid("PropertiesGrid")->RowCount(), 1);
    EXPECT_EQ(Grid("PropertiesGrid")->Cells(0, 0), "Name");

    // Data, model and residual curves over the fitted channels.
    const TFluorDataSet& ds = *Container->DataSet;
    EXPECT_EQ(Series("Experimental decays")->Count(), ds.GetChannelsCount());
    ASSERT_EQ(Series("Theoretical decays")->Count(), ds.AnalysedChannelsCount);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->XValue(0), ds.Time[ds.StartChannelForAnalysis]);
    EXPECT_EQ(Series("Residuals")->Count(), ds.AnalysedChannelsCount);
    // Lags 1 up to half the channels of the criterion's window.
    const int criterionChannels = ds.AnalysedChannelsCount - (ds.CriterionStartChannel - ds.StartChannelForAnalysis);
    EXPECT_EQ(Series("Residuals autocorrelation")->Count(), criterionChannels / 2 - 1);

    View->resize(1000, 640);
    QApplication::processEvents();
    Chart("IntensityPlaneWindow")->Repaint();
    const QImage picture = View->grab().toImage();
    guitest::SavePicture(picture, "dcview_fitted.png");
    // The model curve (red) and the residuals (fuchsia) are on the charts.
    const QRect decays(Chart("IntensityPlaneWindow")->mapTo(View.get(), QPoint(0, 0)),
                       Chart("IntensityPlaneWindow")->size());
    const QRect residuals(Chart("ResidualsPlaneWindow")->mapTo(View.get(), QPoint(0, 0)),
                          Chart("ResidualsPlaneWindow")->size());
    EXPECT_GT(guitest::CountPixels(picture, decays, Qt::red), 20);
    EXPECT_GT(guitest::CountPixels(picture, decays, Qt::green), 20);
    EXPECT_GT(guitest::CountPixels(picture, residuals, Qt::magenta), 20);

    // A margin typed into the grid of the initial unit: written to the
    // model (and stored back on leaving), the unit no longer analysed.
    TMessageRecorder boxes;
    TypeIntoCell(grid, pcMaximum, phiRow, "1000");
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_FALSE(Container->Analyzed);
    EXPECT_EQ(Host->Images[std::make_pair(2, 0)], 0);
    EXPECT_TRUE(Host->Called("UpdateCommandStates"));
    EXPECT_EQ(grid->Cells(pcCILeft, r1Row), "-");
    EXPECT_EQ(Series("Theoretical decays")->Count(), 0);

    // The right marker of the analysis window dragged to channel 40: the
    // refit covers channels 0 to 40.
    const int newEnd = 40;
    const int oldStart = ds.StartChannelForAnalysis;
    AnalysisWindow()->SetMax(View->PointX(newEnd));
    View->AnalysisWindowChange(AnalysisWindow(), false);
    View->AnalysisWindowAfterChange(AnalysisWindow(), false);
    EXPECT_EQ(View->GetEndChannel(AnalysisKind::Anisotropy, "Total"), newEnd);
    Analyze();
    log.clear();
    for (const std::string& line : Services.Lines) log += line + "\n";
    ASSERT_TRUE(Container->Analyzed) << log;
    EXPECT_DOUBLE_EQ(Container->FindParameter("phi1")->RightMargin, 1000);
    EXPECT_NEAR(Container->FindParameter("phi1")->Value, Rotation, 0.05 * Rotation);
    EXPECT_EQ(ds.StartChannelForAnalysis, oldStart);
    EXPECT_EQ(ds.GetEndChannelForAnalysis(), newEnd);
    ASSERT_EQ(Series("Theoretical decays")->Count(), newEnd - oldStart + 1);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->XValue(Series("Theoretical decays")->Count() - 1), ds.Time[newEnd]);
    EXPECT_DOUBLE_EQ(AnalysisWindow()->GetMax(), ds.Time[newEnd]);
}

TEST_F(DcviewFitTest, PropertyEditsRebuildTheParametersAndRegenerateTheSlidingUnits)
{
    TDataUnit* sliding = Experiment->AddDataUnit(AnalysisKind::Anisotropy, "Window 1");
    TDataContainer* slidingTotal = sliding->AddContainer("Total");
    TDataContainer* slidingChannel = sliding->AddContainer("Channel1");
    Analyze();
    ASSERT_TRUE(Container->Analyzed);
    slidingTotal->Analyzed = true;
    slidingChannel->Analyzed = true;
    ASSERT_TRUE(View->Attached());

    // A parameter of the initial unit: the same container of every unit of
    // the kind loses its result, the others keep theirs.
    TypeIntoCell(Grid("ParametersGrid"), pcMaximum, 1, "0.45");
    EXPECT_FALSE(Container->Analyzed);
    EXPECT_FALSE(slidingTotal->Analyzed);
    EXPECT_TRUE(slidingChannel->Analyzed);
    EXPECT_TRUE(Host->Called("ResetDependenceCharts 2"));

    gui::TMoxStringGrid* properties = Grid("PropertiesGrid");
    int countRow = -1;
    for (int row = 1; row < properties->RowCount(); ++row)
        if (properties->Cells(0, row) == "ExponentsCount") countRow = row;
    ASSERT_GT(countRow, 0);
    const int rowsBefore = Grid("ParametersGrid")->RowCount();

    // Refused by the property: its own warning, the cell restored, nothing else.
    TMessageRecorder boxes;
    TypeIntoCell(properties, 1, countRow, "11");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text.rfind("The value is invalid!\nIt should be between ", 0), 0u) << boxes.Boxes[0].Text;
    EXPECT_EQ(properties->Cells(1, countRow), "1");
    // Not a number: the conversion's message, the cell restored.
    TypeIntoCell(properties, 1, countRow, "two");
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(properties->Cells(1, countRow), "1");
    EXPECT_FALSE(View->SlidingParametersStale());

    // Two terms: more parameters, and the sliding units follow on leaving.
    // The window kept in the view lies wholly past the fitted one: the data
    // set takes it for the new starting values.
    View->SetStartChannel(AnalysisKind::Anisotropy, "Total", 70);
    View->SetEndChannel(AnalysisKind::Anisotropy, "Total", 100);
    TypeIntoCell(properties, 1, countRow, "2");
    EXPECT_EQ(Container->DataSet->StartChannelForAnalysis, 70);
    EXPECT_EQ(Container->DataSet->GetEndChannelForAnalysis(), 100);
    QApplication::processEvents();
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(properties->Cells(1, countRow), "2");
    EXPECT_GT(Grid("ParametersGrid")->RowCount(), rowsBefore);
    EXPECT_TRUE(View->SlidingParametersStale());
    EXPECT_TRUE(View->Attached());
    EXPECT_TRUE(Host->Called("BuildDependenceSeries 2"));
    const int parameters = View->ShownParameterCount();
    View->ClearView();
    EXPECT_FALSE(View->SlidingParametersStale());
    EXPECT_EQ(Host->Lines, (std::vector<std::string>{"Generating parameters of sliding data units...", "done."}));
    EXPECT_EQ(Container->GetParametersCount(), parameters);
    EXPECT_EQ(slidingTotal->GetParametersCount(), parameters);
}

// The view on a real display (tools/check-display.sh runs it on Xvfb with a
// window manager under the xcb platform), owned by a main window that fills
// the screen as in the program, with the program's own modal boxes, each
// closed by a click on its OK button as a user closes it. A refused edit
// shows one box once the edit has ended; the cell shows its old text, and
// neither the parameters nor any unit's result change. The offscreen
// platform hid that a box shown from inside the edit's commit let the view
// close the editor under it; a view of its own hid where the window manager
// sends the keyboard once the box has closed.
class RealDisplay : public DcviewFitTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_REAL_DISPLAY();
        MainWindow = std::make_unique<TMainWindowStandIn>();
        MainWindow->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainWindow.get()));
        ViewOwner = MainWindow.get();
        DcviewFitTest::SetUp();
        if (View == nullptr) return;
        // Beside the main window's chart, as the program places the view over
        // its charts panel.
        gui::TChart* chart = MainWindow->Chart;
        View->move(chart->mapToGlobal(QPoint(chart->width() + 20, 0)));
        QTest::qWait(100);
    }
    void TearDown() override
    {
        if (Experiment) DcviewFitTest::TearDown();
    }

    // The grid's row whose column `col` reads `name`.
    static int RowNamed(gui::TMoxStringGrid* grid, int col, const char* name)
    {
        for (int row = 1; row < grid->RowCount(); ++row)
            if (grid->Cells(col, row) == QString::fromLatin1(name)) return row;
        return -1;
    }

    // The main window the view is kept on top of, destroyed after it.
    std::unique_ptr<TMainWindowStandIn> MainWindow;
};

TEST_F(RealDisplay, ARefusedEditShowsOneBoxAfterTheEditAndKeepsTheOldValue)
{
    const TXScreen screen;
    if (!screen.Available()) GTEST_SKIP() << "needs libX11 and libXtst (x11-utils)";
    // A sliding unit with a fitted result of its own.
    TDataUnit* sliding = Experiment->AddDataUnit(AnalysisKind::Anisotropy, "Window 1");
    TDataContainer* slidingTotal = AddContainer(sliding, "Total");
    AddParameter(slidingTotal, "r1", 0.3, -0.2, 0.4);
    AddParameter(slidingTotal, "phi1", 10, 0, 1000);
    AddParameter(slidingTotal, "r_inf", 0.05, -0.2, 0.4);
    Analyze();
    ASSERT_TRUE(Container->Analyzed);
    View->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));

    enum class TEnd { Enter, Tab, ClickElsewhere, ClickOtherCell };
    const double rinf = Container->FindParameter("r_inf")->Value;
    const auto number = [](double v) { return QString::number(v, 'f', 3); };
    const struct {
        const char* name;
        bool slidingUnit;
        bool properties;
        const char* row;
        int col;
        QString text;
        TEnd end;
        const char* box;  // the box's text; empty: the conversion's message
    } cases[] = {
        {"text, Enter", false, false, "r_inf", pcValue, "abc", TEnd::Enter, ""},
        {"text, Tab", false, false, "r_inf", pcValue, "abc", TEnd::Tab, ""},
        {"text, click elsewhere", false, false, "r_inf", pcValue, "abc", TEnd::ClickElsewhere, ""},
        {"text, click on another cell", false, false, "r_inf", pcValue, "abc", TEnd::ClickOtherCell, ""},
        {"minimum above the value", false, false, "r_inf", pcMinimum, number(rinf + 0.5), TEnd::Enter,
         "Minimum must be less than Value"},
        {"maximum below the value", false, false, "r_inf", pcMaximum, number(rinf - 0.5), TEnd::Enter,
         "Maximum must be more than Value"},
        {"value out of its margins", false, false, "r_inf", pcValue,
         number(Container->FindParameter("r_inf")->RightMargin + 1), TEnd::Enter,
         "Value must be between Minimum and Maximum"},
        {"a property's text", false, true, "ExponentsCount", 1, "abc", TEnd::Enter, ""},
        {"text on a sliding unit", true, false, "r_inf", pcValue, "abc", TEnd::Enter, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host->Selected[2] = c.slidingUnit ? 1 : 0;
        View->ShowSelectedUnit();
        QApplication::processEvents();
        gui::TMoxStringGrid* grid = Grid(c.properties ? "PropertiesGrid" : "ParametersGrid");
        const int row = RowNamed(grid, c.properties ? 0 : 1, c.row);
        ASSERT_GT(row, 0);
        const QString old = grid->Cells(c.col, row);
        const TDataContainer* shown = c.slidingUnit ? slidingTotal : Container;
        const double value = View->ShownParameterWithName("r_inf")->Value;
        const double minimum = View->ShownParameterWithName("r_inf")->LeftMargin;
        const double maximum = View->ShownParameterWithName("r_inf")->RightMargin;
        const int parameters = View->ShownParameterCount();
        const std::string criterion = FitCriterionMemo()->text().toStdString();
        ASSERT_FALSE(criterion.empty());

        TRealBoxes boxes(&screen);
        grid->setFocus();
        grid->SetCurrentCell(c.col, row);
        ASSERT_TRUE(grid->ShowEditor());
        QWidget* editor = grid->EditorWidget();
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, c.text);
        switch (c.end) {
        case TEnd::Enter: QTest::keyClick(line, Qt::Key_Return); break;
        case TEnd::Tab: QTest::keyClick(line, Qt::Key_Tab); break;
        case TEnd::ClickElsewhere: QTest::mouseClick(FitCriterionMemo(), Qt::LeftButton); break;
        case TEnd::ClickOtherCell:
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                              grid->visualItemRect(grid->item(row == 1 ? 2 : 1, 1)).center());
            break;
        }
        // Where the user's keys went before the box: the refused cell's
        // grid, or what the click went to.
        QWidget* const typingIn = c.end == TEnd::ClickElsewhere ? static_cast<QWidget*>(FitCriterionMemo()) : grid;
        boxes.Settle();
        // The box closed, the keyboard is back in the view, where it was: the
        // next keys mend the cell, they do not go to the main window.
        (void)WaitUntil([this] { return QApplication::activeWindow() == View.get(); });
        EXPECT_EQ(QApplication::activeWindow(), View.get())
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
        EXPECT_EQ(screen.InputFocus(), View->winId());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == typingIn || typingIn->isAncestorOf(focus))
            << (focus ? focus->metaObject()->className() : "no focus widget");
        // An editor the view opened on the next cell is left unchanged.
        if (grid->EditorVisible()) QTest::keyClick(grid->EditorWidget(), Qt::Key_Escape);
        QApplication::processEvents();

        ASSERT_EQ(boxes.Texts.size(), 1u);
        if (*c.box != '\0')
            EXPECT_EQ(boxes.Texts[0], c.box);
        else
            EXPECT_NE(boxes.Texts[0].find("abc"), std::string::npos) << boxes.Texts[0];
        EXPECT_FALSE(grid->EditorVisible());
        EXPECT_EQ(grid->Cells(c.col, row), old);
        EXPECT_EQ(View->ShownParameterCount(), parameters);
        EXPECT_DOUBLE_EQ(View->ShownParameterWithName("r_inf")->Value, value);
        EXPECT_DOUBLE_EQ(View->ShownParameterWithName("r_inf")->LeftMargin, minimum);
        EXPECT_DOUBLE_EQ(View->ShownParameterWithName("r_inf")->RightMargin, maximum);
        EXPECT_TRUE(shown->Analyzed);
        EXPECT_TRUE(Container->Analyzed);
        EXPECT_TRUE(slidingTotal->Analyzed);
        EXPECT_EQ(FitCriterionMemo()->text().toStdString(), criterion);
        if (c.properties) {
            EXPECT_EQ(grid->Cells(1, row), "1");
            EXPECT_FALSE(View->SlidingParametersStale());
        }
        if (&c == &cases[0]) {
            ASSERT_FALSE(boxes.FirstBoxScreen.isNull());
            guitest::SavePicture(boxes.FirstBoxScreen, QStringLiteral("dcview_refused_box.png"));
        }
    }
    guitest::SavePicture(View->screen()->grabWindow(0).toImage(), QStringLiteral("dcview_after_refusals.png"));

    // The window closed before the box of a refused edit was shown shows none.
    {
        Host->Selected[2] = 0;
        View->ShowSelectedUnit();
        QApplication::processEvents();
        gui::TMoxStringGrid* grid = Grid("ParametersGrid");
        const int row = RowNamed(grid, 1, "r_inf");
        ASSERT_GT(row, 0);
        const QString old = grid->Cells(pcValue, row);
        TRealBoxes boxes;
        grid->setFocus();
        grid->SetCurrentCell(pcValue, row);
        ASSERT_TRUE(grid->ShowEditor());
        auto* line = qobject_cast<QLineEdit*>(grid->EditorWidget());
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("abc"));
        QTest::keyClick(line, Qt::Key_Tab);
        View->close();
        boxes.Settle();
        EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
        EXPECT_EQ(grid->Cells(pcValue, row), old);
        EXPECT_DOUBLE_EQ(Container->FindParameter("r_inf")->Value, rinf);
    }
}

// Every dialog and box that the view's popup, its grids and the main
// window's charts open while the view is shown opens above the view, and a
// click at its button on the screen closes it. Each is opened as a user
// opens it (a right click on the chart, a click on the item) and its place
// is read from the window manager's stacking.
TEST_F(RealDisplay, EveryDialogOpensAboveTheViewAndClosesOnAClickAtItsButton)
{
    const TXScreen screen;
    if (!screen.Available()) GTEST_SKIP() << "needs libX11 and libXtst (x11-utils)";
    Analyze();
    ASSERT_TRUE(Container->Analyzed);
    // The view kept on top of a main window that fills the screen.
    gui::TChart* mainChart = MainWindow->Chart;
    const QPoint mainChartCentre = mainChart->mapToGlobal(mainChart->rect().center());
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    ASSERT_FALSE(View->frameGeometry().contains(mainChartCentre))
        << "the view " << text(View->frameGeometry()) << " covers the main window's chart "
        << text(QRect(mainChart->mapToGlobal(QPoint()), mainChart->size()));
    ASSERT_TRUE(View->frameGeometry().contains(QGuiApplication::primaryScreen()->geometry().center()))
        << "the view leaves the middle of the screen, where the dialogs open, free";
    const rtl::TMessageBoxSink savedSink = rtl::SetMessageBoxSink(&gui::ShowQtMessageBox);

    const QString markers = QStringLiteral("Markers editor"), colour = QStringLiteral("Select Color"),
                  configuration = QStringLiteral("Configuration"),
                  box = QString::fromStdString(rtl::ApplicationTitle());
    const QString ascii = QStringLiteral("Export to ASCII file"), bitmap = QStringLiteral("Save to BMP file");
    gui::TChart* curves = Chart("IntensityPlaneWindow");
    const auto typeIntoValue = [this](const char* text) {
        return Perform([this, text] {
            gui::TMoxStringGrid* grid = Grid("ParametersGrid");
            grid->setFocus();
            grid->SetCurrentCell(pcValue, RowNamed(grid, 1, "r_inf"));
            if (!grid->ShowEditor()) return;
            auto* line = qobject_cast<QLineEdit*>(grid->EditorWidget());
            line->selectAll();
            QTest::keyClicks(line, QString::fromLatin1(text));
            QTest::keyClick(line, Qt::Key_Return);
        });
    };
    const struct {
        const char* name;
        gui::TChart* chart;
        std::vector<TScreenAct> acts;
        const char* picture;
    } cases[] = {
        {"Customize Markers",
         curves,
         {PopupItem("Customize Markers..."), OnTop(markers), ClickButton(markers, "OK")},
         "dcview_markers_editor_on_top.png"},
        {"the markers' colour",
         curves,
         {PopupItem("Customize Markers..."), OnTop(markers), ClickTab(markers, "Style"),
          ClickButton(markers, "Color..."), OnTop(colour), ClickButton(colour, "Cancel"), ClickButton(markers, "OK")},
         nullptr},
        {"Customize Markers on the residuals",
         Chart("ResidualsPlaneWindow"),
         {PopupItem("Customize Markers..."), OnTop(markers), ClickButton(markers, "OK")},
         nullptr},
        {"Customize Markers on their autocorrelation",
         Chart("CorrelationPlaneWindow"),
         {PopupItem("Customize Markers..."), OnTop(markers), ClickButton(markers, "OK")},
         nullptr},
        {"Customize Chart",
         curves,
         {PopupItem("Customize Chart..."), OnTop(configuration), ClickButton(configuration, "Cancel")},
         nullptr},
        {"a curve's colour in Customize Chart",
         curves,
         {PopupItem("Customize Chart..."), OnTop(configuration), ClickTab(configuration, "Curves"),
          ClickCell(configuration, "CurvesGrid", 1, 1), OnTop(colour), ClickButton(colour, "Cancel"),
          ClickButton(configuration, "Cancel")},
         nullptr},
        {"Export to ASCII file",
         curves,
         {PopupItem("Export to ASCII file"), OnTop(ascii), ClickButton(ascii, "Cancel")},
         nullptr},
        {"Save to BMP file",
         curves,
         {PopupItem("Save to BMP file"), OnTop(bitmap), ClickButton(bitmap, "Cancel")},
         nullptr},
        {"Reset settings",
         curves,
         {PopupItem("Save settings"), PopupItem("Reset settings"), OnTop(box), ClickButton(box, "OK")},
         nullptr},
        {"a refused edit in the parameters grid",
         curves,
         {typeIntoValue("abc"), OnTop(box), ClickButton(box, "OK")},
         nullptr},
        {"the main window's Customize Markers",
         mainChart,
         {PopupItem("Customize Markers..."), OnTop(markers), ClickButton(markers, "OK")},
         "dcview_main_markers_editor_on_top.png"},
        {"the main window's Customize Chart",
         mainChart,
         {PopupItem("Customize Chart..."), OnTop(configuration), ClickButton(configuration, "Cancel")},
         nullptr},
        {"the main window's Export to ASCII file",
         mainChart,
         {PopupItem("Export to ASCII file"), OnTop(ascii), ClickButton(ascii, "Cancel")},
         nullptr},
        {"the main window's Reset settings",
         mainChart,
         {PopupItem("Save settings"), PopupItem("Reset settings"), OnTop(box), ClickButton(box, "OK")},
         nullptr},
    };
    TScreenWalk walk(screen, *View);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        walk.Run(c.chart, c.acts);
        EXPECT_EQ(walk.Failures, std::vector<std::string>{});
        if (c.picture != nullptr && !walk.FirstDialogScreen.isNull())
            guitest::SavePicture(walk.FirstDialogScreen, QString::fromLatin1(c.picture));
    }
    rtl::SetMessageBoxSink(savedSink);
    // The edit was refused: the value is the fitted one.
    EXPECT_EQ(Grid("ParametersGrid")->Cells(pcValue, RowNamed(Grid("ParametersGrid"), 1, "r_inf")).toStdString(),
              FormatNumber3(Container->FindParameter("r_inf")->Value));
}
