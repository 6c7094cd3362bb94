#pragma once
// A string grid over Qt's item views that keeps the addressing the windows
// rely on: cells are (column, row), the first FixedRows rows and FixedCols
// columns are fixed (row 0 is the header row), and any cell can carry a
// check box. Editors are chosen per cell; every edit passes a validation
// hook that may refuse it.

#include <QPoint>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <map>
#include <utility>

class QMimeData;

namespace gui {

// Normal: in-place text; ComboList / ComboEdit: a fixed or editable
// drop-down list; EditButton / ReadOnlyEditButton: a text with an ellipsis
// button; Float / Numeric: in-place text for numbers; None: not editable.
enum class TEditorType { Normal, ComboList, ComboEdit, EditButton, ReadOnlyEditButton, Float, Numeric, None };

// Manual: the mouse selects and edits. Automatic: a left press belongs to a
// drag of the grid, which starts once the mouse has moved by the platform's
// drag distance; the press neither selects nor edits.
enum class TDragMode { Manual, Automatic };

class TAdvStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TAdvStringGrid(QWidget* parent = nullptr);
    ~TAdvStringGrid() override;

    int ColCount() const { return columnCount(); }
    void SetColCount(int count) { setColumnCount(std::max(0, count)); }
    int RowCount() const { return rowCount(); }
    void SetRowCount(int count) { setRowCount(std::max(0, count)); }
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int count);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int count);
    bool IsFixedCell(int col, int row) const { return row < FFixedRows || col < FFixedCols; }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // Numbers in the platform's text form; a cell that is no number reads 0.
    double Floats(int col, int row) const;
    void SetFloats(int col, int row, double value);
    int Ints(int col, int row) const;
    void SetInts(int col, int row, int value);
    // Empties every cell (the sizes stay).
    void ClearCells();
    void InsertRows(int row, int count);
    void RemoveRows(int row, int count);
    void SetCellIcon(int col, int row, const QIcon& icon);
    // Every column as wide as its widest text.
    void AutoSizeColumns() { resizeColumnsToContents(); }

    void AddCheckBox(int col, int row, bool checked);
    void RemoveCheckBox(int col, int row);
    bool HasCheckBox(int col, int row) const;
    bool GetCheckBoxState(int col, int row) const;
    void SetCheckBoxState(int col, int row, bool checked);

    void HideColumn(int col) { setColumnHidden(col, true); }
    void UnHideColumn(int col) { setColumnHidden(col, false); }
    bool IsHiddenColumn(int col) const { return isColumnHidden(col); }

    // Texts of the header row; shown in row 0 by ShowColumnHeaders.
    QStringList ColumnHeaders;
    void ShowColumnHeaders();
    void ClearColumnHeaders();
    // Writes 1, 2, ... into a column's data rows.
    void AutoNumberCol(int col);
    // Sorts the data rows by a column: numerically when every cell of the
    // column is a number, else by text.
    void SortByColumn(int col, bool ascending = true);

    // Update lock: nothing is drawn until the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    int Col() const { return currentColumn(); }
    int Row() const { return currentRow(); }
    void SetCurrentCell(int col, int row) { setCurrentCell(row, col); }

    // Editors: OnGetEditorType decides when set; else per cell, else per
    // column, else the normal in-place editor.
    void SetColumnEditor(int col, TEditorType type, const QStringList& items = {});
    void SetCellEditor(int col, int row, TEditorType type, const QStringList& items = {});
    TEditorType EditorTypeAt(int col, int row) const;
    // The whole numbers a Numeric editor of the column accepts.
    void SetColumnNumericRange(int col, int minimum, int maximum);
    QStringList EditorItemsAt(int col, int row) const;
    // Opens the editor of the current cell (false when the cell cannot be edited).
    bool ShowEditor();
    bool EditorVisible() const { return Editor != nullptr; }
    QWidget* EditorWidget() const { return Editor; }
    QString EditorText() const;
    void SetEditorText(const QString& text);
    // Ends editing: validates, writes an accepted text, closes the editor.
    virtual void HideEditor();
    // Asks OnCellValidate about the open editor's text; a refused text is
    // taken back (below). A message box the handler shows with an OK button
    // is shown after the edit has ended, posted to the event loop. True when
    // accepted or no editor is open.
    virtual bool ValidateEditorInfo();

    TDragMode DragMode = TDragMode::Manual;
    // A drag of a grid carries this (empty) type and the current cell's text
    // as plain text; a drop target finds the grid as the drop's source.
    static constexpr const char* DragMimeType = "application/x-velkor-grid";
    // A left press in automatic mode waits for the mouse to move.
    bool DragPending() const { return FDragPending; }

    // Selection colours.
    QColor SelectionColor() const;
    void SetSelectionColor(const QColor& color);
    QColor SelectionTextColor() const;
    void SetSelectionTextColor(const QColor& color);

    std::function<void(TAdvStringGrid* sender, int col, int row, QString& value, bool& valid)> OnCellValidate;
    std::function<void(TAdvStringGrid* sender, int row, int col, bool& canEdit)> OnCanEditCell;
    std::function<void(TAdvStringGrid* sender, int row, int col)> OnClickCell;
    // A drag of the grid begins (automatic drag mode), carrying `data`; a
    // handler may add to what it carries.
    std::function<void(TAdvStringGrid* sender, QMimeData* data)> OnStartDrag;
    std::function<void(TAdvStringGrid* sender, int col, int row)> OnEditButtonClick;
    std::function<void(TAdvStringGrid* sender, int col, int row, TEditorType& type, QStringList& items)>
        OnGetEditorType;

protected:
    // The cell became current; the base only remembers nothing.
    virtual void SelectCell(int col, int row) {}
    // What a refused edit does to the cell, per editor kind.
    virtual void RevertRefusedEdit(int col, int row, TEditorType type);
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // What a drag of the grid carries (DragMimeType, the current cell's text).
    virtual QMimeData* DragData() const;

private:
    friend class TGridDelegate;
    QTableWidgetItem* Item(int col, int row);
    std::pair<TEditorType, QStringList> EditorAt(int col, int row) const;
    void SortRows(int col, bool ascending);

    int FFixedRows = 1;
    int FFixedCols = 0;
    int UpdateLock = 0;
    std::map<int, std::pair<TEditorType, QStringList>> ColumnEditors;
    std::map<int, std::pair<int, int>> NumericRanges;
    std::map<std::pair<int, int>, std::pair<TEditorType, QStringList>> CellEditors;
    QWidget* Editor = nullptr;
    QModelIndex EditorIndex;
    TEditorType EditorType = TEditorType::Normal;
    bool Validated = false;
    bool Refused = false;
    bool Validating = false;
    QString AcceptedText;
    bool FDragPending = false;
    QPoint DragFrom;
};

}  // namespace gui
