#pragma once
// The writer of the main window's progress list: every long operation, the
// experiment and the macro-time frame write their messages and percentages
// through it. A line index lets a percentage be rewritten in place.

#include <QTimer>

#include <cstdint>
#include <limits>
#include <string>

#include "rtl/Stringlist.h"

class QListWidget;
class QWidget;

// The panel's width after a text of `textWidth` pixels was written to a list
// `listWidth` pixels wide: wide enough for the text and a margin of 30
// pixels, but not wider than `limit`, and never narrower than before.
int WidenedPanelWidth(int panelWidth, int listWidth, int textWidth, int limit = std::numeric_limits<int>::max());

class TProgressWriter {
public:
    // `panel` is the list's parent panel, widened for long texts (may be
    // null); inside a window it takes at most a third of the window's
    // width, and no more than the rest of the window leaves it, so the
    // window keeps its width; the list scrolls sideways for what is longer, to
    // the end of the widest line written.
    TProgressWriter(QListWidget* list, QWidget* panel);
    TProgressWriter(const TProgressWriter&) = delete;
    TProgressWriter& operator=(const TProgressWriter&) = delete;

    // Line -1 (or a line the list does not have) appends: one item for a
    // text of one line, one item per line otherwise; another index replaces
    // that item by the whole text. The item written last is selected; its
    // index is returned. The list is drawn scrolled to it, from the left
    // end of the lines, when events are next processed, and at once when
    // the list was last drawn half a second ago or longer (a pass that
    // lets events run rarely): a line costs the same however many came
    // before, and the screen never shows an older list for long. At the
    // edge of memory, or without room to draw (Memoryreserve.h), it is
    // drawn only when events run.
    int AddProgressMessage(const std::string& text, int line);
    // Empties the list.
    void Clear();

private:
    // The scratch list that splits a text into lines (CR LF, CR or LF).
    rtl::TStringList MessageLines;

    // Makes `row` the current, selected item without the view's own work
    // on a new current item, which is left to ShowNewestLine.
    void SelectLine(int row);
    // Scrolls the list to its current item and to the left end, and draws
    // it on the screen now.
    void ShowNewestLine();
    // The panel at `width` (0: as it is), laid out anew.
    void WidenPanel(int width);

    class TLineDelegate;
    QListWidget* List;
    QWidget* Panel;
    // Draws the lines; knows the widest one written.
    TLineDelegate* Lines;
    // Shows the newest line once per turn of the event loop however many
    // lines were written in between.
    QTimer FollowTimer;
    // The tick count (rtl::GetTickCount) when the list was last drawn.
    bool Drawn = false;
    // A width the panel was to take while there was no room to lay the
    // window out (0: none): taken when the list is next drawn.
    int PendingPanelWidth = 0;
    uint32_t LastDrawn = 0;
};
