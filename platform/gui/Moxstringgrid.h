#pragma once
// The program's string grid: a refused edit puts back the text the cell had
// when it was selected, whatever editor was used; the selection shows
// strongly only while the grid has the focus; and with no rows the grid
// shows "View is disabled." and is disabled.

#include "gui/Stringgrid.h"

namespace gui {

class TMoxStringGrid : public TAdvStringGrid {
    Q_OBJECT
public:
    explicit TMoxStringGrid(QWidget* parent = nullptr);

    // Shows n data rows under one header row, or the empty state for n <= 0.
    void ReviewRows(int n);

    QString OldCellText;
    QString DisabledText = QStringLiteral("View is disabled.");

protected:
    void SelectCell(int col, int row) override;
    void RevertRefusedEdit(int col, int row, TEditorType type) override;
    // An open editor is closed first. In automatic drag mode a left press
    // then makes the cell under the mouse current (below) before the base
    // grid takes the press for the drag.
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The row under the mouse becomes current when it is another row, a data
    // row and inside the grid; the column likewise with the fixed columns.
    // When either changed, OnClickCell fires with the new current cell.
    void MakeCellCurrentAt(const QPoint& position);
    void DoEnter();
    void DoExit();

    int SavedFirstColumnWidth = 0;
};

}  // namespace gui
