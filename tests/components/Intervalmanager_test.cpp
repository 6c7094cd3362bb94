/*
 * Exercises TIntervalManager on the fixture's chart: interval and band titles numbered apart, a
 * common line style, dash period and colour spread to every interval and band, error boxes with
 * their captions, and lists emptied when the chart is changed or destroyed. The marker size is
 * checked against a registry store under the current user that each test gets fresh through
 * TStoreScope. The manager reads the size on LoadSetingsFromRegister, writes it on each
 * SetMarkerSize and keeps it within 10 to 20. The plain TEST cases make their own manager, at
 * first with no chart, to reach the null-chart messages.
 */
#include "Markerfixture.h"

#include "Configfolder.h"
#include "rtl/Exceptions.h"
#include "rtl/Registrystore.h"

#include <cstdlib>
#include <memory>
#include <optional>

using namespace markertest;

namespace {

// Key and value name under which the manager is told to keep the marker size; Stored and Store use
// the same pair.
const char* const storeKey = "Software\\Orvo\\Tesk Data Analyser";
const char* const storeValue = "IntervalManagerOfDCViewForm";

// The user's registry store in a fresh folder for one test.
class TStoreScope {
public:
    std::optional<int> Stored() const { return rtl::RegReadInteger(rtl::TRegRoot::CurrentUser, storeKey, storeValue); }
    // Creates the key before writing the value under it; a failure of either step fails the test,
    // the first with the store's error text.
    void Store(int value) const
    {
        std::string error;
        ASSERT_TRUE(rtl::RegCreateKey(rtl::TRegRoot::CurrentUser, storeKey, error)) << error;
        ASSERT_TRUE(rtl::RegWriteInteger(rtl::TRegRoot::CurrentUser, storeKey, storeValue, value));
    }

private:
    TConfigFolder folder_;
};

std::vector<std::string> Titles(const TIntervalManager& manager)
{
    std::vector<std::string> titles;
    for (int i = 0; i < manager.GetIntervalCount(); ++i) titles.push_back(manager.GetIntervalTitle(i).toStdString());
    return titles;
}

}  // namespace

