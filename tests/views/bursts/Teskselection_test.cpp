// The burst form and the photon-count calculator on a synthetic SPC 830
// measurement with two bursts written into it, read by the real reader
// through the frame's calculator; counts are checked against the photon
// list the test wrote.

#include "views/Teskselection.h"

#include "flow/Flowintensity.h"

#include "views/rules/Burstroutines.h"
#include "Framefixture.h"
#include "views/rules/Frameselection.h"
#include "Guitestmain.h"
#include "Named.h"
#include "Realboxes.h"
#include "Realdisplay.h"
#include "components/Intervalmanager.h"
#include "components/Markers.h"
#include "views/Photonscount.h"
#include "components/Vmarkers.h"
#include "gui/Chart.h"
#include "gui/Mdspinedit.h"
#include "gui/Stringgrid.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"
#include "rtl/Stringlist.h"
#include "Testdata.h"

#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <stdexcept>

namespace {

using frametest::TPhoton;

// Macro-time units: background one photon every 1000, bursts one every 20
// over [200000, 250000) and [600000, 640000); channels 0 and 1 in turn.
// The clock record makes a unit 10 ns, so the bursts are 2.0-2.5 ms and
// 6.0-6.4 ms of a 10 ms measurement.
constexpr uint64_t Burst1Begin = 200000, Burst1End = 250000;
constexpr uint64_t Burst2Begin = 600000, Burst2End = 640000;

// The form's parts, found by name as a user's tools find them; the trace
// and the level band are the chart's first series and its manager's band.
struct TBurstParts {
    explicit TBurstParts(const TTeskSelectionForm& form)
        : AutoGroupBox(Named<QGroupBox>(form, "AutoGroupBox")),
          AutoBtn(Named<QPushButton>(form, "AutoBtn")),
          MinPhCountEdit(Named<gui::TMDSpinEdit>(form, "MinPhCountEdit")),
          DeleteBtn(Named<QPushButton>(form, "DeleteBtn")),
          CloseBtn(Named<QPushButton>(form, "CloseBtn")),
          BurstsStringGrid(Named<gui::TAdvStringGrid>(form, "BurstsStringGrid")),
          TeskLogModeBtn(Named<QToolButton>(form, "TeskLogModeBtn")),
          FilterBtn(Named<QToolButton>(form, "FilterBtn")),
          FilterWidthUpDown(Named<QSpinBox>(form, "FilterWidthUpDown")),
          IntensityRadioButton(Named<QRadioButton>(form, "IntensityRadioButton")),
          TimeLagRadioButton(Named<QRadioButton>(form, "TimeLagRadioButton")),
          TeskBinsNumberEdit(Named<gui::TMDSpinEdit>(form, "TeskBinsNumberEdit")),
          TeskBinTimeEdit(Named<QLineEdit>(form, "TeskBinTimeEdit")),
          AvgPhotonCountUpDown(Named<QSpinBox>(form, "AvgPhotonCountUpDown")),
          TeskChart(Named<gui::TChart>(form, "TeskChart")),
          TeskSeries(TeskChart ? TeskChart->Series(0) : nullptr),
          TeskIntervalManager(dynamic_cast<TIntervalManager*>(Named<QObject>(form, "TeskIntervalManager"))),
          LevelBand(TeskIntervalManager ? TeskIntervalManager->GetVInterval(0) : nullptr)
    {
    }

    QGroupBox* AutoGroupBox;
    QPushButton* AutoBtn;
    gui::TMDSpinEdit* MinPhCountEdit;
    QPushButton* DeleteBtn;
    QPushButton* CloseBtn;
    gui::TAdvStringGrid* BurstsStringGrid;
    QToolButton* TeskLogModeBtn;
    QToolButton* FilterBtn;
    QSpinBox* FilterWidthUpDown;
    QRadioButton* IntensityRadioButton;
    QRadioButton* TimeLagRadioButton;
    gui::TMDSpinEdit* TeskBinsNumberEdit;
    QLineEdit* TeskBinTimeEdit;
    QSpinBox* AvgPhotonCountUpDown;
    gui::TChart* TeskChart;
    gui::TChartSeries* TeskSeries;
    TIntervalManager* TeskIntervalManager;
    TVInterval* LevelBand;
};

class BurstForm : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        std::vector<TPhoton> list;
        int channel = 0;
        for (uint64_t t = 500; t < LastMacro - 10;) {
            list.push_back({channel, t});
            channel = 1 - channel;
            const bool inBurst = (t >= Burst1Begin && t < Burst1End) || (t >= Burst2Begin && t < Burst2End);
            const uint64_t next = t + (inBurst ? 20 : 1000);
            // Enter a burst exactly at its begin.
            if (t < Burst1Begin && next > Burst1Begin)
                t = Burst1Begin;
            else if (t < Burst2Begin && next > Burst2Begin)
                t = Burst2Begin;
            else
                t = next;
        }
        list.push_back({7, LastMacro});
        WriteMeasurement(list);
        Load(10);
        InstallTeskSelection(frame.get());
        form = new TTeskSelectionForm(frame.get(), frame.get());
        ui = std::make_unique<TBurstParts>(*form);
        form->Reset();
    }

    // Photons of the given channels (all when empty) with begin <= t < end
    // seconds, by the macro times written.
    double CountPhotons(double begin, double end, const std::vector<int>& channels = {}) const
    {
        double count = 0;
        for (const TPhoton& p : photons) {
            const double t = static_cast<double>(p.Macro) * reader.MTClock;
            const bool channelTaken =
                channels.empty() || std::find(channels.begin(), channels.end(), p.Channel) != channels.end();
            if (channelTaken && t >= begin && t < end) count += 1;
        }
        return count;
    }

    // The band's levels; a level beyond the band's limits (the trace's
    // value range) goes to the limit.
    void SetBand(double low, double high)
    {
        low = std::max(low, ui->LevelBand->GetBottomLimit());
        high = std::min(high, ui->LevelBand->GetTopLimit());
        ui->LevelBand->TopMarker()->SetMValue(high);
        ui->LevelBand->SetMin(low);
        ASSERT_DOUBLE_EQ(ui->LevelBand->GetMin(), low);
        ASSERT_DOUBLE_EQ(ui->LevelBand->GetMax(), high);
    }

    TTeskSelectionForm* form = nullptr;  // owned by the frame
    std::unique_ptr<TBurstParts> ui;
};

