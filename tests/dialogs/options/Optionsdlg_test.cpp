// The options dialog driven as a user drives it: real widgets under the
// offscreen platform, warnings read from the message-box sink, the record
// and the dependence curves checked after OK and Cancel.

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "experiment/fitcore/Dllloader.h"
#include "flow/Flowcalculator.h"
#include "Guitestmain.h"
#include "Named.h"
#include "Realboxes.h"
#include "Realdisplay.h"
#include "dialogs/Optionsdlg.h"
#include "session/Optionsinfo.h"
#include "Shownchart.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "rtl/Messagebox.h"

namespace {

const std::string ProbeRoot = VELKOR_PROBE_ROOT;

// Records every box and beep.
class TRecordingSink {
public:
    // Installs both sinks on construction and keeps the ones they replace, so each fixture catches
    // the boxes and beeps of exactly one test and leaves the earlier sinks in place afterwards.
    TRecordingSink()
    {
        // Each box only has its text appended, and every box answers mrOk whatever buttons it
        // offers, so the dialog carries on as if its OK had been clicked.
        savedBox_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Texts.push_back(request.Text);
            // With TakesFocus set, the focused widget loses focus while the box is open, as under
            // a real modal box, so the dialog's focus-out handling runs during the box just as it
            // would for a user.
            if (TakesFocus)
                if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            return rtl::mrOk;
        });
        // A beep is only counted; the ZeroStep test expects one beep for one refused OK.
        savedBeep_ = rtl::SetBeepSink([this] { ++Beeps; });
    }
    // Puts back the sinks saved in the constructor, so the next test starts with the sinks that
    // were in place before this one.
    ~TRecordingSink()
    {
        rtl::SetMessageBoxSink(savedBox_);
        rtl::SetBeepSink(savedBeep_);
    }
    // Copying is refused because the installed lambdas capture this: a copy would still record
    // into the original, and both destructors would restore the saved sinks.
    TRecordingSink(const TRecordingSink&) = delete;
    TRecordingSink& operator=(const TRecordingSink&) = delete;

    // Box texts in the order the boxes were shown; tests compare the whole vector to prove exactly
    // one box appeared.
    std::vector<std::string> Texts;
    // Number of beeps; a refused OK is expected to raise it by one.
    int Beeps = 0;
    // Each box takes the keyboard focus while it is open, as a real one does.
    bool TakesFocus = false;

private:
    // The sinks in place before construction, restored by the destructor.
    rtl::TMessageBoxSink savedBox_;
    rtl::TBeepSink savedBeep_;
};

// Drives the dialog as a user would, over a record with three data kinds, two channels and
// dependence curves on two kinds; each test calls Open itself after adjusting the record or the
// binding.
class OptionsDialog : public ::testing::Test {
protected:
    // The record is built on the loader, so the loader must be declared before the record; members
    // are initialised in declaration order.
    OptionsDialog() : loader(ProbeRoot), record(&loader)
    {
        // For each of three kinds the data list gets "Total" checked and two channel lines
        // unchecked; this is why DataCheckList shows three items with only the first checked.
        for (const char* kind : {"Fluorescence", "Autocorrelation", "IATD"}) {
            record.AddDataToGenerate(kind, "Total", 1);
            record.AddDataToGenerate(kind, "Channel1", 0);
            record.AddDataToGenerate(kind, "Channel2", 0);
        }
        // Channels 0 and 1 are available and only 1 is selected, so the channel list shows two
        // items and only the second is ticked.
        record.AvailableChannels.Add(0);
        record.AvailableChannels.Add(1);
        record.SelectedChannels.Add(1);
        // A range from 0 to 10 is what TimeRangeEdit shows. With a width of 2 and the record's
        // step of 1 it gives 8 time windows, because k + 2 < 10 holds for k = 0 to 7.
        record.SlidingRangeBegin = 0;
        record.SlidingRangeEnd = 10;
        // Dependence curves on kind 1: "tau1" shown in lime, "tau2" hidden.
        TParameterDependencies* total = record.AddDependencies(AnalysisKind::Fluorescence, "Total");
        // Both curves hang on the same chart; tau2 stays hidden so that tests can tick it in the
        // grid and see it become visible only after OK.
        tau1 = total->AddCurve("tau1", &chart);
        tau2 = total->AddCurve("tau2", &chart);
        tau1->SetVisible(true);
        tau1->SetColor(0x00FF00);
        tau2->SetColor(0x00FF00);
        // A second dependence on the same kind adds a node row and one curve row to the
        // Fluorescence grid, making five data rows under its header.
        TParameterDependencies* channel1 = record.AddDependencies(AnalysisKind::Fluorescence, "Channel1");
        channel1->AddCurve("tau1", &chart)->SetColor(0xFF0000);
        // The IATD grid gets a curve too, while Autocorrelation gets none; the charts test relies
        // on that empty grid.
        record.AddDependencies(AnalysisKind::IATD, "Total")->AddCurve("Nc", &chart);

        // Only the loader and the record are bound here; SelectColor and SampleCalculator stay at
        // their defaults unless a test sets them before calling Open.
        binding.Loader = &loader;
        binding.OptionsInfo = &record;
    }

