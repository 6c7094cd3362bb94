/*
 * Implements the string grid over QTableWidget, together with a delegate that paints fixed cells
 * as headers and builds each cell's editor. The grid addresses cells as (column, row) while Qt
 * takes (row, column), so every call into Qt swaps them. An edit passes through the edit()
 * override, then createEditor records the editor, index and type on the grid, and each commit
 * reaches setModelData, which validates unless HideEditor has already done so or a validation is
 * running. In automatic drag mode the mouse handlers turn a left press into a pending drag instead
 * of a selection.
 */
#include "gui/Stringgrid.h"

#include "gui/Qtmessagebox.h"
#include "rtl/Numbertext.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QMimeData>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace gui {

// Draws fixed cells as headers and builds the editor a cell asks for.
class TGridDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the grid, so Qt deletes it along with the grid.
    explicit TGridDelegate(TAdvStringGrid* grid) : QStyledItemDelegate(grid), Grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Fixed cells ignore selection and focus: they get a button-coloured fill, a line on the
        // bottom and right edges, and left-aligned text inset by 3 pixels.
        if (!Grid->IsFixedCell(index.column(), index.row())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QPalette& palette = Grid->palette();
        painter->fillRect(option.rect, palette.color(QPalette::Button));
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->setPen(palette.color(QPalette::ButtonText));
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // EditorAt applies the cell, column and handler precedence; the structured binding works
        // on a copy of the pair.
        const auto [type, items] = Grid->EditorAt(index.column(), index.row());
        QWidget* editor = nullptr;
        if (type == TEditorType::ComboList || type == TEditorType::ComboEdit) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(type == TEditorType::ComboEdit);
            combo->addItems(items);
            editor = combo;
        } else {
            // Every other type gets a line edit, including Normal and Float; only Numeric adds a
            // validator.
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            if (type == TEditorType::Numeric) {
                // Without a range for the column the validator accepts any int;
                // SetColumnNumericRange(2, 1, 99) limits column 2 to 1..99.
                auto* validator = new QIntValidator(line);
                if (auto it = Grid->NumericRanges.find(index.column()); it != Grid->NumericRanges.end())
                    validator->setRange(it->second.first, it->second.second);
                line->setValidator(validator);
            }
            if (type == TEditorType::EditButton || type == TEditorType::ReadOnlyEditButton) {
                line->setReadOnly(type == TEditorType::ReadOnlyEditButton);
                QAction* button = line->addAction(line->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                                  QLineEdit::TrailingPosition);
                // Column and row are captured as plain ints; the grid is the connection's context,
                // so the slot stops firing once the grid is gone.
                const int col = index.column(), row = index.row();
                QObject::connect(button, &QAction::triggered, Grid, [grid = Grid, col, row] {
                    if (grid->OnEditButtonClick) grid->OnEditButtonClick(grid, col, row);
                });
            }
            editor = line;
        }
        // Recording the editor lets EditorText, ValidateEditorInfo and HideEditor act on it;
        // destroyEditor clears it again.
        Grid->Editor = editor;
        Grid->EditorIndex = index;
        Grid->EditorType = type;
        return editor;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        // The base places the editor on the cell's rectangle; a combo is then only ever widened,
        // never narrowed.
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // A column sized to its texts leaves no room for a list's arrow: the
        // list takes the width that shows its choices whole, over the cells
        // to its right.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            if (combo->sizeHint().width() > editor->width())
                editor->resize(combo->sizeHint().width(), editor->height());
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // The pointer is cleared only when it still names this editor, so a newer editor is never
        // forgotten.
        if (editor == Grid->Editor) Grid->Editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // findText gives -1 for a text that is not in the list, which leaves no item selected;
            // an editable combo then shows the text anyway.
            combo->setCurrentIndex(combo->findText(text));
            if (combo->isEditable()) combo->setEditText(text);
        } else if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // A validation handler that asks a question moves the focus away,
        // and the view then commits again from inside the handler: the
        // outer validation decides alone.
        if (Grid->Validating) return;
        // An editor the grid no longer records is written without validation.
        if (editor == Grid->Editor) {
            // Closed by the view itself (Enter, Tab, a click elsewhere):
            // validate here; HideEditor has validated already.
            const bool valid = Grid->Validated ? !Grid->Refused : Grid->ValidateEditorInfo();
            if (!valid) return;
        }
        // The editor's current text is what gets written; after an accepted validation it already
        // shows the handler's possibly changed value.
        Grid->SetCells(index.column(), index.row(), EditorText(editor));
    }

    static QString EditorText(QWidget* editor)
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->currentText();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
        return {};
    }