TEST_F(BurstForm, IntensityTraceFindsTheWrittenBurstsWithTheirPhotons)
{
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(1000);  // 1000 units (10 us) a bin, bursts on bin edges
    form->TeskRedrawBtnClick();
    ASSERT_EQ(form->TracePointCount(), 1000);
    EXPECT_TRUE(ui->AutoBtn->isEnabled());
    EXPECT_EQ(ui->TeskSeries->Title(), QStringLiteral("Intensity"));
    SetBand(20, 1e9);
    ui->MinPhCountEdit->SetValue(1);
    form->AutoBtnClick();

    gui::TAdvStringGrid* grid = ui->BurstsStringGrid;
    ASSERT_EQ(grid->RowCount(), 3);
    const double bin = Duration() / 1000;
    const double begins[] = {2e-3, 6e-3}, ends[] = {2.5e-3, 6.4e-3};
    for (int row = 1; row <= 2; ++row) {
        const double begin = grid->Floats(4, row), end = grid->Floats(5, row);
        EXPECT_NEAR(begin, begins[row - 1], bin * 1.01) << row;
        EXPECT_NEAR(end, ends[row - 1], bin * 1.01) << row;
        // The drawn total weighs channel 2 twice (G = 1); the count is
        // the detectors' photons.
        EXPECT_EQ(grid->Ints(3, row), static_cast<int>(CountPhotons(begin, end, {0, 1}))) << row;
        EXPECT_EQ(grid->Cells(0, row), QString::number(row));
    }
    EXPECT_TRUE(ui->DeleteBtn->isEnabled());
    // The bursts' bins are marked, the others not.
    const int inside = views::FindTimeIndex(ui->TeskSeries->XValues().data(), 1000, true, 2.2e-3);
    EXPECT_EQ(ui->TeskSeries->ValueColor(inside), QColor(0xFF, 0, 0));
    EXPECT_NE(ui->TeskSeries->ValueColor(inside - 60), QColor(0xFF, 0, 0));

    // A minimum above the second burst's count drops it.
    ui->MinPhCountEdit->SetValue(static_cast<int>(CountPhotons(6e-3, 6.4e-3, {0, 1}) + 100));
    form->AutoBtnClick();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_NEAR(grid->Floats(4, 1), 2e-3, bin * 1.01);
}

// Both exports of the grid's popup write their lines as the program's
// other exports do: CR LF, and in the text form a tab after every field.
TEST_F(BurstForm, GridExportsEndTheirLinesAsTheOtherExports)
{
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(1000);
    form->TeskRedrawBtnClick();
    SetBand(20, 1e9);
    ui->MinPhCountEdit->SetValue(1);
    form->AutoBtnClick();
    gui::TAdvStringGrid* grid = ui->BurstsStringGrid;
    ASSERT_EQ(grid->RowCount(), 3);

    struct TCase {
        const char* Action;
        const char* File;
        std::string Header;
        std::function<std::string(int row)> Line;
    };
    const auto cell = [grid](int col, int row) { return grid->Cells(col, row).toStdString(); };
    const TCase cases[] = {
        {"Export to CSV file", "bursts.csv", "#,\"Begin, sec\",\"End, sec\",Photons\r\n",
         [&](int row) { return cell(0, row) + "," + cell(4, row) + "," + cell(5, row) + "," + cell(3, row) + "\r\n"; }},
        {"Export to ASCII file", "bursts.txt", "#\tBegin, sec\tEnd, sec\tPhotons\t\r\n",
         [&](int row) {
             return cell(0, row) + "\t" + cell(4, row) + "\t" + cell(5, row) + "\t" + cell(3, row) + "\t\r\n";
         }},
    };
    TTempFolder exportFolder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        const std::string file = exportFolder.File(c.File);
        form->SetOnAskFileName([&](const QString&, const QString&) { return QString::fromStdString(file); });
        QAction* action = nullptr;
        for (QAction* candidate : grid->actions())
            if (candidate->text() == QLatin1String(c.Action)) action = candidate;
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(rtl::ReadWholeFile(file), c.Header + c.Line(1) + c.Line(2));
    }
}

// However narrow the form and large its font (the display's fonts differ
// from the test platform's), every caption of the left column is shown whole.
TEST_F(BurstForm, TheLeftColumnShowsItsCaptionsWhole)
{
    QFont font = form->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    form->setFont(font);
    form->resize(600, 640);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QApplication::processEvents();
    int labels = 0;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->isVisible() || !ui->AutoGroupBox->isAncestorOf(label)) continue;
        ++labels;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    EXPECT_EQ(labels, 1);
    guitest::SavePicture(form->grab().toImage(), QStringLiteral("Teskselection-left.png"));
    form->hide();
}