    // Binds before showing, so the controls already hold the record's values when the dialog
    // appears. A second call shows the dialog afresh from the record. The window is made active so
    // that its widgets can take keyboard focus, which tests read through
    // QApplication::focusWidget.
    void Open()
    {
        form.Bind(binding);
        form.show();
        QApplication::setActiveWindow(&form);
        form.activateWindow();
    }
    // Push buttons are clicked at their centre. Check boxes and radio buttons are clicked 8 pixels
    // from the left, on their indicator, because their centre can lie past the label where a click
    // does not toggle them.
    void Click(QAbstractButton* button)
    {
        const bool push = qobject_cast<QPushButton*>(button) != nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {}, push ? button->rect().center() : QPoint(8, button->height() / 2));
    }
    // Focus first so that leaving the edit later produces a real focus change. selectAll makes the
    // typed text replace the current text instead of being appended to it.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The controls, by object name.
    QTabWidget* PageControl() { return Named<QTabWidget>(form, "PageControl"); }
    // Every call looks the control up again by object name instead of keeping a pointer, because
    // controls such as the parameter grids are freed when the dialog hides and built again when it
    // shows.
    QLineEdit* Edit(const char* name) { return Named<QLineEdit>(form, name); }
    QAbstractButton* Button(const char* name) { return Named<QAbstractButton>(form, name); }
    QListWidget* List(const char* name) { return Named<QListWidget>(form, name); }
    QComboBox* Combo(const char* name) { return Named<QComboBox>(form, name); }
    TOptionsSpinEdit* Spin(const char* name) { return Named<TOptionsSpinEdit>(form, name); }
    TUpDown* UpDown(const char* name) { return Named<TUpDown>(form, name); }
    // The grid's object name is the kind's name followed by "ParameterGrid", for example
    // "FluorescenceParameterGrid", the name the Cancel test expects to disappear.
    TParameterGrid* Grid(AnalysisKind kind)
    {
        return Named<TParameterGrid>(form, (AnalysisTypeName(kind) + "ParameterGrid").c_str());
    }
    // Selects by visible text. A text missing from the combo makes findText return -1, which
    // leaves the combo with no current item.
    void SelectKind(const QString& kind)
    {
        Combo("CharacteristicCombo")->setCurrentIndex(Combo("CharacteristicCombo")->findText(kind));
    }

    // Declared before the record, which is built on a pointer to it.
    TDllLoader loader;
    TOptionsInfo record;
    // The chart must exist before the constructor adds curves to it, and it outlives them because
    // members are destroyed in reverse order.
    TShownChart chart;
    TParameterCurve* tau1 = nullptr;
    TParameterCurve* tau2 = nullptr;
    // Declared before the form, so it is destroyed after the form and still catches any box shown
    // while the dialog is torn down.
    TRecordingSink sink;
    TOptionsDlgForm form;
    // What Open binds the dialog to.
    TOptionsDlgBinding binding;
};

}  // namespace