private:
    TAdvStringGrid* Grid;
};

TAdvStringGrid::TAdvStringGrid(QWidget* parent) : QTableWidget(parent)
{
    // Qt's headers are hidden because row 0 serves as the header row (FixedRows starts at 1); row
    // height is the font height plus 8 pixels.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setItemDelegate(new TGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Every trigger passes through the edit() override, which turns away fixed, None-typed and
    // refused cells.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setColumnCount(5);
    setRowCount(5);
}

TAdvStringGrid::~TAdvStringGrid() = default;

void TAdvStringGrid::SetFixedRows(int count)
{
    // Negative counts become 0; the viewport is repainted because the delegate paints fixed cells
    // differently.
    FFixedRows = std::max(0, count);
    viewport()->update();
}

void TAdvStringGrid::SetFixedCols(int count)
{
    FFixedCols = std::max(0, count);
    viewport()->update();
}

QTableWidgetItem* TAdvStringGrid::Item(int col, int row)
{
    // Cells are created on demand only inside the grid's bounds; outside them this gives null and
    // the setters that use it do nothing.
    QTableWidgetItem* cell = item(row, col);
    if (!cell && row >= 0 && row < rowCount() && col >= 0 && col < columnCount()) {
        cell = new QTableWidgetItem;
        setItem(row, col, cell);
    }
    return cell;
}

QString TAdvStringGrid::Cells(int col, int row) const
{
    // Reading never creates an item; a cell without one reads as an empty string.
    const QTableWidgetItem* cell = item(row, col);
    return cell ? cell->text() : QString();
}

void TAdvStringGrid::SetCells(int col, int row, const QString& text)
{
    if (QTableWidgetItem* cell = Item(col, row)) cell->setText(text);
}

double TAdvStringGrid::Floats(int col, int row) const
{
    double value = 0;
    // Text that does not parse reads 0, so "abc" and an empty cell both give 0.
    return rtl::TryStrToFloat(Cells(col, row).toStdString(), value) ? value : 0.0;
}

void TAdvStringGrid::SetFloats(int col, int row, double value)
{
    SetCells(col, row, QString::fromStdString(rtl::FloatToStr(value)));
}

int TAdvStringGrid::Ints(int col, int row) const
{
    int value = 0;
    return rtl::TryStrToInt(Cells(col, row).toStdString(), value) ? value : 0;
}

void TAdvStringGrid::SetInts(int col, int row, int value)
{
    SetCells(col, row, QString::number(value));
}

void TAdvStringGrid::ClearCells()
{
    // Only the texts are cleared; the items stay, keeping their check boxes and icons.
    for (int row = 0; row < rowCount(); ++row)
        for (int col = 0; col < columnCount(); ++col)
            if (QTableWidgetItem* cell = item(row, col)) cell->setText(QString());
}

void TAdvStringGrid::InsertRows(int row, int count)
{
    // Inserting repeatedly at the same index yields `count` empty rows starting at `row`; a count
    // of zero or less inserts nothing.
    for (int i = 0; i < count; ++i) insertRow(row);
}

void TAdvStringGrid::RemoveRows(int row, int count)
{
    // The bound check stops at the last row: RemoveRows(8, 5) on ten rows removes only rows 8 and
    // 9.
    for (int i = 0; i < count && row < rowCount(); ++i) removeRow(row);
}

void TAdvStringGrid::SetCellIcon(int col, int row, const QIcon& icon)
{
    if (QTableWidgetItem* cell = Item(col, row)) cell->setIcon(icon);
}

