/*
 * Builds and runs the ratio constraint's configuration dialog. SetConstraint fills five TRCListBox
 * widgets from the constraint and its model. Each box forwards presses, moves and drops to the
 * form, which decides whether a drag may happen and moves the selected name. Drags carry the
 * form's address and the box index as text, so boxes only recognise drags from boxes of the same
 * form. OkBtnClick converts the bound, then turns the box texts back into parameters through
 * NamesToList. ExecuteConfigDlg, at the end, connects the dialog to TRatioConstraint.
 */
#include "plugins/fitting/Rcconfigdlg.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "SysLib/Messages.h"
#include "plugins/fitting/Ratioconstraint.h"
#include "rtl/Exceptions.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

namespace {

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// The formula as a small picture: the two sums of the numerator over the
// two sums of the denominator, with the fraction bar between them.
class TFormulaImage : public QWidget {
public:
    explicit TFormulaImage(QWidget* parent) : QWidget(parent)
    {
        setObjectName("FormulaImage");
        // The font search in paintEvent fits each line into width() - 4, here 157 of these 161
        // pixels.
        setFixedSize(161, 49);
        // paintEvent fills nothing, so the group box behind the picture shows through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QString numerator = QStringLiteral("Sum(List 1) \u2212 Sum(List 2)");
        const QString denominator = QStringLiteral("Sum(List 3) \u2212 Sum(List 4)");
        // The largest font (up to the dialog's) in which both lines fit.
        QFont formulaFont = font();
        // A font set in pixels reports a point size of -1, so 9 points is the starting size then.
        qreal size = formulaFont.pointSizeF() > 0 ? formulaFont.pointSizeF() : 9.0;
        // The font is set only inside the loop. When nothing fits, the last size tried stays: from
        // 9.0 the loop tries 9.0, 8.5 … 5.5, and the text is drawn at 5.5.
        for (; size > 5.0; size -= 0.5) {
            formulaFont.setPointSizeF(size);
            const QFontMetrics metrics(formulaFont);
            if (std::max(metrics.horizontalAdvance(numerator), metrics.horizontalAdvance(denominator)) <= width() - 4)
                break;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(formulaFont);
        painter.setPen(palette().color(QPalette::WindowText));
        // With height 49, middle is 24. The numerator gets rows 0 to 21, the bar lies on row 24,
        // and the denominator starts at row 26.
        const int middle = height() / 2;
        painter.drawText(QRect(0, 0, width(), middle - 2), Qt::AlignHCenter | Qt::AlignBottom, numerator);
        painter.drawLine(2, middle, width() - 3, middle);
        painter.drawText(QRect(0, middle + 2, width(), height() - middle - 2), Qt::AlignHCenter | Qt::AlignTop,
                         denominator);
    }
};

// A caption over a list box.
QWidget* Captioned(const QString& caption, QWidget* box, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption, cell);
    label->setBuddy(box);
    layout->addWidget(label);
    layout->addWidget(box);
    return cell;
}

}  // namespace

// ------------------------------------------------------------- list boxes

TRCListBox::TRCListBox(TRCConfigDlgForm* form, int boxIndex) : QListWidget(form), Form(form), FBoxIndex(boxIndex)
{
    // ListBoxDragDrop moves only the first selected item; single selection means that is the item
    // the user picked.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
}

void TRCListBox::SetDragPending(bool pending, const QPoint& from)
{
    FDragPending = pending;
    PressPosition = from;
}

QMimeData* TRCListBox::DragData() const
{
    auto* data = new QMimeData;
    // The payload is the form's address and the box index in decimal, separated by one space.
    // SourceOf splits it at that space and checks both parts.
    data->setData(DragMimeType,
                  QByteArray::number(reinterpret_cast<quintptr>(Form)) + ' ' + QByteArray::number(FBoxIndex));
    return data;
}

TRCListBox* TRCListBox::SourceOf(const QMimeData* data) const
{
    if (data == nullptr || !data->hasFormat(DragMimeType)) return nullptr;
    const QList<QByteArray> parts = data->data(DragMimeType).split(' ');
    if (parts.size() != 2) return nullptr;
    bool formOk = false;
    bool indexOk = false;
    // The address is only compared with Form, never dereferenced. A match is then turned into a
    // box through Form itself.
    const quintptr form = parts[0].toULongLong(&formOk);
    const int index = parts[1].toInt(&indexOk);
    // A drag from another dialog or program names no box of this form.
    if (!formOk || !indexOk || form != reinterpret_cast<quintptr>(Form)) return nullptr;
    // An index outside 0 to 4 makes ListBox return null, which ListBoxDragOver rejects.
    return Form->ListBox(index);
}

void TRCListBox::mousePressEvent(QMouseEvent* event)
{
    // The press selects the item first, as the drag moves the selected one.
    QListWidget::mousePressEvent(event);
    // The press point is stored through SetDragPending, and mouseMoveEvent measures the drag
    // distance from it.
    Form->ListBoxMouseDown(this, event->button(), event->position().toPoint());
}

