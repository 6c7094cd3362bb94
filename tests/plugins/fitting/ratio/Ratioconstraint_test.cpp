// The ratio constraint's rule and its storage, on the constraint class
// itself (the same code the plug-in carries).

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/Dbinfonode.h"
#include "plugins/fitting/Ratioconstraint.h"
#include "Ratiofixture.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

using TNames = std::vector<std::string>;

// Resolves each name in the fixture; an unknown name would add nullptr, so callers pass only the
// five fixture names.
TRatioParameterList ListOf(const TRatioParameters& parameters, const TNames& names)
{
    TRatioParameterList list;
    for (const std::string& name : names) list.push_back(parameters[name]);
    return list;
}

// Turns a loaded list back into names so tests can compare order and content; every entry is
// dereferenced, so the list must not hold null.
TNames NamesOf(const TRatioParameterList& list)
{
    TNames names;
    for (const TParameter* parameter : list) names.push_back(parameter->Name);
    return names;
}

// Flags after Check, by optimisation index: F1, F2, F3, a_n2. The values are
// the proposals for those four; X (not fitted) always contributes 0.75.
struct TCheckCase {
    // Label printed with a failing expectation.
    const char* rule;
    // Names for List1 to List4; the ratio saved as the formula is (Sum(List1) -
    // Sum(List2))/(Sum(List3) - Sum(List4)).
    TNames list1, list2, list3, list4;
    // Set into Operation: true compares with more-than, false with less-than, both strictly.
    bool moreThan;
    double bound;
    // Proposals indexed by optimisation index, so values[1] is F2's.
    std::array<double, 4> values;
    // Expected flags after Check, starting from all true.
    std::array<bool, 4> flags;
    // Expected result of Holds on the same values.
    bool holds;
};

// Short names keep the flag rows of the table readable.
const bool T = true;
const bool F = false;

// Traced with F1 to a_n2 at indexes 0 to 3: the first case sums 0.25 + 0.5 = 0.75 < 1; the second
// 0.5 + 0.75 = 1.25, so F2 and F3 lose their flags; the full ratio gives (1.5 - 0.5)/(1.5 + 0.5) =
// 0.5; with a_n2 alone in List3 the denominator is -0.5, so 0.25 / -0.5 = -0.5 < 0. A violated
// constraint clears the flag of each fitted member of every list, List2 included.
const TCheckCase CheckCases[] = {
    {"fractions below one hold", {"F2", "F3"}, {}, {}, {}, false, 1, {1, 0.25, 0.5, -0.5}, {T, T, T, T}, true},
    {"fractions above one are withdrawn",
     {"F2", "F3"},
     {},
     {},
     {},
     false,
     1,
     {1, 0.5, 0.75, -0.5},
     {T, F, F, T},
     false},
    {"equality violates LessThan", {"F2", "F3"}, {}, {}, {}, false, 1, {1, 0.25, 0.75, -0.5}, {T, F, F, T}, false},
    {"equality violates MoreThan", {"F2", "F3"}, {}, {}, {}, true, 1, {1, 0.25, 0.75, -0.5}, {T, F, F, T}, false},
    {"MoreThan holds above the bound", {"a_n2"}, {}, {}, {}, true, -1, {1, 0.25, 0.5, -0.5}, {T, T, T, T}, true},
    {"without List3 and List4 the ratio is S1 - S2",
     {"F2"},
     {"F3"},
     {},
     {},
     true,
     0,
     {1, 0.25, 0.5, -0.5},
     {T, F, F, T},
     false},
    {"full ratio (1.5 - 0.5) / (1.5 + 0.5) below 0.75",
     {"F1"},
     {"F2"},
     {"F3"},
     {"a_n2"},
     false,
     0.75,
     {1.5, 0.5, 1.5, -0.5},
     {T, T, T, T},
     true},
    {"full ratio 0.5 not above 0.75: every list withdrawn",
     {"F1"},
     {"F2"},
     {"F3"},
     {"a_n2"},
     true,
     0.75,
     {1.5, 0.5, 1.5, -0.5},
     {F, F, F, F},
     false},
    {"a negative denominator turns the sign",
     {"F2"},
     {},
     {"a_n2"},
     {},
     false,
     0,
     {1, 0.25, 0.5, -0.5},
     {T, T, T, T},
     true},
    {"an unfitted member enters with its Value",
     {"F2", "X"},
     {},
     {},
     {},
     false,
     1,
     {1, 0.125, 0.5, -0.5},
     {T, T, T, T},
     true},
    {"an unfitted member has no flag to clear",
     {"F2", "X"},
     {},
     {},
     {},
     false,
     1,
     {1, 0.5, 0.5, -0.5},
     {T, F, T, T},
     false},
    {"only unfitted members: violated, nothing cleared",
     {"X"},
     {},
     {},
     {},
     false,
     0.5,
     {1, 0.25, 0.5, -0.5},
     {T, T, T, T},
     false},
    {"a member of two lists enters both sums (3 / 2 above 1.25)",
     {"F1", "F2"},
     {},
     {"F1"},
     {},
     true,
     1.25,
     {2, 1, 0.5, -0.5},
     {T, T, T, T},
     true},
    {"a member of two lists is withdrawn",
     {"F1", "F2"},
     {},
     {"F1"},
     {},
     false,
     1.25,
     {2, 1, 0.5, -0.5},
     {F, F, T, T},
     false},
    {"zero denominator satisfies no LessThan",
     {"F2"},
     {},
     {"F3"},
     {"F1"},
     false,
     1,
     {0.5, 0.25, 0.5, -0.5},
     {F, F, F, T},
     false},
    {"zero denominator satisfies no MoreThan",
     {"F2"},
     {},
     {"F3"},
     {"F1"},
     true,
     -1,
     {0.5, 0.25, 0.5, -0.5},
     {F, F, F, T},
     false},
    {"0 / 0 satisfies nothing",
     {"F2"},
     {"F3"},
     {"F1"},
     {"a_n2"},
     false,
     1,
     {-0.5, 0.5, 0.5, -0.5},
     {F, F, F, F},
     false},
    {"sums that overflow give no ratio",
     {"F1", "F2"},
     {},
     {},
     {},
     true,
     0,
     {1e308, 1e308, 0.5, -0.5},
     {F, F, T, T},
     false},
};

