/*
 * Checks the mapping between analysis kinds, their stored numbers 1 to 7 and their names. The
 * mapping works both ways and refuses anything out of range or spelled differently.
 * AnalysisKindFromNumber yields an optional kind, and AnalysisTypeName turns an empty one into an
 * empty name. FillAnalysisTypeNames replaces a string list with the names in display order, which
 * differs from numeric order. PerKind holds one value per kind, iterates in numeric order handing
 * out references, and compares by content.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"

TEST(AnalysisKinds, NamesAndNumbersTranslateBothWays)
{
    const char* const names[] = {"Fluorescence",     "Anisotropy", "Autocorrelation", "FCS", "IATD",
                                 "Crosscorrelation", "FCCS"};
    // names holds the numeric order, so number 1 is Fluorescence and number 7 is FCCS.
    for (int type = 1; type <= 7; ++type) {
        EXPECT_EQ(AnalysisTypeName(AnalysisKindFromNumber(type)), names[type - 1]);
        EXPECT_EQ(AnalysisTypeFromName(names[type - 1]), AnalysisKindFromNumber(type));
    }
    // 0, 8 and -1 give no kind, and the name of no kind is empty.
    for (int type : {0, 8, -1}) EXPECT_EQ(AnalysisTypeName(AnalysisKindFromNumber(type)), "") << type;
    // Name lookup is exact: lower case, an empty text and a trailing blank all fail.
    for (const char* name : {"fcs", "", "Fluorescence "}) EXPECT_EQ(AnalysisTypeFromName(name), std::nullopt) << name;
}

TEST(AnalysisKinds, FillReplacesTheListInDisplayOrder)
{
    rtl::TStringList strings;
    // This line must be gone afterwards, so Fill replaces the list rather than appending to it.
    strings.Add("old line");
    FillAnalysisTypeNames(strings);
    // Display order puts Crosscorrelation (number 6) right after Autocorrelation and IATD (number
    // 5) last.
    const char* const expected[] = {"Fluorescence", "Anisotropy", "Autocorrelation", "Crosscorrelation", "FCS",
                                    "FCCS",         "IATD"};
    ASSERT_EQ(strings.Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(strings.Strings(i), expected[i]);
}

// The stored numbers are a contract with files, settings and plug-ins: each
// number 1..7 maps to exactly one kind and back, everything else is refused.
TEST(AnalysisKinds, NumbersConvertOnlyWhereAKindExists)
{
    const struct {
        int Number;
        std::optional<AnalysisKind> Kind;
        const char* Name;
    } cases[] = {
        {-1, std::nullopt, ""},
        {0, std::nullopt, ""},
        {1, AnalysisKind::Fluorescence, "Fluorescence"},
        {2, AnalysisKind::Anisotropy, "Anisotropy"},
        {3, AnalysisKind::Autocorrelation, "Autocorrelation"},
        {4, AnalysisKind::FCS, "FCS"},
        {5, AnalysisKind::IATD, "IATD"},
        {6, AnalysisKind::Crosscorrelation, "Crosscorrelation"},
        {7, AnalysisKind::FCCS, "FCCS"},
        {8, std::nullopt, ""},
        {256 + 1, std::nullopt, ""},  // would wrap to 1 in an unsigned char
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(AnalysisKindFromNumber(c.Number), c.Kind);
        EXPECT_EQ(AnalysisTypeName(AnalysisKindFromNumber(c.Number)), c.Name);
        // The reverse conversions are only defined for real kinds.
        if (!c.Kind) continue;
        EXPECT_EQ(AnalysisKindNumber(*c.Kind), c.Number);
        EXPECT_EQ(AnalysisTypeFromName(c.Name), c.Kind);
    }
    for (const char* name : {"FCCS ", "iatd", "Crosscorrelations", "1", "None"})
        EXPECT_EQ(AnalysisTypeFromName(name), std::nullopt) << name;

    ASSERT_EQ(AllAnalysisKinds.size(), 7u);
    // Index i holds number i+1, so AllAnalysisKinds runs in numeric order.
    for (std::size_t i = 0; i < AllAnalysisKinds.size(); ++i)
        EXPECT_EQ(AnalysisKindNumber(AllAnalysisKinds[i]), static_cast<int>(i) + 1);
}

TEST(AnalysisKinds, PerKindHoldsOneValueForEachKindInNumericOrder)
{
    PerKind<int> counts;
    // A default PerKind<int> starts every slot at 0.
    for (AnalysisKind kind : AllAnalysisKinds) EXPECT_EQ(counts[kind], 0);
    counts[AnalysisKind::FCCS] = 7;
    counts[AnalysisKind::Fluorescence] = 1;
    counts[AnalysisKind::IATD] = 5;

    std::vector<std::pair<AnalysisKind, int>> seen;
    for (auto [kind, count] : counts) seen.emplace_back(kind, count);
    const std::vector<std::pair<AnalysisKind, int>> expected = {
        {AnalysisKind::Fluorescence, 1}, {AnalysisKind::Anisotropy, 0}, {AnalysisKind::Autocorrelation, 0},
        {AnalysisKind::FCS, 0},          {AnalysisKind::IATD, 5},       {AnalysisKind::Crosscorrelation, 0},
        {AnalysisKind::FCCS, 7},
    };
    EXPECT_EQ(seen, expected);

    // Iteration hands out the stored values, not copies.
    for (auto [kind, count] : counts) count += 10 * AnalysisKindNumber(kind);
    EXPECT_EQ(counts[AnalysisKind::Anisotropy], 20);
    EXPECT_EQ(counts[AnalysisKind::FCCS], 77);

    // The value constructor fills all seven slots with "x".
    const PerKind<std::string> names(std::string("x"));
    for (auto [kind, name] : names) EXPECT_EQ(name, "x") << AnalysisTypeName(kind);
    PerKind<std::string> other(std::string("x"));
    // Equality compares slot by slot, so the single change to FCS makes the two unequal.
    EXPECT_EQ(other, names);
    other[AnalysisKind::FCS] = "y";
    EXPECT_NE(other, names);
}