TEST_F(OptionsDialog, ShowsTheRecordInItsControls)
{
    // Units type 1 is the photon page: the checks below expect UnitsRadio1 ticked and page 1 of
    // UnitsPages current.
    record.SlidingUnitsType = 1;
    record.SlidingStep = 500;
    record.PhotonsInRange = 12345;
    record.LogACChannelsCount = 99;
    record.IATDMode = 2;
    record.CIProbability = 0.9;
    // A channel set of 1 shifts the captions, so channels 0 and 1 show as "Channel 3" and "Channel
    // 4". The bursts count 7 is what the bursts page shows once it is selected.
    form.SetBurstsCountAndChannelSet(7, 1);
    Open();
    EXPECT_TRUE(Button("UnitsRadio1")->isChecked());
    EXPECT_EQ(Named<QStackedWidget>(form, "UnitsPages")->currentIndex(), 1);
    EXPECT_EQ(Edit("PhotonStepEdit")->text(), "500");
    EXPECT_EQ(Edit("PhotonWidthEdit")->text(), "10");
    EXPECT_EQ(Edit("PhotonsCountEdit")->text(), "12345");
    EXPECT_EQ(Edit("TimeRangeEdit")->text(), "10");
    ASSERT_EQ(List("ChannelsCheckList")->count(), 2);
    EXPECT_EQ(List("ChannelsCheckList")->item(0)->text(), "Channel 3");
    EXPECT_EQ(List("ChannelsCheckList")->item(1)->text(), "Channel 4");
    EXPECT_EQ(List("ChannelsCheckList")->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(List("ChannelsCheckList")->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Edit("LinearACTimeStepEdit")->text(), "0.0002");
    EXPECT_EQ(Edit("LogACChannelsEdit")->text(), "99");
    EXPECT_EQ(Edit("IATDBinTimeEdit")->text(), "5E-8");
    EXPECT_EQ(Combo("IATDModeCombo")->currentIndex(), 2);
    EXPECT_EQ(Named<QSpinBox>(form, "CoincidencePeakSpin")->value(), 19);
    EXPECT_EQ(Edit("CIProbabilityEdit")->text(), "0.9");
    // No sample calculator is bound, so there is no clock: the range refresh and the time-step
    // arrows stay disabled. With a sample bound, both are enabled.
    EXPECT_FALSE(Button("TimeRangeRefreshBtn")->isEnabled());
    EXPECT_FALSE(UpDown("LinearACTimeStepUpDown")->isEnabled());

    // Data generation: the first kind's list and the loader's models for it.
    EXPECT_EQ(Combo("CharacteristicCombo")->count(), 7);
    EXPECT_EQ(Combo("CharacteristicCombo")->currentText(), "Fluorescence");
    ASSERT_EQ(List("DataCheckList")->count(), 3);
    EXPECT_EQ(List("DataCheckList")->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(Button("CheckAllBtn")->isEnabled());
    EXPECT_TRUE(Button("ClearAllBtn")->isEnabled());
    // The model list comes from the loader's models for the current kind; the selected text is the
    // record's model for "Fluorescence".
    ASSERT_GT(Combo("ModelCombo")->count(), 0);
    EXPECT_EQ(Combo("ModelCombo")->currentText().toStdString(), record.GetAnalysisModel("Fluorescence"));

    // The radio switches the units page immediately, before any OK.
    Click(Button("UnitsRadio2"));
    EXPECT_EQ(Named<QStackedWidget>(form, "UnitsPages")->currentIndex(), 2);
    EXPECT_EQ(Edit("BurstsCountEdit")->text(), "7");
}

TEST_F(OptionsDialog, ZeroStepTabbedAwayCountsNothingAndOkRefusesItUntilFixed)
{
    // With the record's step of 1 over the range 0 to 10, a width of 2 gives 8 windows, since k +
    // 2 < 10 for k = 0 to 7.
    record.SlidingWindowWidth = 2;
    Open();
    PageControl()->setCurrentIndex(opSliding);
    EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "8");
    Type(Edit("TimeStepEdit"), QStringLiteral("0"));
    // Leaving the edit with a zero step only counts, giving 0 windows; the zero step is refused
    // only later, on OK, with a box and a beep.
    QTest::keyClick(Edit("TimeStepEdit"), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(Edit("TimeStepEdit")->hasFocus());
    EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "0");
    EXPECT_TRUE(sink.Texts.empty());

    // Moves to another page first, so that the refused OK can be seen bringing back the sliding
    // page and the focus on the step edit.
    PageControl()->setCurrentIndex(opDataAnalysis);
    Click(Button("OkBtn"));
    ASSERT_EQ(sink.Texts.size(), 1u);
    EXPECT_EQ(sink.Texts.back(), "Sliding step must be positive value");
    EXPECT_EQ(sink.Beeps, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(PageControl()->currentIndex(), opSliding);
    EXPECT_EQ(QApplication::focusWidget(), Edit("TimeStepEdit"));
    // The refused OK writes nothing back, so the record keeps its step of 1.
    EXPECT_EQ(record.SlidingStep, 1.0);

    // A step of 0.5 with a width of 2 over 0 to 10 gives 16 windows, since 0.5k + 2 < 10 for k = 0
    // to 15.
    Type(Edit("TimeStepEdit"), QStringLiteral("0.5"));
    Type(Edit("TimeWidthEdit"), QStringLiteral("2"));
    QTest::keyClick(Edit("TimeWidthEdit"), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "16");
    Click(Button("OkBtn"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.SlidingStep, 0.5);
    EXPECT_EQ(record.SlidingWindowWidth, 2);
    // Only the sliding page was edited, so none of the AC, IATD or CI indications is raised.
    EXPECT_FALSE(form.ACChanged() || form.IATDChanged() || form.CIChanged());
}

TEST_F(OptionsDialog, TextThatIsNoNumberIsNamedWhenCounting)
{
    Open();
    PageControl()->setCurrentIndex(opSliding);
    Type(Edit("TimeWidthEdit"), QStringLiteral("wide"));
    QTest::keyClick(Edit("TimeWidthEdit"), Qt::Key_Tab);
    // Counted once the Tab is over.
    EXPECT_TRUE(sink.Texts.empty());
    // Processing the queued events runs the count that the Tab left pending; that count shows the
    // box, leaves the count at 0 and gives the focus back to the width edit.
    QApplication::processEvents();
    ASSERT_EQ(sink.Texts.size(), 1u);
    EXPECT_EQ(sink.Texts.front(), "Can not convert to number");
    EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "0");
    EXPECT_EQ(QApplication::focusWidget(), Edit("TimeWidthEdit"));
}

// Leaving the edit for OK counts once the click is over, and OK has named
// what it refuses by then: one box. A box that takes the focus from the
// edit it is about is not the user leaving the edit.
TEST_F(OptionsDialog, TextThatIsNoNumberIsNamedOnceOnOk)
{
    // Each box now clears the focus while it is open. The expected single text shows that this
    // focus loss does not start a second count with a second box.
    sink.TakesFocus = true;
    Open();
    PageControl()->setCurrentIndex(opSliding);
    Type(Edit("TimeStepEdit"), QStringLiteral("abc"));
    Click(Button("OkBtn"));
    // Lets any count queued by the focus change run before the box texts are compared.
    QApplication::processEvents();
    EXPECT_EQ(sink.Texts, std::vector<std::string>{"Sliding step must be a number"});
    EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "0");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Edit("TimeStepEdit"));
}

