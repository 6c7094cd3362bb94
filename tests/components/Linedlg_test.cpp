/*
 * Drives the markers editor, TLineDialog, over the fixture's manager, whose registry place is set
 * and loaded in SetUp so that Stored reads what the manager writes. Intervals come from
 * AddWatched, which records every OnChange and OnAfterChange call. The tests check that the pages
 * fill from the interval picked in the combo box and that typed limits and line look apply at once
 * to that interval alone. They also check that the marker size slider takes effect only through
 * OK, and the last test runs the dialog modally through EditIntervalLine from a timer that clicks
 * OK.
 */
#include "Markerfixture.h"
#include "Named.h"

#include "Guitestmain.h"
#include "components/Linedlg.h"
#include "Configfolder.h"
#include "rtl/Registrystore.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

using namespace markertest;

namespace {

class MarkersEditor : public MarkerFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the manager has its chart; folder_, a member, is built
        // before SetUp, so the load finds a fresh store and writes 10 for the missing value.
        MarkerFixture::SetUp();
        manager.SetRegistryPlace(hkHKEY_CURRENT_USER, "Software\\Orvo\\Tesk Data Analyser",
                                 "IntervalManagerOfDCViewForm");
        manager.LoadSetingsFromRegister();
    }
    TInterval* AddWatched(double min, double max)
    {
        TInterval* interval = manager.AddInterval();
        // Limits 0 to 20 are set first so both ends of the interval lie inside them.
        interval->SetLimits(0, 20, false);
        interval->SetInterval(min, max);
        // Each event is recorded with its sender and whether the minimum moved, so tests can
        // compare whole sequences.
        interval->SetOnChange([this](QObject* s, bool isMin) { changes.push_back(Record(s, isMin)); });
        interval->SetOnAfterChange([this](QObject* s, bool isMin) { afterChanges.push_back(Record(s, isMin)); });
        return interval;
    }
    std::optional<int> Stored() const
    {
        // Reads from the manager's own path and value, which are empty if loading gave up on the
        // store.
        return rtl::RegReadInteger(rtl::TRegRoot::CurrentUser, manager.RegisterPath().toStdString(),
                                   manager.RegisterValue().toStdString());
    }
    // Gathers non-empty label texts, every button text and every group box title, so a caption is
    // found whatever kind of widget carries it.
    static std::vector<std::string> Texts(QWidget* widget)
    {
        std::vector<std::string> texts;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
        for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>())
            texts.push_back(button->text().toStdString());
        for (const QGroupBox* box : widget->findChildren<QGroupBox*>()) texts.push_back(box->title().toStdString());
        return texts;
    }

    TConfigFolder folder_;
    std::vector<TChangeRecord> changes, afterChanges;
};

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

