/*
 * Tests two trees: TDBInfoNode, which stores key=value field lines per node, and
 * TInfoDescriptorNode, which can be addressed by a position list. Add sets a child's Parent and
 * Level, and gives it an Index equal to its position at that moment; Delete does not renumber the
 * siblings that remain. The two trees differ at the edges. A TDBInfoNode returns nullptr for a
 * SubNode past the end and ignores such a Delete, while a TInfoDescriptorNode throws EListError
 * for both. Both trees throw on negative indexes and leave alone a node of another parent passed
 * to Delete.
 */
#include <gtest/gtest.h>

#include "framework/Dbinfonode.h"
#include "framework/Infodescriptor.h"
#include "rtl/Exceptions.h"

namespace {

TEST(DBInfoNode, AddNumbersNodesAndDeleteKeepsTheirIndexes)
{
    TDBInfoNode root;
    EXPECT_EQ(root.Parent, nullptr);
    EXPECT_EQ(root.Level, 0);
    EXPECT_EQ(root.Index, 0);

    // Each Add takes the parent's Level plus one and the current child count as Index, so the
    // three children get Index 0, 1 and 2.
    TDBInfoNode* first = root.Add();
    TDBInfoNode* second = root.Add();
    TDBInfoNode* third = root.Add();
    EXPECT_EQ(third->Parent, &root);
    EXPECT_EQ(third->Level, 1);
    EXPECT_EQ(third->Index, 2);
    EXPECT_EQ(second->Add()->Level, 2);

    // After the delete, second sits at position 0 but keeps Index 1; SubNodeIndex reports
    // positions, so third is at 1, and first, no longer a child, gives -1 (its pointer is only
    // compared).
    root.Delete(0);
    ASSERT_EQ(root.SubNodeCount(), 2);
    EXPECT_EQ(root.SubNode(0), second);
    EXPECT_EQ(root.SubNode(0)->Index, 1);
    EXPECT_EQ(root.SubNode(1)->Index, 2);
    EXPECT_EQ(root.SubNodeIndex(third), 1);
    EXPECT_EQ(root.SubNodeIndex(first), -1);
}

TEST(DBInfoNode, SubNodePastTheEndIsNothingStoredButNegativeIsAnError)
{
    TDBInfoNode root;
    TDBInfoNode* only = root.Add();
    EXPECT_NE(root.SubNode(0), nullptr);
    // Any index past the end gives nullptr, while a negative index throws.
    EXPECT_EQ(root.SubNode(1), nullptr);
    EXPECT_EQ(root.SubNode(100), nullptr);
    EXPECT_THROW(root.SubNode(-1), rtl::EListError);

    // Deleting follows the same rule: nothing past the end.
    EXPECT_NO_THROW(root.Delete(1));
    EXPECT_NO_THROW(root.Delete(100));
    EXPECT_THROW(root.Delete(-1), rtl::EListError);
    ASSERT_EQ(root.SubNodeCount(), 1);
    EXPECT_EQ(root.SubNode(0), only);
}

TEST(DBInfoNode, DeletingANodeOfAnotherParentLeavesItAlive)
{
    TDBInfoNode root;
    TDBInfoNode other;
    TDBInfoNode* foreign = other.Add();
    foreign->Fields.Add("Key=1");
    root.Add();

    // Delete by pointer only acts on the node's own children; foreign stays in other with its
    // fields intact.
    root.Delete(foreign);

    EXPECT_EQ(root.SubNodeCount(), 1);
    ASSERT_EQ(other.SubNode(0), foreign);
    EXPECT_EQ(foreign->Value("Key"), "1");  // still readable: not destroyed
}

TEST(DBInfoNode, ClearFieldsKeepsTheShapeAndClearDropsEverything)
{
    TDBInfoNode root;
    root.Fields.Add("A=1");
    TDBInfoNode* child = root.Add();
    child->Fields.Add("B=2");
    child->Add()->Fields.Add("C=3");

    // ClearFields empties the fields at every depth and keeps every node; Clear drops both the
    // fields and the children.
    root.ClearFields();
    ASSERT_EQ(root.SubNodeCount(), 1);
    ASSERT_EQ(child->SubNodeCount(), 1);
    EXPECT_EQ(root.Fields.Count() + child->Fields.Count() + child->SubNode(0)->Fields.Count(), 0);

    root.Fields.Add("A=1");
    root.Clear();
    EXPECT_EQ(root.Fields.Count(), 0);
    EXPECT_EQ(root.SubNodeCount(), 0);
}

TEST(DBInfoNode, KeysAreFoundWithoutRegardToCaseAndWrittenByKey)
{
    TDBInfoNode node;
    node.Fields.Add("Modified=True");
    node.Fields.Add("modified=False");
    // Keys match without regard to case and the first matching line wins; a missing key reads as
    // an empty string.
    EXPECT_EQ(node.Value("modified"), "True");  // the first match wins
    EXPECT_EQ(node.Value("Absent"), "");

    // A new key is appended; an existing one rewrites the first matching line, keeping that line's
    // spelling of the key.
    node.SetValue("Name", "p");
    node.SetValue("Modified", "False");
    EXPECT_EQ(node.Fields.Text(), "Modified=False\r\nmodified=False\r\nName=p\r\n");

    // "name" matches "Name" regardless of case, and the empty value deletes that line.
    node.SetValue("name", "");  // an empty value removes the line
    EXPECT_EQ(node.Fields.IndexOfName("Name"), -1);
}

// A small info tree: root with three children; the third has two children.
class InfoTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Builds a root with children 0..2, where child 2 has two children; target is child 1 of
        // child 2.
        for (int i = 0; i < 3; ++i) root.Add();
        root.SubNode(2)->Add();
        target = root.SubNode(2)->Add();
    }
    TInfoDescriptorNode root;
    TInfoDescriptorNode* target = nullptr;
};