TEST_F(MarkerFixture, IntervalsAreNumberedAndANewTitleIsNeverHeldTwice)
{
    // The defaults before any change: dashed lines, dash period 6, white, marker size 10.
    EXPECT_EQ(manager.LineStyle(), lsDash);
    EXPECT_EQ(manager.LineDashInterval(), 6);
    EXPECT_EQ(manager.LineColor(), QColor(Qt::white));
    EXPECT_EQ(manager.MarkerSize(), 10);

    TInterval* first = manager.AddInterval();
    manager.AddInterval();
    EXPECT_EQ(Titles(manager), (std::vector<std::string>{"Interval0", "Interval1"}));
    EXPECT_EQ(first->LineDashInterval(), 6);
    EXPECT_EQ(first->LineStyle(), lsDash);

    // Deleting the first and adding one must not give "Interval1" twice.
    manager.DeleteInterval(0);
    manager.AddInterval();
    // After Interval0 is deleted the new one is Interval2, so its number is not the count of
    // intervals left, which would give Interval1 again.
    EXPECT_EQ(Titles(manager), (std::vector<std::string>{"Interval1", "Interval2"}));

    // The named overload takes title, style, dash period and colour as given, and the period
    // reaches the right marker's line as well.
    manager.AddInterval("Channels Initial", lsDashDot, 18, Qt::yellow);
    ASSERT_EQ(manager.GetIntervalCount(), 3);
    TInterval* named = manager.GetInterval(2);
    EXPECT_EQ(named->GetTitl(), "Channels Initial");
    EXPECT_EQ(named->LineStyle(), lsDashDot);
    EXPECT_EQ(named->LineDashInterval(), 18);
    EXPECT_EQ(named->RightMarker()->Line()->DashInterval(), 18);
    EXPECT_EQ(named->Line()->PenColor(), QColor(Qt::yellow));

    // Bands are numbered among themselves.
    EXPECT_EQ(manager.AddVInterval()->GetTitl(), "Interval0");
    EXPECT_EQ(manager.GetVIntervalCount(), 1);
    // With three intervals, index 3 is out of range and throws EListError, and no box is shown for
    // it.
    EXPECT_THROW(manager.GetInterval(3), rtl::EListError);
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST_F(MarkerFixture, TheCommonLookReachesEveryIntervalAndBand)
{
    TInterval* interval = manager.AddInterval();
    TVInterval* band = manager.AddVInterval();
    struct Case {
        int asked, used;
    };
    // Periods outside 2 to 50 fall back to 6 instead of being clamped: 1, 51, 0 and -3 give 6,
    // while 2, 50 and 18 are kept.
    const Case cases[] = {{1, 6}, {51, 6}, {2, 2}, {50, 50}, {0, 6}, {-3, 6}, {18, 18}};
    for (const Case& c : cases) {
        manager.SetLineDashInterval(c.asked);
        EXPECT_EQ(manager.LineDashInterval(), c.used) << c.asked;
        EXPECT_EQ(interval->RightMarker()->Line()->DashInterval(), c.used) << c.asked;
        EXPECT_EQ(band->TopMarker()->Line()->DashInterval(), c.used) << c.asked;
    }
    manager.SetLineStyle(lsDot);
    manager.SetLineColor(Qt::red);
    // Style and colour reach both the interval's own line and its right marker's line, read
    // through a cast to TMarkerLine.
    for (TUnit* line : std::initializer_list<TUnit*>{interval->Line(), interval->RightMarker()->Line()}) {
        EXPECT_EQ(static_cast<TMarkerLine*>(line)->LineStyle(), lsDot);
        EXPECT_EQ(static_cast<TMarkerLine*>(line)->PenColor(), QColor(Qt::red));
    }
    EXPECT_EQ(band->Line()->LineStyle(), lsDot);
    EXPECT_EQ(band->TopMarker()->Line()->PenColor(), QColor(Qt::red));
}

TEST(IntervalManager, MessagesCarryTheirCaptions)
{
    TMessageRecorder messages;
    TIntervalManager manager;
    // With no chart each add gives nullptr and one box, and deletes on empty lists give an index
    // box instead of throwing.
    EXPECT_EQ(manager.AddInterval(), nullptr);
    EXPECT_EQ(manager.AddVInterval(), nullptr);
    manager.AddInterval("x", lsDash, 5, Qt::white);
    manager.DeleteInterval(0);
    manager.DeleteVInterval(-1);
    manager.AddUnit(nullptr);
    struct Expected {
        const char* text;
        const char* caption;
    };
    const Expected expected[] = {
        {"Can't add to NULL Chart", "Add Interval Error"}, {"Can't add to NULL Chart", "Add Interval Error"},
        {"Can't add to NULL Chart", "Add Interval Error"}, {"Index error", "Delete Interval Error"},
        {"Index error", "Delete Interval Error"},          {"Can't add NULL Unit", "Add Unit Error"}};
    // Six boxes in call order, each with only an OK button, and no interval or unit is left
    // behind.
    ASSERT_EQ(messages.Boxes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(messages.Boxes[i].Text, expected[i].text) << i;
        EXPECT_EQ(messages.Boxes[i].Caption, expected[i].caption) << i;
        EXPECT_EQ(messages.Boxes[i].Buttons, rtl::TMsgButtons::Ok) << i;
    }
    EXPECT_EQ(manager.GetIntervalCount(), 0);
    EXPECT_EQ(manager.GetUnitCount(), 0);
}

TEST_F(MarkerFixture, AChangeOfChartEmptiesTheIntervalLists)
{
    manager.AddInterval();
    manager.AddVInterval();
    ASSERT_EQ(manager.GetUnitCount(), 2);
    // The same chart again keeps everything.
    manager.SetAssociate(&chart);
    EXPECT_EQ(manager.GetIntervalCount(), 1);

    gui::TChart other;
    // Another chart empties the unit, interval and band lists and moves the object returned by
    // Stealth to the new chart.
    manager.SetAssociate(&other);
    EXPECT_EQ(manager.GetUnitCount(), 0);
    EXPECT_EQ(manager.GetIntervalCount(), 0);
    EXPECT_EQ(manager.GetVIntervalCount(), 0);
    EXPECT_EQ(manager.Stealth()->Chart(), &other);
    // The lists work on: a new interval is the first again.
    EXPECT_EQ(manager.AddInterval()->GetTitl(), "Interval0");
    // The common dash period still reaches intervals made after the change.
    manager.SetLineDashInterval(9);
    EXPECT_EQ(manager.GetInterval(0)->LineDashInterval(), 9);
}

TEST(IntervalManager, AChartDestroyedFirstTakesItsUnitsAndLeavesNoDanglingEntry)
{
    TMessageRecorder messages;
    TIntervalManager manager;
    auto chart = std::make_unique<gui::TChart>();
    manager.SetAssociate(chart.get());
    TInterval* interval = manager.AddInterval();
    manager.AddVInterval();
    interval->RightMarker()->raise();  // the chart deletes its children in stacking order
    // Destroying the chart while the manager lives clears Associate, Stealth and all three lists,
    // with no box shown.
    chart.reset();
    EXPECT_EQ(manager.Associate(), nullptr);
    EXPECT_EQ(manager.Stealth(), nullptr);
    EXPECT_EQ(manager.GetUnitCount(), 0);
    EXPECT_EQ(manager.GetIntervalCount(), 0);
    EXPECT_EQ(manager.GetVIntervalCount(), 0);
    manager.SetLineColor(Qt::red);  // walks the (empty) lists
    // With the chart gone, adding is as with no chart: nullptr and the one box counted below.
    EXPECT_EQ(manager.AddInterval(), nullptr);
    EXPECT_EQ(messages.Boxes.size(), 1u);
}

TEST_F(MarkerFixture, UnitsAreSelectedAndDeletedOnlyWhenTheyAreTheManagers)
{
    TInterval* interval = manager.AddInterval();
    manager.SelectUnit(interval);
    EXPECT_EQ(manager.SelectedUnit(), interval);
    TIntervalManager stranger;
    manager.DeleteUnit(nullptr);
    EXPECT_EQ(manager.GetUnitCount(), 1);
    manager.SelectUnit(nullptr);
    EXPECT_EQ(manager.SelectedUnit(), nullptr);
    manager.SelectUnit(interval);
    // Deleting the selected unit clears the selection and removes it from both the unit and the
    // interval list.
    manager.DeleteUnit(interval);
    EXPECT_EQ(manager.SelectedUnit(), nullptr);
    EXPECT_EQ(manager.GetUnitCount(), 0);
    EXPECT_EQ(manager.GetIntervalCount(), 0);
}

TEST_F(MarkerFixture, TheMarkerSizeIsStoredForTheUserAndKeptInTheEditorsRange)
{
    TStoreScope store;
    manager.SetRegistryPlace(hkHKEY_CURRENT_USER, storeKey, storeValue);

    // A missing value is written as 10 at load time.
    manager.LoadSetingsFromRegister();
    EXPECT_EQ(manager.MarkerSize(), 10);
    // The missing value was written back, so the store now holds 10.
    EXPECT_EQ(store.Stored(), 10);
    EXPECT_EQ(manager.RegisterPath().toStdString(), storeKey);

    TInterval* interval = manager.AddInterval();
    TVInterval* band = manager.AddVInterval();
    // A new size is stored at once and resizes the interval, its right marker and the band's top
    // marker; the interval stays at the chart position of its minimum.
    manager.SetMarkerSize(16);
    EXPECT_EQ(store.Stored(), 16);
    EXPECT_EQ(interval->size(), QSize(16, 16));
    EXPECT_EQ(interval->RightMarker()->size(), QSize(16, 16));
    EXPECT_EQ(band->TopMarker()->size(), QSize(16, 16));
    EXPECT_EQ(interval->GetX(), chart.BottomAxis()->CalcPosValue(interval->GetMin()));

    // Stored sizes outside 10 .. 20 are brought inside.
    struct Case {
        int stored, used;
    };
    // Stored sizes are clamped, unlike the dash period: 500 gives 20, 0 and -7 give 10, 15 and 20
    // are kept, and the store stays in use after each.
    const Case cases[] = {{15, 15}, {500, 20}, {0, 10}, {-7, 10}, {20, 20}};
    for (const Case& c : cases) {
        store.Store(c.stored);
        manager.LoadSetingsFromRegister();
        EXPECT_EQ(manager.MarkerSize(), c.used) << c.stored;
        EXPECT_FALSE(manager.RegisterPath().isEmpty()) << c.stored;
    }
    // A size set above 20 is clamped too, and the clamped value is what gets stored.
    manager.SetMarkerSize(500);
    EXPECT_EQ(manager.MarkerSize(), 20);
    EXPECT_EQ(store.Stored(), 20);

    // A value that is no integer: size 10 and the store is not used again.
    ASSERT_TRUE(rtl::RegWriteText(rtl::TRegRoot::CurrentUser, storeKey, storeValue, "big"));
    // A text value clears RegisterPath, so later sizes stay in memory only and the text is left as
    // it was.
    manager.LoadSetingsFromRegister();
    EXPECT_EQ(manager.MarkerSize(), 10);
    EXPECT_TRUE(manager.RegisterPath().isEmpty());
    manager.SetMarkerSize(12);
    EXPECT_EQ(manager.MarkerSize(), 12);
    EXPECT_EQ(rtl::RegReadText(rtl::TRegRoot::CurrentUser, storeKey, storeValue), "big");
}

TEST(IntervalManager, WithoutAValueNameTheSizeIsNotStored)
{
    TStoreScope store;
    TIntervalManager manager;
    // An empty value name clears the path: the size is kept in memory only and no key is created.
    manager.SetRegistryPlace(hkHKEY_CURRENT_USER, storeKey, QString());
    manager.LoadSetingsFromRegister();
    EXPECT_EQ(manager.MarkerSize(), 10);
    EXPECT_TRUE(manager.RegisterPath().isEmpty());
    manager.SetMarkerSize(14);
    EXPECT_EQ(manager.MarkerSize(), 14);
    EXPECT_FALSE(rtl::RegKeyExists(rtl::TRegRoot::CurrentUser, storeKey));

    // A root the store does not have is a store that cannot be opened.
    TIntervalManager users;
    // The users root gives size 10 and an empty path, the same as a store that cannot be opened.
    users.SetRegistryPlace(hkHKEY_USERS, storeKey, storeValue);
    users.LoadSetingsFromRegister();
    EXPECT_EQ(users.MarkerSize(), 10);
    EXPECT_TRUE(users.RegisterPath().isEmpty());
}
