/*
 * Checks that chart settings are saved to, loaded from and deleted in a registry-style store,
 * under ChartSettingsKey plus a section named after the chart. Each test gets a fresh
 * configuration folder, so stores never carry over between tests. The helpers write and read raw
 * values to fake hand-written or damaged entries. Customise gives the chart a look unlike every
 * default, so each restored value can be traced to the store. Stored values are colours as
 * integers with red in the low byte, numbers as locale text and flags as 0 or 1.
 */
#include "views/Chartsettings.h"

#include "views/Chartconfig.h"
#include "Chartfixture.h"
#include "Configfolder.h"
#include "Guitestmain.h"
#include "Messagerecorder.h"

#include "rtl/Numbertext.h"
#include "rtl/Registrystore.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace views;
using rtl::TRegRoot;

namespace {

// Must equal ChartSettingsSection for the fixture's chart, which the first test checks.
const std::string Section = "FluorLifeTimeDependenceChart settings";
// The store path is the root key and the section joined by a backslash.
const std::string Key = std::string(ChartSettingsKey) + "\\" + Section;

// The registry store of a fresh configuration folder for each test.
class ChartSettings : public ::testing::Test {
protected:
    // The key is created before writing, since the section may not exist yet. A failing ASSERT
    // leaves only this helper; the calling test goes on.
    static void WriteText(const std::string& name, const std::string& value)
    {
        std::string error;
        ASSERT_TRUE(rtl::RegCreateKey(TRegRoot::CurrentUser, Key, error)) << error;
        ASSERT_TRUE(rtl::RegWriteText(TRegRoot::CurrentUser, Key, name, value));
    }
    static void WriteInteger(const std::string& name, int value)
    {
        std::string error;
        ASSERT_TRUE(rtl::RegCreateKey(TRegRoot::CurrentUser, Key, error)) << error;
        ASSERT_TRUE(rtl::RegWriteInteger(TRegRoot::CurrentUser, Key, name, value));
    }
    // Returns nullopt when the value is absent; tests use that to prove a value was not written.
    static std::optional<int> Integer(const std::string& name)
    {
        return rtl::RegReadInteger(TRegRoot::CurrentUser, Key, name);
    }
    static std::optional<std::string> Text(const std::string& name)
    {
        return rtl::RegReadText(TRegRoot::CurrentUser, Key, name);
    }

    // Declared first, so the configuration folder exists before the chart and recorder are built.
    TConfigFolder folder_;
    TChartFixture fixture;
    TMessageRecorder messages;
};

// Gives the fixture's chart a look unlike every default.
void Customise(gui::TChart& chart)
{
    // Every byte differs, so a swapped byte order would show, as the stored 0x302010 shows for the
    // background.
    chart.SetBackColor(QColor(0x10, 0x20, 0x30));
    chart.SetPanelColor(QColor(0xE0, 0xD0, 0xC0));
    chart.BottomAxis()->SetGridColor(QColor(0x40, 0x50, 0x60));
    chart.SetTitleColor(QColor(0x70, 0x80, 0x90));
    chart.TopAxis()->SetTitle("Top");
    chart.BottomAxis()->SetMinMax(-2.5, 300);
    chart.BottomAxis()->SetLogarithmic(true);
    chart.BottomAxis()->SetIncrement(25);
    chart.BottomAxis()->SetLabelsSeparation(5);  // "No overlapping"
    chart.BottomAxis()->SetLabelFormat("0.0");
    chart.LeftAxis()->SetTitle("Tau, ns");
    chart.LeftAxis()->SetIncrement(0.5);
    chart.LeftAxis()->SetLabelsSeparation(0);
    chart.LeftAxis()->SetLabelFormat("#,##0.###");
    // Stored as a whole word under AxisValuesFormatAuto.
    chart.SetTag(tagAutoFormatLeft | tagAutoTitleBottom);
    chart.Series(0)->SetColor(QColor(0x11, 0x22, 0x33));
    chart.Series(0)->SetWidth(3);
    // Series(2) is the Amplitude area curve, so only its shown state and colour are written.
    chart.Series(2)->SetActive(false);
    chart.Series(2)->SetColor(QColor(0x44, 0x55, 0x66));
}

}  // namespace