TEST_F(BurstForm, TimeLagSelectionManualBurstAndApply)
{
    ui->TimeLagRadioButton->setChecked(true);
    ui->AvgPhotonCountUpDown->setValue(20);
    form->TeskRedrawBtnClick();
    const double written = CountPhotons(0, 1, {0, 1});
    ASSERT_EQ(form->TracePointCount(), static_cast<int>(written) / 20);
    EXPECT_EQ(ui->TeskSeries->Title(), QStringLiteral("TimeLag"));
    // Point i: from the photon that closed group i - 1 (0 for the first) to
    // the last photon of group i, per photon.
    {
        std::vector<double> times;
        for (const TPhoton& p : photons)
            if (p.Channel == 0 || p.Channel == 1) times.push_back(static_cast<double>(p.Macro) * reader.MTClock);
        for (int i = 0; i < form->TracePointCount(); ++i) {
            const double start = i == 0 ? 0.0 : times[static_cast<std::size_t>(20 * i - 1)];
            const double last = times[static_cast<std::size_t>(20 * i + 19)];
            ASSERT_NEAR(form->TraceStarts()[static_cast<std::size_t>(i)], start, 1e-15) << i;
            ASSERT_NEAR(form->TraceValues()[static_cast<std::size_t>(i)], (last - start) / 20, 1e-15) << i;
        }
    }
    // Background groups lag 10 us, burst groups 0.2 us; the band takes
    // groups of at most one background gap.
    SetBand(0, 1e-6);
    ui->MinPhCountEdit->SetValue(100);
    form->AutoBtnClick();
    gui::TAdvStringGrid* grid = ui->BurstsStringGrid;
    ASSERT_EQ(grid->RowCount(), 3);
    const double begins[] = {2e-3, 6e-3}, ends[] = {2.5e-3, 6.4e-3};
    for (int row = 1; row <= 2; ++row) {
        EXPECT_NEAR(grid->Floats(4, row), begins[row - 1], 20e-6) << row;
        EXPECT_NEAR(grid->Floats(5, row), ends[row - 1], 20e-6) << row;
        // k groups of 20 photons count 20 k.
        EXPECT_EQ(grid->Ints(3, row) % 20, 0);
        EXPECT_NEAR(grid->Ints(3, row), CountPhotons(begins[row - 1], ends[row - 1], {0, 1}), 40) << row;
    }

    // A burst by hand in the background between the two: its photons are
    // counted by a pass.
    const double a = 4.00005e-3, b = 4.30005e-3;
    ui->TeskIntervalManager->GetInterval(1)->SetInterval(a, b);
    form->AddBtnClick();
    ASSERT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Ints(3, 3), static_cast<int>(CountPhotons(a, b)));
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("3"));

    // Selecting row 1 moves the burst range onto it.
    grid->SetCurrentCell(1, 1);
    EXPECT_DOUBLE_EQ(ui->TeskIntervalManager->GetInterval(1)->GetMin(), grid->Floats(4, 1));

    // Apply: sorted "begin=end" lines, the sliding range from the selection range.
    ui->TeskIntervalManager->GetInterval(0)->SetInterval(1e-3, 9e-3);
    form->ApplyButtonClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    rtl::TStringList* bursts = frame->SelectedBursts();
    ASSERT_EQ(bursts->Count(), 3);
    double previous = -1;
    for (int i = 0; i < bursts->Count(); ++i) {
        const auto burst = views::BurstOfLine(bursts->Strings(i));
        ASSERT_TRUE(burst.has_value()) << bursts->Strings(i);
        EXPECT_GT(burst->first, previous);
        EXPECT_LT(burst->first, burst->second);
        previous = burst->first;
    }
    EXPECT_NEAR(views::BurstOfLine(bursts->Strings(1))->first, a, 1e-12);
    EXPECT_NEAR(frame->GetSlidingRangeBegin(), 1e-3, 1e-12);
    EXPECT_NEAR(frame->GetSlidingRangeEnd(), 9e-3, 1e-12);

    // Export: every burst, whole, in the grid's order; the file is written
    // whole even in a decimal-comma locale.
    {
        TTempFolder exportFolder;
        const std::string file = exportFolder.File("bursts.csv");
        form->SetOnAskFileName([&](const QString&, const QString&) { return QString::fromStdString(file); });
        const std::string begin2 = grid->Cells(4, 2).toStdString();
        {
            // A cell as written in a decimal-comma locale.
            rtl::TDecimalSeparatorScope comma(',');
            grid->SetCells(4, 2, QString::fromStdString(rtl::FloatToStr(a)));
        }
        form->ExportBursts(true);
        grid->SetCells(4, 2, QString::fromStdString(begin2));
        const std::string text = rtl::ReadWholeFile(file);
        EXPECT_EQ(text.rfind("#,\"Begin, sec\",\"End, sec\",Photons\r\n", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
        EXPECT_NE(text.find("\n2,\"0,00400005\"," + grid->Cells(5, 2).toStdString() + ",30\r\n"), std::string::npos)
            << text;
    }

    // Delete and Clear.
    grid->SetCurrentCell(1, 2);
    form->DeleteBtnClick();
    EXPECT_EQ(grid->RowCount(), 3);
    form->ClearBtnClick();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_FALSE(form->GridHoldsBursts());
    EXPECT_FALSE(ui->DeleteBtn->isEnabled());
}

// The grid's photon count is the configured detectors' photons, the same
// whether the automatic selection or "Add" made the row: neither the drawn
// total's G weighting nor a router that is no detector enters it.
TEST_F(BurstForm, AutomaticAndManualBurstsCountTheDetectorsPhotons)
{
    // No photon on a bin edge (bins of 1000 units): a bin holds [begin, end),
    // a marker range both of its ends.
    std::vector<TPhoton> list;
    for (uint64_t t = 510; t < LastMacro - 1000; t += 1000) list.push_back({static_cast<int>(t / 1000 % 2), t});
    for (uint64_t t = Burst1Begin + 10; t < Burst1End; t += 20)
        list.push_back({static_cast<int>(t / 20 % 3 == 0), t});  // twice as much on router 0
    for (uint64_t t = Burst1Begin + 5; t < Burst1End; t += 40)
        list.push_back({3, t});  // light on a router that is no detector
    std::sort(list.begin(), list.end(), [](const TPhoton& a, const TPhoton& b) { return a.Macro < b.Macro; });
    list.push_back({7, LastMacro});
    WriteMeasurement(list);
    Load(10);
    info.SampleGFactor12 = 0.8;
    form->Reset();

    gui::TAdvStringGrid* grid = ui->BurstsStringGrid;
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "Lee filter" : "plain trace");
        ui->IntensityRadioButton->setChecked(true);
        ui->TeskBinsNumberEdit->SetValue(1000);
        ui->FilterBtn->setChecked(filtered);
        ui->FilterWidthUpDown->setValue(2);
        ui->TeskIntervalManager->GetInterval(2)->SetInterval(10e-3 * 0.7, 10e-3 * 0.9);
        form->TeskRedrawBtnClick();
        ASSERT_EQ(ui->FilterBtn->isChecked(), filtered);
        SetBand(10, 1e9);
        ui->MinPhCountEdit->SetValue(1);
        form->AutoBtnClick();
        ASSERT_EQ(grid->RowCount(), 2);
        const double begin = grid->Floats(4, 1), end = grid->Floats(5, 1);
        EXPECT_NEAR(begin, 2e-3, 20e-6);
        EXPECT_NEAR(end, 2.5e-3, 20e-6);
        const int detectors = static_cast<int>(CountPhotons(begin, end, {0, 1}));
        ASSERT_GT(detectors, 2000);
        EXPECT_EQ(grid->Ints(3, 1), detectors);

        ui->TeskIntervalManager->GetInterval(1)->SetInterval(begin, end);
        form->AddBtnClick();
        ASSERT_EQ(grid->RowCount(), 3);
        EXPECT_EQ(grid->Ints(3, 2), detectors);
        form->UpdateBtnClick();
        EXPECT_EQ(grid->Ints(3, 2), detectors);
    }
}

