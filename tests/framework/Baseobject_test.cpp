/*
 * Exercises the shared base of model objects: the Modified flag and how it is saved and loaded,
 * and the invalidate and update links that spread that flag between objects. It also covers lookup
 * of named properties and info descriptor nodes tied to an owner. Invalidate follows its links
 * only when the object was not already modified, which ends cycles, while Update follows update
 * links alone. Destroying either end of a link, or an info node, removes the other side's
 * reference to it. TCountingObject counts calls to show how often the spreading reaches each
 * object.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/Baseobject.h"

namespace {

// Counts how often the linked-state operations reach it.
class TCountingObject : public TBaseObject {
public:
    std::string GetName() const override { return Name; }
    void Invalidate() override
    {
        ++InvalidateCalls;
        TBaseObject::Invalidate();
    }
    void Update() override
    {
        ++UpdateCalls;
        TBaseObject::Update();
    }
    int InvalidateCalls = 0;
    int UpdateCalls = 0;
};

// An integer property whose only setup is its name, used by the lookup test.
class TNamedProperty : public TIntProperty {
public:
    explicit TNamedProperty(const std::string& name) { SetName(name); }
};

TEST(BaseObject, ModifiedIsStoredAndOnlyExactTrueLoadsAsModified)
{
    TCountingObject object;
    TDBInfoNode fresh;
    // A new object starts modified and saves as True.
    object.SaveToDataBase(&fresh);
    EXPECT_EQ(fresh.Fields.Text(), "Modified=True\r\n");

    object.Update();
    TDBInfoNode updated;
    object.SaveToDataBase(&updated);
    EXPECT_EQ(updated.Fields.Text(), "Modified=False\r\n");

    // The key is matched regardless of case ("modified=True" loads), but the value must be exactly
    // True. A missing line loads as not modified.
    const struct {
        const char* stored;
        bool modified;
    } cases[] = {{"Modified=True", true},
                 {"modified=True", true},
                 {"Modified=true", false},
                 {"Modified=TRUE", false},
                 {"", false}};
    for (const auto& c : cases) {
        TDBInfoNode node;
        if (*c.stored) node.Fields.Add(c.stored);
        // Each case starts from the opposite state, so the load must actually set the flag.
        object.Modified = !c.modified;
        object.LoadFromDataBase(&node);
        EXPECT_EQ(object.Modified, c.modified) << c.stored;
    }
}

TEST(BaseObject, InvalidationSpreadsOnceAroundACycle)
{
    TCountingObject a, b, c;
    a.AddInvalidateLink(&b);
    b.AddInvalidateLink(&c);
    c.AddInvalidateLink(&a);
    // All three are cleared so each Invalidate finds an unmodified object and follows its link
    // around a → b → c → a.
    for (TCountingObject* object : {&a, &b, &c}) object->Modified = false;

    a.Invalidate();
    EXPECT_TRUE(a.Modified && b.Modified && c.Modified);
    EXPECT_EQ(b.InvalidateCalls, 1);
    EXPECT_EQ(c.InvalidateCalls, 1);
    EXPECT_EQ(a.InvalidateCalls, 2);  // once by the caller, once closing the cycle

    // Already modified: the links are not followed.
    a.Invalidate();
    EXPECT_EQ(b.InvalidateCalls, 1);
}

TEST(BaseObject, UpdateSpreadsAlongUpdateLinksOnly)
{
    TCountingObject parameter, model, unrelated;
    model.AddUpdateLink(&parameter);
    model.AddInvalidateLink(&unrelated);

    // unrelated starts modified, as every new object does, and Update does not clear it through an
    // invalidate link.
    model.Update();
    EXPECT_FALSE(model.Modified);
    EXPECT_FALSE(parameter.Modified);
    EXPECT_TRUE(unrelated.Modified);
    // A second Update does not reach parameter again; its count stays 1.
    model.Update();
    EXPECT_EQ(parameter.UpdateCalls, 1);

    model.RemoveUpdateLink(&parameter);
    model.Invalidate();
    parameter.Invalidate();
    model.Update();
    // With the link removed, model.Update leaves parameter modified.
    EXPECT_TRUE(parameter.Modified);
}

TEST(BaseObject, DestroyedObjectLeavesNoLinkBehind)
{
    TCountingObject model, parameter;
    auto dataSet = std::make_unique<TCountingObject>();
    model.AddInvalidateLink(dataSet.get());
    dataSet->AddInvalidateLink(&model);
    dataSet->AddUpdateLink(&parameter);
    parameter.AddUpdateLink(dataSet.get());
    parameter.AddUpdateLink(dataSet.get());  // twice: both entries go

    // Destruction must strip dataSet from every list holding it: model's invalidate links and both
    // of parameter's update entries.
    dataSet.reset();

    EXPECT_TRUE(model.InvalidateLinks().empty());
    EXPECT_TRUE(parameter.UpdateLinks().empty());
    // Following the links after the death must not touch freed memory.
    model.Modified = false;
    // Clearing Modified makes Invalidate walk model's remaining links.
    model.Invalidate();
    parameter.Update();

    // And the survivors can die without reaching back into it.
    auto first = std::make_unique<TCountingObject>();
    auto second = std::make_unique<TCountingObject>();
    first->AddInvalidateLink(second.get());
    second.reset();
    // first's destructor must not follow its link to the already destroyed second.
    first.reset();
}

TEST(BaseObject, PropertyLookupIsExactAndTakesTheFirst)
{
    TCountingObject object;
    object.Properties.push_back(std::make_unique<TNamedProperty>("Start"));
    object.Properties.push_back(std::make_unique<TNamedProperty>("Start"));
    object.ParameterProperties.push_back(std::make_unique<TNamedProperty>("Tau1"));

    // Two properties share the name, and the first one is returned.
    EXPECT_EQ(object.PropertyWithName("Start"), object.Properties[0].get());
    EXPECT_EQ(object.PropertyWithName("start"), nullptr);
    // Lookup is case-sensitive, and PropertyWithName does not search ParameterProperties.
    EXPECT_EQ(object.PropertyWithName("Tau1"), nullptr);
    EXPECT_EQ(object.ParameterPropertyWithName("Tau1"), object.ParameterProperties[0].get());
}

TEST(BaseObject, InfoNodesAreAttachedOnceAndOutliveTheirOwner)
{
    TInfoDescriptorNode root;
    TInfoDescriptorNode* node = root.Add();
    auto object = std::make_unique<TCountingObject>();
    object->BuildInfoDescriptor(node);
    // Building twice on the same node registers it once.
    object->BuildInfoDescriptor(node);
    EXPECT_EQ(object->InfoDescriptorCount(), 1);
    EXPECT_EQ(object->InfoDescriptor(0), node);
    // An index past the end returns nullptr rather than throwing.
    EXPECT_EQ(object->InfoDescriptor(1), nullptr);
    EXPECT_EQ(node->Owner, object.get());

    // A sub-node described by the same object dies while the owner clears it.
    object->BuildInfoDescriptor(node->Add());
    // This unowned sub-node is gone afterwards as well, since the count drops to 0.
    node->Add();
    object.reset();

    EXPECT_EQ(node->Owner, nullptr);
    EXPECT_EQ(node->SubNodeCount(), 0);
    root.Clear();  // must not call back into the dead object
}

TEST(BaseObject, DyingNodeDetachesFromItsOwner)
{
    TCountingObject object;
    auto node = std::make_unique<TInfoDescriptorNode>();
    object.BuildInfoDescriptor(node.get());
    // A destroyed node removes itself from its owner's list.
    node.reset();
    EXPECT_EQ(object.InfoDescriptorCount(), 0);

    // A node taken over by a second object is forgotten by the first.
    TCountingObject other;
    TInfoDescriptorNode shared;
    object.BuildInfoDescriptor(&shared);
    // A node has one owner at a time; the later one takes it over.
    other.BuildInfoDescriptor(&shared);
    EXPECT_EQ(object.InfoDescriptorCount(), 0);
    EXPECT_EQ(other.InfoDescriptor(0), &shared);
}

}  // namespace