TEST_F(OptionsDialog, CancelLeavesTheRecordAndTheChartsAsTheyWere)
{
    Open();
    // Edits on several pages plus a data and a grid change, none of which may reach the record or
    // the chart because the dialog is closed with Cancel.
    Type(Edit("CIProbabilityEdit"), QStringLiteral("0.5"));
    Type(Edit("LinearACChannelsEdit"), QStringLiteral("12"));
    SelectKind(QStringLiteral("Autocorrelation"));
    List("DataCheckList")->item(0)->setCheckState(Qt::Unchecked);
    TParameterGrid* grid = Grid(AnalysisKind::Fluorescence);
    ASSERT_NE(grid, nullptr);
    // Row 3, column 2 is tau2's check box, below the Total node in row 1 and tau1 in row 2.
    grid->SetCheckBoxState(2, 3, true);  // "tau2"
    Click(Button("CancelBtn"));
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // 0.67 and 175 are the record's values as they were before the edits; Cancel wrote neither.
    EXPECT_EQ(record.CIProbability, 0.67);
    EXPECT_EQ(record.LinearACChannelsCount, 175);
    EXPECT_TRUE(record.IsDataToGenerate("Autocorrelation", "Total"));
    EXPECT_FALSE(Line(tau2).visible);
    EXPECT_EQ(form.findChild<TParameterGrid*>("FluorescenceParameterGrid"), nullptr);  // freed when hidden

    // Shown again, the dialog starts from the record, not from the cancelled edits.
    Open();
    EXPECT_EQ(Edit("CIProbabilityEdit")->text(), "0.67");
    SelectKind(QStringLiteral("Autocorrelation"));
    EXPECT_EQ(List("DataCheckList")->item(0)->checkState(), Qt::Checked);
}