void TRCListBox::mouseMoveEvent(QMouseEvent* event)
{
    // Without an armed drag, or once the left button is up, the list widget's own move handling
    // runs.
    if (!FDragPending || !(event->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    // Only a move of zero pixels is ignored, so a step from (10, 10) to (11, 10) already starts
    // the drag.
    if ((event->position().toPoint() - PressPosition).manhattanLength() < 1) return;
    // Disarmed before exec, which blocks until the drop ends, so later moves of the same press
    // start no second drag.
    FDragPending = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(DragData());
    // The returned action is not used: the target's dropEvent has already moved the item.
    drag->exec(Qt::MoveAction);
}

void TRCListBox::mouseReleaseEvent(QMouseEvent* event)
{
    FDragPending = false;
    QListWidget::mouseReleaseEvent(event);
}

void TRCListBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting the enter is what makes Qt deliver move and drop events to this box at all.
    if (Form->ListBoxDragOver(this, SourceOf(event->mimeData()))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TRCListBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (Form->ListBoxDragOver(this, SourceOf(event->mimeData()))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TRCListBox::dropEvent(QDropEvent* event)
{
    TRCListBox* source = SourceOf(event->mimeData());
    // The source is taken from the drop's own data and checked again, so a drop onto the box it
    // came from does nothing.
    if (!Form->ListBoxDragOver(this, source)) {
        event->ignore();
        return;
    }
    Form->ListBoxDragDrop(this, source);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// ------------------------------------------------------------------ form

TRCConfigDlgForm::TRCConfigDlgForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Ratio constraint configuration "));
    // A dialog border: fixed size, no size grip.
    setFixedSize(508, 304);
    setSizeGripEnabled(false);

    // These indices must match ListBox and the drag payload: SourceOf maps the index in the data
    // back through ListBox.
    ParametersListBox = new TRCListBox(this, 0);
    List1ListBox = new TRCListBox(this, 1);
    List2ListBox = new TRCListBox(this, 2);
    List3ListBox = new TRCListBox(this, 3);
    List4ListBox = new TRCListBox(this, 4);
    ParametersListBox->setObjectName("ParametersListBox");
    List1ListBox->setObjectName("List1ListBox");
    List2ListBox->setObjectName("List2ListBox");
    List3ListBox->setObjectName("List3ListBox");
    List4ListBox->setObjectName("List4ListBox");

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(6);

    // Left: the parameters not in any sum.
    auto* left = Captioned(QStringLiteral("Parameters:"), ParametersListBox, this);
    left->setFixedWidth(129 - 8);
    main->addWidget(left);

    // Middle: the formula with its comparison and bound, and the four sums.
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    auto* formulaBox = new QGroupBox(QStringLiteral("Formula:"), this);
    formulaBox->setFixedHeight(73);
    auto* formulaRow = new QHBoxLayout(formulaBox);
    formulaRow->setContentsMargins(4, 2, 4, 4);
    formulaRow->setSpacing(4);
    formulaRow->addWidget(new TFormulaImage(formulaBox));
    OperationComboBox = new QComboBox(formulaBox);
    OperationComboBox->setObjectName("OperationComboBox");
    OperationComboBox->addItems({QStringLiteral("<"), QStringLiteral(">")});
    OperationComboBox->setToolTip(QStringLiteral("The ratio must be less than or greater than the number"));
    formulaRow->addWidget(OperationComboBox);
    NumberEdit = new QLineEdit(formulaBox);
    NumberEdit->setObjectName("NumberEdit");
    NumberEdit->setMinimumWidth(40);
    NumberEdit->setToolTip(QStringLiteral("The bound the ratio is compared with"));
    formulaRow->addWidget(NumberEdit, 1);
    middle->addWidget(formulaBox);

    auto* listsBox = new QGroupBox(QStringLiteral("Lists:"), this);
    auto* grid = new QGridLayout(listsBox);
    // Tight vertically: two captioned rows of 73-pixel boxes fill the group.
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    TRCListBox* lists[4] = {List1ListBox, List2ListBox, List3ListBox, List4ListBox};
    // Each sum's box has the same size, whatever the room around it.
    for (int i = 0; i < 4; ++i) {
        // Row i / 2, column i % 2: List1 and List2 sit on top and List3 and List4 below, like
        // numerator and denominator in the picture.
        lists[i]->setFixedSize(113, 73);
        grid->addWidget(Captioned(QStringLiteral("List%1").arg(i + 1), lists[i], listsBox), i / 2, i % 2,
                        Qt::AlignLeft | Qt::AlignTop);
    }
    middle->addWidget(listsBox, 1);
    main->addLayout(middle, 1);

    // Right: the buttons.
    auto* right = new QVBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName("OkBtn");
    // Enter in the dialog presses OK and so goes through OkBtnClick.
    OkBtn->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName("CancelButton");
    right->addWidget(OkBtn);
    right->addWidget(CancelButton);
    right->addStretch(1);
    auto* buttons = new QWidget(this);
    buttons->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    buttons->setFixedWidth(90 - 8);
    main->addWidget(buttons);

    // OK runs OkBtnClick, which leaves the dialog open when the bound is not a number. Cancel
    // rejects without touching the constraint.
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

TRCListBox* TRCConfigDlgForm::ListBox(int index) const
{
    switch (index) {
    case 0: return ParametersListBox;
    case 1: return List1ListBox;
    case 2: return List2ListBox;
    case 3: return List3ListBox;
    case 4: return List4ListBox;
    default: return nullptr;
    }
}

void TRCConfigDlgForm::SetConstraint(TRatioConstraint* constraint)
{
    // The constraint is borrowed: OkBtnClick later writes into it, so it must outlive the dialog's
    // run.
    FConstraint = constraint;
    const TRatioParameterList* lists[4] = {&constraint->List1, &constraint->List2, &constraint->List3,
                                           &constraint->List4};
    for (int i = 0; i < 4; ++i) {
        // Box i + 1 shows list i, because index 0 is the parameters box.
        TRCListBox* box = ListBox(i + 1);
        box->clear();
        rtl::TStringList names;
        TRatioConstraint::ListToNames(*lists[i], names);
        for (int n = 0; n < names.Count(); ++n) box->addItem(ToQString(names.Strings(n)));
    }
    ParametersListBox->clear();
    // Without a model, only the four lists are filled and the parameters box stays empty.
    if (constraint->Parameters != nullptr)
        for (const TParameter* parameter : *constraint->Parameters) {
            bool used = false;
            for (const TRatioParameterList* list : lists)
                used = used || std::find(list->begin(), list->end(), parameter) != list->end();
            if (!used) ParametersListBox->addItem(ToQString(parameter->Name));
        }
    OperationComboBox->setCurrentIndex(constraint->Operation ? 1 : 0);
    NumberEdit->setText(ToQString(rtl::FloatToStr(constraint->RightSideValue)));
}

void TRCConfigDlgForm::ListBoxMouseDown(TRCListBox* box, Qt::MouseButton button, const QPoint& position)
{
    // A press on an empty box, or with another button, leaves no drag armed, and clears one left
    // over from before.
    box->SetDragPending(button == Qt::LeftButton && box->count() > 0, position);
}

bool TRCConfigDlgForm::ListBoxDragOver(const TRCListBox* target, const TRCListBox* source) const
{
    return source != nullptr && target != nullptr && source != target;
}

void TRCConfigDlgForm::ListBoxDragDrop(TRCListBox* target, TRCListBox* source)
{
    if (!ListBoxDragOver(target, source)) return;
    const QList<QListWidgetItem*> selected = source->selectedItems();
    if (selected.isEmpty()) return;
    // takeItem removes the item without deleting it, and addItem gives the same object to the
    // target, so its text moves unchanged.
    QListWidgetItem* item = source->takeItem(source->row(selected.front()));
    target->addItem(item);
    // The moved name stays selected where it landed, ready for the next move.
    target->setCurrentItem(item);
}

void TRCConfigDlgForm::OkBtnClick()
{
    // Without a constraint, the button does nothing and the dialog stays open.
    if (FConstraint == nullptr) return;
    // The bound first: a text that is no number must leave the constraint
    // exactly as it was, lists included.
    double rightSideValue = 0.0;
    try {
        rightSideValue = rtl::StrToFloat(NumberEdit->text().toStdString());
    } catch (const rtl::EConvertError& error) {
        ShowErrorAndFocus(
            error.Message(),
            [this] {
                NumberEdit->setFocus();
                NumberEdit->selectAll();
            },
            false);
        // accept is not reached on this path, so the dialog stays open with the rejected text.
        return;
    }
    TRatioParameterList* lists[4] = {&FConstraint->List1, &FConstraint->List2, &FConstraint->List3,
                                     &FConstraint->List4};
    for (int i = 0; i < 4; ++i) {
        TRCListBox* box = ListBox(i + 1);
        rtl::TStringList names;
        // The texts go through NamesToList, so a name that matches no parameter of the model is
        // dropped. Without a model, every list ends up empty.
        for (int n = 0; n < box->count(); ++n) names.Add(box->item(n)->text().toStdString());
        FConstraint->NamesToList(*lists[i], names);
    }
    // Index 0 is the "<" item (LessThan) and any other index is ">" (MoreThan), in the order the
    // constructor added them.
    FConstraint->Operation = OperationComboBox->currentIndex() != 0;
    FConstraint->RightSideValue = rightSideValue;
    // Called only after the lists, the comparison and the bound have all been written.
    FConstraint->Invalidate();
    accept();
}

// ------------------------------------------------- the constraint's entry

int TRatioConstraint::ExecuteConfigDlg()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return rtl::mrCancel;
    // The form has no parent and lives on the stack. exec runs a nested event loop until OK or
    // Cancel closes it.
    TRCConfigDlgForm form;
    form.SetConstraint(this);
    return form.exec() == QDialog::Accepted ? rtl::mrOk : rtl::mrCancel;
}
