/*
 * Tests the text record a parameter saves and loads, which is the same under either decimal
 * separator. Damaged records throw EConvertError and leave the target untouched. Setters mark
 * Modified and call OnValueChange only on a real change, margins include both ends, and derivative
 * indexes are kept per model. A group takes its state from its first member and pushes it to later
 * members, and to every member on each setter. Loading a group stores its value without moving
 * members, passing on only the CI request.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "framework/Parameters.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

// The record of a parameter given only the name "p": Modified comes first, the default right
// margin is written as 1.7E308, unset deviations as "-" and booleans as 0 or 1.
const char* const NewParameterLines =
    "Modified=True\r\n"
    "Name=p\r\n"
    "AnalysisType=Fluorescence\r\n"
    "Value=1\r\n"
    "Fixed=0\r\n"
    "LeftMargin=0\r\n"
    "RightMargin=1.7E308\r\n"
    "LeftDeviation=-\r\n"
    "RightDeviation=-\r\n"
    "NeedsCIAnalysis=0\r\n";

// Saves into a fresh node and returns its lines, so parameters can be compared by their text.
std::string Saved(TParameterBase& parameter)
{
    TDBInfoNode node;
    parameter.SaveToDataBase(&node);
    return node.Fields.Text();
}

TEST(Parameter, NewParameterSavesTheFullRecordInOrder)
{
    // Both separators must produce identical lines, so saving ignores the locale.
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope locale(separator);
        TParameter p;
        p.Name = "p";
        EXPECT_EQ(p.Kind, "Simple");
        EXPECT_EQ(Saved(p), NewParameterLines) << separator;
    }
}

TEST(Parameter, SaveAndLoadRoundTripUnderACommaLocale)
{
    rtl::TDecimalSeparatorScope comma(',');
    TParameter saved;
    saved.Name = "Tau1";
    saved.SetValue(0.5);
    saved.SetLeftMargin(0.125);
    saved.SetRightMargin(1e-9);
    saved.SetFixed(true);
    saved.SetNeedsCIAnalysis(true);
    // A deviation is kept as text: "0,4" is written as "0.400" and read back as "0,4" under the
    // comma locale.
    saved.LeftDeviation = "0,4";
    saved.Update();
    TDBInfoNode node;
    saved.SaveToDataBase(&node);
    EXPECT_EQ(node.Value("Value"), "0.5");
    EXPECT_EQ(node.Value("RightMargin"), "1E-9");
    EXPECT_EQ(node.Value("LeftDeviation"), "0.400");

    TParameter loaded;
    int valueChanges = 0;
    // Loading calls OnValueChange exactly once, as checked below.
    loaded.OnValueChange = [&valueChanges] { ++valueChanges; };
    loaded.LoadFromDataBase(&node);
    EXPECT_EQ(loaded.Name, "Tau1");
    EXPECT_EQ(loaded.Value, 0.5);
    EXPECT_EQ(loaded.LeftMargin, 0.125);
    EXPECT_EQ(loaded.RightMargin, 1e-9);
    EXPECT_TRUE(loaded.Fixed);
    EXPECT_TRUE(loaded.NeedsCIAnalysis);
    EXPECT_EQ(loaded.LeftDeviation, "0,4");
    EXPECT_EQ(loaded.RightDeviation, "-");
    EXPECT_FALSE(loaded.Modified);
    EXPECT_EQ(valueChanges, 1);
    EXPECT_EQ(Saved(loaded), Saved(saved));
}

// Found by fuzzing: numbers at the top of the double range are written in
// rounded forms above the largest double ("1.79769313486232E308",
// "1.798E+308") and must load back.
TEST(Parameter, ValuesAndDeviationsAtTheTopOfTheRangeLoadBack)
{
    const double largest = std::numeric_limits<double>::max();
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope locale(separator);
        // Values near the top of the range, of both signs.
        for (const double x : {largest, 1.7976931348623155e308, -largest}) {
            TParameter saved;
            saved.Name = "Amplitude";
            saved.Value = x;
            saved.LeftMargin = -largest;
            saved.RightMargin = x;
            saved.LeftDeviation = rtl::FloatToStr(x);
            saved.RightDeviation = "1.798E+308";
            // The rounded deviation text uses the active separator.
            if (separator == ',') saved.RightDeviation = "1,798E+308";
            TDBInfoNode node;
            saved.SaveToDataBase(&node);

            TParameter loaded;
            ASSERT_NO_THROW(loaded.LoadFromDataBase(&node)) << node.Fields.Text();
            // The rounded text stands for the largest double of its sign.
            EXPECT_EQ(loaded.Value, std::copysign(largest, x));
            EXPECT_EQ(loaded.LeftMargin, -largest);
            EXPECT_EQ(loaded.RightMargin, std::copysign(largest, x));
            // Resaving the loaded parameter gives the same text as the original.
            EXPECT_EQ(Saved(loaded), Saved(saved)) << separator;
        }
    }
}

TEST(Parameter, DamagedRecordsRaiseAndLeaveTheParameterAsItWas)
{
    // Each damage makes one field unparsable; "0,5" fails because stored numbers use a dot.
    const struct {
        const char* key;
        const char* value;
    } damages[] = {{"Value", ""},
                   {"Value", "0,5"},
                   {"Fixed", "x"},
                   {"LeftMargin", "abc"},
                   {"RightMargin", ""},
                   {"LeftDeviation", ""},
                   {"RightDeviation", "n/a"},
                   {"NeedsCIAnalysis", ""}};
    for (const auto& damage : damages) {
        TParameter source;
        source.Name = "changed";
        source.SetValue(2);
        TDBInfoNode node;
        source.SaveToDataBase(&node);
        // Overwrites one field of an otherwise valid record.
        node.SetValue(damage.key, damage.value);

        TParameter target;
        EXPECT_THROW(target.LoadFromDataBase(&node), rtl::EConvertError) << damage.key;
        EXPECT_EQ(target.Name, "") << damage.key;
        // The name is still empty and the value still the default 1.0, so a failed load changes
        // nothing.
        EXPECT_EQ(target.Value, 1.0) << damage.key;
    }

    TParameter bad;
    bad.RightDeviation = "wide";
    TDBInfoNode node;
    EXPECT_THROW(bad.SaveToDataBase(&node), rtl::EConvertError);
    // A deviation that is not a number makes the save throw before any field is written.
    EXPECT_EQ(node.Fields.Count(), 0);
}

TEST(Parameter, SettersInvalidateOnlyOnChange)
{
    TParameter p;
    int valueChanges = 0;
    p.OnValueChange = [&valueChanges] { ++valueChanges; };
    // Update clears Modified so that only later changes can set it.
    p.Update();
    // These setters repeat the defaults (1.0, false, 0.0), so no Modified flag and no callback
    // follow.
    p.SetValue(1.0);
    p.SetFixed(false);
    p.SetLeftMargin(0.0);
    p.SetOptimizationIndex(3);
    // SetOptimizationIndex(3) leaves Modified cleared as well.
    EXPECT_FALSE(p.Modified);
    EXPECT_EQ(valueChanges, 0);
    EXPECT_EQ(p.OptimizationIndex, 3);

    // A different value marks the parameter modified and calls OnValueChange once.
    p.SetValue(2.0);
    EXPECT_TRUE(p.Modified);
    EXPECT_EQ(valueChanges, 1);
}

TEST(Parameter, MarginsIncludeBothEnds)
{
    TParameter p;
    p.SetLeftMargin(1.0);
    p.SetRightMargin(2.0);
    EXPECT_TRUE(p.IsInMargins(1.0));
    EXPECT_TRUE(p.IsInMargins(2.0));
    // The nearest doubles outside each end are refused, so both ends count as inside.
    EXPECT_FALSE(p.IsInMargins(std::nextafter(1.0, 0.0)));
    EXPECT_FALSE(p.IsInMargins(std::nextafter(2.0, 3.0)));
}

TEST(Parameter, DerivativeIndexesAreKeptPerModel)
{
    // The fake addresses serve only as distinct model keys.
    auto* modelA = reinterpret_cast<TTheoreticalModel*>(0x1000);
    auto* modelB = reinterpret_cast<TTheoreticalModel*>(0x2000);
    std::vector<TTheoreticalModel*> models{modelA, modelB};
    TParameter p;
    p.AssignDerivativeIndexes();  // no models yet: nothing
    EXPECT_TRUE(p.DerivativeIndexes.empty());

    p.Models = &models;
    // With Models set, one index entry is made for each model, which SetDerivativeIndex then
    // fills.
    p.AssignDerivativeIndexes();
    p.SetDerivativeIndex(modelB, 4);
    p.SetDerivativeIndex(modelA, 0);
    EXPECT_EQ(p.GetDerivativeIndex(modelA), 0);
    EXPECT_EQ(p.GetDerivativeIndex(modelB), 4);
    // A model not in the list throws EListError.
    EXPECT_THROW(p.GetDerivativeIndex(reinterpret_cast<TTheoreticalModel*>(0x3000)), rtl::EListError);

    // After freeing, even a known model throws.
    p.FreeDerivativeIndexes();
    EXPECT_THROW(p.GetDerivativeIndex(modelA), rtl::EListError);
}

TEST(ParametersGroup, AnalysisTypeFollowsTheMembers)
{
    using T = TParameterAnalysisType;
    const struct {
        std::vector<T> members;
        T expected;
    } cases[] = {
        {{}, T::Mixed},
        {{T::Fluorescence, T::Fluorescence}, T::Fluorescence},
        {{T::Fluorescence, T::Fluorescence, T::Anisotropy}, T::Mixed},
        {{T::Anisotropy}, T::Anisotropy},
        {{T::Mixed}, T::Mixed},
    };
    // An empty group is Mixed. Members that all share a type give that type, and any difference or
    // a Mixed member gives Mixed.
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TParameter>> parameters;
        TParametersGroup group;
        for (T type : c.members) {
            parameters.push_back(std::make_unique<TParameter>());
            parameters.back()->SetAnalysisType(type);
            group.AddParameter(parameters.back().get());
        }
        EXPECT_EQ(group.GetAnalysisType(), c.expected) << c.members.size();
    }
    TParametersGroup group;
    group.Name = "g";
    TDBInfoNode node;
    group.SaveToDataBase(&node);
    EXPECT_EQ(group.Kind, "Group");
    // An empty group saves Kind "Group" and AnalysisType "Mixed".
    EXPECT_EQ(node.Value("AnalysisType"), "Mixed");
}

TEST(ParametersGroup, FirstMemberDefinesTheGroupAndLaterOnesTakeIt)
{
    TParameter first, second;
    first.SetValue(3);
    first.SetLeftMargin(1);
    first.SetFixed(true);
    second.SetValue(7);
    second.LeftDeviation = "6";
    second.RightDeviation = "8";

    TParametersGroup group;
    // The first member sets the group's value 3, left margin 1 and Fixed.
    group.AddParameter(&first);
    EXPECT_EQ(group.Value, 3);
    EXPECT_EQ(group.LeftMargin, 1);
    EXPECT_TRUE(group.Fixed);

    group.AddParameter(&second);
    // Adding the same member again keeps one entry, so the count is 2.
    group.AddParameter(&second);
    EXPECT_EQ(group.ParameterCount(), 2);
    EXPECT_EQ(second.Value, 3);
    EXPECT_EQ(second.LeftMargin, 1);
    EXPECT_TRUE(second.Fixed);
    EXPECT_EQ(second.LeftDeviation, "-");
    // A joining member takes the group's value, margin and Fixed, and its deviations reset to "-".
    EXPECT_EQ(second.RightDeviation, "-");
    EXPECT_TRUE(second.InGroup);
    EXPECT_EQ(group.Parameter(1), &second);
    // Index 2 is past the two members and throws EListError.
    EXPECT_THROW(group.Parameter(2), rtl::EListError);

    // After the move second is at index 0. DeleteParameter returns the index it had, then -1 once
    // it is absent.
    group.MoveParameter(1, 0);
    EXPECT_EQ(group.ParameterIndex(&second), 0);
    EXPECT_EQ(group.DeleteParameter(&second), 0);
    EXPECT_FALSE(second.InGroup);
    EXPECT_EQ(group.DeleteParameter(&second), -1);
    EXPECT_EQ(group.ParameterCount(), 1);
}

TEST(ParametersGroup, SettersReachEveryMemberEvenWhenTheGroupIsUnchanged)
{
    TParameter a, b;
    TParametersGroup group;
    group.AddParameter(&a);
    group.AddParameter(&b);
    // A direct field write bypasses the group, leaving b at 9 while the group holds 1.
    b.Value = 9;  // drifted behind the group's back
    a.Update();
    b.Update();

    // Setting the group's unchanged value still reaches every member: b is reset to 1 and marked
    // modified, while a already matched and stays unmodified.
    group.SetValue(group.Value);
    EXPECT_EQ(b.Value, 1);
    EXPECT_TRUE(b.Modified);
    EXPECT_FALSE(a.Modified);

    group.SetOptimizationIndex(5);
    group.SetNeedsCIAnalysis(true);
    group.SetRightMargin(10);
    // Each group setter reaches both members.
    for (TParameter* member : {&a, &b}) {
        EXPECT_EQ(member->OptimizationIndex, 5);
        EXPECT_TRUE(member->NeedsCIAnalysis);
        EXPECT_EQ(member->RightMargin, 10);
    }
}

}  // namespace

namespace {

TEST(ParametersGroup, NewMemberTakesTheMarginsBeforeTheValueAndGroupingInvalidates)
{
    TParameter first, second;
    first.SetLeftMargin(2);
    first.SetRightMargin(5);
    first.SetValue(3);
    TParametersGroup group;
    group.AddParameter(&first);

    // Whoever listens to the value sees it within the margins it belongs to.
    double leftSeen = -1, rightSeen = -1;
    // The callback runs while AddParameter sets the value and records the margins at that moment.
    second.OnValueChange = [&] {
        leftSeen = second.LeftMargin;
        rightSeen = second.RightMargin;
    };
    second.Update();
    group.AddParameter(&second);
    // Margins 2 and 5 were already in place when the value arrived.
    EXPECT_EQ(leftSeen, 2);
    EXPECT_EQ(rightSeen, 5);
    EXPECT_TRUE(second.Modified);

    // Leaving the group is a change of the parameter too.
    second.Update();
    // 1 is the index the member held.
    EXPECT_EQ(group.DeleteParameter(&second), 1);
    EXPECT_TRUE(second.Modified);
}

TEST(ParametersGroup, LoadingStoresTheValueQuietlyAndPassesOnlyTheCIRequest)
{
    TParameter member, watcher;
    TParametersGroup group;
    group.AddParameter(&member);
    // watcher is invalidated whenever the group is.
    group.AddInvalidateLink(&watcher);

    TParametersGroup stored;
    stored.Name = "g";
    stored.SetValue(4);
    stored.Update();
    TDBInfoNode node;
    stored.SaveToDataBase(&node);

    // Clearing both flags lets any invalidation caused by loading show.
    group.Update();
    watcher.Update();
    group.LoadFromDataBase(&node);
    EXPECT_EQ(group.Value, 4);
    EXPECT_EQ(member.Value, 1);  // members are not moved by loading
    // Loading value 4 neither invalidates the link nor leaves the group modified.
    EXPECT_FALSE(watcher.Modified);
    EXPECT_FALSE(group.Modified);

    node.SetValue("NeedsCIAnalysis", "1");
    group.LoadFromDataBase(&node);
    EXPECT_TRUE(group.NeedsCIAnalysis);
    // The CI request does reach the members and invalidates the watcher.
    EXPECT_TRUE(member.NeedsCIAnalysis);
    EXPECT_TRUE(watcher.Modified);
}

}  // namespace