TEST_F(BurstForm, LeeFilterNeedsTwoBackgroundPoints)
{
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(200);
    form->TeskRedrawBtnClick();
    ASSERT_EQ(form->TracePointCount(), 200);
    // A background range inside one bin: the box, the button up, no filter.
    ui->TeskIntervalManager->GetInterval(2)->SetInterval(1.001e-3, 1.002e-3);
    ui->FilterBtn->setChecked(true);
    form->TeskRedrawBtnClick();
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Background Data Markers are out of range.");
    EXPECT_EQ(messages.Boxes[0].Caption, "Filter Error");
    EXPECT_FALSE(ui->FilterBtn->isChecked());
    EXPECT_EQ(form->TracePointCount(), 200);
    // Over the background: n - 2w points.
    ui->TeskIntervalManager->GetInterval(2)->SetInterval(0.5e-3, 1.5e-3);
    ui->FilterWidthUpDown->setValue(5);
    ui->FilterBtn->setChecked(true);
    form->TeskRedrawBtnClick();
    EXPECT_TRUE(ui->FilterBtn->isChecked());
    EXPECT_EQ(form->TracePointCount(), 190);
    EXPECT_EQ(ui->TeskSeries->Count(), 190);
}

TEST_F(BurstForm, ATraceOfFewerThanTwoPointsSelectsNothing)
{
    // 10000 photons a point: fewer photons than one group.
    ui->AvgPhotonCountUpDown->setValue(10000);
    form->TeskRedrawBtnClick();
    EXPECT_LT(form->TracePointCount(), 2);
    EXPECT_FALSE(ui->AutoBtn->isEnabled());
    form->AutoBtnClick();
    EXPECT_FALSE(form->GridHoldsBursts());
    // One intensity bin is refused by the bins edit (at least 2).
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(1);
    form->TeskRedrawBtnClick();
    EXPECT_EQ(form->TracePointCount(), 2);
    EXPECT_TRUE(ui->AutoBtn->isEnabled());
}

TEST_F(BurstForm, TheFrameButtonOpensOneFormAndApplyHighlightsTheBursts)
{
    ui.reset();
    delete form;  // the frame's button makes its own
    frame->RedrawTab(0);
    ASSERT_EQ(TeskSelectionFormOf(frame.get()), nullptr);
    // The modal form: a burst by hand, then Apply.
    QTimer::singleShot(0, [this] {
        TTeskSelectionForm* shown = TeskSelectionFormOf(frame.get());
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible());
        TBurstParts(*shown).TeskIntervalManager->GetInterval(1)->SetInterval(1.5e-3, 3.5e-3);
        shown->AddBtnClick();
        shown->ApplyButtonClick();
    });
    frame->TeskSelectionBtnClick();
    TTeskSelectionForm* created = TeskSelectionFormOf(frame.get());
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(frame->SelectedBursts()->Count(), 1);
    // Of the frame's 10 bins (1 ms each) only bin 2 lies wholly inside
    // 1.5-3.5 ms: yellow.
    EXPECT_EQ(SeriesOf("TotalMTChart", 0)->ValueColor(2), QColor(0xFF, 0xFF, 0x00));
    EXPECT_NE(SeriesOf("TotalMTChart", 0)->ValueColor(1), QColor(0xFF, 0xFF, 0x00));
    EXPECT_NE(SeriesOf("TotalMTChart", 0)->ValueColor(3), QColor(0xFF, 0xFF, 0x00));

    // Close changes nothing; the same form opens again.
    QTimer::singleShot(0, [this] { TBurstParts(*TeskSelectionFormOf(frame.get())).CloseBtn->click(); });
    frame->TeskSelectionBtnClick();
    EXPECT_EQ(TeskSelectionFormOf(frame.get()), created);
    EXPECT_EQ(frame->SelectedBursts()->Count(), 1);

    // A new load resets the form: its grid empties, the next showing
    // spreads the intervals again.
    ASSERT_FALSE(created->IsFirstShow());
    frame->Update();
    EXPECT_TRUE(created->IsFirstShow());
    EXPECT_FALSE(created->GridHoldsBursts());

    // The frame's photon-count command opens the calculator on its chart.
    frame->SetPopupChart(Chart("ChannelsMTChart"));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = frame->findChild<TCalcPhotonsDlg*>();
        opened = dialog && dialog->isVisible() && dialog->windowTitle() == QStringLiteral("Photons Count Calculator");
        if (dialog) Named<QPushButton>(*dialog, "CloseBtn")->click();
    });
    frame->CalculatePhotonsCountClick();
    EXPECT_TRUE(opened);
}

TEST_F(BurstForm, FailedPassShowsTheMessageNotAFlatTrace)
{
    std::remove(path.c_str());
    ui->IntensityRadioButton->setChecked(true);
    form->TeskRedrawBtnClick();
    EXPECT_EQ(form->TracePointCount(), 0);
    EXPECT_EQ(ui->TeskSeries->Count(), 0);
    EXPECT_FALSE(ui->AutoBtn->isEnabled());
    ASSERT_FALSE(progress.empty());
    bool reported = false;
    for (const std::string& line : progress) reported = reported || line.rfind("Bursts Selection: ", 0) == 0;
    EXPECT_TRUE(reported);
}

