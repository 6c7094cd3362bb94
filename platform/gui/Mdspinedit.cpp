/*
 * An integer spin box whose value is the text of the base class's line edit. Value parses that
 * text. SetValue and focus loss clamp it to the range set by the min and max values. The arrows
 * multiply or divide the value by FIncrement instead of adding to it. Typed keys go through
 * KeyPress, which drops Enter, beeps on anything other than digits, signs or control characters,
 * and then calls OnKeyPress. OnEnter and OnExit run after the base class has handled focus in and
 * focus out.
 */
#include "gui/Mdspinedit.h"

#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace gui {

namespace {

int ClampToInt(int64_t value)
{
    // Clamps a 64-bit result back into the int range.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

TMDSpinEdit::TMDSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    // Clamping is ours (CheckValue); the base must not fix up the text.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QStringLiteral("0"));
}

int TMDSpinEdit::Value() const
{
    int value;
    if (rtl::TryStrToInt(lineEdit()->text().toStdString(), value)) return value;
    // Text that TryStrToInt rejects, such as an empty field, reads as FMinValue.
    return FMinValue;
}

void TMDSpinEdit::SetValue(int value)
{
    lineEdit()->setText(QString::number(CheckValue(value)));
}

void TMDSpinEdit::SetMinValue(int value)
{
    FMinValue = value;
}
void TMDSpinEdit::SetMaxValue(int value)
{
    FMaxValue = value;
}

void TMDSpinEdit::SetEditorEnabled(bool enabled)
{
    FEditorEnabled = enabled;
}

QString TMDSpinEdit::Text() const
{
    return lineEdit()->text();
}
void TMDSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

int TMDSpinEdit::CheckValue(int value) const
{
    // Equal bounds mean no limit. Swapped bounds still clamp: with min 10 and max 2, the value 15
    // becomes 10.
    if (FMaxValue == FMinValue) return value;
    return std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
}

void TMDSpinEdit::UpClick()
{
    if (isReadOnly()) {
        rtl::MessageBeep();
        return;
    }
    // The product is formed in 64 bits and clamped. For example, 2,000,000,000 * 2 becomes INT_MAX
    // before CheckValue sees it.
    SetValue(ClampToInt(static_cast<int64_t>(Value()) * FIncrement));
}

void TMDSpinEdit::DownClick()
{
    if (isReadOnly() || FIncrement == 0) {
        rtl::MessageBeep();
        return;
    }
    // INT_MIN / -1 does not fit an int: divide in 64 bits.
    SetValue(ClampToInt(static_cast<int64_t>(Value()) / FIncrement));
}

bool TMDSpinEdit::IsValidChar(char key) const
{
    const auto code = static_cast<unsigned char>(key);
    // Every control character except CR counts as valid, for example Backspace (8) and Ctrl
    // shortcuts.
    const bool control = code < 32 && key != '\r';
    // With the editor disabled, only control characters other than Backspace pass, so nothing can
    // be typed or erased.
    if (!FEditorEnabled) return control && key != '\b';
    return control || key == '+' || key == '-' || (key >= '0' && key <= '9');
}

void TMDSpinEdit::KeyPress(char& key)
{
    // Enter is swallowed here and in keyPressEvent, so it never reaches the base class.
    if (key == '\r') {
        key = 0;
        return;
    }
    if (!IsValidChar(key)) {
        key = 0;
        rtl::MessageBeep();
        return;
    }
    if (OnKeyPress) OnKeyPress(this, key);
}

void TMDSpinEdit::stepBy(int steps)
{
    // Each step is a separate multiply or divide. With an increment of 10, stepBy(2) turns 3 into
    // 300.
    for (; steps > 0; --steps) UpClick();
    for (; steps < 0; ++steps) DownClick();
}

QAbstractSpinBox::StepEnabled TMDSpinEdit::stepEnabled() const
{
    // Always clickable: a read-only control answers with a beep.
    return StepUpEnabled | StepDownEnabled;
}

void TMDSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Keys without text (arrows, Home, End, Delete) move or step as usual
    // while the editor is enabled.
    if (text.isEmpty() || (text.size() == 1 && text[0].unicode() == 0x7F)) {
        // Delete would erase text, so it is blocked while the editor is disabled.
        if (!FEditorEnabled && (event->key() == Qt::Key_Delete)) return;
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    const char16_t unicode = text[0].unicode();
    // Anything beyond 8 bits is a printable character no integer needs.
    char key = unicode < 128 ? static_cast<char>(unicode) : static_cast<char>(0x80);
    KeyPress(key);
    if (key == 0) {
        event->accept();
        return;
    }
    // With the editor disabled, a control character that passed KeyPress still reaches the base
    // class.
    if (!FEditorEnabled && static_cast<unsigned char>(key) >= 32) return;
    QAbstractSpinBox::keyPressEvent(event);
}

void TMDSpinEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    CMEnter();
}

void TMDSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    CMExit();
}

void TMDSpinEdit::CMEnter()
{
    // Select-all is skipped while the left button is down, so that a focusing click is not
    // overridden by the selection.
    if (FAutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) lineEdit()->selectAll();
    if (OnEnter) OnEnter(this);
}

void TMDSpinEdit::CMExit()
{
    // An empty field becomes FMinValue, written without passing through CheckValue.
    if (lineEdit()->text().isEmpty())
        lineEdit()->setText(QString::number(FMinValue));
    else {
        const int value = Value();
        // Out-of-range text is rewritten on exit. With min 1 and max 10, "25" becomes "10".
        if (CheckValue(value) != value) lineEdit()->setText(QString::number(CheckValue(value)));
    }
    if (OnExit) OnExit(this);
}

QSize TMDSpinEdit::sizeHint() const
{
    QSize size = QAbstractSpinBox::sizeHint();
    // The width is at least wide enough for ten zeros plus 30 pixels, and never narrower than the
    // base class's hint.
    size.setWidth(std::max(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 30));
    return size;
}

}  // namespace gui