TEST_F(MarkersEditor, ShowsTheFormsLabelsAndTheFirstInterval)
{
    TInterval* first = AddWatched(2.5, 7);
    AddWatched(1, 3);
    first->SetLineStyle(lsDot);
    first->SetLineDashInterval(12);
    first->SetLineColor(Qt::yellow);
    TLineDialog dialog(&manager);
    // Loading holds until the dialog is first shown, when the controls are filled.
    EXPECT_TRUE(dialog.Loading());
    dialog.show();
    EXPECT_FALSE(dialog.Loading());

    EXPECT_EQ(dialog.windowTitle(), "Markers editor");
    ASSERT_EQ(Named<QTabWidget>(dialog, "Pages")->count(), 3);
    EXPECT_EQ(Named<QTabWidget>(dialog, "Pages")->tabText(0), " Values ");
    EXPECT_EQ(Named<QTabWidget>(dialog, "Pages")->tabText(1), " Style ");
    EXPECT_EQ(Named<QTabWidget>(dialog, "Pages")->tabText(2), "Size");
    const std::vector<std::string> texts = Texts(&dialog);
    for (const char* text : {"Min:", "Max:", "&Style:", "Solid", "Dash", "Dot", "Dash Dot", "UnVisible", "&Interval:",
                             "&Color...", " Markers example view: ", "Left:", "Right:", "Bottom:", "Top:", "&OK"})
        EXPECT_TRUE(Contains(texts, text)) << text;
    EXPECT_TRUE(Named<QPushButton>(dialog, "OkBtn")->isDefault());
    // The spin box range 2 to 50 is the range the manager keeps for dash periods.
    EXPECT_EQ(Named<QSpinBox>(dialog, "EInterval")->minimum(), 2);
    EXPECT_EQ(Named<QSpinBox>(dialog, "EInterval")->maximum(), 50);

    // With two intervals the panel holding the list is shown and the first interval fills the
    // pages.
    EXPECT_TRUE(Named<QWidget>(dialog, "IntervalsPanel")->isVisible());
    ASSERT_EQ(Named<QComboBox>(dialog, "IntervalsComboBox")->count(), 2);
    EXPECT_EQ(Named<QComboBox>(dialog, "IntervalsComboBox")->itemText(1), "Interval1");
    EXPECT_EQ(Named<QLineEdit>(dialog, "MinEdit")->text(), "2.5");
    EXPECT_EQ(Named<QLineEdit>(dialog, "MaxEdit")->text(), "7");
    EXPECT_EQ(Named<QSpinBox>(dialog, "EInterval")->value(), 12);
    EXPECT_EQ(Named<QButtonGroup>(dialog, "RGStyleButtons")->checkedId(), lsDot);
    EXPECT_EQ(Named<QLabel>(dialog, "SHColor")->palette().color(QPalette::Window), QColor(Qt::yellow));
    // Size 10 shows as 100%, and size 20 as 200% in a later test.
    EXPECT_EQ(Named<QLabel>(dialog, "MarkersSizeLabel")->text(), "100%");
    EXPECT_TRUE(changes.empty()) << "filling the controls changes nothing";

    // The second interval fills the pages.
    Named<QComboBox>(dialog, "IntervalsComboBox")->setCurrentIndex(1);
    EXPECT_EQ(Named<QLineEdit>(dialog, "MinEdit")->text(), "1");
    EXPECT_EQ(Named<QSpinBox>(dialog, "EInterval")->value(), 6);
    EXPECT_EQ(Named<QButtonGroup>(dialog, "RGStyleButtons")->checkedId(), lsDash);

    Named<QTabWidget>(dialog, "Pages")->setCurrentIndex(1);
    guitest::SavePicture(dialog.grab().toImage(), "markers-editor-style.png");
    Named<QTabWidget>(dialog, "Pages")->setCurrentIndex(2);
    guitest::SavePicture(dialog.grab().toImage(), "markers-editor-size.png");
    Named<QTabWidget>(dialog, "Pages")->setCurrentIndex(0);
    guitest::SavePicture(dialog.grab().toImage(), "markers-editor-values.png");
}

TEST_F(MarkersEditor, OneIntervalHidesTheListAndNoneDisablesThePages)
{
    {
        TLineDialog dialog(&manager);
        dialog.show();
        ASSERT_EQ(Named<QComboBox>(dialog, "IntervalsComboBox")->count(), 1);
        // With no intervals the combo box shows one placeholder item and, like the pages, is
        // disabled.
        EXPECT_EQ(Named<QComboBox>(dialog, "IntervalsComboBox")->itemText(0), "No intervals");
        EXPECT_FALSE(Named<QComboBox>(dialog, "IntervalsComboBox")->isEnabled());
        EXPECT_FALSE(Named<QTabWidget>(dialog, "Pages")->isEnabled());
        EXPECT_FALSE(Named<QWidget>(dialog, "IntervalsPanel")->isVisible());
    }
    AddWatched(1, 2);
    TLineDialog dialog(&manager);
    dialog.show();
    // A single interval hides the list but leaves its pages usable.
    EXPECT_FALSE(Named<QWidget>(dialog, "IntervalsPanel")->isVisible());
    EXPECT_TRUE(Named<QTabWidget>(dialog, "Pages")->isEnabled());
    EXPECT_EQ(Named<QComboBox>(dialog, "IntervalsComboBox")->itemText(0), "Interval0");
}