TEST_F(ChartSettings, SaveWritesTheValuesUnderTheirNames)
{
    gui::TChart& chart = *fixture.chart;
    Customise(chart);
    EXPECT_EQ(ChartSettingsSection(chart), Section);
    ASSERT_TRUE(SaveChartSettings(&chart, ChartSettingsKey, Section));
    EXPECT_TRUE(messages.Boxes.empty());

    // Colours are stored with red in the low byte: (0x10, 0x20, 0x30) is stored as 0x302010.
    EXPECT_EQ(Integer("BgColor"), 0x302010);
    EXPECT_EQ(Integer("GridColor"), 0x605040);
    EXPECT_EQ(Integer("FontColor"), 0x908070);
    EXPECT_EQ(Integer("MarginsColor"), 0xC0D0E0);
    EXPECT_EQ(Text("XAxisCaption"), "Window position, s");
    EXPECT_EQ(Text("X2AxisCaption"), "Top");
    // SetMinMax in Customise turned off the bottom axis's automatic range.
    EXPECT_EQ(Integer("XAxisAutomatic"), 0);
    EXPECT_EQ(Text("XAxisMin"), "-2.5");
    EXPECT_EQ(Text("XAxisMax"), "300");
    EXPECT_EQ(Integer("XAxisLogarithmic"), 1);
    EXPECT_EQ(Text("XAxisIncrement"), "25");
    // Any non-zero separation is stored as the "No overlapping" flag 1.
    EXPECT_EQ(Integer("XAxisLabelsSeparation"), 1);
    EXPECT_EQ(Text("XAxisValuesFormat"), "0.0");
    EXPECT_EQ(Text("YAxisCaption"), "Tau, ns");
    EXPECT_EQ(Text("Y2AxisCaption"), "Lifetime, ns");
    // The left axis range was never set, so it is stored as automatic.
    EXPECT_EQ(Integer("YAxisAutomatic"), 1);
    EXPECT_EQ(Text("YAxisIncrement"), "0.5");
    EXPECT_EQ(Integer("YAxisLabelsSeparation"), 0);
    EXPECT_EQ(Integer("YAxisLogarithmic"), 0);
    EXPECT_EQ(Text("YAxisValuesFormat"), "#,##0.###");
    EXPECT_EQ(Integer("AxisValuesFormatAuto"), tagAutoFormatLeft | tagAutoTitleBottom);
    // Curves are numbered by their place among all curves; the empty second
    // curve and the width of curves that are no lines are not written.
    EXPECT_EQ(Integer("ViewSeries1"), 1);
    EXPECT_EQ(Integer("ColorSeries1"), 0x332211);
    EXPECT_EQ(Integer("WidthSeries1"), 3);
    EXPECT_FALSE(Integer("ViewSeries2"));
    EXPECT_FALSE(Integer("ColorSeries2"));
    EXPECT_FALSE(Integer("WidthSeries2"));
    EXPECT_EQ(Integer("ViewSeries3"), 0);
    EXPECT_EQ(Integer("ColorSeries3"), 0x665544);
    EXPECT_FALSE(Integer("WidthSeries3"));
    EXPECT_EQ(Integer("ViewSeries4"), 1);
    EXPECT_FALSE(Integer("ViewSeries5"));
}