TEST_F(BurstForm, PhotonCountOfAMarkerIntervalMatchesTheWrittenPhotons)
{
    frame->RedrawTab(0);
    TIntervalManager* manager = ManagerOf("ChannelsMTChart");
    const double a = 2.10005e-3, b = 3.50005e-3;
    manager->GetInterval(0)->SetInterval(a, b);
    TCalcPhotonsDlg dialog(frame.get(), &info, manager, Chart("ChannelsMTChart"), &sampleCalculator);
    dialog.SetOnMessage(frame->Binding().OnMessage);
    ASSERT_TRUE(Named<QPushButton>(dialog, "CalculateBtn")->isEnabled());
    ASSERT_EQ(Named<QComboBox>(dialog, "ChannelsComboBox")->count(), 2);
    EXPECT_EQ(Named<QComboBox>(dialog, "IntervalsComboBox")->itemText(0), manager->GetIntervalTitle(0));
    Named<QComboBox>(dialog, "ChannelsComboBox")->setCurrentIndex(1);  // "Channel 2 Macro Time": router 1
    progress.clear();
    dialog.CalculateBtnClick();
    EXPECT_EQ(Named<QLabel>(dialog, "ResultLabel")->text().toDouble(), CountPhotons(a, b, {1}));
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[progress.size() - 3], "Calculating photons count...");
    EXPECT_EQ(progress[progress.size() - 2], "Done");
    EXPECT_EQ(progress.back(), "");

    // From the burst form's chart the count covers both channels of its total.
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(100);
    form->TeskRedrawBtnClick();
    ui->TeskIntervalManager->GetInterval(0)->SetInterval(a, b);
    TCalcPhotonsDlg fromForm(form, &info, ui->TeskIntervalManager, ui->TeskChart, &sampleCalculator, true);
    ASSERT_EQ(Named<QComboBox>(fromForm, "ChannelsComboBox")->currentText(), QStringLiteral("Intensity"));
    fromForm.CalculateBtnClick();
    EXPECT_EQ(Named<QLabel>(fromForm, "ResultLabel")->text().toDouble(), CountPhotons(a, b, {0, 1}));

    // A chart without intervals has nothing to count in.
    TIntervalManager empty;
    TCalcPhotonsDlg none(frame.get(), &info, &empty, Chart("ChannelsMTChart"), &sampleCalculator);
    EXPECT_EQ(Named<QComboBox>(none, "IntervalsComboBox")->itemText(0), QStringLiteral("None"));
    EXPECT_FALSE(Named<QPushButton>(none, "CalculateBtn")->isEnabled());

    // A failed pass shows the reader's message instead of a count.
    std::remove(path.c_str());
    dialog.CalculateBtnClick();
    EXPECT_NE(Named<QLabel>(dialog, "ResultLabel")->text(), QStringLiteral("0"));
    EXPECT_FALSE(Named<QLabel>(dialog, "ResultLabel")->text().isEmpty());
    EXPECT_EQ(Named<QLabel>(dialog, "ResultLabel")->text().toStdString(), reader.Error.Message);

    dialog.resize(320, 150);
    dialog.show();
    QApplication::processEvents();
    guitest::SavePicture(dialog.grab().toImage(), QStringLiteral("Photonscount.png"));
}

// The burst form's bin time has the frame's bound.
TEST_F(BurstForm, ABinTimeNeedingTooManyBinsIsRefusedWithTheBound)
{
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(100);
    EXPECT_LE(ui->TeskBinsNumberEdit->MaxValue(), 2000000);
    ui->TeskBinTimeEdit->setFocus();
    ui->TeskBinTimeEdit->selectAll();
    QTest::keyClicks(ui->TeskBinTimeEdit, QStringLiteral("1E-12"));
    form->TeskBinTimeEditExit();
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "The Bin Time is too small: a trace may have at most 2000000 bins.");
    EXPECT_EQ(ui->TeskBinsNumberEdit->Value(), 100);
}

// A time-lag trace is bounded as the intensity trace: a measurement of
// many photons (here the reader's scan counts made 10,000 times those of
// the file) raises the least count of photons per point, so that the trace
// keeps at most 2,000,000 points, and the spin box shows the count used.
TEST_F(BurstForm, ATimeLagTraceOfManyPhotonsIsBoundedAsTheOthers)
{
    for (double& count : reader.PhotonsCounts) count *= 10000;
    form->Reset();

    ui->TimeLagRadioButton->setChecked(true);
    ui->AvgPhotonCountUpDown->setValue(20);
    form->TeskRedrawBtnClick();
    const double written = CountPhotons(0, 1, {0, 1});
    const int least = static_cast<int>(std::ceil(10000 * written / 2000000));
    ASSERT_GT(least, 20);
    EXPECT_EQ(ui->AvgPhotonCountUpDown->minimum(), least);
    EXPECT_EQ(ui->AvgPhotonCountUpDown->value(), least);
    // The file's own photons in groups of the count used.
    EXPECT_EQ(form->TracePointCount(), static_cast<int>(written) / least);

    for (double& count : reader.PhotonsCounts) count /= 10000;
    form->Reset();
    EXPECT_EQ(ui->AvgPhotonCountUpDown->minimum(), 5);
}

