// The progress list's writer on a real list widget: which items a write
// appends or replaces, the index it returns, and the panel it widens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QListWidget>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Progresswriter.h"
#include "rtl/Hooks.h"
#include "rtl/Memoryreserve.h"

namespace {

struct TProgressFixture : ::testing::Test {
    QWidget panel;
    QListWidget* list = nullptr;
    std::unique_ptr<TProgressWriter> writer;

    void SetUp() override
    {
        panel.setFixedWidth(233);
        auto* layout = new QVBoxLayout(&panel);
        list = new QListWidget(&panel);
        layout->addWidget(list);
        // As the main window's list.
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        panel.resize(233, 200);
        panel.show();
        writer = std::make_unique<TProgressWriter>(list, &panel);
    }

    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
        return items;
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(TProgressFixture, AppendingAndReplacingByIndex)
{
    EXPECT_EQ(writer->AddProgressMessage("first", -1), 0);
    EXPECT_EQ(writer->AddProgressMessage("two\r\nlines", -1), 2);
    EXPECT_EQ(Items(), (V{"first", "two", "lines"}));
    EXPECT_EQ(list->currentRow(), 2);

    // A percentage rewritten in place.
    EXPECT_EQ(writer->AddProgressMessage("Sample loading progress: 40%", 1), 1);
    EXPECT_EQ(Items(), (V{"first", "Sample loading progress: 40%", "lines"}));
    EXPECT_EQ(list->currentRow(), 1);

    // A line the list does not have appends.
    EXPECT_EQ(writer->AddProgressMessage("past the end", 5), 3);
    EXPECT_EQ(writer->AddProgressMessage("just past", 4), 4);
    EXPECT_EQ(list->count(), 5);

    // Replacing takes the whole text, line breaks and all.
    EXPECT_EQ(writer->AddProgressMessage("a\nb", 0), 0);
    EXPECT_EQ(list->item(0)->text().toStdString(), "a\nb");
    EXPECT_EQ(list->count(), 5);
}

TEST_F(TProgressFixture, LineBreaksOfEveryKindSplitAnAppendedText)
{
    EXPECT_EQ(writer->AddProgressMessage("a\rb\nc\r\nd", -1), 3);
    EXPECT_EQ(Items(), (V{"a", "b", "c", "d"}));
    // One line with its break is one item without it; an empty text one empty item.
    EXPECT_EQ(writer->AddProgressMessage("Done\r\n", -1), 4);
    EXPECT_EQ(writer->AddProgressMessage("", -1), 5);
    EXPECT_EQ(Items(), (V{"a", "b", "c", "d", "Done", ""}));
}

TEST_F(TProgressFixture, ALongLineWidensThePanelWhichNeverShrinks)
{
    writer->AddProgressMessage("short", -1);
    EXPECT_EQ(panel.width(), 233);
    const std::string longText(120, 'W');
    const int textWidth = list->fontMetrics().horizontalAdvance(QString::fromStdString(longText));
    ASSERT_GT(textWidth, list->width());
    writer->AddProgressMessage(longText, -1);
    EXPECT_EQ(panel.width(), textWidth + 30);
    writer->AddProgressMessage("short again", -1);
    EXPECT_EQ(panel.width(), textWidth + 30);
    // Of several lines the widest counts.
    const std::string longer(160, 'W');
    const int longerWidth = list->fontMetrics().horizontalAdvance(QString::fromStdString(longer));
    writer->AddProgressMessage("x\r\n" + longer + "\r\ny", -1);
    EXPECT_EQ(panel.width(), longerWidth + 30);
}

// Every row is as wide as the widest line needs to be drawn whole, whatever
// line came last: measured in the font's whole-pixel advances the rows came
// a pixel short of what the style draws, and the end of a failure's line
// was cut to "need le...".
TEST_F(TProgressFixture, TheWidestLineIsDrawnWholeWhicheverLineComesLast)
{
    const std::string longText =
        "Not enough memory to compute 5233 curves (Tesk total fluorescence decay) from the photon file. Fewer "
        "curves at a time, or curves of fewer points, need less.";
    // What the line needs alone, in a list of its own with the same font.
    QListWidget alone;
    alone.setFont(list->font());
    alone.setUniformItemSizes(true);
    alone.addItem(QString::fromStdString(longText));
    alone.resize(200, 100);
    alone.show();
    QApplication::processEvents();
    const int needed = alone.visualItemRect(alone.item(0)).width();
    ASSERT_GT(needed, list->fontMetrics().horizontalAdvance(QString::fromStdString(longText)));

    for (const char* last : {"", " ", "x", "Done"}) {
        SCOPED_TRACE(std::string("last line '") + last + "'");
        writer->Clear();
        writer->AddProgressMessage("short", -1);
        writer->AddProgressMessage(longText, -1);
        writer->AddProgressMessage(last, -1);
        QApplication::processEvents();
        EXPECT_GE(list->visualItemRect(list->item(1)).width(), needed);
    }
}

namespace {

// The newest line's row as the screen shows the list: how many of its
// pixels differ from the row's background (its first pixel on each line).
int TextPixelsOfNewestLine(const QListWidget& list)
{
    QWidget* viewport = list.viewport();
    const QPoint at = viewport->mapToGlobal(QPoint(0, 0));
    const QImage shown = viewport->screen()
                             ->grabWindow(0, at.x(), at.y(), viewport->width(), viewport->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QRect row = list.visualItemRect(list.item(list.count() - 1)).intersected(shown.rect());
    int count = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (shown.pixel(x, y) != shown.pixel(row.left(), y)) ++count;
    return count;
}

// The tick count of the test: it moves only when the test says so.
struct TFakeTicks {
    TFakeTicks()
    {
        Saved = rtl::SetTickCountHook([this] { return Now; });
    }
    ~TFakeTicks() { rtl::SetTickCountHook(Saved); }
    TFakeTicks(const TFakeTicks&) = delete;
    TFakeTicks& operator=(const TFakeTicks&) = delete;
    uint32_t Now = 1000;
    rtl::TTickHook Saved;
};

// Counts the paints of a widget.
struct TPaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

}  // namespace

// Without a turn of the event loop (a pass that pumps rarely) the list is
// drawn where a line comes half a second after the list was last drawn;
// the lines in between cost no drawing.
TEST_F(TProgressFixture, WithoutEventsTheNewestLineIsDrawnEveryHalfSecond)
{
    TFakeTicks ticks;
    TPaintCounter counter;
    list->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    // Drawn at once: the first line of a pass.
    writer->AddProgressMessage("start", -1);
    EXPECT_GT(TextPixelsOfNewestLine(*list), 20);
    // 0.4 s later: not yet; the screen's list has no such row.
    ticks.Now += 400;
    writer->AddProgressMessage("DataSet_1 generated", -1);
    EXPECT_EQ(TextPixelsOfNewestLine(*list), 0);
    // 0.5 s after the first drawing.
    ticks.Now += 100;
    writer->AddProgressMessage("DataSet_2 generated", -1);
    EXPECT_GT(TextPixelsOfNewestLine(*list), 20);

    // Ten thousand lines a millisecond apart, rewritten percentages among
    // them: twenty drawings, as many in the last thousand lines as in the
    // first.
    std::vector<int> paints;
    int last = -1;
    for (int block = 0; block < 10; ++block) {
        const int before = counter.Paints;
        for (int i = 0; i < 1000; ++i) {
            ++ticks.Now;
            const int n = block * 1000 + i;
            if (n % 10 == 9)
                writer->AddProgressMessage("Sample loading progress: " + std::to_string(n % 100) + "%", last);
            else
                last = writer->AddProgressMessage("DataSet_" + std::to_string(n) + " generated", -1);
        }
        paints.push_back(counter.Paints - before);
    }
    for (const int p : paints) EXPECT_EQ(p, 2);
    ASSERT_EQ(list->count(), 9003);
    EXPECT_EQ(list->currentRow(), 9002);
    EXPECT_EQ(list->item(9002)->text().toStdString(), "Sample loading progress: 99%");
    EXPECT_EQ(list->item(9001)->text().toStdString(), "DataSet_9997 generated");
    EXPECT_EQ(list->selectedItems().size(), 1);
    QApplication::processEvents();
    EXPECT_GT(TextPixelsOfNewestLine(*list), 20);
}

// At the edge of memory (the window's reserve released) writing a line
// draws nothing: the list is drawn when events run next, as the box that
// tells the failure runs them; once the reserve is taken back a line is
// drawn at once again.
TEST_F(TProgressFixture, AtTheEdgeOfMemoryTheListIsDrawnOnlyWhenEventsRun)
{
    TFakeTicks ticks;
    TPaintCounter counter;
    list->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    rtl::SetMemoryReserveSize(std::size_t(1) << 20);
    ASSERT_TRUE(rtl::TakeMemoryReserve());
    rtl::ReleaseMemoryReserve();
    const int before = counter.Paints;
    const int width = panel.width();
    for (const char* line :
         {"Error generating IG for DataSet_1:", " Not enough memory",
          "Not enough memory to compute 15699 curves (Autocorrelation) from the photon file.", "done."}) {
        ticks.Now += 1000;
        writer->AddProgressMessage(line, -1);
    }
    // Neither drawn nor laid out anew: a wider panel lays out the window.
    EXPECT_EQ(counter.Paints, before);
    EXPECT_EQ(panel.width(), width);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GT(counter.Paints, before);
    EXPECT_GT(panel.width(), width);
    EXPECT_GT(TextPixelsOfNewestLine(*list), 20);

    ASSERT_TRUE(rtl::TakeMemoryReserve());
    const int drawn = counter.Paints;
    ticks.Now += 1000;
    writer->AddProgressMessage("Generating initial guesses...", -1);
    EXPECT_GT(counter.Paints, drawn);
    // The process as it was: no reserve, not at the edge.
    rtl::ReleaseMemoryReserve();
    rtl::SetMemoryReserveSize(0);
    ASSERT_TRUE(rtl::TakeMemoryReserve());
    rtl::SetMemoryReserveSize(rtl::DefaultMemoryReserveSize);
}

TEST(WidenedPanelWidth, GrowsOnlyForTextsWiderThanTheList)
{
    struct TCase {
        int panel, list, text, expected;
    };
    for (const TCase& c : {TCase{233, 220, 100, 233}, TCase{233, 220, 220, 233}, TCase{233, 220, 221, 251},
                           TCase{400, 220, 300, 400}, TCase{233, 220, 500, 530}})
        EXPECT_EQ(WidenedPanelWidth(c.panel, c.list, c.text), c.expected) << c.panel << " " << c.list << " " << c.text;
}

TEST(WidenedPanelWidth, NeverWiderThanTheLimitNorNarrowerThanBefore)
{
    struct TCase {
        int panel, list, text, limit, expected;
    };
    for (const TCase& c : {TCase{233, 220, 500, 640, 530}, TCase{233, 220, 1100, 640, 640},
                           TCase{700, 680, 1100, 640, 700}, TCase{233, 220, 100, 200, 233}})
        EXPECT_EQ(WidenedPanelWidth(c.panel, c.list, c.text, c.limit), c.expected)
            << c.panel << " " << c.list << " " << c.text << " " << c.limit;
}

namespace {

// A window with the progress panel (233 pixels, its list inside) at its
// left; a test adds what stands beside it to Layout.
struct TPanelInWindow {
    TPanelInWindow()
    {
        Panel->setFixedWidth(233);
        auto* panelLayout = new QVBoxLayout(Panel);
        List = new QListWidget(Panel);
        panelLayout->addWidget(List);
        Layout->addWidget(Panel);
    }
    QWidget Window;
    QHBoxLayout* Layout = new QHBoxLayout(&Window);
    QWidget* Panel = new QWidget(&Window);
    QListWidget* List = nullptr;
};

}  // namespace

// Inside a window the panel takes at most a third of it, which leaves the
// charts beside it the larger part; the list scrolls sideways for the rest
// of the line.
TEST(ProgressPanelInAWindow, ALineLongerThanTheWindowWidensThePanelToAThird)
{
    TPanelInWindow parts;
    QWidget& window = parts.Window;
    QWidget* panel = parts.Panel;
    QListWidget* list = parts.List;
    window.resize(1000, 400);
    parts.Layout->addWidget(new QWidget(&window), 1);
    window.show();
    TProgressWriter writer(list, panel);
    const std::string longText(300, 'W');
    ASSERT_GT(list->fontMetrics().horizontalAdvance(QString::fromStdString(longText)), 1000);
    writer.AddProgressMessage(longText, -1);
    EXPECT_EQ(panel->width(), 333);
}

// A line too long for any panel: the window keeps its width (what the rest
// of it needs stays beside the panel) and the line is read by scrolling
// sideways, also once shorter lines have followed it.
TEST(ProgressPanelInAWindow, AVeryLongLineKeepsTheWindowWidthAndScrollsIntoView)
{
    TPanelInWindow parts;
    QWidget& window = parts.Window;
    QWidget* panel = parts.Panel;
    QListWidget* list = parts.List;
    // The charts beside the panel need 700 pixels.
    auto* rest = new QWidget(&window);
    rest->setMinimumWidth(700);
    parts.Layout->addWidget(rest, 1);
    window.resize(1100, 400);
    window.show();
    QApplication::processEvents();
    TProgressWriter writer(list, panel);
    std::string longText;
    while (list->fontMetrics().horizontalAdvance(QString::fromStdString(longText)) < 3000) longText += "Fit failed: ";
    const int textWidth = list->fontMetrics().horizontalAdvance(QString::fromStdString(longText));
    writer.AddProgressMessage(longText, -1);
    for (int i = 0; i < 5; ++i) writer.AddProgressMessage("DataSet_" + std::to_string(i) + " generated", -1);
    QApplication::processEvents();
    EXPECT_EQ(window.width(), 1100);
    EXPECT_LE(panel->width(), 1100 - 700);
    EXPECT_GT(panel->width(), 233);
    // Scrolled to its end, the bar shows the end of the long line.
    const QScrollBar* bar = list->horizontalScrollBar();
    EXPECT_GE(bar->maximum() + list->viewport()->width(), textWidth);

    // Rewriting a short line in place with a longer text widens the room too.
    const std::string longer = longText + longText;
    writer.AddProgressMessage(longer, 2);
    writer.AddProgressMessage("short", -1);
    QApplication::processEvents();
    EXPECT_GE(bar->maximum() + list->viewport()->width(),
              list->fontMetrics().horizontalAdvance(QString::fromStdString(longer)));
}

// A pass writes its lines between the turns of its event pump: once the pump
// returned, the screen shows the newest line in the list's last row, from
// its left end, also after a line wider than the list and when the user had
// scrolled sideways before the pass.
TEST(ProgressPanelInAWindow, AfterEachPumpTheScreenShowsTheNewestLineFromItsLeft)
{
    TPanelInWindow parts;
    QListWidget* list = parts.List;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* rest = new QWidget(&parts.Window);
    rest->setMinimumWidth(700);
    parts.Layout->addWidget(rest, 1);
    parts.Window.resize(1000, 300);
    parts.Window.show();
    QApplication::processEvents();
    auto writer = std::make_unique<TProgressWriter>(list, parts.Panel);
    std::string longText;
    while (list->fontMetrics().horizontalAdvance(QString::fromStdString(longText)) < 3 * list->width())
        longText += "Fit failed: ";
    writer->AddProgressMessage(longText, -1);
    QApplication::processEvents();
    // The user reads the end of the long line.
    QScrollBar* sideways = list->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    QApplication::processEvents();
    int last = -1;
    for (int turn = 0; turn < 30; ++turn) {
        for (int i = 0; i < 37; ++i) {
            const int n = turn * 37 + i;
            if (n % 10 == 9)
                writer->AddProgressMessage("Sample loading progress: " + std::to_string(n % 100) + "%", last);
            else
                last = writer->AddProgressMessage("DataSet_" + std::to_string(n) + " generated", -1);
        }
        QApplication::processEvents();
        SCOPED_TRACE("turn " + std::to_string(turn));
        const QRect newest = list->visualItemRect(list->item(list->count() - 1));
        EXPECT_TRUE(newest.bottom() <= list->viewport()->height() && newest.top() >= 0) << newest.y();
        EXPECT_EQ(sideways->value(), 0);
        EXPECT_GT(TextPixelsOfNewestLine(*list), 20);
    }
}
