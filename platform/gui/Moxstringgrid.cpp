/*
 * Adapts the base string grid in four ways. It remembers a cell's text on selection, so that a
 * refused plain, float or numeric edit restores it. It resizes the grid to a given number of data
 * rows, or to a single disabled-message cell. A left press in automatic drag mode picks the cell
 * before the drag starts. Selection colours switch between the palette highlight on focus entry
 * and muted colours on exit. The constructor runs DoExit, so a new grid starts in the unfocused
 * look.
 */
#include "gui/Moxstringgrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

namespace gui {

TMoxStringGrid::TMoxStringGrid(QWidget* parent) : TAdvStringGrid(parent)
{
    DoExit();
}

void TMoxStringGrid::SelectCell(int col, int row)
{
    // This is recorded on every selection, whatever editor opens next, so it is the text a refusal
    // returns to.
    OldCellText = Cells(col, row);
}

void TMoxStringGrid::RevertRefusedEdit(int col, int row, TEditorType type)
{
    if (type == TEditorType::Normal || type == TEditorType::Float || type == TEditorType::Numeric) {
        // Undo every edit since the cell was selected.
        SetCells(col, row, OldCellText);
        SetEditorText(OldCellText);
        return;
    }
    // Other editor types keep the base grid's own revert.
    TAdvStringGrid::RevertRefusedEdit(col, row, type);
}

void TMoxStringGrid::ReviewRows(int n)
{
    // The validate and can-edit handlers are detached while rows and headers change, so resizing
    // and header writes cannot fire them. They are moved back at the end, which overwrites any
    // handler assigned in between.
    auto validate = std::move(OnCellValidate);
    auto canEdit = std::move(OnCanEditCell);
    OnCellValidate = nullptr;
    OnCanEditCell = nullptr;
    BeginUpdate();

    if (n < 0) n = 0;
    // With no data rows the header row would be the only row, so it is cleared and unfixed to hold
    // the message in cell (0,0).
    if (n == 0 && FixedRows() > 0) {
        ClearColumnHeaders();
        SetFixedRows(0);
    }
    // The grid keeps one row beyond the data: the header row, or the message row when n is 0. For
    // example, n = 3 gives 4 rows.
    const int wanted = n + 1;
    if (RowCount() < wanted)
        SetRowCount(wanted);
    else if (RowCount() > wanted) {
        // A current row past the new end is first moved to the last data row (column 0 when no
        // column is current).
        if (Row() >= wanted) SetCurrentCell(Col() < 0 ? 0 : Col(), n);
        SetRowCount(wanted);
    }
    // ColumnHeaders includes column 0's header, so entries 1 to size-1 are the data columns shown
    // or hidden; columns past ColCount are skipped.
    const int shownColumns = static_cast<int>(ColumnHeaders.size()) - 1;
    if (n >= 1) {
        for (int col = 1; col <= shownColumns && col < ColCount(); ++col) UnHideColumn(col);
        SetFixedRows(1);
        ShowColumnHeaders();
        // Restores the width saved when the message widened the first column; 0 means nothing was
        // saved.
        if (SavedFirstColumnWidth > 0) {
            setColumnWidth(0, SavedFirstColumnWidth);
            SavedFirstColumnWidth = 0;
        }
    } else {
        for (int col = 1; col <= shownColumns && col < ColCount(); ++col) HideColumn(col);
        SetCells(0, 0, DisabledText);
        clearSelection();
        // The message must be readable, not cut to the first column's width.
        const int needed = fontMetrics().horizontalAdvance(DisabledText) + 16;
        if (ColCount() > 0 && columnWidth(0) < needed) {
            // The width is saved only the first time, so repeated empty calls keep the original
            // width, not the widened one.
            if (SavedFirstColumnWidth == 0) SavedFirstColumnWidth = columnWidth(0);
            setColumnWidth(0, needed);
        }
    }

    EndUpdate();
    setEnabled(n >= 1);
    OnCellValidate = std::move(validate);
    OnCanEditCell = std::move(canEdit);
}

void TMoxStringGrid::mousePressEvent(QMouseEvent* event)
{
    if (EditorVisible()) HideEditor();
    // The base grid's drag takes the press whole, so the click that a user
    // still expects to pick the cell is made here.
    if (DragMode == TDragMode::Automatic && event->button() == Qt::LeftButton)
        MakeCellCurrentAt(event->position().toPoint());
    TAdvStringGrid::mousePressEvent(event);
}

void TMoxStringGrid::MakeCellCurrentAt(const QPoint& position)
{
    const int row = rowAt(position.y());
    const int col = columnAt(position.x());
    const bool rowChanges = row >= FixedRows() && row != Row();
    const bool colChanges = col >= FixedCols() && col != Col();
    if (!rowChanges && !colChanges) return;
    SetCurrentCell(colChanges ? col : Col(), rowChanges ? row : Row());
    if (OnClickCell) OnClickCell(this, Row(), Col());
}

void TMoxStringGrid::focusInEvent(QFocusEvent* event)
{
    TAdvStringGrid::focusInEvent(event);
    DoEnter();
}

void TMoxStringGrid::focusOutEvent(QFocusEvent* event)
{
    // The grid's own editor taking the focus is no exit.
    QWidget* next = QApplication::focusWidget();
    if (!(next && isAncestorOf(next))) DoExit();
    TAdvStringGrid::focusOutEvent(event);
}

void TMoxStringGrid::DoEnter()
{
    // The grid's own palette only decides whether to fall back to dark blue; the colour itself
    // comes from the application palette.
    SetSelectionColor(palette().color(QPalette::Active, QPalette::Highlight).isValid()
                          ? QApplication::palette().color(QPalette::Active, QPalette::Highlight)
                          : QColor(Qt::darkBlue));
    SetSelectionTextColor(QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
}

void TMoxStringGrid::DoExit()
{
    if (EditorVisible()) HideEditor();
    // Unfocused, the selection uses the application's button and window-text colours instead of
    // the highlight.
    SetSelectionColor(QApplication::palette().color(QPalette::Active, QPalette::Button));
    SetSelectionTextColor(QApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

}  // namespace gui
