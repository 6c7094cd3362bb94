#include "app/Progresswriter.h"

#include <QFontMetrics>
#include <QListWidget>

#include <algorithm>

int WidenedPanelWidth(int panelWidth, int listWidth, int textWidth)
{
    if (listWidth >= textWidth) return panelWidth;
    return std::max(panelWidth, textWidth + 30);
}

TProgressWriter::TProgressWriter(QListWidget* list, QWidget* panel) : List(list), Panel(panel) {}

int TProgressWriter::AddProgressMessage(const std::string& text, int line)
{
    MessageLines.SetText(text);
    if (line >= List->count()) line = -1;

    const QFontMetrics metrics = List->fontMetrics();
    int width = 0;
    if (MessageLines.Count() < 2) {
        width = metrics.horizontalAdvance(QString::fromStdString(text));
    } else {
        for (int i = 0; i < MessageLines.Count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(MessageLines.Strings(i))));
    }
    if (Panel != nullptr) {
        const int widened = WidenedPanelWidth(Panel->width(), List->width(), width);
        if (widened != Panel->width()) {
            Panel->setFixedWidth(widened);
            Panel->update();
        }
    }

    if (line < 0) {
        if (MessageLines.Count() < 2) {
            // The line itself: a trailing line break would only make the item taller.
            List->addItem(QString::fromStdString(MessageLines.Count() == 1 ? MessageLines.Strings(0) : text));
            List->setCurrentRow(List->count() - 1);
        } else {
            for (int i = 0; i < MessageLines.Count(); ++i) {
                List->addItem(QString::fromStdString(MessageLines.Strings(i)));
                List->setCurrentRow(List->count() - 1);
            }
        }
        line = List->currentRow();
    } else {
        List->item(line)->setText(QString::fromStdString(text));
        List->setCurrentRow(line);
    }
    List->scrollToItem(List->item(line));
    return line;
}
