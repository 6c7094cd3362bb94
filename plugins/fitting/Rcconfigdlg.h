#pragma once
// The configuration dialog of a ratio constraint: parameter names are
// dragged between the list of unused parameters and the four sums, the
// comparison and the bound are chosen beside the formula. OK checks the
// bound first and changes the constraint only when the bound is a number;
// Cancel changes nothing.

#include <QDialog>
#include <QListWidget>
#include <QPoint>

class QComboBox;
class QLineEdit;
class QPushButton;
class TRatioConstraint;
class TRCConfigDlgForm;

// One list box of the dialog. The drag rules live in the form's handlers;
// the box only turns mouse and drag events into calls of them.
class TRCListBox : public QListWidget {
public:
    // The mime type of a drag between the dialog's list boxes: the data
    // names the form and the box the drag came from.
    static constexpr const char* DragMimeType = "application/x-velkor-ratio-listbox";

    TRCListBox(TRCConfigDlgForm* form, int boxIndex);

    // 0 for the parameters, 1 to 4 for List1 to List4.
    int BoxIndex() const { return FBoxIndex; }
    // A left press on a box with items arms a drag; it starts once the
    // mouse has moved by a pixel.
    bool DragPending() const { return FDragPending; }
    void SetDragPending(bool pending, const QPoint& from);
    // The mime data of a drag from this box.
    QMimeData* DragData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TRCListBox* SourceOf(const QMimeData* data) const;

    TRCConfigDlgForm* Form;
    int FBoxIndex;
    bool FDragPending = false;
    QPoint PressPosition;
};

class TRCConfigDlgForm : public QDialog {
public:
    explicit TRCConfigDlgForm(QWidget* parent = nullptr);

    TRCListBox* ParametersListBox;
    TRCListBox* List1ListBox;
    TRCListBox* List2ListBox;
    TRCListBox* List3ListBox;
    TRCListBox* List4ListBox;
    QComboBox* OperationComboBox;
    QLineEdit* NumberEdit;
    QPushButton* OkBtn;
    QPushButton* CancelButton;

    // Shows the constraint's settings: its four lists, the parameters of
    // its model in none of them, the comparison and the bound (in the
    // user's decimal form).
    void SetConstraint(TRatioConstraint* constraint);
    TRatioConstraint* Constraint() const { return FConstraint; }
    // The box of that index (0 parameters, 1 to 4 the lists); null otherwise.
    TRCListBox* ListBox(int index) const;

    // A left press on a box that has items arms a drag.
    void ListBoxMouseDown(TRCListBox* box, Qt::MouseButton button, const QPoint& position);
    // A drag is accepted from another list box of this form only.
    bool ListBoxDragOver(const TRCListBox* target, const TRCListBox* source) const;
    // Moves the source's selected item to the end of the target; nothing
    // when the source has no selected item.
    void ListBoxDragDrop(TRCListBox* target, TRCListBox* source);
    // Reads the bound; a text that is no number is reported, the edit gets
    // the focus and nothing changes. Otherwise the lists, the comparison and
    // the bound are taken over, the constraint is invalidated (so is its
    // model) and the dialog closes with OK.
    void OkBtnClick();

private:
    TRatioConstraint* FConstraint = nullptr;
};
