/*
 * Keeps a chart's look in one section of the user's registry-backed ini store and builds the chart
 * popup actions that reach it. TSettingsWriter stops writing at the first failed value and keeps
 * that failure's cause, which SaveChartSettings reports once at the end. TSettingsReader falls
 * back to the chart's current value for every missing entry, but reads numbers and flags straight
 * from the registry key, so a missing or unreadable number can be told apart from a stored one.
 * SaveAxis and LoadAxis handle one axis and its opposite under an "X" or "Y" prefix. The popup
 * actions ask `chartOf` for their chart each time they run, and a handler on the menu's
 * aboutToShow resets their enabled state before every showing.
 */
#include "views/Chartsettings.h"

#include "views/Chartconfig.h"
#include "SysLib/Messages.h"
#include "gui/Chart.h"
#include "gui/Settings.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"
#include "rtl/Registrystore.h"

#include <algorithm>
#include <QAction>
#include <QMenu>

#include <optional>

namespace views {

namespace {

// Curve values that were never saved (the curve had no points then).
constexpr bool DefaultSeriesShown = true;
constexpr int DefaultSeriesColor = 0x00FF00;  // lime
constexpr int DefaultSeriesWidth = 1;

// Writes range and increment values as text through rtl::FloatToStr; TSettingsReader::Number reads
// them back with rtl::TryStrToFloat.
std::string FloatText(double value)
{
    return rtl::FloatToStr(value);
}

// Writes value after value; the first failure ends the save with its cause.
class TSettingsWriter {
public:
    // The store is opened once for the whole save; each value goes into `section`.
    TSettingsWriter(const std::string& keyPath, const std::string& section) : Ini(keyPath), Section(section) {}

    void Integer(const std::string& name, int value)
    {
        // FError is the out parameter of the write: once one write fills it, every later call of
        // any of the three writers is skipped, so Error() names the first failure only.
        if (FError.empty()) Ini.WriteInteger(Section, name, value, FError);
    }
    void Bool(const std::string& name, bool value)
    {
        if (FError.empty()) Ini.WriteBool(Section, name, value, FError);
    }
    void Text(const std::string& name, const QString& value)
    {
        if (FError.empty()) Ini.WriteString(Section, name, value.toStdString(), FError);
    }
    const std::string& Error() const { return FError; }

private:
    gui::TRegistryIniFile Ini;
    std::string Section;
    std::string FError;
};

void SaveAxis(TSettingsWriter& out, const std::string& prefix, const gui::TChartAxis* axis,
              const gui::TChartAxis* opposite)
{
    // Keys are the prefix plus a fixed ending: prefix "X" gives "XAxisCaption" for the bottom axis
    // and "X2AxisCaption" for the top. Of the opposite axis only the title is stored.
    out.Text(prefix + "AxisCaption", axis->Title());
    out.Text(prefix + "2AxisCaption", opposite->Title());
    out.Bool(prefix + "AxisAutomatic", axis->Automatic());
    out.Text(prefix + "AxisMin", QString::fromStdString(FloatText(axis->Minimum())));
    out.Text(prefix + "AxisMax", QString::fromStdString(FloatText(axis->Maximum())));
    out.Bool(prefix + "AxisLogarithmic", axis->Logarithmic());
    out.Text(prefix + "AxisIncrement", QString::fromStdString(FloatText(axis->Increment())));
    // Stored as a flag: any nonzero separation, such as the dialog's 5, is saved as true, and
    // loading it sets 1, not the value that was saved.
    out.Bool(prefix + "AxisLabelsSeparation", axis->LabelsSeparation() != 0);
    out.Text(prefix + "AxisValuesFormat", axis->LabelFormat());
}

class TSettingsReader {
public:
    // Key is the full registry path of the section, e.g. keyPath plus "\" plus "Chart1 settings",
    // which Number and HasFlag read directly.
    TSettingsReader(const std::string& keyPath, const std::string& section)
        : Ini(keyPath), Section(section), Key(keyPath + "\\" + section)
    {
    }