// The zero-denominator rows give F3 - F1 = 0.5 - 0.5 = 0, the 0 / 0 row 0.5 - 0.5 over -0.5 -
// (-0.5), and the overflow row 1e308 + 1e308, which is infinite; each is violated whatever the
// operation, and an unfitted member such as X adds its Value but has no flag to clear.
TEST(RatioConstraintTest, CheckWithdrawsTheFittedMembersOfAViolatedConstraint)
{
    // One fixture serves every case; each case builds its own constraint on it.
    TRatioParameters parameters;
    for (const TCheckCase& c : CheckCases) {
        TRatioConstraint constraint;
        constraint.Parameters = &parameters.List;
        constraint.List1 = ListOf(parameters, c.list1);
        constraint.List2 = ListOf(parameters, c.list2);
        constraint.List3 = ListOf(parameters, c.list3);
        constraint.List4 = ListOf(parameters, c.list4);
        constraint.Operation = c.moreThan;
        constraint.RightSideValue = c.bound;

        // All flags start true, so every false afterwards is a withdrawal made by Check.
        bool flags[4] = {true, true, true, true};
        constraint.Check(flags, c.values.data());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], c.flags[i]) << c.rule << ", flag " << i;
        EXPECT_EQ(constraint.Holds(c.values.data()), c.holds) << c.rule;
    }
}

TEST(RatioConstraintTest, CheckNeverSetsAFlag)
{
    TRatioParameters parameters;
    TRatioConstraint constraint;
    // Parameters is left unset; the list alone carries the members.
    constraint.List1 = ListOf(parameters, {"F2", "F3"});
    constraint.RightSideValue = 1;
    // 0.25 + 0.5 = 0.75 stays below 1 with Operation at its default, so nothing is withdrawn and
    // the flags that start false must stay false: Check only clears.
    const double values[4] = {1, 0.25, 0.5, -0.5};
    bool flags[4] = {false, false, true, false};
    constraint.Check(flags, values);
    EXPECT_FALSE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_TRUE(flags[2]);
    EXPECT_FALSE(flags[3]);
}

class RatioStorageTest : public ::testing::Test {
protected:
    // Every storage test saves this constraint: a name, three of the four lists, more-than and a
    // negative bound, with X, the unfitted parameter, in List4.
    void SetUp() override
    {
        saved_.Parameters = &parameters_.List;
        saved_.Name = "Positive fractions";
        saved_.List1 = ListOf(parameters_, {"F2", "F3"});
        saved_.List3 = ListOf(parameters_, {"F1"});
        saved_.List4 = ListOf(parameters_, {"a_n2", "X"});
        saved_.Operation = true;
        saved_.RightSideValue = -0.125;
        saved_.Update();
    }

    TRatioParameters parameters_;
    TRatioConstraint saved_;
};