// A generation or import pass pumps the event queue; a click on the frame,
// the burst form or the photon-count dialog that reaches the same calculator
// then is refused with a line and leaves the running pass whole.
TEST_F(BurstForm, CommandsReachingTheRunningCalculatorAreRefusedWithALine)
{
    frame->RedrawTab(0);
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(100);
    form->TeskRedrawBtnClick();
    ASSERT_EQ(form->TracePointCount(), 100);
    const int rows = ui->BurstsStringGrid->RowCount();
    TCalcPhotonsDlg dialog(frame.get(), &info, ManagerOf("ChannelsMTChart"), Chart("ChannelsMTChart"),
                           &sampleCalculator);
    dialog.SetOnMessage(frame->Binding().OnMessage);
    ASSERT_TRUE(Named<QPushButton>(dialog, "CalculateBtn")->isEnabled());

    sampleCalculator.ClearCharacteristics();
    auto* count = dynamic_cast<TFlowEventsCount*>(sampleCalculator.AddCharacteristic("Flow events count"));
    ASSERT_NE(count, nullptr);
    count->AddInterval(0, 2 * Duration());
    count->SelectAllChannels();
    bool clicked = false;
    reader.OnProgress = [&](int) {
        if (!clicked) {
            clicked = true;
            progress.clear();
            QTest::mouseClick(Part<QToolButton>("RedrawBtn"), Qt::LeftButton);
            form->TeskRedrawBtnClick();
            form->AddBtnClick();
            dialog.CalculateBtnClick();
        }
        return false;
    };
    sampleCalculator.Calculate();
    reader.OnProgress = nullptr;

    ASSERT_TRUE(clicked);
    EXPECT_EQ(count->Total, static_cast<double>(photons.size()));
    EXPECT_EQ(sampleCalculator.GetCharacteristicsCount(), 1);
    const std::string busy = TFlowCalculator::BusyMessage;
    EXPECT_EQ(progress, (std::vector<std::string>{"Redraw: " + busy, "Bursts Selection: " + busy, "",
                                                  "Bursts Selection: " + busy, "", "Photons count: " + busy}));
    EXPECT_EQ(form->TracePointCount(), 100);
    EXPECT_EQ(ui->BurstsStringGrid->RowCount(), rows);
    EXPECT_TRUE(Named<QLabel>(dialog, "ResultLabel")->text().isEmpty());
}

namespace {

// A reader whose pass raises after it has reported its start.
class TRaisingReader final : public TFlowSource {
public:
    TRaisingReader()
    {
        MTClock = 1e-8;
        AllocateChannelArrays(8);
        Durations[0] = 1e-2;
        PhotonsCounts[0] = 10;
        Error.Set(0, "", "TRaisingReader");
    }
    void Scan() override {}
    void Stream(TFlowCalculator*) override
    {
        if (OnProgress) OnProgress(0);
        throw std::runtime_error("read failed");
    }
    std::string& GetBoardName(std::string& result) override { return result = "Test"; }

protected:
    std::size_t DecodeRecords(const uint8_t*, std::size_t, TFlowEvent*) override { return 0; }
};

}  // namespace

// Each window puts the reader's own progress hook back also when its pass
// raises: the reader must never call into a window that may be gone.
TEST_F(BurstForm, APassThatRaisesGivesTheReaderItsProgressHookBack)
{
    frame->RedrawTab(0);
    TCalcPhotonsDlg dialog(frame.get(), &info, ManagerOf("ChannelsMTChart"), Chart("ChannelsMTChart"),
                           &sampleCalculator);
    ASSERT_TRUE(Named<QPushButton>(dialog, "CalculateBtn")->isEnabled());
    ui->IntensityRadioButton->setChecked(true);

    TRaisingReader raising;
    sampleCalculator.SetFlowSource(&raising);
    std::vector<int> ownHook;
    const std::vector<std::pair<const char*, std::function<void()>>> passes = {
        {"frame", [&] { frame->RedrawTab(0); }},
        {"burst form", [&] { form->TeskRedrawBtnClick(); }},
        {"photon count", [&] { dialog.CalculateBtnClick(); }},
    };
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        ownHook.clear();
        raising.OnProgress = [&ownHook](int percent) {
            ownHook.push_back(percent);
            return false;
        };
        EXPECT_THROW(pass(), std::runtime_error);
        ASSERT_TRUE(raising.OnProgress);
        raising.OnProgress(42);
        EXPECT_EQ(ownHook, std::vector<int>{42});
    }
    sampleCalculator.SetFlowSource(&reader);
}

// The traces' characteristics write into arrays of the window's pass; a
// pass that raises must not leave them in the calculator, where the next
// pass would write into freed memory (the sanitizer build reports it).
TEST_F(BurstForm, APassThatRaisesLeavesNoCharacteristicBehind)
{
    TRaisingReader raising;
    const std::vector<std::pair<const char*, std::function<void()>>> passes = {
        {"frame", [&] { frame->RedrawTab(0); }},
        {"burst form, intensity",
         [&] {
             ui->IntensityRadioButton->setChecked(true);
             form->TeskRedrawBtnClick();
         }},
        {"burst form, time lag",
         [&] {
             ui->TimeLagRadioButton->setChecked(true);
             form->TeskRedrawBtnClick();
         }},
    };
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        sampleCalculator.SetFlowSource(&raising);
        EXPECT_THROW(pass(), std::runtime_error);
        ASSERT_EQ(sampleCalculator.GetCharacteristicsCount(), 0);
        // A pass that adds to the list without clearing it first reads
        // nothing that is gone.
        sampleCalculator.SetFlowSource(&reader);
        auto* count = dynamic_cast<TFlowEventsCount*>(sampleCalculator.AddCharacteristic("Flow events count"));
        ASSERT_NE(count, nullptr);
        count->AddInterval(0, 2 * Duration());
        count->SelectAllChannels();
        sampleCalculator.Calculate();
        EXPECT_EQ(count->Total, static_cast<double>(photons.size()));
        sampleCalculator.ClearCharacteristics();
    }
    // The windows draw again.
    frame->RedrawTab(0);
    EXPECT_GT(SeriesOf("ChannelsMTChart", 0)->Count(), 1);
    form->TeskRedrawBtnClick();
    EXPECT_GT(form->TracePointCount(), 1);
}

