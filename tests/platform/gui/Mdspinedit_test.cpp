/*
 * Checks TMDSpinEdit, whose buttons multiply and divide the value by the increment instead of
 * adding it. The tests cover clamping to the limits and to the int range, how invalid or read-only
 * input reads, focus-out fixing of the text, the key filter, and real key and mouse events.
 * TMessageRecorder counts the beeps each action causes. A fresh edit or recorder keeps counts from
 * leaking between cases.
 */
#include "gui/Mdspinedit.h"

#include "Guitestmain.h"
#include "Messagerecorder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>

using namespace gui;

namespace {

// Sends the focus-out directly, so the exit logic runs without a shown window or a real focus
// change.
void LeaveControl(TMDSpinEdit& edit)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
}

}  // namespace

TEST(MDSpinEdit, ButtonsMultiplyAndDivideByTheIncrement)
{
    struct Case {
        int increment, min, max, value;
        bool up;
        int expected;
        int beeps;
    };
    // Each expected value is traced below. Integer division truncates toward zero, so -7/3 gives
    // -2 and 1/2 gives 0. With min equal to max there are no limits. Dividing by an increment of 0
    // beeps and keeps 5, while multiplying by it gives 0. Doubling 600000000 gives 1200000000,
    // which is clamped to the max of 1000000000. INT_MIN divided by -1 would overflow and is
    // expected to come out as INT_MAX.
    const Case cases[] = {
        {2, 0, 0, 4, true, 8, 0},
        {2, 0, 0, 4, false, 2, 0},
        {2, 0, 0, 1, false, 0, 0},
        {2, 2, 1000000000, 3, false, 2, 0},  // setting the value clamps at once
        {3, 0, 0, 10, false, 3, 0},
        {3, 0, 0, -7, false, -2, 0},
        {0, 0, 0, 5, false, 5, 1},
        {0, 0, 0, 5, true, 0, 0},
        {2, 2, 1000000000, 600000000, true, 1000000000, 0},
        // Products beyond the integer range are clamped, not wrapped.
        {2, 0, INT_MAX, 2000000000, true, INT_MAX, 0},
        {2, 0, 0, 2000000000, true, INT_MAX, 0},
        {2, 0, 0, -2000000000, true, INT_MIN, 0},
        {-1, 0, 0, INT_MIN, false, INT_MAX, 0},
    };
    for (const Case& c : cases) {
        TMessageRecorder recorder;
        TMDSpinEdit edit;
        edit.SetIncrement(c.increment);
        edit.SetMinValue(c.min);
        edit.SetMaxValue(c.max);
        // The value is set through SetText, so it goes through the same parsing as typed text.
        edit.SetText(QString::number(c.value));
        if (c.up)
            edit.UpClick();
        else
            edit.DownClick();
        EXPECT_EQ(edit.Value(), c.expected) << c.increment << " " << c.value << " " << c.up;
        EXPECT_EQ(recorder.Beeps, c.beeps) << c.increment << " " << c.value;
    }
}

TEST(MDSpinEdit, ReadOnlyBeepsOnBothButtonsAndValueRules)
{
    TMessageRecorder recorder;
    TMDSpinEdit edit;
    edit.SetIncrement(2);
    edit.SetValue(6);
    // Read-only still lets both buttons run, but each one only beeps. That is two beeps, and the
    // value stays 6.
    edit.SetReadOnly(true);
    edit.UpClick();
    edit.DownClick();
    EXPECT_EQ(edit.Value(), 6);
    EXPECT_EQ(recorder.Beeps, 2);

    // Not a whole number in range: the minimum.
    edit.SetMinValue(2);
    edit.SetMaxValue(100);
    // Letters, an empty text, a number beyond int and a decimal all read as MinValue, which is 2.
    for (const char* text : {"abc", "", "99999999999", "1.5"}) {
        edit.SetText(text);
        EXPECT_EQ(edit.Value(), 2) << text;
    }
    // A value above MaxValue is stored as the clamped text.
    edit.SetValue(500);
    EXPECT_EQ(edit.Text(), "100");
}