TEST_F(ChartSettings, LoadRestoresWhatWasSaved)
{
    Customise(*fixture.chart);
    ASSERT_TRUE(SaveChartSettings(fixture.chart.get(), ChartSettingsKey, Section));

    // A second fixture stands for the chart as a restarted program builds it.
    TChartFixture fresh;  // the look of a restarted program
    gui::TChart& chart = *fresh.chart;
    // The left range set here must give way to the stored automatic flag.
    chart.LeftAxis()->SetMinMax(1, 2);
    LoadChartSettings(&chart, ChartSettingsKey, Section);

    EXPECT_EQ(chart.BackColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(chart.PanelColor(), QColor(0xE0, 0xD0, 0xC0));
    for (const gui::TChartAxis* axis : {chart.BottomAxis(), chart.LeftAxis()}) {
        EXPECT_EQ(axis->GridColor(), QColor(0x40, 0x50, 0x60));
        EXPECT_EQ(axis->LabelFontColor(), QColor(0x70, 0x80, 0x90));
    }
    EXPECT_EQ(chart.TitleColor(), QColor(0x70, 0x80, 0x90));
    EXPECT_EQ(chart.BottomAxis()->Title(), "Window position, s");
    EXPECT_EQ(chart.TopAxis()->Title(), "Top");
    EXPECT_FALSE(chart.BottomAxis()->Automatic());
    EXPECT_EQ(chart.BottomAxis()->Minimum(), -2.5);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 300);
    EXPECT_TRUE(chart.BottomAxis()->Logarithmic());
    EXPECT_EQ(chart.BottomAxis()->Increment(), 25);
    EXPECT_EQ(chart.BottomAxis()->LabelsSeparation(), 1);  // saved with 5
    EXPECT_EQ(chart.BottomAxis()->LabelFormat(), "0.0");
    EXPECT_EQ(chart.LeftAxis()->Title(), "Tau, ns");
    EXPECT_EQ(chart.RightAxis()->Title(), "Lifetime, ns");
    EXPECT_TRUE(chart.LeftAxis()->Automatic());
    EXPECT_EQ(chart.LeftAxis()->Increment(), 0.5);
    EXPECT_EQ(chart.LeftAxis()->LabelsSeparation(), 0);
    EXPECT_EQ(chart.Tag(), tagAutoFormatLeft | tagAutoTitleBottom);
    EXPECT_EQ(fresh.lifetime->Color(), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(fresh.lifetime->Width(), 3);
    EXPECT_FALSE(fresh.amplitude->Active());
    EXPECT_EQ(fresh.amplitude->Color(), QColor(0x44, 0x55, 0x66));
    EXPECT_TRUE(fresh.residual->Active());
    EXPECT_EQ(fresh.residual->Color(), QColor(Qt::magenta));
    // The curve that had no points comes back shown, lime, width 1.
    EXPECT_TRUE(fresh.empty->Active());
    // Lime (0x00FF00) and width 1 are fixed defaults for a curve with no stored entries.
    EXPECT_EQ(fresh.empty->Color(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(fresh.empty->Width(), 1);
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST_F(ChartSettings, ExtraCurvesOfALargerChartComeBackLime)
{
    // The store holds four curves; the fifth, added later, has no entries.
    ASSERT_TRUE(SaveChartSettings(fixture.chart.get(), ChartSettingsKey, Section));
    gui::TChartSeries* extra = fixture.chart->AddSeries(gui::TSeriesKind::Line);
    extra->SetColor(Qt::black);
    extra->SetWidth(4);
    extra->SetActive(false);
    extra->AddXY(1, 1);
    LoadChartSettings(fixture.chart.get(), ChartSettingsKey, Section);
    // A curve with points but no stored entries still gets the fixed defaults.
    EXPECT_TRUE(extra->Active());
    EXPECT_EQ(extra->Color(), QColor(0x00FF00));
    EXPECT_EQ(extra->Width(), 1);
}

TEST_F(ChartSettings, StoredWidthIsHeldToTheDialogsRange)
{
    // Each pass overwrites the Lifetime curve's stored width and loads again, so the last pass
    // shows that an in-range width passes through unchanged.
    for (const auto& [stored, loaded] : {std::pair{1000000, gui::TChartSeries::MaxWidth},
                                         std::pair{-3, gui::TChartSeries::MinWidth}, std::pair{4, 4}}) {
        WriteInteger("WidthSeries1", stored);
        LoadChartSettings(fixture.chart.get(), ChartSettingsKey, Section);
        EXPECT_EQ(fixture.lifetime->Width(), loaded) << stored;
    }
}

TEST_F(ChartSettings, MissingSectionLoadsNothing)
{
    // With no section in the store, Load must change nothing.
    gui::TChart& chart = *fixture.chart;
    const QImage before = chart.ToImage();
    LoadChartSettings(&chart, ChartSettingsKey, Section);
    EXPECT_FALSE(ChartSettingsExist(ChartSettingsKey, Section));
    // Unlike the restore test, the empty curve does not turn lime, because no section was read.
    EXPECT_EQ(fixture.empty->Color(), QColor(Qt::darkCyan));
    EXPECT_EQ(chart.ToImage(), before);
}

// Values written by hand, as an older or damaged store may hold them: what
// is missing or cannot be read keeps the chart's own setting.
TEST_F(ChartSettings, MissingOrUnreadableValuesKeepTheChartsSetting)
{
    gui::TChart& chart = *fixture.chart;
    chart.BottomAxis()->SetMinMax(0, 10);
    chart.BottomAxis()->SetIncrement(2);
    chart.BottomAxis()->SetLabelsSeparation(10);
    chart.LeftAxis()->SetIncrement(3);
    chart.LeftAxis()->SetMinMax(-1, 1);
    const QColor panel = chart.PanelColor();
    const QColor title = chart.TitleColor();

    WriteText("BgColor", "red");          // text where a number belongs
    // 0x0000FF is read with red in the low byte.
    WriteInteger("GridColor", 0x0000FF);  // read: red
    WriteText("XAxisMin", "abc");         // no number: the range stays
    WriteText("XAxisMax", "20");
    // The axis refuses a negative increment, so the increment 2 set above stays.
    WriteText("XAxisIncrement", "-4");  // refused by the axis
    // A stored minimum above the left maximum of 1 is refused, so the range -1..1 stays.
    WriteText("YAxisMin", "5");         // 5 > 1: refused
    WriteText("YAxisIncrement", "many");
    WriteText("YAxisLabelsSeparation", "yes");
    WriteText("ViewSeries1", "no");  // curve values fall back to the fixed defaults
    WriteInteger("ColorSeries1", 0x0000FF);
    // With no XAxisMin, XAxisMax or separation readable for the left axis, those values keep the
    // chart's settings.
    LoadChartSettings(&chart, ChartSettingsKey, Section);

    EXPECT_EQ(chart.BackColor(), QColor(Qt::white));
    EXPECT_EQ(chart.BottomAxis()->GridColor(), QColor(0xFF, 0, 0));
    EXPECT_EQ(chart.PanelColor(), panel);
    EXPECT_EQ(chart.TitleColor(), title);
    // "abc" leaves the minimum, the readable maximum still applies.
    EXPECT_EQ(chart.BottomAxis()->Minimum(), 0);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 20);
    EXPECT_FALSE(chart.BottomAxis()->Automatic());
    EXPECT_EQ(chart.BottomAxis()->Increment(), 2);
    EXPECT_EQ(chart.BottomAxis()->LabelsSeparation(), 10);
    EXPECT_EQ(chart.BottomAxis()->Title(), "Window position, s");
    EXPECT_EQ(chart.LeftAxis()->Minimum(), -1);
    EXPECT_EQ(chart.LeftAxis()->Maximum(), 1);
    EXPECT_FALSE(chart.LeftAxis()->Automatic());
    EXPECT_EQ(chart.LeftAxis()->Increment(), 3);
    EXPECT_EQ(chart.RightAxis()->Title(), "Lifetime, ns");
    EXPECT_TRUE(fixture.lifetime->Active());
    EXPECT_EQ(fixture.lifetime->Color(), QColor(0xFF, 0, 0));
    // Curves differ from axes: an unreadable ViewSeries1 gives shown, and a missing width gives 1
    // rather than the fixture's 2.
    EXPECT_EQ(fixture.lifetime->Width(), 1);
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST_F(ChartSettings, NumbersFollowTheLocaleDecimalSeparator)
{
    gui::TChart& chart = *fixture.chart;
    chart.BottomAxis()->SetMinMax(0.25, 7.5);
    {
        // The comma separator holds only inside this block, for both the save and the load.
        rtl::TDecimalSeparatorScope comma(',');
        ASSERT_TRUE(SaveChartSettings(&chart, ChartSettingsKey, Section));
        // The number is written with the separator in use at save time.
        EXPECT_EQ(Text("XAxisMin"), "0,25");
        chart.BottomAxis()->SetMinMax(0, 1);
        LoadChartSettings(&chart, ChartSettingsKey, Section);
        EXPECT_EQ(chart.BottomAxis()->Minimum(), 0.25);
        EXPECT_EQ(chart.BottomAxis()->Maximum(), 7.5);
    }
    // Under another separator the stored texts are no numbers: the range stays
    // and the rest of the section still loads.
    chart.BottomAxis()->SetMinMax(0, 1);
    // Set to black so that the colour coming back proves the section still loaded after the number
    // failed.
    fixture.lifetime->SetColor(Qt::black);
    LoadChartSettings(&chart, ChartSettingsKey, Section);
    EXPECT_EQ(chart.BottomAxis()->Minimum(), 0);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 1);
    EXPECT_EQ(fixture.lifetime->Color(), QColor(0xC0, 0x20, 0x20));
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST_F(ChartSettings, ResetDeletesTheSectionAndWarns)
{
    // The warning text is compared verbatim, spelling included.
    const std::string text = "The default settings will be allpied after shutdown and restart the program.";
    ASSERT_TRUE(SaveChartSettings(fixture.chart.get(), ChartSettingsKey, Section));
    // A second section proves that reset deletes only the one it is given.
    ASSERT_TRUE(SaveChartSettings(fixture.chart.get(), ChartSettingsKey, "Other settings"));
    fixture.lifetime->SetColor(Qt::black);
    ResetChartSettings(ChartSettingsKey, Section);
    EXPECT_FALSE(ChartSettingsExist(ChartSettingsKey, Section));
    EXPECT_FALSE(Integer("BgColor"));
    EXPECT_TRUE(ChartSettingsExist(ChartSettingsKey, "Other settings"));
    EXPECT_EQ(fixture.lifetime->Color(), QColor(Qt::black));  // the look stays until restart
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, text);
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Warning);
    // The warning comes with one beep.
    EXPECT_EQ(messages.Beeps, 1);

    ResetChartSettings(ChartSettingsKey, Section);  // nothing left to delete: warned all the same
    ASSERT_EQ(messages.Boxes.size(), 2u);
    EXPECT_EQ(messages.Boxes[1].Text, text);
}

TEST_F(ChartSettings, SaveReportsAStoreThatCannotBeWritten)
{
    // The configuration folder is a file: the store cannot be created.
    const std::string blocker = folder_.File("blocked");
    {
        // Creates a plain file that is then used as the configuration home.
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    EXPECT_FALSE(SaveChartSettings(fixture.chart.get(), ChartSettingsKey, Section));
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
    // rfind from position 0 checks only the prefix of the error text.
    EXPECT_EQ(messages.Boxes[0].Text.rfind("Cannot save the chart settings: ", 0), 0u) << messages.Boxes[0].Text;
}

TEST_F(ChartSettings, PopupItemsFollowTheSection)
{
    gui::TChart& chart = *fixture.chart;
    gui::TChart other;
    other.SetName("FluorAnisotropyDependenceChart");
    gui::TChart* popupChart = &chart;
    QMenu menu;
    // AddChartPopupItems adds four actions after the existing one, so "Customize Chart..." becomes
    // the second action.
    menu.addAction("Default view");
    // The getter is read again at each popup, so changing popupChart redirects the same menu to
    // another chart.
    const TChartPopupItems items = AddChartPopupItems(&menu, [&] { return popupChart; });
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_EQ(menu.actions()[1]->text(), "Customize Chart...");
    EXPECT_EQ(items.SaveSettings->text(), "Save settings");
    EXPECT_EQ(items.LoadSettings->text(), "Load settings");
    EXPECT_EQ(items.ResetSettings->text(), "Reset settings");

    // Emitting aboutToShow runs the enabling rule without opening the menu: save is always on,
    // while load and reset are on only when the chart's section exists.
    auto popup = [&] { emit menu.aboutToShow(); };
    popup();
    EXPECT_TRUE(items.SaveSettings->isEnabled());
    EXPECT_FALSE(items.LoadSettings->isEnabled());
    EXPECT_FALSE(items.ResetSettings->isEnabled());

    Customise(chart);
    items.SaveSettings->trigger();
    EXPECT_EQ(Integer("BgColor"), 0x302010);
    popup();
    EXPECT_TRUE(items.LoadSettings->isEnabled());
    EXPECT_TRUE(items.ResetSettings->isEnabled());
    // The other chart has a different name and no saved section yet.
    popupChart = &other;  // the same menu over a chart without a section
    popup();
    EXPECT_FALSE(items.LoadSettings->isEnabled());

    popupChart = &chart;
    popup();
    chart.SetBackColor(Qt::white);
    items.LoadSettings->trigger();
    EXPECT_EQ(chart.BackColor(), QColor(0x10, 0x20, 0x30));
    // Reset raises the warning box that the count below expects.
    items.ResetSettings->trigger();
    popup();
    EXPECT_FALSE(items.LoadSettings->isEnabled());
    EXPECT_FALSE(items.ResetSettings->isEnabled());
    EXPECT_TRUE(items.SaveSettings->isEnabled());
    EXPECT_EQ(messages.Boxes.size(), 1u);

    // A right click on a chart opens the menu for that chart with the rule applied.
    ASSERT_TRUE(SaveChartSettings(&other, ChartSettingsKey, "FluorAnisotropyDependenceChart settings"));
    other.SetPopupMenu(&menu);
    // OnPopup records the clicked chart, which the getter then hands to the enabling rule.
    other.OnPopup = [&](gui::TChart* sender, const QPoint&) { popupChart = sender; };
    other.show();
    guitest::Click(&other, Qt::RightButton, QPoint(100, 100));
    EXPECT_EQ(popupChart, &other);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(items.LoadSettings->isEnabled());
    EXPECT_TRUE(items.ResetSettings->isEnabled());
    // Closes the menu that the right click opened.
    menu.close();
}