TEST_F(OptionsDialog, OkWritesBackAndReportsWhatNoLongerMatches)
{
    Open();
    SelectKind(QStringLiteral("Autocorrelation"));
    // Clearing every line disables ClearAll and enables CheckAll, so the buttons follow the state
    // of the current list.
    Click(Button("ClearAllBtn"));
    EXPECT_FALSE(Button("ClearAllBtn")->isEnabled());
    EXPECT_TRUE(Button("CheckAllBtn")->isEnabled());
    SelectKind(QStringLiteral("IATD"));
    // Item 2 of the IATD list is "Channel2", unchecked in the fixture, so checking it changes
    // IATD's selection.
    List("DataCheckList")->item(2)->setCheckState(Qt::Checked);
    Type(Edit("IATDBinsEdit"), QStringLiteral("32"));
    Type(Edit("LogACChannelsEdit"), QStringLiteral("50"));  // not the selected type: no indication
    Click(Button("OkBtn"));
    // On failure, the last box text explains why OK was refused.
    ASSERT_EQ(form.result(), QDialog::Accepted) << (sink.Texts.empty() ? "" : sink.Texts.back());
    EXPECT_TRUE(form.IsDataSelectionChanged("Autocorrelation"));
    EXPECT_TRUE(form.IsDataSelectionChanged("IATD"));
    // Fluorescence's list was never touched, so its selection counts as unchanged.
    EXPECT_FALSE(form.IsDataSelectionChanged("Fluorescence"));
    EXPECT_FALSE(form.ACChanged());
    EXPECT_TRUE(form.IATDChanged());
    EXPECT_FALSE(form.CIChanged());
    EXPECT_FALSE(record.IsDataToGenerate("Autocorrelation", "Total"));
    EXPECT_TRUE(record.IsDataToGenerate("IATD", "Channel2"));
    EXPECT_EQ(record.IATDChannelsCount, 32);
    EXPECT_EQ(record.LogACChannelsCount, 50);

    // The selection change on Autocorrelation and the IATD change together mark exactly those two
    // kinds' units for deletion.
    const auto discard = UnitsToDiscard(form.Changes());
    for (AnalysisKind kind : AllAnalysisKinds)
        EXPECT_EQ(discard[kind].DeleteUnits, kind == AnalysisKind::Autocorrelation || kind == AnalysisKind::IATD)
            << AnalysisTypeName(kind);

    // The next show clears the indications.
    Open();
    EXPECT_FALSE(form.IATDChanged());
    EXPECT_FALSE(form.IsDataSelectionChanged("IATD"));
}

TEST_F(OptionsDialog, ModelChoiceComesFromTheLoadersListForTheKind)
{
    Open();
    SelectKind(QStringLiteral("Crosscorrelation"));
    ASSERT_GT(Combo("ModelCombo")->count(), 1);
    // The last model of the kind's list differs from the current one whenever the list holds more
    // than one, as asserted just above.
    const QString other = Combo("ModelCombo")->itemText(Combo("ModelCombo")->count() - 1);
    Combo("ModelCombo")->setCurrentIndex(Combo("ModelCombo")->count() - 1);
    // Switching to another kind and back shows that the choice is kept per kind in the dialog
    // until OK.
    SelectKind(QStringLiteral("Fluorescence"));
    SelectKind(QStringLiteral("Crosscorrelation"));
    EXPECT_EQ(Combo("ModelCombo")->currentText(), other);
    Click(Button("OkBtn"));
    EXPECT_EQ(record.GetAnalysisModel("Crosscorrelation"), other.toStdString());
}

TEST_F(OptionsDialog, TotalGroupShowsForIATDTotalWithSeveralDetectorsOnly)
{
    // With IATD's "Total" unchecked, the group starts hidden and must appear as soon as that line
    // is checked.
    record.SetDataToGenerate("IATD", "Total", 0);
    Open();
    EXPECT_TRUE(Named<QGroupBox>(form, "TotalGroup")->isHidden());
    SelectKind(QStringLiteral("IATD"));
    List("DataCheckList")->item(0)->setCheckState(Qt::Checked);
    EXPECT_FALSE(Named<QGroupBox>(form, "TotalGroup")->isHidden());
    // Clearing the list removes "Total" again and hides the group at once, before any OK.
    Click(Button("ClearAllBtn"));
    EXPECT_TRUE(Named<QGroupBox>(form, "TotalGroup")->isHidden());
    Click(Button("CancelBtn"));

    // With a single detector the group stays hidden even with every line checked.
    record.MultipleDetectors = false;
    Open();
    SelectKind(QStringLiteral("IATD"));
    Click(Button("CheckAllBtn"));
    EXPECT_TRUE(Named<QGroupBox>(form, "TotalGroup")->isHidden());
}