void TAdvStringGrid::AddCheckBox(int col, int row, bool checked)
{
    if (QTableWidgetItem* cell = Item(col, row)) {
        cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
        cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TAdvStringGrid::RemoveCheckBox(int col, int row)
{
    // Removing never creates an item; clearing the check-state data matters because HasCheckBox
    // tests that data rather than the flag.
    if (QTableWidgetItem* cell = item(row, col)) {
        cell->setFlags(cell->flags() & ~Qt::ItemIsUserCheckable);
        cell->setData(Qt::CheckStateRole, QVariant());
    }
}

bool TAdvStringGrid::HasCheckBox(int col, int row) const
{
    const QTableWidgetItem* cell = item(row, col);
    return cell && cell->data(Qt::CheckStateRole).isValid();
}

bool TAdvStringGrid::GetCheckBoxState(int col, int row) const
{
    return HasCheckBox(col, row) && item(row, col)->checkState() == Qt::Checked;
}

void TAdvStringGrid::SetCheckBoxState(int col, int row, bool checked)
{
    if (HasCheckBox(col, row)) item(row, col)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TAdvStringGrid::ShowColumnHeaders()
{
    // The texts go into row 0 whatever FixedRows is; columns beyond the list get empty text.
    if (rowCount() == 0) return;
    for (int col = 0; col < columnCount(); ++col)
        SetCells(col, 0, col < ColumnHeaders.size() ? ColumnHeaders[col] : QString());
}

void TAdvStringGrid::ClearColumnHeaders()
{
    if (rowCount() == 0) return;
    for (int col = 0; col < columnCount(); ++col) SetCells(col, 0, QString());
}

void TAdvStringGrid::AutoNumberCol(int col)
{
    // With one fixed row and four rows in all, rows 1 to 3 get 1, 2 and 3.
    for (int row = FFixedRows; row < rowCount(); ++row) SetInts(col, row, row - FFixedRows + 1);
}

void TAdvStringGrid::SortByColumn(int col, bool ascending)
{
    SortRows(col, ascending);
}

void TAdvStringGrid::SortRows(int col, bool ascending)
{
    std::vector<int> rows;
    bool numeric = true;
    // A single cell that does not parse, an empty one included, switches the whole sort to
    // case-insensitive text.
    for (int row = FFixedRows; row < rowCount(); ++row) {
        rows.push_back(row);
        double ignored;
        numeric = numeric && rtl::TryStrToFloat(Cells(col, row).toStdString(), ignored);
    }
    // takeItem detaches each row's items, empty cells as null, so whole rows can be reordered and
    // put back without copying texts.
    std::vector<std::vector<QTableWidgetItem*>> taken;
    for (int row : rows) {
        std::vector<QTableWidgetItem*> line;
        for (int c = 0; c < columnCount(); ++c) line.push_back(takeItem(row, c));
        taken.push_back(std::move(line));
    }
    auto key = [&](const std::vector<QTableWidgetItem*>& line) {
        return line[static_cast<size_t>(col)] ? line[static_cast<size_t>(col)]->text() : QString();
    };
    // stable_sort keeps rows with equal keys in their previous order. Descending swaps the
    // operands instead of negating `less`, so the comparison stays strict.
    std::stable_sort(taken.begin(), taken.end(), [&](const auto& a, const auto& b) {
        bool less;
        if (numeric)
            less = rtl::StrToFloat(key(a).toStdString()) < rtl::StrToFloat(key(b).toStdString());
        else
            less = QString::compare(key(a), key(b), Qt::CaseInsensitive) < 0;
        if (!ascending) {
            const bool greater = numeric ? rtl::StrToFloat(key(b).toStdString()) < rtl::StrToFloat(key(a).toStdString())
                                         : QString::compare(key(b), key(a), Qt::CaseInsensitive) < 0;
            return greater;
        }
        return less;
    });
    // Sorted rows go back into the same data row indices; fixed rows are never touched.
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < columnCount(); ++c) setItem(rows[i], c, taken[i][static_cast<size_t>(c)]);
}

void TAdvStringGrid::BeginUpdate()
{
    // Calls nest through the counter: only the first BeginUpdate disables drawing and only the
    // matching last EndUpdate enables it; surplus EndUpdate calls are ignored at zero.
    if (UpdateLock++ == 0) setUpdatesEnabled(false);
}

void TAdvStringGrid::EndUpdate()
{
    if (UpdateLock > 0 && --UpdateLock == 0) setUpdatesEnabled(true);
}

void TAdvStringGrid::SetColumnEditor(int col, TEditorType type, const QStringList& items)
{
    ColumnEditors[col] = {type, items};
}

void TAdvStringGrid::SetColumnNumericRange(int col, int minimum, int maximum)
{
    NumericRanges[col] = {minimum, maximum};
}

void TAdvStringGrid::SetCellEditor(int col, int row, TEditorType type, const QStringList& items)
{
    CellEditors[{col, row}] = {type, items};
}

std::pair<TEditorType, QStringList> TAdvStringGrid::EditorAt(int col, int row) const
{
    std::pair<TEditorType, QStringList> editor{TEditorType::Normal, {}};
    if (auto it = CellEditors.find({col, row}); it != CellEditors.end())
        editor = it->second;
    else if (auto it = ColumnEditors.find(col); it != ColumnEditors.end())
        editor = it->second;
    // The handler takes a non-const grid and may override both the type and the items.
    if (OnGetEditorType) OnGetEditorType(const_cast<TAdvStringGrid*>(this), col, row, editor.first, editor.second);
    return editor;
}

TEditorType TAdvStringGrid::EditorTypeAt(int col, int row) const
{
    return EditorAt(col, row).first;
}

QStringList TAdvStringGrid::EditorItemsAt(int col, int row) const
{
    return EditorAt(col, row).second;
}

bool TAdvStringGrid::ShowEditor()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid()) return false;
    // AllEditTriggers opens the editor whatever the trigger settings, but still through the edit()
    // override, so a refused cell leaves Editor null and the result is false.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    return Editor != nullptr;
}