TEST_F(BurstForm, Picture)
{
    form->resize(1000, 640);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ui->TimeLagRadioButton->setChecked(true);
    ui->AvgPhotonCountUpDown->setValue(20);
    form->TeskRedrawBtnClick();
    SetBand(0, 1e-6);
    ui->MinPhCountEdit->SetValue(100);
    form->AutoBtnClick();
    // Linear and log views: background and burst bars both on screen.
    for (bool log : {false, true}) {
        ui->TeskLogModeBtn->setChecked(log);
        form->TeskRedrawBtnClick();
        QApplication::processEvents();
        ui->TeskChart->Repaint();
        const QImage picture = form->grab().toImage();
        const QString path = guitest::SavePicture(
            picture, log ? QStringLiteral("Teskselection-log.png") : QStringLiteral("Teskselection.png"));
        SCOPED_TRACE(path.toStdString());
        const QRect plot = ui->TeskChart->ChartRect().translated(ui->TeskChart->mapTo(form, QPoint(0, 0)));
        EXPECT_GT(guitest::CountPixels(picture, plot, QColor(0, 0xFF, 0)), 200);
        EXPECT_GT(guitest::CountPixels(picture, plot, QColor(0xFF, 0, 0)), 50);
        EXPECT_LE(ui->TeskChart->LeftAxis()->Minimum(), ui->TeskSeries->MinYValue());
        EXPECT_GE(ui->TeskChart->LeftAxis()->Maximum(), ui->TeskSeries->MaxYValue());
    }
    // The chart's trace as text: a heading row (the bottom axis title, the
    // series title with the left axis title), then one line per bar.
    TTempFolder exportFolder;
    const std::string file = exportFolder.File("trace.txt");
    form->SetOnAskFileName([&](const QString&, const QString&) { return QString::fromStdString(file); });
    form->ExportChartToText();
    const std::string text = rtl::ReadWholeFile(file);
    EXPECT_EQ(text.rfind(QStringLiteral("%1\t%2\t\r\n")
                             .arg(ui->TeskChart->BottomAxis()->Title().isEmpty() ? QStringLiteral("X")
                                                                                 : ui->TeskChart->BottomAxis()->Title(),
                                  ui->TeskSeries->Title() + QStringLiteral(", ") + ui->TeskChart->LeftAxis()->Title())
                             .toStdString(),
                         0),
              0u)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), ui->TeskSeries->Count() + 1);
    EXPECT_NE(text.find(rtl::FloatToStr(ui->TeskSeries->XValue(3)) + "\t" + rtl::FloatToStr(ui->TeskSeries->YValue(3)) +
                        "\t\r\n"),
              std::string::npos);
    form->hide();
}

}  // namespace

namespace {

const std::string SmFretMeasurement = testdata::Path("spc/spc132_smfret.spc");

// A recorded single-molecule measurement (two colours on routing channels
// 0 and 1; routers 8 and 9 hold light of no configured detector) loaded
// into a frame as the main window loads it, with the burst form open.
class BurstFormMeasurement : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TESTDATA(SmFretMeasurement);
        info.IsPolarization = false;
        info.NumberOfDetectors = 2;
        reader.SetFileNames(SmFretMeasurement);
        sample.SetFlowSource(&reader);
        reader.Scan();
        ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;
        frame.resize(1000, 700);
        TFrameBinding binding;
        binding.DataSetInfo = &info;
        binding.SampleCalculator = &sample;
        binding.OnMessage = [this](const std::string& text, int line) {
            return WriteProgressLines(progress, text, line);
        };
        frame.Bind(binding);
        frame.ApplyDataSetLayout();
        Named<gui::TMDSpinEdit>(frame, "BinsNumberEdit")->SetValue(500);
        frame.SetupSampleTab();
        frame.SetIntervalLimits(frame.ManagerOfChart(Named<gui::TChart>(frame, "ChannelsMTChart")),
                                frame.ManagerOfChart(Named<gui::TChart>(frame, "TotalMTChart")),
                                frame.SampleDuration());
        frame.Update();
        InstallTeskSelection(&frame);

        form = new TTeskSelectionForm(&frame, &frame);
        ui = std::make_unique<TBurstParts>(*form);
        form->Reset();
        form->resize(1000, 640);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    TMessageRecorder messages;
    TTeskDataSetInfo info;
    TSPC830FlowSource reader;
    TFlowCalculator sample;
    std::vector<std::string> progress;
    TTeskDataSetFrame frame;
    TTeskSelectionForm* form = nullptr;  // owned by the frame
    std::unique_ptr<TBurstParts> ui;
};

// The photons of the measurement as (routing channel, seconds), decoded
// here from the 32-bit records: the first record holds the macro-time clock
// in 0.1 ns (bits 0-23); a record has the macro time in bits 0-11 and the
// router in bits 12-15; bit 30 adds 4096 to the macro time, and together
// with bit 31 (invalid) the record counts bits 0-27 such overflows.
std::vector<std::pair<int, double>> DecodeSpc830(const std::string& path)
{
    const std::string bytes = rtl::ReadWholeFile(path);
    std::vector<std::pair<int, double>> photons;
    const auto record = [&bytes](std::size_t i) {
        uint32_t r = 0;
        for (int b = 3; b >= 0; --b)
            r = r << 8 | static_cast<unsigned char>(bytes[4 * i + static_cast<std::size_t>(b)]);
        return r;
    };
    const std::size_t count = bytes.size() / 4;
    if (count == 0) return photons;
    const double clock = (record(0) & 0xFFFFFF) * 1e-10;
    uint64_t overflows = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const uint32_t r = record(i);
        const bool invalid = (r >> 31) & 1, overflow = (r >> 30) & 1;
        if (invalid && overflow) {
            overflows += r & 0x0FFFFFFF;
            continue;
        }
        overflows += overflow ? 1 : 0;
        if (!invalid)
            photons.emplace_back((r >> 12) & 0xF, static_cast<double>(overflows * 4096 + (r & 0xFFF)) * clock);
    }
    return photons;
}