TEST_F(MarkersEditor, TypedValuesChangeTheIntervalAndFireBothEvents)
{
    TInterval* interval = AddWatched(2, 8);
    TLineDialog dialog(&manager);
    dialog.show();

    // Above Max, or no number: nothing changes and nothing fires.
    for (const char* text : {"9", "abc", ""}) {
        Named<QLineEdit>(dialog, "MinEdit")->setText(text);
        EXPECT_EQ(interval->GetMin(), 2) << text;
    }
    // 1 lies below the minimum 2, so the maximum stays 8.
    Named<QLineEdit>(dialog, "MaxEdit")->setText("1");
    EXPECT_EQ(interval->GetMax(), 8);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(afterChanges.empty());

    Named<QLineEdit>(dialog, "MinEdit")->setText("3.5");
    EXPECT_EQ(interval->GetMin(), 3.5);
    Named<QLineEdit>(dialog, "MaxEdit")->setText("6");
    EXPECT_EQ(interval->GetMax(), 6);
    // Each accepted edit fires OnChange and then OnAfterChange once, first for the minimum and
    // then for the maximum.
    EXPECT_EQ(changes, (std::vector<TChangeRecord>{Record(interval, true), Record(interval, false)}));
    EXPECT_EQ(afterChanges, changes);
    // The moved minimum also moves the interval's x to the chart position of 3.5.
    EXPECT_EQ(interval->GetX(), chart.BottomAxis()->CalcPosValue(3.5));
}

TEST_F(MarkersEditor, StyleColourAndPeriodApplyAtOnceToTheSelectedIntervalOnly)
{
    TInterval* interval = AddWatched(2, 8);
    TLineDialog dialog(&manager);
    // Replaces the colour chooser: it sets the colour and returns true for an accepted choice.
    dialog.SetChooseColor([](QColor& color) {
        color = Qt::cyan;
        return true;
    });
    dialog.show();

    Named<QButtonGroup>(dialog, "RGStyleButtons")->button(lsSolid)->click();
    EXPECT_EQ(interval->LineStyle(), lsSolid);
    EXPECT_EQ(interval->RightMarker()->Line()->LineStyle(), lsSolid);
    // Solid lines have no dash period, so its spin box and label stay disabled until a dashed
    // style is picked again.
    EXPECT_FALSE(Named<QSpinBox>(dialog, "EInterval")->isEnabled());
    EXPECT_FALSE(Named<QLabel>(dialog, "IntervalLabel")->isEnabled());
    Named<QButtonGroup>(dialog, "RGStyleButtons")->button(lsDashDot)->click();
    EXPECT_TRUE(Named<QSpinBox>(dialog, "EInterval")->isEnabled());
    Named<QSpinBox>(dialog, "EInterval")->setValue(20);
    EXPECT_EQ(interval->LineDashInterval(), 20);
    Named<QPushButton>(dialog, "BColor")->click();
    EXPECT_EQ(interval->LineColor(), QColor(Qt::cyan));
    EXPECT_EQ(Named<QLabel>(dialog, "SHColor")->palette().color(QPalette::Window), QColor(Qt::cyan));

    // A cancelled colour keeps the line's.
    dialog.SetChooseColor([](QColor& color) {
        color = Qt::red;
        return false;
    });
    // Clicking the colour swatch also opens the chooser; returning false keeps the line's colour
    // although the chooser wrote red.
    QTest::mouseClick(Named<QLabel>(dialog, "SHColor"), Qt::LeftButton);
    EXPECT_EQ(interval->LineColor(), QColor(Qt::cyan));

    dialog.close();
    // Closing keeps what was applied to the interval, while the manager's common look stays at its
    // defaults.
    EXPECT_EQ(interval->LineStyle(), lsDashDot);
    EXPECT_EQ(manager.LineStyle(), lsDash);
    EXPECT_EQ(manager.LineDashInterval(), 6);
    EXPECT_EQ(manager.LineColor(), QColor(Qt::white));
    // Style, period and colour edits fire no change events.
    EXPECT_TRUE(changes.empty());
}