    QColor Color(const std::string& name, const QColor& current) const
    {
        // The current colour, as a stored integer, is the default, so a missing entry gives back
        // the current colour.
        return IntToColor(Ini.ReadInteger(Section, name, ColorToInt(current)));
    }
    int Integer(const std::string& name, int current) const { return Ini.ReadInteger(Section, name, current); }
    bool Bool(const std::string& name, bool current) const { return Ini.ReadBool(Section, name, current); }
    QString Text(const std::string& name, const QString& current) const
    {
        return QString::fromStdString(Ini.ReadString(Section, name, current.toStdString()));
    }
    // A stored number in the locale's form; nullopt when it is missing or no number.
    std::optional<double> Number(const std::string& name) const
    {
        // Reading the raw text rather than going through the ini file lets a missing value and
        // text that is not a number both end in nullopt, with no default to invent.
        const std::optional<std::string> text = rtl::RegReadText(rtl::TRegRoot::CurrentUser, Key, name);
        double value = 0;
        if (!text || !rtl::TryStrToFloat(*text, value)) return std::nullopt;
        return value;
    }
    bool HasFlag(const std::string& name) const
    {
        // True only when the value exists and is of integer type; a missing value or one of
        // another type counts as no stored flag.
        return rtl::RegValueType(rtl::TRegRoot::CurrentUser, Key, name) == rtl::TRegValueType::Integer;
    }

private:
    gui::TRegistryIniFile Ini;
    std::string Section;
    std::string Key;
};

// The order matters: the range is set before the automatic flag, because setting a range turns the
// automatic range off.
void LoadAxis(const TSettingsReader& in, const std::string& prefix, gui::TChartAxis* axis, gui::TChartAxis* opposite)
{
    axis->SetTitle(in.Text(prefix + "AxisCaption", axis->Title()));
    opposite->SetTitle(in.Text(prefix + "2AxisCaption", opposite->Title()));
    // Setting a range switches the automatic range off; the stored flag, or
    // the chart's own when none is stored, decides afterwards.
    const bool automatic = axis->Automatic();
    const std::optional<double> min = in.Number(prefix + "AxisMin");
    const std::optional<double> max = in.Number(prefix + "AxisMax");
    // With neither bound stored the axis range is left alone; with one, the other keeps the axis's
    // current bound, e.g. a stored minimum of 0 and no maximum gives SetMinMax(0, current
    // maximum).
    if (min || max) {
        try {
            axis->SetMinMax(min.value_or(axis->Minimum()), max.value_or(axis->Maximum()));
        } catch (const rtl::Exception&) {
            // A range the axis refuses leaves the current one.
        }
    }
    // `automatic` was taken before SetMinMax, so without a stored flag the axis gets back the
    // state it had before loading.
    axis->SetAutomatic(in.Bool(prefix + "AxisAutomatic", automatic));
    axis->SetLogarithmic(in.Bool(prefix + "AxisLogarithmic", axis->Logarithmic()));
    if (const std::optional<double> increment = in.Number(prefix + "AxisIncrement")) {
        try {
            // The increment is set only when a number is stored, and after the logarithmic flag.
            axis->SetIncrement(*increment);
        } catch (const rtl::Exception&) {
            // An increment the axis refuses leaves the current one.
        }
    }
    // The dialog's "No overlapping" keeps 5, a loaded flag gives 1.
    if (in.HasFlag(prefix + "AxisLabelsSeparation"))
        axis->SetLabelsSeparation(in.Bool(prefix + "AxisLabelsSeparation", false) ? 1 : 0);
    axis->SetLabelFormat(in.Text(prefix + "AxisValuesFormat", axis->LabelFormat()));
}

}  // namespace

std::string ChartSettingsSection(const gui::TChart& chart)
{
    // A chart named "IntensityPlaneWindow" gets the section "IntensityPlaneWindow settings";
    // charts with the same name share one section.
    return chart.Name().toStdString() + " settings";
}

bool ChartSettingsExist(const std::string& keyPath, const std::string& section)
{
    return gui::TRegistryIniFile(keyPath).SectionExists(section);
}

bool SaveChartSettings(gui::TChart* chart, const std::string& keyPath, const std::string& section)
{
    TSettingsWriter out(keyPath, section);
    out.Integer("BgColor", ColorToInt(chart->BackColor()));
    // Only the bottom axis's grid colour is saved; loading gives it to both the bottom and the
    // left axis.
    out.Integer("GridColor", ColorToInt(chart->BottomAxis()->GridColor()));
    // The title colour stands for all font colours; loading also gives it to the labels of the
    // bottom and left axes.
    out.Integer("FontColor", ColorToInt(chart->TitleColor()));
    out.Integer("MarginsColor", ColorToInt(chart->PanelColor()));
    SaveAxis(out, "X", chart->BottomAxis(), chart->TopAxis());
    SaveAxis(out, "Y", chart->LeftAxis(), chart->RightAxis());
    // The chart's tag word holds the dialog's automatic-format and automatic-title bits and is
    // stored whole.
    out.Integer("AxisValuesFormatAuto", chart->Tag());
    // Curve keys are numbered from 1 by the curve's position in the chart. A curve without points
    // writes nothing, so the keys at its number keep whatever an earlier save put there.
    for (int i = 0; i < chart->SeriesCount(); ++i) {
        const gui::TChartSeries* series = chart->Series(i);
        if (series->Count() == 0) continue;
        const std::string n = std::to_string(i + 1);
        out.Bool("ViewSeries" + n, series->Active());
        out.Integer("ColorSeries" + n, ColorToInt(series->Color()));
        // Width is stored for line curves only; other kinds have no width entry.
        if (series->Kind() == gui::TSeriesKind::Line) out.Integer("WidthSeries" + n, series->Width());
    }
    // Every write has been tried or skipped at this point; only the first failure is shown to the
    // user.
    if (!out.Error().empty()) {
        ShowError("Cannot save the chart settings: " + out.Error());
        return false;
    }
    return true;
}

void LoadChartSettings(gui::TChart* chart, const std::string& keyPath, const std::string& section)
{
    // Without the section nothing at all is changed, not even the curves, which would otherwise
    // fall back to their defaults.
    if (!ChartSettingsExist(keyPath, section)) return;
    const TSettingsReader in(keyPath, section);
    chart->SetBackColor(in.Color("BgColor", chart->BackColor()));
    const QColor grid = in.Color("GridColor", chart->BottomAxis()->GridColor());
    chart->BottomAxis()->SetGridColor(grid);
    chart->LeftAxis()->SetGridColor(grid);
    const QColor font = in.Color("FontColor", chart->TitleColor());
    chart->SetTitleColor(font);
    chart->BottomAxis()->SetLabelFontColor(font);
    chart->LeftAxis()->SetLabelFontColor(font);
    chart->SetPanelColor(in.Color("MarginsColor", chart->PanelColor()));
    LoadAxis(in, "X", chart->BottomAxis(), chart->TopAxis());
    LoadAxis(in, "Y", chart->LeftAxis(), chart->RightAxis());
    chart->SetTag(in.Integer("AxisValuesFormatAuto", chart->Tag()));
    for (int i = 0; i < chart->SeriesCount(); ++i) {
        gui::TChartSeries* series = chart->Series(i);
        const std::string n = std::to_string(i + 1);
        // Every curve is read, with or without points; one that has no stored values gets the
        // defaults shown, lime and width 1.
        series->SetActive(in.Bool("ViewSeries" + n, DefaultSeriesShown));
        series->SetColor(IntToColor(in.Integer("ColorSeries" + n, DefaultSeriesColor)));
        // The stored width is clamped to the series' allowed range, so an edited value outside it
        // is pulled in, not refused.
        if (series->Kind() == gui::TSeriesKind::Line)
            series->SetWidth(std::clamp(in.Integer("WidthSeries" + n, DefaultSeriesWidth), gui::TChartSeries::MinWidth,
                                        gui::TChartSeries::MaxWidth));
    }
    // One repaint after every value has been set.
    chart->Repaint();
}

void ResetChartSettings(const std::string& keyPath, const std::string& section)
{
    // The chart on screen keeps its current look; only the stored section goes, and the warning is
    // shown whether or not the section was there.
    gui::TRegistryIniFile(keyPath).EraseSection(section);
    ShowWarning("The default settings will be allpied after shutdown and restart the program.");
}

// ---------------------------------------------------------------------------
QAction* AddCustomizeChartItem(QMenu* menu, TChartOfPopup chartOf)
{
    // `chartOf` is copied into the handler and asked when the action runs; a null chart makes the
    // action do nothing.
    return menu->addAction(QStringLiteral("Customize Chart..."), menu, [chartOf] {
        if (gui::TChart* chart = chartOf()) ShowChartConfigDialog(chart, ccAllPages);
    });
}

TChartPopupItems AddChartSettingsItems(QMenu* menu, TChartOfPopup chartOf)
{
    TChartPopupItems items;
    items.SaveSettings = menu->addAction(QStringLiteral("Save settings"), menu, [chartOf] {
        if (gui::TChart* chart = chartOf()) SaveChartSettings(chart, ChartSettingsKey, ChartSettingsSection(*chart));
    });
    items.LoadSettings = menu->addAction(QStringLiteral("Load settings"), menu, [chartOf] {
        if (gui::TChart* chart = chartOf()) LoadChartSettings(chart, ChartSettingsKey, ChartSettingsSection(*chart));
    });
    items.ResetSettings = menu->addAction(QStringLiteral("Reset settings"), menu, [chartOf] {
        if (gui::TChart* chart = chartOf()) ResetChartSettings(ChartSettingsKey, ChartSettingsSection(*chart));
    });
    // Runs each time the menu is about to show, so the enabled state follows the store even when
    // sections are added or removed between showings.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [items, chartOf] { UpdateChartSettingsItems(items, chartOf()); });
    return items;
}

TChartPopupItems AddChartPopupItems(QMenu* menu, TChartOfPopup chartOf)
{
    QAction* customize = AddCustomizeChartItem(menu, chartOf);
    TChartPopupItems items = AddChartSettingsItems(menu, chartOf);
    // The customize action is added first and its pointer put into the settings items, so the
    // result names all four actions.
    items.CustomizeChart = customize;
    return items;
}

void UpdateChartSettingsItems(const TChartPopupItems& items, const gui::TChart* chart)
{
    // A null chart counts as having no section: Load and Reset are disabled, Save stays enabled.
    const bool stored = chart && ChartSettingsExist(ChartSettingsKey, ChartSettingsSection(*chart));
    if (items.LoadSettings) items.LoadSettings->setEnabled(stored);
    if (items.ResetSettings) items.ResetSettings->setEnabled(stored);
    if (items.SaveSettings) items.SaveSettings->setEnabled(true);
}

}  // namespace views
