#pragma once
// What every chart popup offers besides its look: "Export to ASCII file",
// "Copy to Clipboard" and "Save to BMP file", and the save dialog they ask
// for a file with. One implementation serves every window.
//
// The text is the one the data exports write, so that one reader serves
// every file the program writes: tab-separated, CR LF, every heading and
// value followed by a tab, numbers in the general 15-digit form with the
// user's decimal separator. One heading row (the bottom axis title, "X" when
// it has none, then the title of each series followed by the left axis
// title after a comma, as the bottom one names its unit, since the values
// are what that axis shows: "Total Macro Time, log(Counts)"), then one row
// per x value:
// when every series has the same x values, one row per point in point
// order; otherwise the x values of all series in ascending order, equal
// values merged into one row and a series without a point at that x leaving
// its cell empty (as the macro-time export writes its dependence tables).
// Hidden series, series without points and series the legend does not name
// (markers of a point of another series) are left out. A point without a
// value (NaN, a gap in its line) writes "NAN".

#include <QString>

#include <functional>
#include <string>

#include "rtl/Textfile.h"

class QAction;
class QImage;
class QMenu;
class QWidget;

namespace gui {

class TChart;

// The chart's curves as text (see above), handed to `sink` row by row as it
// is made; only the heading row when no shown series has a point.
void WriteChartText(const TChart& chart, rtl::TTextSink& sink);
// The same text whole.
std::string ChartText(const TChart& chart);

// Writes the chart's text into the file as it is made, whole or not at
// all. False with `error` set.
bool ExportChartToTextFile(const TChart& chart, const QString& path, QString& error);
// The chart's picture at its current size: PNG when the name ends in
// ".png" (any case), BMP otherwise; written whole or not at all.
bool SaveChartPictureFile(TChart& chart, const QString& path, QString& error);
// Puts the chart's picture on the clipboard.
void CopyChartPicture(TChart& chart);

// The save dialog of the exports: starts at `start` (a full path), appends
// `defaultSuffix` to a name without one, and asks through the message-box
// sink before an existing file is replaced. Empty when cancelled or when
// the user declines to replace.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                        const QString& defaultSuffix);

// The three items, appended to a popup menu in this order. `chartOf`
// names the chart the menu was opened on (null: the items do nothing).
// Failures show one error box through the message-box sink.
struct TChartExportItems {
    QAction* ExportToText = nullptr;     // "Export to ASCII file"
    QAction* CopyToClipboard = nullptr;  // "Copy to Clipboard"
    QAction* SaveToBitmap = nullptr;     // "Save to BMP file"
};
TChartExportItems AddChartExportItems(QMenu* menu, std::function<TChart*()> chartOf);

// The commands behind the items, for windows that also offer them on a
// button. Each asks for the file in the home folder, named after the chart.
void ExportChartToTextCommand(TChart* chart, QWidget* parent);
void SaveChartPictureCommand(TChart* chart, QWidget* parent);

}  // namespace gui
