#include "app/Progresswriter.h"

#include <QFontMetrics>
#include <QListWidget>

#include <algorithm>

int WidenedPanelWidth(int panelWidth, int listWidth, int textWidth)
{
    if (listWidth >= textWidth) return panelWidth;
    return std::max(panelWidth, textWidth + 30);
}

TProgressWriter::TProgressWriter(QListWidget* list, QWidget* panel) : list_(list), panel_(panel) {}

int TProgressWriter::AddProgressMessage(const std::string& text, int line)
{
    MessageLines.SetText(text);
    if (line >= list_->count()) line = -1;

    const QFontMetrics metrics = list_->fontMetrics();
    int width = 0;
    if (MessageLines.Count() < 2) {
        width = metrics.horizontalAdvance(QString::fromStdString(text));
    } else {
        for (int i = 0; i < MessageLines.Count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(MessageLines.Strings(i))));
    }
    if (panel_ != nullptr) {
        const int widened = WidenedPanelWidth(panel_->width(), list_->width(), width);
        if (widened != panel_->width()) {
            panel_->setFixedWidth(widened);
            panel_->update();
        }
    }

    if (line < 0) {
        if (MessageLines.Count() < 2) {
            // The line itself: a trailing line break would only make the item taller.
            list_->addItem(QString::fromStdString(MessageLines.Count() == 1 ? MessageLines.Strings(0) : text));
            list_->setCurrentRow(list_->count() - 1);
        } else {
            for (int i = 0; i < MessageLines.Count(); ++i) {
                list_->addItem(QString::fromStdString(MessageLines.Strings(i)));
                list_->setCurrentRow(list_->count() - 1);
            }
        }
        line = list_->currentRow();
    } else {
        list_->item(line)->setText(QString::fromStdString(text));
        list_->setCurrentRow(line);
    }
    list_->scrollToItem(list_->item(line));
    return line;
}