QString TAdvStringGrid::EditorText() const
{
    return Editor ? TGridDelegate::EditorText(Editor) : QString();
}

void TAdvStringGrid::SetEditorText(const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
        combo->setCurrentIndex(combo->findText(text));
        if (combo->isEditable()) combo->setEditText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(Editor))
        line->setText(text);
}

bool TAdvStringGrid::ValidateEditorInfo()
{
    // Returns true when there is no editor, no handler, or a validation is already running, which
    // blocks nested calls.
    if (!Editor || !OnCellValidate || Validating) return true;
    const int col = EditorIndex.column(), row = EditorIndex.row();
    QString value = EditorText();
    bool valid = true;
    // Validating also blocks setModelData; on an exception it is reset before the exception is
    // rethrown.
    Validating = true;
    try {
        // The handler runs inside the edit's commit: the box it shows about
        // a refused text waits until the edit has ended, and is not shown
        // once the grid's window has closed (see TPostedBoxes).
        const TPostedBoxes posted(this);
        OnCellValidate(this, col, row, value, valid);
    } catch (...) {
        Validating = false;
        throw;
    }
    Validating = false;
    // The handler may rewrite `value`; an accepted rewrite is put back into the editor so the
    // commit stores it.
    AcceptedText = value;
    if (!valid)
        RevertRefusedEdit(col, row, EditorType);
    else
        SetEditorText(value);
    return valid;
}

void TAdvStringGrid::RevertRefusedEdit(int col, int row, TEditorType type)
{
    // The editor shows the cell's text again; the cell keeps it.
    SetEditorText(Cells(col, row));
}

