/*
 * Tests the typed list templates and the double-array helpers. The pointer list deletes its
 * elements only on Clear, not on destruction, Extract or Remove. Add appends for any index outside
 * the list, and access out of range raises EListError. Append copies in order, and the pair list
 * drops an exact duplicate pair. AllocateDoubleArray reports failure by its result instead of an
 * exception.
 */
#include "SysLib/Typedlists.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Counts its own destruction, to see who deletes what.
struct TTracked {
    // Appends its id to the shared log when destroyed, so the log shows which objects were
    // deleted, and in what order.
    explicit TTracked(std::vector<int>& log, int id) : log_(log), id_(id) {}
    ~TTracked() { log_.push_back(id_); }
    std::vector<int>& log_;
    int id_;
};

// Copies the values in index order for comparison with a vector.
std::vector<int> Values(const TValuesList<int>& list)
{
    std::vector<int> values;
    for (int i = 0; i < list.Count(); ++i) values.push_back(list.Value(i));
    return values;
}

}  // namespace

TEST(TypedLists, AddAppendsForEveryIndexOutsideTheListAndInsertsInside)
{
    struct TCase {
        int index;
        std::vector<int> expected;
    };
    // The list starts as 1 2 3; 9 is added at `index`.
    const TCase cases[] = {
        {-1, {1, 2, 3, 9}}, {3, {1, 2, 3, 9}}, {8, {1, 2, 3, 9}},
        {-7, {1, 2, 3, 9}}, {0, {9, 1, 2, 3}}, {2, {1, 2, 9, 3}},
    };
    for (const TCase& c : cases) {
        TValuesList<int> list;
        for (int v : {1, 2, 3}) list.Add(v, -1);
        list.Add(9, c.index);
        EXPECT_EQ(Values(list), c.expected) << "index " << c.index;
    }
}

TEST(TypedLists, ClearDeletesElementsButDestructionAndExtractDoNot)
{
    std::vector<int> deleted;
    auto* kept = new TTracked(deleted, 1);
    auto* extracted = new TTracked(deleted, 2);
    {
        TTypifiedList<TTracked> list;
        list.Add(kept, -1);
        list.Add(extracted, -1);
        EXPECT_EQ(list.Extract(1), extracted);
        EXPECT_EQ(list.Count(), 1);
        list.Add(extracted, -1);
        // Returns the former index 0. The second call returns -1 because the pointer is no longer
        // held.
        EXPECT_EQ(list.Remove(kept), 0);
        EXPECT_EQ(list.Remove(kept), -1);
        EXPECT_EQ(list.Count(), 1);
    }
    // The list went out of scope still holding one pointer, and nothing was deleted.
    EXPECT_TRUE(deleted.empty());

    TTypifiedList<TTracked> list;
    list.Add(kept, -1);
    list.Add(nullptr, -1);
    list.Add(extracted, -1);
    EXPECT_EQ(list.IndexOf(extracted), 2);
    list.Clear();
    // Clear deletes in list order, 1 then 2, and passes over the null entry.
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(TypedLists, OutOfRangeAccessRaisesAndChangesNothing)
{
    TTypifiedList<int> pointers;
    int cell = 5;
    pointers.Add(&cell, -1);
    // One element means index 1 is out of range.
    EXPECT_THROW(pointers.Item(1), rtl::EListError);
    EXPECT_THROW(pointers.Extract(-1), rtl::EListError);
    EXPECT_EQ(pointers.Count(), 1);

    TValuesList<double> values;
    EXPECT_THROW(values.Value(0), rtl::EListError);
    TPairList<double, double> pairs;
    EXPECT_THROW(pairs.Key(0), rtl::EListError);
    EXPECT_THROW(pairs.Value(0), rtl::EListError);
}

TEST(TypedLists, AppendCopiesInOrderAndIgnoresNull)
{
    TValuesList<int> list;
    list.Add(1, -1);
    TValuesList<int> other;
    other.Add(2, -1);
    other.Add(3, -1);
    list.Append(&other);
    list.Append(nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    // Appending the list to itself copies the three values it held, giving six.
    list.Append(&list);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(Values(other), (std::vector<int>{2, 3}));
}

TEST(TypedLists, PairListKeepsPairsUniqueInBothFields)
{
    TPairList<double, double> pairs;
    pairs.Add(1.0, 2.0, -1);
    // An exact duplicate pair is not added.
    pairs.Add(1.0, 2.0, -1);
    EXPECT_EQ(pairs.Count(), 1);
    pairs.Add(1.0, 3.0, -1);
    // Inserted at 0, which shifts (1,2) to index 1 and (1,3) to index 2.
    pairs.Add(2.0, 2.0, 0);
    EXPECT_EQ(pairs.Count(), 3);
    EXPECT_EQ(pairs.Find(1.0, 3.0), 2);
    EXPECT_EQ(pairs.Find(3.0, 1.0), -1);
    EXPECT_EQ(pairs.Key(0), 2.0);
    EXPECT_EQ(pairs.Value(2), 3.0);
}

TEST(DoubleArrays, AllocateZeroFillsAndFailsWithoutRaising)
{
    // A non-null placeholder shows that a successful allocation overwrites the pointer.
    double* array = reinterpret_cast<double*>(0x1);
    ASSERT_TRUE(AllocateDoubleArray(array, 1000));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(array[i], 0.0);
    FreeDoubleArray(array);
    EXPECT_EQ(array, nullptr);
    // Freeing again, now that the pointer is null, leaves it null.
    FreeDoubleArray(array);
    EXPECT_EQ(array, nullptr);

    array = reinterpret_cast<double*>(0x1);
    // A negative size fails, sets the pointer to null, and raises nothing.
    EXPECT_FALSE(AllocateDoubleArray(array, -5));
    EXPECT_EQ(array, nullptr);
}