// Automatic selection and "Add" count the same photons of a real burst:
// those of the two detectors' routers, not the routers of other light.
TEST_F(BurstFormMeasurement, BurstPhotonsAreTheDetectorsPhotons)
{
    const std::vector<std::pair<int, double>> photons = DecodeSpc830(SmFretMeasurement);
    ASSERT_EQ(photons.size(), 183657u);
    const auto count = [&photons](double begin, double end, bool detectorsOnly) {
        long long n = 0;
        for (const auto& [router, t] : photons)
            n += t >= begin && t < end && (!detectorsOnly || router == 0 || router == 1) ? 1 : 0;
        return n;
    };

    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(4000);
    form->TeskRedrawBtnClick();
    ASSERT_EQ(form->TracePointCount(), 4000);
    double mean = 0;
    for (int k = 0; k < form->TracePointCount(); ++k) mean += form->TraceValues()[static_cast<std::size_t>(k)];
    mean /= form->TracePointCount();
    ui->LevelBand->TopMarker()->SetMValue(ui->LevelBand->GetTopLimit());
    ui->LevelBand->SetMin(4 * mean);
    ui->MinPhCountEdit->SetValue(100);
    form->AutoBtnClick();
    gui::TAdvStringGrid* grid = ui->BurstsStringGrid;
    const int found = grid->RowCount() - 1;
    ASSERT_GE(found, 3);
    for (int row = 1; row <= std::min(found, 4); ++row) {
        SCOPED_TRACE(row);
        const double begin = grid->Floats(4, row), end = grid->Floats(5, row);
        const long long detectors = count(begin, end, true);
        // The other routers hold light in the burst too: counting them
        // would be no small error.
        ASSERT_GT(count(begin, end, false), detectors + 50);
        EXPECT_EQ(grid->Ints(3, row), detectors);
        ui->TeskIntervalManager->GetInterval(1)->SetInterval(begin, end);
        form->AddBtnClick();
        EXPECT_EQ(grid->Ints(3, grid->RowCount() - 1), detectors);
    }
    form->hide();
}

TEST_F(BurstFormMeasurement, AutomaticSelectionOfARealMeasurementReachesTheFrame)
{
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(2000);
    form->TeskRedrawBtnClick();
    ASSERT_EQ(form->TracePointCount(), 2000);
    double mean = 0;
    for (int k = 0; k < form->TracePointCount(); ++k) mean += form->TraceValues()[static_cast<std::size_t>(k)];
    mean /= form->TracePointCount();
    ui->LevelBand->TopMarker()->SetMValue(ui->LevelBand->GetTopLimit());
    ui->LevelBand->SetMin(3 * mean);
    ui->MinPhCountEdit->SetValue(50);
    form->AutoBtnClick();
    ASSERT_TRUE(form->GridHoldsBursts());
    const int found = ui->BurstsStringGrid->RowCount() - 1;
    EXPECT_GT(found, 2);
    ui->TeskChart->Repaint();
    guitest::SavePicture(form->grab().toImage(), QStringLiteral("Teskselection-measurement.png"));

    form->ApplyButtonClick();
    rtl::TStringList* bursts = frame.SelectedBursts();
    ASSERT_EQ(bursts->Count(), found);
    double previousEnd = -1;
    for (int i = 0; i < bursts->Count(); ++i) {
        const auto burst = views::BurstOfLine(bursts->Strings(i));
        ASSERT_TRUE(burst.has_value());
        // Runs of a trace never overlap; sorted, each starts after the last ended.
        EXPECT_GE(burst->first, previousEnd);
        previousEnd = burst->second;
    }
    form->hide();
}

}  // namespace

// On a real display (tools/check-display.sh: Xvfb, a window manager, the xcb
// platform) with the program's own modal boxes, each closed by a click on its
// OK button. A bin time that is no number, left by Tab, a click, Return or
// Apply, shows one box once the edit has been left, keeps the form, the bin
// count and the typed text, and gives the focus back to the edit. Close
// closes the form: no box outlives it.
class RealDisplay : public BurstForm {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_REAL_DISPLAY();
        BurstForm::SetUp();
    }
};

TEST_F(RealDisplay, ABinTimeThatIsNoNumberShowsOneBoxWhicheverWayTheEditIsLeft)
{
    ui->IntensityRadioButton->setChecked(true);
    ui->TeskBinsNumberEdit->SetValue(100);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QLineEdit* binTime = ui->TeskBinTimeEdit;
    const auto type = [&](const QString& text) {
        binTime->setFocus();
        binTime->selectAll();
        QTest::keyClicks(binTime, text);
    };
    enum class TLeave { Tab, ClickBins, Return, ClickApply };
    const struct {
        const char* name;
        TLeave leave;
    } cases[] = {{"Tab", TLeave::Tab},
                 {"click on the bin count", TLeave::ClickBins},
                 {"Return", TLeave::Return},
                 {"click on Apply", TLeave::ClickApply}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRealBoxes boxes;
        type(QStringLiteral("abc"));
        switch (c.leave) {
        case TLeave::Tab: QTest::keyClick(binTime, Qt::Key_Tab); break;
        case TLeave::ClickBins:
            QTest::mouseClick(Named<QRadioButton>(*form, "TeskChannelsRadioButton"), Qt::LeftButton);
            break;
        case TLeave::Return: QTest::keyClick(binTime, Qt::Key_Return); break;
        case TLeave::ClickApply: QTest::mouseClick(Named<QPushButton>(*form, "ApplyButton"), Qt::LeftButton); break;
        }
        boxes.Settle();
        EXPECT_EQ(ui->TeskBinsNumberEdit->Value(), 100);
        EXPECT_EQ(boxes.Texts, std::vector<std::string>{"'abc' is not a valid floating point value"});
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(binTime->text(), "abc");
        EXPECT_EQ(QApplication::focusWidget(), binTime);
    }
    // Return takes a valid bin time and leaves the form open.
    {
        TRealBoxes boxes;
        type(QString::fromStdString(rtl::FloatToStr(frame->SampleDuration() / 50)));
        QTest::keyClick(binTime, Qt::Key_Return);
        boxes.Settle(200);
        EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
        EXPECT_EQ(ui->TeskBinsNumberEdit->Value(), 50);
        EXPECT_TRUE(form->isVisible());
    }
    // Close leaves a refused text to the closed form, without a box.
    {
        TRealBoxes boxes;
        type(QStringLiteral("x"));
        QTest::mouseClick(ui->CloseBtn, Qt::LeftButton);
        boxes.Settle();
        EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(ui->TeskBinsNumberEdit->Value(), 50);
    }
}