TEST_F(OptionsDialog, ParameterGridShowsAndColoursCurvesOnOk)
{
    QColor offered;
    // Stands in for the colour dialog: it records the colour offered and always answers with red
    // 0x12, green 0x34, blue 0x56.
    binding.SelectColor = [&](const QColor& color, QWidget*) {
        offered = color;
        return QColor(0x12, 0x34, 0x56);
    };
    Open();
    PageControl()->setCurrentIndex(opCharts);
    TParameterGrid* grid = Grid(AnalysisKind::Fluorescence);
    ASSERT_NE(grid, nullptr);
    // Total with tau1, tau2; Channel1 with tau1.
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(grid->Cells(1, 0), "Type");
    EXPECT_EQ(grid->Cells(2, 0), "Parameter");
    EXPECT_EQ(grid->Cells(1, 1), "Total");
    EXPECT_EQ(grid->Cells(2, 1), "tau1");
    EXPECT_TRUE(grid->IsHiddenColumn(3));
    EXPECT_TRUE(grid->isRowHidden(2));  // nodes start collapsed
    // Column 2 holds the check boxes: tau1 (row 2) starts ticked because its curve is visible, and
    // tau2 (row 3) starts unticked.
    EXPECT_TRUE(grid->GetCheckBoxState(2, 2));
    EXPECT_FALSE(grid->GetCheckBoxState(2, 3));
    // A grid without curves keeps one empty row.
    EXPECT_EQ(Grid(AnalysisKind::Autocorrelation)->RowCount(), 2);

    // Expand "Total" through its sign, tick tau2: the node lists both.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    EXPECT_FALSE(grid->isRowHidden(2));
    // The check box sits at the cell's left.
    const QRect cell = grid->visualRect(grid->model()->index(3, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    EXPECT_TRUE(grid->GetCheckBoxState(2, 3));
    // Once tau2 is ticked, the node's Parameter cell lists both checked curves.
    EXPECT_EQ(grid->Cells(2, 1), "tau1, tau2");
    EXPECT_FALSE(Line(tau2).visible);  // only OK applies

    // A click on tau2's swatch picks its colour.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->SwatchRect(3).center());
    // The colour offered is the curve's current colour, set to 0x00FF00 in the fixture.
    EXPECT_EQ(offered, QColor(0, 0xFF, 0));
    // The curve's colour changes at once and holds the chosen colour with red in the lowest byte:
    // red 0x12, green 0x34, blue 0x56 give 0x563412. The line shows it only after OK.
    EXPECT_EQ(tau2->Color, 0x563412);
    guitest::SavePicture(form.grab().toImage(), QStringLiteral("options-charts-expanded.png"));

    Click(Button("OkBtn"));
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(Line(tau2).visible);
    EXPECT_EQ(Line(tau2).color, 0x563412);
    // tau1 was visible before and stays visible; OK applies the checked state of every row.
    EXPECT_TRUE(Line(tau1).visible);
}

namespace {

// The dialog with a sample calculator over a small SPC stream.
class OptionsDialogWithSample : public OptionsDialog {
protected:
    // Writes 400 photons at macro times of 1000 to 400000 ticks, puts every third one on channel
    // 1, and binds a calculator over the file, which enables the count buttons and the clock-based
    // arrows.
    OptionsDialogWithSample()
    {
        TSpcWriter writer(TSpcLayout::Spc830);
        for (int i = 1; i <= 400; ++i) {
            // Multiples of 3 from 3 to 399 make 133 photons on channel 1; the rest are on channel
            // 0.
            const int channel = i % 3 == 0 ? 1 : 0;
            writer.PhotonAt(channel, static_cast<uint64_t>(i) * 1000, 0);
            if (channel == 1) ++channel1;
        }
        writer.Save(folder.File("sample.spc"));
        reader.SetFileNames(folder.File("sample.spc"));
        // The clock period that turns ticks into seconds: 400000 ticks times 5e-8 s gives the 0.02
        // s of the stream.
        reader.MTClock = 5e-8;
        calculator.SetFlowSource(&reader);
        // Set on the binding, which Open hands to the dialog, so it has to be set before Open.
        binding.SampleCalculator = &calculator;
        // 400 photons every 1000 units: 0.02 s.
        record.SlidingRangeEnd = 1.0;
    }

    TTempFolder folder;
    TSPC830FlowSource reader;
    TFlowCalculator calculator;
    int channel1 = 0;
};

}  // namespace

TEST_F(OptionsDialogWithSample, CountButtonsRunAPassOverTheCheckedChannels)
{
    record.SlidingUnitsType = 1;
    Open();
    // Only channel 1 is checked in the record, so the count is the 133 photons written there, and
    // the progress bar is back at 0 once the pass ends.
    Click(Button("PhotonsCountBtn"));
    EXPECT_EQ(Edit("PhotonsCountEdit")->text().toInt(), channel1);
    EXPECT_EQ(record.PhotonsInRange, channel1);
    EXPECT_EQ(Named<QProgressBar>(form, "ProgressBar")->value(), 0);

    // Ticking channel 0 as well makes the next count cover all 400 photons.
    List("ChannelsCheckList")->item(0)->setCheckState(Qt::Checked);
    Click(Button("PhotonsCountBtn"));
    EXPECT_EQ(record.PhotonsInRange, 400);

    // The spin divides the count: 400 / 2.
    Spin("PhotonStepSpin")->UpClick();
    EXPECT_EQ(Edit("PhotonStepEdit")->text(), "200");
    Type(Edit("PhotonWidthEdit"), QStringLiteral("100"));
    Click(Button("PhotonUnitsCountBtn"));
    // Windows of 100 photons: from the range's begin and on photon 200.
    EXPECT_EQ(Edit("PhotonUnitsCountEdit")->text(), "2");

    Click(Button("OkBtn"));
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.SlidingStep, 200);
    EXPECT_EQ(record.SlidingWindowWidth, 100);
    // Both ticked channels are written back on OK.
    ASSERT_EQ(record.SelectedChannels.Count(), 2);
}

TEST_F(OptionsDialogWithSample, TimeStepArrowsStepInClockPeriods)
{
    record.LinearACTimeStep = 1e-6;  // 20 clock periods
    Open();
    // Enabled because a sample calculator with a clock is bound.
    EXPECT_TRUE(Button("TimeRangeRefreshBtn")->isEnabled());
    ASSERT_TRUE(UpDown("LinearACTimeStepUpDown")->isEnabled());
    EXPECT_EQ(UpDown("LinearACTimeStepUpDown")->Position(), 20);
    // One step up moves from 20 to 21 clock periods, and 21 × 5e-8 s shows as 1.05E-6.
    UpDown("LinearACTimeStepUpDown")->stepBy(1);
    EXPECT_EQ(Edit("LinearACTimeStepEdit")->text(), "1.05E-6");
    UpDown("IATDOffsetUpDown")->stepBy(-1);  // at 1: no move below
    EXPECT_EQ(Edit("IATDOffsetEdit")->text(), "0");
    // Two steps up from 1 reach 3 periods, and 3 × 5e-8 s shows as 1.5E-7.
    UpDown("IATDOffsetUpDown")->stepBy(2);
    EXPECT_EQ(Edit("IATDOffsetEdit")->text(), "1.5E-7");
}

TEST_F(OptionsDialogWithSample, TimeSpinsDivideTheSelectedRange)
{
    Open();
    PageControl()->setCurrentIndex(opSliding);
    // Each click raises the divisor of the selected range; after two clicks the width is a quarter
    // of the range.
    Spin("TimeWidthSpin")->UpClick();
    Spin("TimeWidthSpin")->UpClick();
    EXPECT_EQ(Edit("TimeWidthEdit")->text().toDouble(), TimeSpinRange(0, 1) / 4);
    // Only the step spin counts again.
    Spin("TimeStepSpin")->UpClick();
    EXPECT_EQ(Edit("TimeStepEdit")->text().toDouble(), TimeSpinRange(0, 1) / 2);
    // With a step of R/2 and a width of R/4 for a range R, windows fit while kR/2 + R/4 < R, that
    // is for k = 0 and 1, giving 2.
    EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "2");

    // A divisor typed into the spin counts when the focus leaves it; a
    // visit that changes nothing leaves a typed step alone.
    Spin("TimeStepSpin")->setFocus();
    QTest::keyClicks(Spin("TimeStepSpin"), QStringLiteral("8"));
    QTest::keyClick(Spin("TimeStepSpin"), Qt::Key_Tab);
    EXPECT_EQ(Edit("TimeStepEdit")->text().toDouble(), TimeSpinRange(0, 1) / 8);
    Type(Edit("TimeStepEdit"), QStringLiteral("0.3"));
    Spin("TimeStepSpin")->setFocus();
    // The spin was only visited, so the typed step of 0.3 survives leaving it.
    QTest::keyClick(Spin("TimeStepSpin"), Qt::Key_Tab);
    EXPECT_EQ(Edit("TimeStepEdit")->text(), "0.3");
}

