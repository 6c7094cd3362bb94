// The chart exports every popup offers: the text layout (checked against
// rows written out here), the picture files and the clipboard, and the save
// dialog with its replace question.

#include "gui/Chart.h"
#include "gui/Chartexport.h"

#include "Guitestmain.h"
#include "Messagerecorder.h"
#include "Savedialog.h"
#include "Tempfolder.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace gui;

namespace {

// One series for Fill to add: its title, X and Y read as pairs, and whether it is shown. Active
// defaults to true, so only the hidden case gives a fourth field.
struct TCurve {
    QString Title;
    std::vector<double> X, Y;
    bool Active = true;
};

// Series are added in list order, so a series' place (as in the untitled "Series 3") follows the
// list. Points are read pairwise up to the size of X, so Y must be at least as long as X.
void Fill(TChart& chart, const std::vector<TCurve>& curves)
{
    for (const TCurve& curve : curves) {
        TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
        series->SetTitle(curve.Title);
        series->SetActive(curve.Active);
        for (std::size_t i = 0; i < curve.X.size(); ++i) series->AddXY(curve.X[i], curve.Y[i]);
    }
}

// The heading row is the bottom axis title, or "X" when that title is empty, then each shown
// series' title. Every cell is followed by a tab and every row ends with "\r\n", so the heading
// alone for axis "t" is "t\t\r\n".
TEST(ChartText, OneHeadingRowThenOneRowPerXValue)
{
    // A NaN value stands for a gap: its cell is written empty, and a row whose cells are all gaps
    // is dropped.
    const double gap = std::nan("");
    struct TCase {
        const char* Name;
        QString AxisTitle;
        std::vector<TCurve> Curves;
        std::string Expected;
    };
    // Worked case four: "hidden" is inactive and "empty" has no points, so both are dropped. The
    // untitled third series is named by its place among all three, "Series 3", not among the shown
    // ones, and 1e-20 is written as "1E-20".
    const std::vector<TCase> cases = {
        {"same x values: rows in point order, also when x falls",
         "Time, s",
         {{"Channel 1", {0.5, 0, 1}, {3, 4, 5}}, {"Total", {0.5, 0, 1}, {6, 7, 8}}},
         "Time, s\tChannel 1\tTotal\t\r\n0.5\t3\t6\t\r\n0\t4\t7\t\r\n1\t5\t8\t\r\n"},
        {"different x values: merged in ascending order, missing cells empty",
         "",
         {{"a", {2, 1}, {20, 10}}, {"b", {3, 1}, {300, 100}}},
         "X\ta\tb\t\r\n1\t10\t100\t\r\n2\t20\t\t\r\n3\t\t300\t\r\n"},
        {"a repeated x in one series keeps both points",
         "x",
         {{"stairs", {1, 2, 2}, {5, 6, 7}}, {"line", {2}, {9}}},
         "x\tstairs\tline\t\r\n1\t5\t\t\r\n2\t6\t9\t\r\n2\t7\t\t\r\n"},
        {"hidden and empty series are left out; an untitled one is named by its place",
         "t",
         {{"hidden", {1}, {1}, false}, {"empty", {}, {}}, {"", {1}, {1e-20}}},
         "t\tSeries 3\t\r\n1\t1E-20\t\r\n"},
        {"no series: the heading alone", "t", {}, "t\t\r\n"},
        {"tabs in titles would shift the columns", "a\tb", {{"c\td", {1}, {2}}}, "a b\tc d\t\r\n1\t2\t\r\n"},
        {"a point without a value (a gap) is an empty cell; a row of gaps is left out",
         "t",
         {{"tau1", {1, 2, 3}, {4, gap, gap}}, {"tau2", {1, 2, 3}, {7, 8, gap}}},
         "t\ttau1\ttau2\t\r\n1\t4\t7\t\r\n2\t\t8\t\r\n"},
        {"gaps in merged rows too",
         "t",
         {{"tau1", {1, 2}, {gap, 5}}, {"tau2", {1}, {gap}}},
         "t\ttau1\ttau2\t\r\n2\t5\t\t\r\n"},
    };
    for (const TCase& c : cases) {
        // A fresh chart for each case, so no series or axis title carries over from an earlier
        // case.
        TChart chart;
        chart.BottomAxis()->SetTitle(c.AxisTitle);
        Fill(chart, c.Curves);
        EXPECT_EQ(ChartText(chart), c.Expected) << c.Name;
    }
    // The values are what the left axis shows: every column names it.
    {
        TChart chart;
        chart.BottomAxis()->SetTitle(QStringLiteral("Time, s"));
        chart.LeftAxis()->SetTitle(QStringLiteral("log(Counts)"));
        // The untitled second series is named "Series 2", and both titles get ", log(Counts)"
        // appended.
        Fill(chart, {{"Channel 1", {0}, {2}}, {"", {0}, {3}}});
        EXPECT_EQ(ChartText(chart), "Time, s\tChannel 1, log(Counts)\tSeries 2, log(Counts)\t\r\n0\t2\t3\t\r\n");
    }
    // A series whose title begins with the axis's quantity names it already.
    {
        TChart chart;
        chart.BottomAxis()->SetTitle(QStringLiteral("Time, s"));
        chart.LeftAxis()->SetTitle(QStringLiteral("tau1"));
        Fill(chart, {{"tau1 (Total)", {0}, {2}}, {"tau10 (Total)", {0}, {3}}});
        // "tau10 (Total)" starts with the text "tau1" but still gets ", tau1". A plain text prefix
        // is therefore not enough to count as naming the quantity; only "tau1 (Total)" is left as
        // it is.
        EXPECT_EQ(ChartText(chart), "Time, s\ttau1 (Total)\ttau10 (Total), tau1\t\r\n0\t2\t3\t\r\n");
    }
    // Numbers in the user's form, like every other export.
    const rtl::TDecimalSeparatorScope comma(',');
    TChart chart;
    Fill(chart, {{"y", {0.25}, {1.5}}});
    EXPECT_EQ(ChartText(chart), "X\ty\t\r\n0,25\t1,5\t\r\n");
}

TEST(ChartFiles, TextAndPictureAreWrittenWholeAndAFailureWritesNothing)
{
    TTempFolder folder;
    TChart chart;
    // The chart is sized and shown because each picture's size is compared with chart.size().
    chart.resize(320, 200);
    chart.show();
    Fill(chart, {{"y", {0, 1}, {2, 3}}});

    QString error;
    const std::string text = folder.File("chart.txt");
    ASSERT_TRUE(ExportChartToTextFile(chart, QString::fromStdString(text), error)) << error.toStdString();
    EXPECT_EQ(rtl::ReadWholeFile(text), ChartText(chart));
    {
        // Written as it is made, row by row: the text of many rows, merged
        // over two series' x values, is the same in the file.
        TChart large;
        TCurve even{"even", {}, {}};
        TCurve odd{"odd", {}, {}};
        // Alternating the points between two series gives x values that never coincide. The merged
        // text then has 40000 rows, each with one empty cell, and is well over the 512 KiB the
        // check asks for.
        for (int i = 0; i < 40000; ++i) {
            TCurve& curve = i % 2 == 0 ? even : odd;
            curve.X.push_back(i * 0.001);
            curve.Y.push_back(i * 1.5);
        }
        Fill(large, {even, odd});
        const std::string largeText = folder.File("large.txt");
        ASSERT_TRUE(ExportChartToTextFile(large, QString::fromStdString(largeText), error)) << error.toStdString();
        const std::string written = rtl::ReadWholeFile(largeText);
        EXPECT_GT(written.size(), 512u * 1024u);
        EXPECT_EQ(written, ChartText(large));
    }

    // The extension decides the format: the upper-case ".PNG" still gives PNG, while ".bmp" and no
    // extension give a bitmap.
    for (const char* name : {"chart.bmp", "chart.PNG", "chart"}) {
        const QString path = QString::fromStdString(folder.File(name));
        ASSERT_TRUE(SaveChartPictureFile(chart, path, error)) << error.toStdString();
        QImageReader reader(path);
        // PNG only when the name says so; anything else is a bitmap.
        EXPECT_EQ(reader.format(), QByteArray(std::string(name) == "chart.PNG" ? "png" : "bmp")) << name;
        EXPECT_EQ(reader.read().size(), chart.size()) << name;
    }

    const std::string missing = folder.File("no/such/folder/chart.txt");
    // The error is cleared first, so the non-empty check shows that this failing call set it.
    error.clear();
    EXPECT_FALSE(ExportChartToTextFile(chart, QString::fromStdString(missing), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(SaveChartPictureFile(chart, QString::fromStdString(folder.File("no/chart.bmp")), error));
    // A failed export must not leave a file at the path.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The clipboard is cleared first, so the size check can't pass on an image left there earlier.
    QApplication::clipboard()->clear();
    CopyChartPicture(chart);
    EXPECT_EQ(QApplication::clipboard()->image().size(), chart.size());
}

TEST(ChartPopup, TheThreeItemsAskForAFileAndWriteTheChartOnly)
{
    TTempFolder folder;
    TMessageRecorder messages;
    QMenu menu;
    TChart chart;
    chart.SetName(QStringLiteral("TraceChart"));
    chart.resize(300, 180);
    chart.show();
    Fill(chart, {{"y", {0, 1}, {2, 3}}});
    // The menu reads the chart through this pointer each time an item is triggered. Setting it to
    // null at the end checks what the items do with no chart.
    TChart* popupChart = &chart;
    const TChartExportItems items = AddChartExportItems(&menu, [&] { return popupChart; });
    QStringList captions;
    for (QAction* action : menu.actions()) captions << action->text();
    EXPECT_EQ(captions, (QStringList{"Export to ASCII file", "Copy to Clipboard", "Save to BMP file"}));

    // The dialog offers the chart's name in the home folder.
    const std::string text = folder.File("trace.txt");
    {
        // Answers the next save dialog with this path and records what the dialog offered. The
        // scope ends before the file is read.
        TSaveDialogAnswer answer(text);
        items.ExportToText->trigger();
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(answer.OfferedFolder(), QDir::homePath());
        EXPECT_EQ(answer.OfferedName(), "TraceChart.txt");
    }
    EXPECT_EQ(rtl::ReadWholeFile(text), ChartText(chart));
    EXPECT_TRUE(messages.Boxes.empty());

    // An existing file: the question goes through the message sink; No
    // leaves the file as it was.
    std::ofstream(text, std::ios::binary) << "old";
    // Every message box from here on is recorded and answered No, so the replace question leaves
    // the old file in place.
    rtl::SetMessageBoxSink([&](const rtl::TMessageBoxRequest& request) {
        messages.Boxes.push_back(request);
        return static_cast<int>(rtl::mrNo);
    });
    {
        TSaveDialogAnswer answer(text);
        items.ExportToText->trigger();
    }
    ASSERT_EQ(messages.Boxes.size(), 1u);
    // The question names the full path of the existing file.
    EXPECT_EQ(messages.Boxes[0].Text, text + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(rtl::ReadWholeFile(text), "old");

    // The picture; a cancelled dialog writes nothing.
    const std::string bitmap = folder.File("trace.bmp");
    {
        TSaveDialogAnswer answer(bitmap);
        items.SaveToBitmap->trigger();
    }
    EXPECT_EQ(QImage(QString::fromStdString(bitmap)).size(), chart.size());
    {
        // An empty answer cancels the dialog. Answered() confirms that the dialog was still shown.
        TSaveDialogAnswer cancel("");
        items.SaveToBitmap->trigger();
        EXPECT_TRUE(cancel.Answered());
    }
    // With no chart, the copy and export items ask no question: the box count stays at the one
    // replace question.
    popupChart = nullptr;
    items.CopyToClipboard->trigger();
    items.ExportToText->trigger();
    EXPECT_EQ(messages.Boxes.size(), 1u);
}

}  // namespace