TEST_F(InfoTree, PositionLeadsBackToTheNode)
{
    rtl::TStringList position;
    // The stale entry must vanish, which shows the list is emptied first; it then holds one Index
    // per level from the root down, root's own 0 included.
    position.Add("stale");
    target->GetPositionOfNode(position);
    EXPECT_EQ(position.Text(), "0\r\n2\r\n1\r\n");
    EXPECT_EQ(root.GetNodeAtPosition(position), target);

    position.Delete(2);
    EXPECT_EQ(root.GetNodeAtPosition(position), root.SubNode(2));
    position.Clear();
    EXPECT_EQ(root.GetNodeAtPosition(position), &root);
}

TEST_F(InfoTree, BadPositionsRaiseAndOutOfRangeSubNodesRaise)
{
    rtl::TStringList position;
    // The 7 is beyond root's three children, and "x" does not convert to an index.
    position.SetText("0\r\n7\r\n");
    EXPECT_THROW(root.GetNodeAtPosition(position), rtl::EListError);
    position.SetText("0\r\nx\r\n");
    EXPECT_THROW(root.GetNodeAtPosition(position), rtl::EConvertError);
    EXPECT_THROW(root.SubNode(3), rtl::EListError);
    EXPECT_THROW(root.SubNode(-1), rtl::EListError);
    // Unlike the storage tree, an info node has no "nothing" to delete.
    EXPECT_THROW(root.Delete(3), rtl::EListError);
    EXPECT_EQ(root.SubNodeCount(), 3);
}

TEST_F(InfoTree, ListsNodesOfALevelDepthFirst)
{
    std::vector<TInfoDescriptorNode*> nodes;
    // Level 0 is the root alone; level 2 lists both children of child 2, in index order.
    root.CreateListOfNodesAtLevel(nodes, 0);
    EXPECT_EQ(nodes, std::vector<TInfoDescriptorNode*>{&root});

    nodes.clear();
    root.CreateListOfNodesAtLevel(nodes, 2);
    EXPECT_EQ(nodes, (std::vector<TInfoDescriptorNode*>{root.SubNode(2)->SubNode(0), target}));
}

TEST_F(InfoTree, DeleteKeepsSiblingIndexesAndSparesForeignNodes)
{
    TInfoDescriptorNode other;
    TInfoDescriptorNode* foreign = other.Add();
    root.Delete(foreign);
    EXPECT_EQ(other.SubNode(0), foreign);

    // As in the storage tree, the remaining first child keeps Index 1.
    root.Delete(root.SubNode(0));
    ASSERT_EQ(root.SubNodeCount(), 2);
    EXPECT_EQ(root.SubNode(0)->Index, 1);
    root.Clear();
    EXPECT_EQ(root.SubNodeCount(), 0);
}

}  // namespace