TEST_F(OptionsDialog, EveryPageRendersReadably)
{
    // Bursts count 3 and channel set 0, so the sliding pages have values to show when they are
    // grabbed.
    form.SetBurstsCountAndChannelSet(3, 0);
    Open();
    // Grows the dialog to at least its size hint so that no grabbed page is clipped.
    form.resize(form.sizeHint().expandedTo(form.size()));
    // One name per page, indexed by page number, so this list must follow the page order and have
    // OptionsPageCount entries.
    const char* const names[] = {"data-generation", "sliding",      "fluorescence", "autocorrelation", "iatd",
                                 "charts",          "data-analysis"};
    for (int page = 0; page < OptionsPageCount; ++page) {
        PageControl()->setCurrentIndex(page);
        QApplication::processEvents();
        const QImage image = form.grab().toImage();
        EXPECT_FALSE(image.isNull());
        guitest::SavePicture(image, QStringLiteral("options-%1.png").arg(QString::fromLatin1(names[page])));
    }
    PageControl()->setCurrentIndex(opSliding);
    Click(Button("UnitsRadio1"));
    guitest::SavePicture(form.grab().toImage(), QStringLiteral("options-sliding-photons.png"));
    Click(Button("UnitsRadio2"));
    guitest::SavePicture(form.grab().toImage(), QStringLiteral("options-sliding-bursts.png"));
}

