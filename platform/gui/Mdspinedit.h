#pragma once
// The program's integer spin edit whose buttons multiply and divide the
// value by Increment (every instance uses 2: the buttons double and halve).
// Only digits, a sign and control keys may be typed; Enter is swallowed; the
// value is clamped to its limits when it is set and when the focus leaves.

#include <QAbstractSpinBox>

#include <functional>

namespace gui {

class TMDSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TMDSpinEdit(QWidget* parent = nullptr);

    // The number in the text; a text that is not a whole number in the
    // integer range reads as MinValue.
    int Value() const;
    // Writes CheckValue(value) into the text.
    void SetValue(int value);
    int MinValue() const { return FMinValue; }
    void SetMinValue(int value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value);
    int Increment() const { return FIncrement; }
    void SetIncrement(int increment) { FIncrement = increment; }
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool enabled);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool autoSelect) { FAutoSelect = autoSelect; }
    QString Text() const;
    void SetText(const QString& text);

    // The buttons. Products and quotients are taken in 64 bits and clamped,
    // so a large limit cannot overflow.
    virtual void UpClick();
    virtual void DownClick();
    virtual bool IsValidChar(char key) const;
    // Key 0 after the call: swallowed.
    virtual void KeyPress(char& key);
    // The value itself when MaxValue equals MinValue (no limits), else the
    // value clamped to the limits.
    int CheckValue(int value) const;

    std::function<void(TMDSpinEdit*)> OnEnter;
    std::function<void(TMDSpinEdit*)> OnExit;
    std::function<void(TMDSpinEdit*, char& key)> OnKeyPress;

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public:
    QSize sizeHint() const override;

private:
    void CMEnter();
    void CMExit();

    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    bool FEditorEnabled = true;
    bool FAutoSelect = true;
};

}  // namespace gui