TEST_F(MarkersEditor, TheTopOfTheTrackBarIs200PercentAndOkStoresTheSize)
{
    TInterval* interval = AddWatched(2, 8);
    TLineDialog dialog(&manager);
    dialog.show();
    // Size 10 puts the slider at its maximum, and the minimum end stands for the largest size, 20.
    EXPECT_EQ(Named<QSlider>(dialog, "MarkersSizeTrackBar")->value(),
              Named<QSlider>(dialog, "MarkersSizeTrackBar")->maximum());
    EXPECT_EQ(dialog.ShownSize(), 10);

    Named<QSlider>(dialog, "MarkersSizeTrackBar")
        ->setValue(Named<QSlider>(dialog, "MarkersSizeTrackBar")->minimum());  // the top
    EXPECT_EQ(Named<QLabel>(dialog, "MarkersSizeLabel")->text(), "200%");
    EXPECT_EQ(dialog.ShownSize(), 20);
    for (QLabel* image : {Named<QLabel>(dialog, "LeftMarkerImage"), Named<QLabel>(dialog, "RightMarkerImage"),
                          Named<QLabel>(dialog, "BottomMarkerImage"), Named<QLabel>(dialog, "TopMarkerImage")})
        EXPECT_EQ(image->pixmap().size(), QSize(20, 20));
    Named<QTabWidget>(dialog, "Pages")->setCurrentIndex(2);
    guitest::SavePicture(dialog.grab().toImage(), "markers-editor-size-200.png");
    // Only OK applies the size.
    EXPECT_EQ(manager.MarkerSize(), 10);
    Named<QPushButton>(dialog, "OkBtn")->click();
    // OK accepts the dialog, and only then is the size set on the manager, stored and applied to
    // the interval.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(manager.MarkerSize(), 20);
    EXPECT_EQ(Stored(), 20);
    EXPECT_EQ(interval->size(), QSize(20, 20));
}

TEST_F(MarkersEditor, EditIntervalLineRunsTheEditorModallyAndRedrawsTheChart)
{
    AddWatched(2, 8);
    int draws = 0;
    // Counts chart redraws to see that the editor's OK leads to at least one.
    QObject::connect(&chart, &gui::TChart::AfterDraw, [&draws] { ++draws; });
    bool seen = false;
    // Over the window of the chart: a dialog without a parent is stacked
    // under a window kept on top.
    QWidget* parent = nullptr;
    // A zero timer runs once the modal loop of EditIntervalLine is going; it finds the dialog as
    // the active modal widget, records its parent and closes it with OK so the call returns.
    QTimer::singleShot(0, [&seen, &parent] {
        auto* dialog = dynamic_cast<TLineDialog*>(QApplication::activeModalWidget());
        // Without a modal dialog nothing is clicked and seen stays false.
        if (!dialog) return;
        seen = true;
        parent = dialog->parentWidget();
        Named<QSlider>(*dialog, "MarkersSizeTrackBar")->setValue(14);  // size 16
        Named<QPushButton>(*dialog, "OkBtn")->click();
    });
    manager.EditIntervalLine();
    EXPECT_TRUE(seen);
    EXPECT_EQ(parent, chart.window());
    // Slider value 14 gives size 16, which OK set on the manager and stored.
    EXPECT_EQ(manager.MarkerSize(), 16);
    EXPECT_EQ(Stored(), 16);
    EXPECT_GE(draws, 1);
}