// On a real display (tools/check-display.sh: Xvfb, a window manager, the xcb
// platform) with the program's own modal boxes, each closed by a click on its
// OK button. A step that is no number, left in every way a user leaves it,
// shows one box once the focus has moved, keeps the dialog, its page and the
// record, and never outlives the dialog.
class RealDisplay : public OptionsDialog {
protected:
    // Every test of this fixture is skipped unless a real display is present, since the boxes here
    // are the program's own modal ones.
    void SetUp() override { SKIP_WITHOUT_REAL_DISPLAY(); }
};

TEST_F(RealDisplay, AStepThatIsNoNumberShowsOneBoxWhicheverWayTheEditIsLeft)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    PageControl()->setCurrentIndex(opSliding);
    enum class TLeave { Tab, Return, ClickWidth, ClickPageTab, ClickOk, ClickCancel };
    const struct {
        const char* name;
        TLeave leave;
        const char* box;  // none: no box
    } cases[] = {
        {"Tab", TLeave::Tab, "Can not convert to number"},
        {"click on the width", TLeave::ClickWidth, "Can not convert to number"},
        {"click on another page's tab", TLeave::ClickPageTab, "Can not convert to number"},
        {"Return (the default button)", TLeave::Return, "Sliding step must be a number"},
        {"click on OK", TLeave::ClickOk, "Sliding step must be a number"},
        {"click on Cancel", TLeave::ClickCancel, nullptr},
    };
    // The cases run one after another on one open dialog; all but Cancel leave it visible on the
    // sliding page, so Cancel, which hides it, has to come last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set of real boxes per case, so each case counts only its own boxes.
        TRealBoxes boxes;
        QLineEdit* step = Edit("TimeStepEdit");
        // Retyped for each case, because the previous case left "abc" in the edit and the focus on
        // it.
        Type(step, QStringLiteral("abc"));
        switch (c.leave) {
        case TLeave::Tab: QTest::keyClick(step, Qt::Key_Tab); break;
        case TLeave::Return: QTest::keyClick(step, Qt::Key_Return); break;
        case TLeave::ClickWidth: QTest::mouseClick(Edit("TimeWidthEdit"), Qt::LeftButton); break;
        case TLeave::ClickPageTab:
            // Clicks the tab of the page after the sliding page.
            QTest::mouseClick(PageControl()->tabBar(), Qt::LeftButton, Qt::NoModifier,
                              PageControl()->tabBar()->tabRect(opSliding + 1).center());
            break;
        case TLeave::ClickOk: Click(Button("OkBtn")); break;
        case TLeave::ClickCancel: Click(Button("CancelBtn")); break;
        }
        // Waits until the boxes raised by the way of leaving have been shown and closed, so the
        // checks see the final state.
        boxes.Settle();
        // In every case, including Cancel, the record keeps its step of 1.
        EXPECT_EQ(record.SlidingStep, 1.0);
        if (c.box == nullptr) {
            EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
            EXPECT_FALSE(form.isVisible());
            continue;
        }
        EXPECT_EQ(boxes.Texts, std::vector<std::string>{c.box});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(PageControl()->currentIndex(), opSliding);
        EXPECT_EQ(step->text(), "abc");
        EXPECT_EQ(Edit("TimeUnitsCountEdit")->text(), "0");
        EXPECT_EQ(QApplication::focusWidget(), step);
    }
}
