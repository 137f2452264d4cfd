/*
 * Checks what DuplicateObject makes of game objects, components and assets. Copying a game object
 * or a component copies the whole subtree below it as a new root, with a changed name on the top
 * object only. References to objects inside the copied set are redirected to the copies, and
 * references to anything outside are kept. The fixture's Clone notes the game object of each copy
 * so that tear-down can dispose of it; copies made without Clone have to be destroyed by the test.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Tests/TransformTestSupport.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CloneObject.h"

namespace
{
// Hands the noted copies to the base fixture through m_GameObjects, the list of game objects it
// looks after.
class CloneTest : public TransformTest
{
protected:
    void TearDown() override
    {
        // Looked up by ID because a pointer could be stale: a copy that is already gone gives null
        // and is passed over. This has to happen before the base tear-down, which would otherwise
        // not know of the copies.
        for (SInt32 id : m_Copies)
            if (Object* copy = InstanceIDToObject(id))
                if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(copy))
                    m_GameObjects.push_back(gameObject->GetInstanceID());
        TransformTest::TearDown();
    }
    // Keeps the copies' game objects for tear-down.
    Object* Clone(Object& source, const Vector3f& position = Vector3f(0, 0, 0))
    {
        // The quaternion (0, 0, 0, 1) is the identity, so copies are not rotated.
        Object* copy = DuplicateObject(source, position, Quaternionf(0, 0, 0, 1));
        // For a component the game object it sits on is noted, because copying a component copies
        // that object as well. Any other kind of object is not noted and stays with the caller.
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(copy))
            m_Copies.push_back(gameObject->GetInstanceID());
        else if (auto* component = dynamic_zorva_cast<Zorva::Component>(copy))
            m_Copies.push_back(component->GetGameObject()->GetInstanceID());
        return copy;
    }
    // The instance ID of each copy's top game object; the children of a copy are not listed.
    std::vector<SInt32> m_Copies;
};
} // namespace

TEST_F(CloneTest, GameObjectWithTwoChildLevels)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    Transform& grandchild = NewTransform("Grandchild", &child);
    Listen(grandchild);
    // Set on the source only to show that the flags do not carry over: the copy's are expected to
    // be 0.
    root.GetGameObject()->SetFlagBits(Object::kEngineOwnedFlagBits);

    auto* copy = dynamic_zorva_cast<Zorva::GameObject>(Clone(*root.GetGameObject(), Vector3f(1, 2, 3)));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Root(Clone)");
    EXPECT_TRUE(copy->IsActive());
    EXPECT_EQ(copy->GetFlagBits(), 0);
    Transform* copyRoot = copy->QueryComponent<Transform>();
    ASSERT_NE(copyRoot, nullptr);
    EXPECT_NE(copyRoot, &root);
    EXPECT_EQ(copyRoot->GetParent(), nullptr);
    // The position passed in applies to the top object of the copy.
    ExpectVectorNear(copyRoot->GetPosition(), Vector3f(1, 2, 3), 1e-6f);

    ASSERT_EQ(copyRoot->GetChildCount(), 1);
    Transform* copyChild = copyRoot->GetChild(0);
    EXPECT_NE(copyChild, &child);
    EXPECT_EQ(copyChild->GetParent(), copyRoot);
    // Only the top object gets the "(Clone)" suffix; the names below it stay as they were.
    EXPECT_STREQ(copyChild->GetGameObject()->GetName(), "Child");
    ASSERT_EQ(copyChild->GetChildCount(), 1);
    Transform* copyGrandchild = copyChild->GetChild(0);
    EXPECT_STREQ(copyGrandchild->GetGameObject()->GetName(), "Grandchild");
    // Each copied component sits on its copied game object.
    Zorva::GameObject* copyGrand = copyGrandchild->GetGameObject();
    EXPECT_NE(copyGrand, grandchild.GetGameObject());
    auto* recorder = copyGrand->QueryComponent<TestRecorder>();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetGameObject(), copyGrand);
    // The source is untouched.
    EXPECT_EQ(root.GetChildCount(), 1);
    EXPECT_STREQ(root.GetGameObject()->GetName(), "Root");
}

// The copy of an object from the middle of a hierarchy is not put under the source's parent. It
// becomes a root with its own subtree, so Root still has one child afterwards.
TEST_F(CloneTest, ChildOrComponentCopiesOnlyTheirSubtreeAsARoot)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    NewTransform("Leaf", &child);

    auto* copy = dynamic_zorva_cast<Zorva::GameObject>(Clone(*child.GetGameObject()));
    ASSERT_NE(copy, nullptr);
    Transform* copyTransform = copy->QueryComponent<Transform>();
    EXPECT_EQ(copyTransform->GetParent(), nullptr);
    EXPECT_EQ(copyTransform->GetChildCount(), 1);
    EXPECT_EQ(root.GetChildCount(), 1);

    // A component: its copy comes back, the name goes to its game object.
    Object* componentCopy = Clone(child);
    auto* transformCopy = dynamic_zorva_cast<Transform>(componentCopy);
    ASSERT_NE(transformCopy, nullptr);
    EXPECT_STREQ(transformCopy->GetGameObject()->GetName(), "Child(Clone)");
    // Asking for a copy of one component brings the children of its game object along, just as
    // asking for the game object does.
    EXPECT_EQ(transformCopy->GetChildCount(), 1);
}

TEST_F(CloneTest, InactiveSourceAndNoTransform)
{
    Zorva::GameObject& inactive = NewGameObject("Sleeper", false);
    Attach<TestRecorder>(inactive);
    auto* copy = dynamic_zorva_cast<Zorva::GameObject>(Clone(inactive));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(inactive.IsActive());
    // The copy is active although its source is not and remains so.
    EXPECT_TRUE(copy->IsActive());
    // A source without a Transform is copied as it is: no Transform is added, and the position has
    // nothing to act on.
    EXPECT_EQ(ClassNames(*copy), std::vector<std::string>{"TestRecorder"});
    auto* recorder = copy->QueryComponent<TestRecorder>();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetGameObject(), copy);
}

TEST_F(CloneTest, AssetCopyKeepsItsReferencesToOtherObjects)
{
    auto* bundle = static_cast<AssetBundle*>(CreateObjectFromClassID(ClassID_AssetBundle, 0, nullptr, kCreateObjectDefault));
    Zorva::GameObject& outside = NewGameObject("Outside");
    bundle->SetName("Bundle");
    bundle->m_MainAsset.asset = PPtr<Object>(&outside);
    // The table refers to the bundle itself, which puts an inner reference next to the outer one
    // set above.
    bundle->m_PreloadTable = {PPtr<Object>(bundle)};
    auto* copy = dynamic_zorva_cast<AssetBundle>(DuplicateObject(*bundle, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Bundle(Clone)");
    // The outside object is not part of what is copied, so the copy shares it with its source.
    EXPECT_EQ(copy->m_MainAsset.asset.GetInstanceID(), outside.GetInstanceID());
    // A reference to the source itself follows the copy.
    EXPECT_EQ(copy->m_PreloadTable[0].GetInstanceID(), copy->GetInstanceID());
    EXPECT_EQ(copy->GetFlagBits(), 0);
    // Neither object came from Clone, so the fixture does not know them and the test destroys both
    // itself.
    DestroyObject(copy);
    DestroyObject(bundle);
}
