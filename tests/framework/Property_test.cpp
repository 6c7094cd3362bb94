/*
 * Tests the property wrappers that an editor uses to show and change an owner's values as text.
 * Each property parses the text, checks it against its bounds and writes it through the owner's
 * setter, but only when the parsed value differs from the current one. Failures show a message
 * box, which the TMessageRecorder collects in Boxes. An accepted change calls OnChange and raises
 * only the flags whose *OnChange switch is on. The fixture binds a TIntProperty to TOwner, so each
 * test can count the setter calls and the OnChange calls separately.
 */
#include <gtest/gtest.h>

#include "Messagerecorder.h"
#include "framework/Property.h"
#include "rtl/Numbertext.h"

namespace {

// An owner with one int field behind a setter, counting what reaches it.
struct TOwner {
    // Starts at 5 so a test can tell whether a write went through: a refused or failed text leaves
    // it at 5, and "5" is the current value that should change nothing.
    int value = 5;
    int setterCalls = 0;
    int changeCalls = 0;
    void SetValue(int v)
    {
        ++setterCalls;
        value = v;
    }
};

class IntPropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is used to read the current value and the lambda to write a new one;
        // OnChange is counted apart from the setter so both can be checked to fire once per
        // accepted change.
        property.SetValuePointer(&owner.value, [this](int v) { owner.SetValue(v); });
        property.OnChange = [this] { ++owner.changeCalls; };
    }
    TMessageRecorder messages;
    TOwner owner;
    TIntProperty property;
};

TEST_F(IntPropertyTest, DefaultBoundsAreSymmetricAndTheRefusalNamesThem)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"-2147483647", true}, {"2147483647", true}, {"-2147483648", false}, {"0", true}};
    for (const auto& c : cases) {
        // Cleared for each case, so that empty() reflects that case alone.
        messages.Boxes.clear();
        EXPECT_EQ(property.SetValue(c.text), c.accepted) << c.text;
        EXPECT_EQ(messages.Boxes.empty(), c.accepted) << c.text;
    }
    // "0" is the last accepted case, and the refused case before it did not overwrite it.
    EXPECT_EQ(owner.value, 0);

    property.SetValue("-2147483648");
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "The value is invalid!\nIt should be between -2147483647 and 2147483647");
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Warning);
    EXPECT_EQ(messages.Boxes[0].Caption, rtl::ApplicationTitle());
}

TEST_F(IntPropertyTest, TheCurrentValueChangesNothing)
{
    property.TrackChange = property.RefreshOnChange = property.RecalculateOnChange = true;
    // "05" and " 5" parse to 5, the current value, so even with all three switches on there is no
    // setter call, no OnChange and no flag.
    for (const char* text : {"5", "05", " 5"}) EXPECT_TRUE(property.SetValue(text)) << text;
    EXPECT_EQ(owner.setterCalls, 0);
    EXPECT_EQ(owner.changeCalls, 0);
    EXPECT_FALSE(property.Changed || property.RefreshNeeded || property.RecalculateNeeded);
    EXPECT_EQ(property.GetValue(), "5");
}

TEST_F(IntPropertyTest, AcceptedChangeRaisesOnlySwitchedFlagsAndTheyStay)
{
    property.RefreshOnChange = true;
    EXPECT_TRUE(property.SetValue("6"));
    EXPECT_EQ(owner.setterCalls, 1);
    EXPECT_EQ(owner.changeCalls, 1);
    EXPECT_TRUE(property.RefreshNeeded);
    EXPECT_FALSE(property.Changed);
    EXPECT_FALSE(property.RecalculateNeeded);
    EXPECT_TRUE(property.SetValue("7"));
    EXPECT_TRUE(property.RefreshNeeded);
}

TEST_F(IntPropertyTest, UpperBoundFromAFunctionIsReadOnEveryCheck)
{
    int limit = 1023;
    property.SetMin(0);
    // The bound is read through the function at each SetValue: 1024 is refused while limit is 1023
    // and accepted once limit is 2047.
    property.SetMaxFunction([&limit] { return limit; });
    EXPECT_TRUE(property.SetValue("1023"));
    EXPECT_FALSE(property.SetValue("1024"));
    EXPECT_FALSE(property.SetValue("-1"));
    // Two refusals, 1024 above the maximum and -1 below SetMin(0); the message names the bounds in
    // force, 0 and 1023.
    ASSERT_EQ(messages.Boxes.size(), 2u);
    EXPECT_EQ(messages.Boxes[0].Text, "The value is invalid!\nIt should be between 0 and 1023");
    limit = 2047;
    EXPECT_TRUE(property.SetValue("1024"));
    EXPECT_EQ(owner.value, 1024);

    // A bound by pointer follows the owner's variable; ResetMin forgets it.
    int start = 100;
    property.SetMinPointer(&start);
    EXPECT_FALSE(property.SetValue("50"));
    start = 10;
    EXPECT_TRUE(property.SetValue("50"));
    // After ResetMin the default minimum of -2147483647 applies again, so -5 passes.
    property.ResetMin();
    EXPECT_TRUE(property.SetValue("-5"));
}

