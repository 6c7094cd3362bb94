// What every constraint stores before its own settings.

#include <gtest/gtest.h>

#include <string>

#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "rtl/Messagebox.h"

namespace {

// Holds everything and has nothing to configure.
class TFixedConstraint : public TBaseConstraint {
public:
    std::string GetType() const override { return "Fixed"; }
    void Check(bool[], const double[]) override {}
    int ExecuteConfigDlg() override { return rtl::mrCancel; }
};

TEST(BaseConstraintTest, NameOnTheNodeAndModifiedInItsFirstSubNode)
{
    TFixedConstraint saved;
    saved.Name = "Ratio 1";
    saved.Update();

    TDBInfoNode prepared;
    TDBInfoNode* settings = prepared.Add();
    saved.SaveToDataBase(&prepared);
    EXPECT_EQ(prepared.Fields.Text(), "Name=Ratio 1\r\n");
    ASSERT_EQ(prepared.SubNodeCount(), 1);
    EXPECT_EQ(settings->Fields.Text(), "Modified=False\r\n");

    // A node without the sub-node gets one rather than losing the part.
    TDBInfoNode bare;
    saved.SaveToDataBase(&bare);
    ASSERT_EQ(bare.SubNodeCount(), 1);
    EXPECT_EQ(bare.SubNode(0)->Value("Modified"), "False");

    TFixedConstraint loaded;
    loaded.LoadFromDataBase(&prepared);
    EXPECT_EQ(loaded.Name, "Ratio 1");
    EXPECT_FALSE(loaded.Modified);
}

}  // namespace
