#include "gui/Chartexport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "gui/Chart.h"
#include "gui/Dialogs.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Filepaths.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

namespace gui {

namespace {

const std::string S = "\t";
const std::string E = "\r\n";

std::vector<const TChartSeries*> ShownSeries(const TChart& chart)
{
    std::vector<const TChartSeries*> shown;
    for (int i = 0; i < chart.SeriesCount(); ++i) {
        const TChartSeries* series = chart.Series(i);
        // A series the legend does not name marks a point of another one
        // (the selected unit on the dependence curves): no data of its own.
        if (series->Active() && series->ShowInLegend() && series->Count() > 0) shown.push_back(series);
    }
    return shown;
}

std::string Heading(const QString& title, const QString& fallback)
{
    // A tab or line end inside a title would shift every column after it.
    QString text = title.trimmed().isEmpty() ? fallback : title;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toStdString();
}

// A series' values are what the left axis says they are (a trace in log
// mode holds decades of counts), so its column names both, unless the
// series' title already begins with it ("tau1 (Total)" on a "tau1" axis).
QString SeriesHeading(const TChartSeries& series, const QString& fallback, const QString& leftTitle)
{
    const QString title = series.Title().trimmed().isEmpty() ? fallback : series.Title();
    const QString quantity = leftTitle.trimmed();
    const QString named = title.trimmed();
    if (quantity.isEmpty() || named == quantity || named.startsWith(quantity + QLatin1Char(' '))) return title;
    return title + QStringLiteral(", ") + quantity;
}

// One row: x, then a cell per series. A point without a value (NaN: the gap
// a dependence curve keeps for a window without a fitted value) leaves its
// cell empty, as a series without a point at that x does, and a row with no
// value at all is left out.
void PutRow(rtl::TTextSink& sink, std::string& row, double x, const std::vector<double>& values)
{
    if (std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) return;
    row = rtl::FloatToStr(x) + S;
    for (const double v : values) {
        if (!std::isnan(v)) row += rtl::FloatToStr(v);
        row += S;
    }
    row += E;
    sink.Write(row);
}

bool SameXValues(const std::vector<const TChartSeries*>& shown)
{
    for (const TChartSeries* series : shown)
        if (series->XValues() != shown.front()->XValues()) return false;
    return true;
}

// Rows merged over x: each series is walked in ascending x (points of equal
// x in their own order); a row takes the smallest x still waiting and one
// point from every series whose next point has it.
void PutMergedRows(rtl::TTextSink& sink, const std::vector<const TChartSeries*>& shown)
{
    std::vector<std::vector<int>> orders(shown.size());
    for (std::size_t s = 0; s < shown.size(); ++s) {
        const std::vector<double>& x = shown[s]->XValues();
        std::vector<int>& order = orders[s];
        order.resize(x.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&x](int a, int b) { return x[a] < x[b]; });
    }
    std::vector<std::size_t> next(shown.size(), 0);
    std::vector<double> values(shown.size());
    std::string row;
    for (;;) {
        bool any = false;
        double x = 0;
        for (std::size_t s = 0; s < shown.size(); ++s) {
            if (next[s] >= orders[s].size()) continue;
            const double candidate = shown[s]->XValue(orders[s][next[s]]);
            if (!any || candidate < x) x = candidate;
            any = true;
        }
        if (!any) return;
        for (std::size_t s = 0; s < shown.size(); ++s) {
            values[s] = std::numeric_limits<double>::quiet_NaN();
            if (next[s] < orders[s].size() && shown[s]->XValue(orders[s][next[s]]) == x)
                values[s] = shown[s]->YValue(orders[s][next[s]++]);
        }
        PutRow(sink, row, x, values);
    }
}

void ShowError(const QString& text)
{
    rtl::MessageBox(text.toStdString(), "Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
}

QString DefaultPath(const TChart& chart, const char* suffix)
{
    const QString name = chart.Name().isEmpty() ? QStringLiteral("Chart") : chart.Name();
    return QDir::home().filePath(name + QLatin1String(suffix));
}

}  // namespace

void WriteChartText(const TChart& chart, rtl::TTextSink& sink)
{
    const std::vector<const TChartSeries*> shown = ShownSeries(chart);
    std::string heading = Heading(chart.BottomAxis()->Title(), QStringLiteral("X")) + S;
    for (const TChartSeries* series : shown) {
        const QString place = QStringLiteral("Series %1").arg(chart.IndexOfSeries(series) + 1);
        heading += Heading(SeriesHeading(*series, place, chart.LeftAxis()->Title()), place) + S;
    }
    heading += E;
    sink.Write(heading);
    if (shown.empty()) return;

    if (SameXValues(shown)) {
        const int rows = shown.front()->Count();
        std::vector<double> values(shown.size());
        std::string row;
        for (int r = 0; r < rows; ++r) {
            for (std::size_t s = 0; s < shown.size(); ++s) values[s] = shown[s]->YValue(r);
            PutRow(sink, row, shown.front()->XValue(r), values);
        }
    } else {
        PutMergedRows(sink, shown);
    }
}

std::string ChartText(const TChart& chart)
{
    rtl::TStringSink text;
    WriteChartText(chart, text);
    return std::move(text.Text);
}

bool ExportChartToTextFile(const TChart& chart, const QString& path, QString& error)
{
    try {
        rtl::WriteFileAtomically(path.toStdString(), [&chart](rtl::TTextSink& sink) { WriteChartText(chart, sink); });
        return true;
    } catch (const std::exception& e) {
        error = QString::fromStdString(rtl::EndFailure(e, "Not enough memory to export the chart."));
        return false;
    }
}

bool SaveChartPictureFile(TChart& chart, const QString& path, QString& error)
{
    const bool png = QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    return chart.SaveToBitmapFile(path, error, png ? "PNG" : "BMP");
}

void CopyChartPicture(TChart& chart)
{
    QApplication::clipboard()->setImage(chart.ToImage());
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                        const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(start);
    // The question goes through the message-box sink, like every other one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().constFirst();
    if (QFileInfo::exists(path) &&
        rtl::MessageBox(QDir::toNativeSeparators(path).toStdString() + " already exists.\nDo you want to replace it?",
                        caption.toStdString(), rtl::TMsgIcon::Warning, rtl::TMsgButtons::YesNo) != rtl::mrYes)
        return {};
    return path;
}

void ExportChartToTextCommand(TChart* chart, QWidget* parent)
{
    if (chart == nullptr) return;
    const QString path = AskSaveFileName(parent, QStringLiteral("Export to ASCII file"), DefaultPath(*chart, ".txt"),
                                         QStringLiteral("Text files (*.txt);;All files (*)"), QStringLiteral("txt"));
    if (path.isEmpty()) return;
    QString error;
    if (!ExportChartToTextFile(*chart, path, error)) ShowError(error);
}

void SaveChartPictureCommand(TChart* chart, QWidget* parent)
{
    if (chart == nullptr) return;
    const QString path = AskSaveFileName(parent, QStringLiteral("Save to BMP file"), DefaultPath(*chart, ".bmp"),
                                         QStringLiteral("Bitmap files (*.bmp);;PNG files (*.png);;All files (*)"),
                                         QStringLiteral("bmp"));
    if (path.isEmpty()) return;
    QString error;
    if (!SaveChartPictureFile(*chart, path, error)) ShowError(error);
}

TChartExportItems AddChartExportItems(QMenu* menu, std::function<TChart*()> chartOf)
{
    TChartExportItems items;
    QWidget* parent = menu->parentWidget();
    items.ExportToText = menu->addAction(QStringLiteral("Export to ASCII file"), menu,
                                         [chartOf, parent] { ExportChartToTextCommand(chartOf(), parent); });
    items.CopyToClipboard = menu->addAction(QStringLiteral("Copy to Clipboard"), menu, [chartOf] {
        if (TChart* chart = chartOf()) CopyChartPicture(*chart);
    });
    items.SaveToBitmap = menu->addAction(QStringLiteral("Save to BMP file"), menu,
                                         [chartOf, parent] { SaveChartPictureCommand(chartOf(), parent); });
    return items;
}

}  // namespace gui