void TAdvStringGrid::HideEditor()
{
    // The editor and its index are saved first because the handler may make the view close the
    // editor, which nulls Editor.
    QWidget* editor = Editor;
    if (!editor) return;
    const QModelIndex index = EditorIndex;
    AcceptedText = EditorText();
    Refused = !ValidateEditorInfo();
    // Validated is set before commitData, so setModelData reuses Refused instead of asking the
    // handler a second time.
    Validated = true;
    if (Editor == editor) {
        // A refused text closes the editor without a commit, so the cell keeps its old text.
        if (!Refused) commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else if (!Refused) {
        // The view closed the editor while the handler ran (a question took
        // the focus); the accepted text is written here.
        SetCells(index.column(), index.row(), AcceptedText);
    }
    // Both flags are reset so later commits from the view validate again.
    Validated = false;
    Refused = false;
}

QColor TAdvStringGrid::SelectionColor() const
{
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void TAdvStringGrid::SetSelectionColor(const QColor& color)
{
    QPalette p = palette();
    // Setting both the Active and Inactive groups keeps the selection colour when the grid loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) p.setColor(group, QPalette::Highlight, color);
    setPalette(p);
}

QColor TAdvStringGrid::SelectionTextColor() const
{
    return palette().color(QPalette::Active, QPalette::HighlightedText);
}

void TAdvStringGrid::SetSelectionTextColor(const QColor& color)
{
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) p.setColor(group, QPalette::HighlightedText, color);
    setPalette(p);
}

bool TAdvStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid() || IsFixedCell(index.column(), index.row())) return false;
    if (EditorTypeAt(index.column(), index.row()) == TEditorType::None) return false;
    if (OnCanEditCell) {
        bool canEdit = true;
        // The handler receives row before column, unlike most of this grid's calls.
        OnCanEditCell(this, index.row(), index.column(), canEdit);
        if (!canEdit) return false;
    }
    return QTableWidget::edit(index, trigger, event);
}

void TAdvStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableWidget::currentChanged(current, previous);
    // SelectCell is called after the base has moved the current cell.
    if (current.isValid()) SelectCell(current.column(), current.row());
}

void TAdvStringGrid::mousePressEvent(QMouseEvent* event)
{
    // The base handler is skipped, so the press neither selects nor opens an editor.
    if (DragMode == TDragMode::Automatic && event->button() == Qt::LeftButton) {
        // The press belongs to the drag: it neither selects nor edits.
        FDragPending = true;
        DragFrom = event->position().toPoint();
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QTableWidget::mousePressEvent(event);
    const QModelIndex after = currentIndex();
    // Fires only when the current cell changes; clicking the cell that is already current fires
    // nothing.
    if (OnClickCell && after.isValid() && after != before) OnClickCell(this, after.row(), after.column());
}

void TAdvStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragPending) {
        QTableWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // If the left button is no longer held, the pending drag is dropped without a drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        FDragPending = false;
        return;
    }
    // The drag starts only once the Manhattan distance from the press reaches the platform's drag
    // distance.
    if ((event->position().toPoint() - DragFrom).manhattanLength() < QApplication::startDragDistance()) return;
    // Pending is cleared before exec, which blocks until the drop, so moves during the drag cannot
    // start another one.
    FDragPending = false;
    auto* drag = new QDrag(this);
    QMimeData* data = DragData();
    drag->setMimeData(data);
    // The handler can add formats to the data before the drag runs; Copy is the default action.
    if (OnStartDrag) OnStartDrag(this, data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void TAdvStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (DragMode == TDragMode::Automatic && event->button() == Qt::LeftButton) {
        // A press that never moved far enough ends without a drag.
        FDragPending = false;
        event->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

void TAdvStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    if (DragMode == TDragMode::Automatic && event->button() == Qt::LeftButton) {
        // In automatic mode a double click opens no editor; it starts another pending drag
        // instead.
        mousePressEvent(event);
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

QMimeData* TAdvStringGrid::DragData() const
{
    auto* data = new QMimeData;
    // The type carries an empty payload and only marks the drag as a grid's; QDrag takes ownership
    // of the data once setMimeData is called.
    data->setData(DragMimeType, QByteArray());
    const QTableWidgetItem* current = currentItem();
    data->setText(current != nullptr ? current->text() : QString());
    return data;
}

}  // namespace gui