TEST(MDSpinEdit, LeavingTheControlClampsOrFillsTheText)
{
    TMDSpinEdit edit;
    int exits = 0;
    edit.OnExit = [&](TMDSpinEdit*) { ++exits; };
    edit.SetMinValue(2);
    edit.SetMaxValue(1000);
    struct Case {
        const char* typed;
        const char* after;
    };
    // 1 is below the minimum and becomes 2. 5000 becomes 1000. An empty text becomes the minimum,
    // and 17 stays. OnExit runs on every leave, even when the text is unchanged, hence 4 exits.
    for (const Case& c : {Case{"1", "2"}, Case{"5000", "1000"}, Case{"", "2"}, Case{"17", "17"}}) {
        edit.SetText(c.typed);
        LeaveControl(edit);
        EXPECT_EQ(edit.Text().toStdString(), c.after) << c.typed;
    }
    EXPECT_EQ(exits, 4);
    // Equal limits mean no limits: a number stays, an empty text takes MinValue.
    edit.SetMinValue(7);
    edit.SetMaxValue(7);
    edit.SetText("-40");
    LeaveControl(edit);
    EXPECT_EQ(edit.Text(), "-40");
    edit.SetText("");
    LeaveControl(edit);
    EXPECT_EQ(edit.Text(), "7");
}

TEST(MDSpinEdit, KeyFilterTakesDigitsSignsAndControlKeysOnly)
{
    TMDSpinEdit edit;
    struct Case {
        char key;
        bool editorEnabled;
        bool valid;
    };
    // With the editor on, digits, signs, backspace and control code 3 pass, and Enter,
    // punctuation, space, letters and high bytes do not. With it off, only control code 3 passes.
    const Case cases[] = {
        {'0', true, true},     {'9', true, true},     {'+', true, true},    {'-', true, true},     {'\b', true, true},
        {'\x03', true, true},  {'\r', true, false},   {'(', true, false},   {'%', true, false},    {'!', true, false},
        {'/', true, false},    {'.', true, false},    {',', true, false},   {' ', true, false},    {'a', true, false},
        {'\x80', true, false}, {'\xE9', true, false}, {'0', false, false},  {'1', false, false},   {'+', false, false},
        {'-', false, false},   {'5', false, false},   {'\b', false, false}, {'\x03', false, true},
    };
    for (const Case& c : cases) {
        edit.SetEditorEnabled(c.editorEnabled);
        // The key is printed as an unsigned number, so a failure shows 233 rather than a raw byte.
        EXPECT_EQ(edit.IsValidChar(c.key), c.valid) << int(static_cast<unsigned char>(c.key)) << " " << c.editorEnabled;
    }
}

TEST(MDSpinEdit, TypingThroughTheWidget)
{
    TMessageRecorder recorder;
    TMDSpinEdit edit;
    edit.show();
    int passed = 0;
    edit.OnKeyPress = [&](TMDSpinEdit*, char&) { ++passed; };
    edit.SetText("");
    // '1' and '2' are taken. 'a' and '(' are refused, one beep each, and only the two taken keys
    // reach OnKeyPress.
    QTest::keyClicks(&edit, "12a(");
    EXPECT_EQ(edit.Text(), "12");
    EXPECT_EQ(recorder.Beeps, 2);
    EXPECT_EQ(passed, 2);
    // Enter neither beeps nor reaches the key handler.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(recorder.Beeps, 2);
    EXPECT_EQ(passed, 2);
    // The arrow keys are the buttons.
    edit.SetIncrement(2);
    // With "12" and an increment of 2, Up gives 24 and two Downs give 12 and then 6.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 24);
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.Value(), 6);
    edit.SetEditorEnabled(false);
    // With the editor off, both digits are refused, adding two beeps for a total of 4.
    QTest::keyClicks(&edit, "01");
    EXPECT_EQ(edit.Text(), "6");
    EXPECT_EQ(recorder.Beeps, 4);

    edit.SetEditorEnabled(true);
    edit.SetValue(1000);
    edit.resize(edit.sizeHint());
    const QImage image = edit.grab().toImage();
    guitest::SavePicture(image, "spinedit.png");
    // With tolerance 100, dark antialiased pixels of the drawn "1000" count as black.
    EXPECT_GT(guitest::CountPixels(image, image.rect(), QColor(Qt::black), 100), 10);
}

TEST(MDSpinEdit, ArrowButtonsDoubleAndHalveWithTheMouse)
{
    TMessageRecorder recorder;
    TMDSpinEdit edit;
    edit.SetIncrement(2);
    edit.SetMinValue(2);
    edit.SetMaxValue(1000000000);
    edit.SetValue(1000);
    edit.resize(edit.sizeHint());
    edit.show();
    // Fills the style option as a spin box would for itself, so subControlRect returns the arrow
    // areas of the current style.
    QStyleOptionSpinBox option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = edit.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &edit);
    const QRect down = edit.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, &edit);
    // 1000 doubles to 2000, then halves twice to 500. None of these steps beeps.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, up.center());
    EXPECT_EQ(edit.Value(), 2000);
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, down.center());
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, down.center());
    EXPECT_EQ(edit.Value(), 500);
    EXPECT_EQ(recorder.Beeps, 0);
}