TEST_F(RatioStorageTest, SavesItsSettingsAfterTheBasePartAndLoadsThemBack)
{
    // The stored number keeps '.' whatever the user's separator.
    rtl::TDecimalSeparatorScope comma(',');
    TDBInfoNode node;
    node.Add();
    saved_.SaveToDataBase(&node);

    // The base part keeps only the name on the node itself; everything the ratio adds is in
    // sub-node 0.
    EXPECT_EQ(node.Fields.Text(), "Name=Positive fractions\r\n");
    ASSERT_EQ(node.SubNodeCount(), 1);
    const rtl::TStringList& lines = node.SubNode(0)->Fields;
    // Line order is part of the format; each list is stored as one value with a CR LF after every
    // name, and an empty list as nothing.
    const TNames expected = {"Modified=False",     "Formula=(Sum(List1) - Sum(List2))/(Sum(List3) - Sum(List4))",
                             "Operation=MoreThan", "RightSideValue=-0.125",
                             "List1=F2\r\nF3\r\n", "List2=",
                             "List3=F1\r\n",       "List4=a_n2\r\nX\r\n"};
    ASSERT_EQ(lines.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < lines.Count(); ++i) EXPECT_EQ(lines.Strings(i), expected[i]) << i;

    TRatioConstraint loaded;
    loaded.Parameters = &parameters_.List;
    loaded.List2 = ListOf(parameters_, {"F1"});  // replaced by the stored empty list
    loaded.LoadFromDataBase(&node);
    EXPECT_EQ(loaded.Name, "Positive fractions");
    EXPECT_FALSE(loaded.Modified);
    EXPECT_TRUE(loaded.Operation);
    EXPECT_EQ(loaded.RightSideValue, -0.125);
    // Lists compare as pointers, which match because both constraints resolve names in
    // parameters_.
    EXPECT_EQ(loaded.List1, saved_.List1);
    EXPECT_TRUE(loaded.List2.empty());
    EXPECT_EQ(loaded.List3, saved_.List3);
    EXPECT_EQ(loaded.List4, saved_.List4);
}

// How a model configures a constraint it created: save into a fresh node,
// rewrite the lines of sub-node 0, load again.
TEST_F(RatioStorageTest, LoadTakesEditedLinesAsAModelWritesThem)
{
    const struct {
        const char* operation;
        const char* list1;
        bool moreThan;
        TNames names;
    } cases[] = {
        {"LessThan", "F3\r\nnobody\r\nF2\r\n", false, {"F3", "F2"}},  // string order; unknown names dropped
        {"lessthan", "F2\nF3", true, {"F2", "F3"}},                   // exact word only; LF alone splits too
        {"", "f2\r\n\r\nF1", true, {"F1"}},                           // names compare with letter case
    };
    for (const auto& c : cases) {
        TDBInfoNode node;
        node.Add();
        saved_.SaveToDataBase(&node);
        // Clears the node's own fields, keeping sub-node 0 with the saved settings for the rewrite
        // below.
        node.ClearFields();
        TDBInfoNode* settings = node.SubNode(0);
        settings->SetValue("Operation", c.operation);
        settings->SetValue("RightSideValue", "1.5");
        settings->SetValue("List1", c.list1);

        TRatioConstraint loaded;
        loaded.Parameters = &parameters_.List;
        loaded.LoadFromDataBase(&node);
        EXPECT_EQ(loaded.Operation, c.moreThan) << c.operation;
        EXPECT_EQ(loaded.RightSideValue, 1.5);
        EXPECT_EQ(NamesOf(loaded.List1), c.names) << c.list1;
        EXPECT_TRUE(loaded.List3.empty());
        // Lines emptied by the model: no name, not modified.
        EXPECT_EQ(loaded.Name, "");
        EXPECT_FALSE(loaded.Modified);
    }
}

TEST_F(RatioStorageTest, AnUnreadableBoundFailsTheLoadAndChangesNothing)
{
    // An empty value, a word, and a decimal comma, which is refused here since no separator scope
    // is set.
    for (const char* bound : {"", "abc", "1,5"}) {
        TDBInfoNode node;
        node.Add();
        saved_.SaveToDataBase(&node);
        TDBInfoNode* settings = node.SubNode(0);
        // The saved bound line is emptied first; for the non-empty cases a raw RightSideValue line
        // is then appended.
        settings->SetValue("RightSideValue", "");
        if (*bound != '\0') settings->Fields.Add(std::string("RightSideValue=") + bound);
        settings->SetValue("Operation", "LessThan");
        settings->SetValue("List1", "F1\r\n");

        TRatioConstraint loaded;
        loaded.Parameters = &parameters_.List;
        loaded.List2 = ListOf(parameters_, {"F3"});
        loaded.Name = "before";
        // The expectations after the throw show no field assigned, though the node's Operation and
        // List1 were readable.
        EXPECT_THROW(loaded.LoadFromDataBase(&node), rtl::EConvertError) << bound;
        EXPECT_EQ(loaded.Name, "before");
        EXPECT_FALSE(loaded.Operation);
        EXPECT_TRUE(loaded.List1.empty());
        EXPECT_EQ(NamesOf(loaded.List2), TNames{"F3"});
    }
    // A node without the settings sub-node has no bound either.
    TDBInfoNode bare;
    TRatioConstraint loaded;
    EXPECT_THROW(loaded.LoadFromDataBase(&bare), rtl::EConvertError);
}

TEST_F(RatioStorageTest, WithoutAModelNoNameResolves)
{
    TDBInfoNode node;
    node.Add();
    saved_.SaveToDataBase(&node);
    // Without Parameters no stored name resolves, so every list loads empty.
    TRatioConstraint loaded;  // no Parameters
    loaded.LoadFromDataBase(&node);
    EXPECT_TRUE(loaded.List1.empty());
    EXPECT_TRUE(loaded.List4.empty());
    // ParameterWithName has no list to search either.
    EXPECT_EQ(loaded.ParameterWithName("F1"), nullptr);
}

}  // namespace
