#include "app/Progresswriter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>

#include "rtl/Hooks.h"
#include "rtl/Memoryreserve.h"

namespace {

// The longest a pass that lets no events run leaves the list undrawn.
constexpr uint32_t DrawInterval = 500;

}  // namespace

int WidenedPanelWidth(int panelWidth, int listWidth, int textWidth, int limit)
{
    if (listWidth >= textWidth) return panelWidth;
    return std::max(panelWidth, std::min(textWidth + 30, limit));
}

// With one item size for the whole list, the view takes the size of one
// item (the last) for all of them, so a long line followed by short ones
// would lose its sideways room. Every item is given the width the widest
// line written so far takes as the style draws it (its margins and the
// rounding of its text included), which keeps the one size and shows each
// line whole.
class TProgressWriter::TLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (WidestLine.isEmpty()) return size;
        QStyleOptionViewItem widest = option;
        initStyleOption(&widest, index);
        widest.text = WidestLine;
        widest.features |= QStyleOptionViewItem::HasDisplay;
        const QWidget* widget = option.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        size.setWidth(
            std::max(size.width(), style->sizeFromContents(QStyle::CT_ItemViewItem, &widest, QSize(), widget).width()));
        return size;
    }

    int WidestText = 0;
    QString WidestLine;
};

TProgressWriter::TProgressWriter(QListWidget* list, QWidget* panel)
    : List(list), Panel(panel), Lines(new TLineDelegate(list))
{
    List->setItemDelegate(Lines);
    // Every item holds one line of text. Told so, the list sizes its items
    // from one of them; otherwise it measures the text of every item each
    // time one is added, and a long run slows down with every line.
    List->setUniformItemSizes(true);
    FollowTimer.setSingleShot(true);
    FollowTimer.setInterval(0);
    QObject::connect(&FollowTimer, &QTimer::timeout, List, [this] { ShowNewestLine(); });
}

void TProgressWriter::ShowNewestLine()
{
    FollowTimer.stop();
    WidenPanel(PendingPanelWidth);
    // Scrolling to the item lays out the items added since the last time.
    if (QListWidgetItem* item = List->currentItem()) List->scrollToItem(item);
    // A list of one column scrolls to an item only up and down: one
    // scrolled sideways to read a long line would show the blank right of
    // the short lines that follow it.
    List->horizontalScrollBar()->setValue(0);
    // Drawn now: an update would wait for the window's next update request,
    // which a pass that pumps every 100 ms handles in its next turn, after
    // more lines were added and laid out; the screen lagged behind.
    List->viewport()->repaint();
    Drawn = true;
    LastDrawn = rtl::GetTickCount();
}

void TProgressWriter::WidenPanel(int width)
{
    PendingPanelWidth = 0;
    if (width <= 0 || Panel == nullptr || width == Panel->width()) return;
    Panel->setFixedWidth(width);
    Panel->update();
}

void TProgressWriter::SelectLine(int row)
{
    // Told of a new current item, the view finds its place at once, which
    // lays out every item again after each new line. The selection model is
    // set without telling the view, and the view catches up (scroll and
    // repaint) once when events are next processed.
    QItemSelectionModel* selection = List->selectionModel();
    const QModelIndex index = List->model()->index(row, 0);
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::SelectCurrent;
    if (List->selectionMode() == QAbstractItemView::SingleSelection)
        command = QItemSelectionModel::ClearAndSelect;
    else if (List->selectionMode() == QAbstractItemView::NoSelection)
        command = QItemSelectionModel::NoUpdate;
    {
        const QSignalBlocker quiet(selection);
        selection->setCurrentIndex(index, command);
    }
    // Unsigned difference: a wrap of the tick counter causes no stall. At
    // the edge of memory, or without room to draw, the list waits for the
    // next turn of events: the box that tells a failure runs one, in the
    // room kept for it.
    if ((!Drawn || static_cast<uint32_t>(rtl::GetTickCount() - LastDrawn) >= DrawInterval) && rtl::RoomToDraw())
        ShowNewestLine();
    else if (!FollowTimer.isActive())
        FollowTimer.start();
}

void TProgressWriter::Clear()
{
    List->clear();
    Drawn = false;
}

int TProgressWriter::AddProgressMessage(const std::string& text, int line)
{
    MessageLines.SetText(text);
    if (line >= List->count()) line = -1;

    const QFontMetrics metrics = List->fontMetrics();
    int width = 0;
    QString widestLine;
    const auto measure = [&](const std::string& line) {
        QString shown = QString::fromStdString(line);
        const int advance = metrics.horizontalAdvance(shown);
        if (advance > width || widestLine.isNull()) {
            width = advance;
            widestLine = std::move(shown);
        }
    };
    if (MessageLines.Count() < 2) {
        measure(text);
    } else {
        for (int i = 0; i < MessageLines.Count(); ++i) measure(MessageLines.Strings(i));
    }
    const bool wider = width > Lines->WidestText;
    if (wider) {
        Lines->WidestText = width;
        Lines->WidestLine = widestLine;
    }
    if (Panel != nullptr && width > List->width()) {
        const QWidget* window = Panel->window();
        int limit = std::numeric_limits<int>::max();
        if (window != Panel) {
            // A fit's failure line runs to a thousand pixels: widened that
            // far, the panel would leave the charts beside it a sliver, so
            // it takes a third of the window at most (the list scrolls
            // sideways for the rest). Nor may it take room the rest of the
            // window needs: the window would grow past its screen to make
            // it, its right edge and its buttons out of reach.
            const int rest = std::max(window->minimumSizeHint().width(), window->minimumWidth()) - Panel->width();
            limit = std::min(window->width() / 3, window->width() - rest);
        }
        const int widened = WidenedPanelWidth(Panel->width(), List->width(), width, limit);
        if (widened != Panel->width()) {
            // A wider panel lays the whole window out again: at the edge of
            // memory that waits, as the repaint does, until there is room.
            if (rtl::RoomToDraw())
                WidenPanel(widened);
            else
                PendingPanelWidth = std::max(PendingPanelWidth, widened);
        }
    }

    if (line < 0) {
        if (MessageLines.Count() < 2) {
            // The line itself: a trailing line break would only make the item taller.
            List->addItem(QString::fromStdString(MessageLines.Count() == 1 ? MessageLines.Strings(0) : text));
        } else {
            for (int i = 0; i < MessageLines.Count(); ++i)
                List->addItem(QString::fromStdString(MessageLines.Strings(i)));
        }
        line = List->count() - 1;
    } else {
        List->item(line)->setText(QString::fromStdString(text));
        // A rewritten line adds no item, which would have laid the items out again.
        if (wider) emit Lines->sizeHintChanged(List->model()->index(line, 0));
    }
    SelectLine(line);
    return line;
}
