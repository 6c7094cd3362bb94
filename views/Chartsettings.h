#pragma once
// A chart's look (colours, axis titles, ranges, scales, label settings and,
// per curve, visibility, colour and width) kept in the user's registry store,
// one section per chart, and the chart popup items that reach it. Settings
// are applied only when the user loads them; nothing loads at start-up.

#include <QString>

#include <functional>
#include <string>

class QAction;
class QMenu;

namespace gui {
class TChart;
}

namespace views {

// The key path under the current user that holds every chart's section.
inline constexpr const char* ChartSettingsKey = "Software\\Orvo\\Tesk Data Analyser";

// The section of a chart: its component name followed by " settings".
std::string ChartSettingsSection(const gui::TChart& chart);
// Whether the section exists under the key path (current user).
bool ChartSettingsExist(const std::string& keyPath, const std::string& section);

// Writes the chart's look; curves without points are left out. False, after
// an error box naming the cause, when the store cannot be written.
bool SaveChartSettings(gui::TChart* chart, const std::string& keyPath, const std::string& section);
// Applies a saved look; nothing happens when the section does not exist.
// A value that is missing or cannot be read keeps the chart's current
// setting, except the curves' values, which fall back to shown, lime and
// width 1.
void LoadChartSettings(gui::TChart* chart, const std::string& keyPath, const std::string& section);
// Deletes the section and tells the user that the defaults come back after
// a restart (whether or not there was a section).
void ResetChartSettings(const std::string& keyPath, const std::string& section);

// The chart commands every chart popup offers. A window adds them to its
// popup menu; `chartOf` names the chart the menu was opened for (one menu
// often serves several charts) and may return null when there is none.
// Before the menu shows, "Load settings" and "Reset settings" are enabled
// only while the chart's section exists; "Save settings" stays enabled.
//
//   popup->addAction("Default view", ...);
//   AddChartPopupItems(popup, [this] { return FPopupChart; });
//   chart->SetPopupMenu(popup);
//   chart->OnPopup = [this](gui::TChart* sender, const QPoint&) { FPopupChart = sender; };
struct TChartPopupItems {
    QAction* CustomizeChart = nullptr;  // "Customize Chart..."
    QAction* SaveSettings = nullptr;    // "Save settings"
    QAction* LoadSettings = nullptr;    // "Load settings"
    QAction* ResetSettings = nullptr;   // "Reset settings"
};
using TChartOfPopup = std::function<gui::TChart*()>;
// Appends "Customize Chart..." (ShowChartConfigDialog with all pages).
QAction* AddCustomizeChartItem(QMenu* menu, TChartOfPopup chartOf);
// Appends "Save settings", "Load settings" and "Reset settings" under
// ChartSettingsKey, and keeps their enabled state as above.
TChartPopupItems AddChartSettingsItems(QMenu* menu, TChartOfPopup chartOf);
// Both of the above, the customize item first.
TChartPopupItems AddChartPopupItems(QMenu* menu, TChartOfPopup chartOf);
// The enabling rule, for windows that enable their items themselves.
void UpdateChartSettingsItems(const TChartPopupItems& items, const gui::TChart* chart);

}  // namespace views
