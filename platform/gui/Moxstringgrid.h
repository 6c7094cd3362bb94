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
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DoEnter();
    void DoExit();

    int SavedFirstColumnWidth = 0;
};

}  // namespace gui