TEST_F(IntPropertyTest, FailuresAreShownAndChangeNothing)
{
    property.RefreshOnChange = true;
    // A text that does not parse is an Error box, while an out-of-range value is a Warning box.
    EXPECT_FALSE(property.SetValue("abc"));
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "'abc' is not a valid integer value");
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
    EXPECT_EQ(owner.value, 5);
    EXPECT_FALSE(property.RefreshNeeded);

    // An exception of the owner's setter: shown, false; flags stay unset.
    property.SetValuePointer(&owner.value, [](int) { throw rtl::Exception("Setter refused"); });
    EXPECT_FALSE(property.SetValue("8"));
    EXPECT_EQ(messages.Boxes.back().Text, "Setter refused");
    EXPECT_FALSE(property.RefreshNeeded);
}

TEST(Property, NameAndReadOnlyFollowTheirSources)
{
    TIntProperty property;
    EXPECT_EQ(property.Name(), "Unknown");
    EXPECT_FALSE(property.ReadOnly());

    std::string ownerName = "Tau1";
    // The pointer overload reads the string each time Name() is called, so "Tau2" shows; the
    // by-value overload at 128 keeps its own copy, so "Tau3" does not.
    property.SetName(&ownerName);
    ownerName = "Tau2";
    EXPECT_EQ(property.Name(), "Tau2");
    property.SetName(ownerName);
    ownerName = "Tau3";
    EXPECT_EQ(property.Name(), "Tau2");

    bool inGroup = false;
    property.SetReadOnly(&inGroup);
    inGroup = true;
    EXPECT_TRUE(property.ReadOnly());
    property.SetReadOnly(false);
    EXPECT_FALSE(property.ReadOnly());
    property.SetReadOnly([] { return true; });
    EXPECT_TRUE(property.ReadOnly());
    // Each SetReadOnly form replaces the previous one; setting a function also clears the pointer
    // source.
    EXPECT_EQ(property.ReadOnlySource, nullptr);
}

TEST(Property, AdvancedEditorResult)
{
    const struct {
        int editor;
        bool afterEdit;
        int expected;
    } cases[] = {{1, false, 0}, {1, true, 42}, {2, false, 1}, {2, true, 1}, {0, true, -1}};
    for (const auto& c : cases) {
        TIntProperty property;
        property.SetRunAdvancedEditorFunction([&c] { return c.editor; });
        if (c.afterEdit) property.AfterEditFunction = [] { return 42; };
        EXPECT_EQ(property.RunAdvancedEditor(), c.expected) << c.editor << " " << c.afterEdit;
    }
}

TEST(Property, DoubleFollowsTheLocaleAndItsDefaultBounds)
{
    TMessageRecorder messages;
    // The scope makes ',' the separator both for reading and for writing, so "0.25" is refused and
    // GetValue gives "0,5".
    rtl::TDecimalSeparatorScope comma(',');
    double value = 0.5;
    TDoubleProperty property;
    property.SetValuePointer(&value, [&value](double v) { value = v; });

    EXPECT_EQ(property.GetValue(), "0,5");
    EXPECT_FALSE(property.SetValue("0.25"));  // a point is no separator here
    EXPECT_TRUE(property.SetValue("0,25"));
    EXPECT_EQ(value, 0.25);
    // The default double bounds are ±1,7E308, so 1,71E308 is refused and the message writes the
    // bounds with the comma.
    EXPECT_TRUE(property.SetValue("1,7E308"));
    EXPECT_FALSE(property.SetValue("1,71E308"));
    EXPECT_EQ(messages.Boxes.back().Text, "The value is invalid!\nIt should be between -1,7E308 and 1,7E308");
}

TEST(Property, BooleanTakesOnlyExactTrueAndTextsCompareWithCase)
{
    bool flag = false;
    TBooleanProperty switchProperty;
    switchProperty.SetValuePointer(&flag, [&flag](bool v) { flag = v; });
    EXPECT_EQ(switchProperty.ValueList.Text(), "false\r\ntrue\r\n");
    // Only the exact text "true" sets the flag; "True", "TRUE" and "1" are accepted without error
    // but leave it false.
    for (const char* text : {"True", "TRUE", "1"}) {
        EXPECT_TRUE(switchProperty.SetValue(text));
        EXPECT_FALSE(flag) << text;
    }
    EXPECT_TRUE(switchProperty.SetValue("true"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(switchProperty.GetValue(), "true");

    std::string choice = "Positive";
    int setterCalls = 0;
    TAnsiStringProperty choiceProperty;
    choiceProperty.SetAccessors([&choice] { return choice; },
                                [&](std::string v) {
                                    ++setterCalls;
                                    choice = v;
                                });
    // Strings compare with case, so the same text causes no setter call, while "positive" counts
    // as a change and is written.
    EXPECT_TRUE(choiceProperty.SetValue("Positive"));
    EXPECT_EQ(setterCalls, 0);
    EXPECT_TRUE(choiceProperty.SetValue("positive"));
    EXPECT_EQ(choice, "positive");
}

}  // namespace
