#include <gtest/gtest.h>

#include "framework/Analysiskinds.h"

TEST(AnalysisKinds, NamesAndNumbersTranslateBothWays)
{
    const char* const names[] = {"Fluorescence",     "Anisotropy", "Autocorrelation", "FCS", "IATD",
                                 "Crosscorrelation", "FCCS"};
    for (int type = 1; type <= 7; ++type) {
        EXPECT_EQ(AnalysisTypeName(type), names[type - 1]);
        EXPECT_EQ(AnalysisTypeFromName(names[type - 1]), type);
    }
    for (int type : {0, 8, -1}) EXPECT_EQ(AnalysisTypeName(type), "") << type;
    for (const char* name : {"fcs", "", "Fluorescence "}) EXPECT_EQ(AnalysisTypeFromName(name), 0) << name;
}

TEST(AnalysisKinds, FillReplacesTheListInDisplayOrder)
{
    rtl::TStringList strings;
    strings.Add("old line");
    FillAnalysisTypeNames(strings);
    const char* const expected[] = {"Fluorescence", "Anisotropy", "Autocorrelation", "Crosscorrelation", "FCS",
                                    "FCCS",         "IATD"};
    ASSERT_EQ(strings.Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(strings.Strings(i), expected[i]);
}
