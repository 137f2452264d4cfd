#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/SerializationFixtureBytes.h"
#include "Runtime/Serialize/TransferUtility.h"

using Zorva::GameObject;

namespace
{
class BehaviourTest : public ObjectModelTest
{
protected:
    TestBehaviour& NewBehaviour(GameObject& gameObject, const char* label, int key = 0)
    {
        auto* behaviour = static_cast<TestBehaviour*>(
            CreateObjectFromClassID(ClassID_TestBehaviour, 0, nullptr, kCreateObjectDefault));
        behaviour->label = label;
        behaviour->key = key;
        behaviour->callLog = &m_Calls;
        behaviour->Reset();
        gameObject.AttachComponent(*behaviour);
        return *behaviour;
    }
    std::vector<std::string> Pass()
    {
        m_Calls.clear();
        GetBehaviourManager()->RunPass();
        return m_Calls;
    }
    typedef std::vector<std::string> Calls;
    Calls m_Calls;
};
} // namespace

TEST_F(BehaviourTest, MembershipFollowsEnabledAndActive)
{
    GameObject& gameObject = NewGameObject("Holder", false);
    TestBehaviour& behaviour = NewBehaviour(gameObject, "A");
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true); // inactive game object: stored, not registered
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_FALSE(behaviour.IsAddedToManager());
    EXPECT_EQ(behaviour.registerCalls, 0);

    gameObject.Activate();
    EXPECT_TRUE(behaviour.IsAddedToManager());
    EXPECT_EQ(Pass(), Calls{"A"});

    behaviour.SetEnabled(true); // the current value: nothing
    EXPECT_EQ(behaviour.registerCalls, 1);
    EXPECT_EQ(behaviour.unregisterCalls, 0);

    // Any stored non-zero value counts as enabled.
    behaviour.SetStoredEnabledValue(2);
    behaviour.SetEnabled(true);
    EXPECT_EQ(behaviour.registerCalls, 1);
    behaviour.SetEnabled(false);
    EXPECT_EQ(behaviour.unregisterCalls, 1);
    EXPECT_EQ(Pass(), Calls{});

    // Deactivation unregisters whatever its mode.
    for (int mode : {kDeactivateFromScript, kDeactivateForLevelLoad, kDeactivateForComponentRemoval,
                     kDeactivateForDestruction})
    {
        behaviour.SetEnabled(true);
        ASSERT_TRUE(behaviour.IsAddedToManager());
        gameObject.Deactivate(mode);
        EXPECT_FALSE(behaviour.IsAddedToManager()) << mode;
        gameObject.Activate();
        behaviour.SetEnabled(false);
    }
}

TEST_F(BehaviourTest, PassesCallKeysInOrderAndMembersInJoiningOrder)
{
    GameObject& gameObject = NewGameObject("Holder");
    NewBehaviour(gameObject, "A");
    NewBehaviour(gameObject, "B");
    NewBehaviour(gameObject, "late", 100);
    NewBehaviour(gameObject, "early", -1);
    EXPECT_EQ(Pass(), (Calls{"early", "A", "B", "late"}));
    EXPECT_EQ(Pass(), (Calls{"early", "A", "B", "late"}));

    m_Calls.clear();
    GetFixedBehaviourManager()->RunPass();
    EXPECT_EQ(m_Calls, (Calls{"fixed early", "fixed A", "fixed B", "fixed late"}));
    m_Calls.clear();
    GetLateBehaviourManager()->RunPass();
    GetUpdateManager()->RunPass();
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(BehaviourTest, ChangesDuringAPass)
{
    GameObject& gameObject = NewGameObject("Holder");
    TestBehaviour& a = NewBehaviour(gameObject, "A");
    TestBehaviour& b = NewBehaviour(gameObject, "B");
    TestBehaviour& c = NewBehaviour(gameObject, "C");
    TestBehaviour& d = NewBehaviour(gameObject, "D", 5);
    d.SetEnabled(false);
    TestBehaviour& e = NewBehaviour(gameObject, "E");
    e.SetEnabled(false);
    TestBehaviour& f = NewBehaviour(gameObject, "F");
    f.SetEnabled(false);
    EXPECT_EQ(Pass(), (Calls{"A", "B", "C"}));

    // A disables itself and C (not reached yet), and enables D under a later key
    // and E under the same key; B re-joins itself.
    a.onUpdate = [&](TestBehaviour& self)
    {
        self.SetEnabled(false);
        c.SetEnabled(false);
        d.SetEnabled(true);
        e.SetEnabled(true);
    };
    b.onUpdate = [&](TestBehaviour& self)
    {
        self.SetEnabled(false);
        self.SetEnabled(true);
    };
    EXPECT_EQ(Pass(), (Calls{"A", "B"}));
    a.onUpdate = nullptr;
    b.onUpdate = nullptr;
    // The newcomers (B re-joined after E) run from the next pass, at the back of their keys.
    EXPECT_EQ(Pass(), (Calls{"E", "B", "D"}));

    // A key first used during the pass is visited when it sorts after the current one.
    f.key = 9;
    b.onUpdate = [&](TestBehaviour&) { f.SetEnabled(true); };
    EXPECT_EQ(Pass(), (Calls{"E", "B", "D"}));
    b.onUpdate = nullptr;
    EXPECT_EQ(Pass(), (Calls{"E", "B", "D", "F"}));

    // A member destroyed in the middle of a pass is not touched again.
    e.onUpdate = [&](TestBehaviour&) { DestroyObjectAndComponents(&d, false); };
    EXPECT_EQ(Pass(), (Calls{"E", "B", "F"}));
}

TEST_F(BehaviourTest, SerializedFormIsTheGameObjectAndTheAlignedFlag)
{
    GameObject& gameObject = NewGameObject("Holder");
    TestBehaviour& behaviour = NewBehaviour(gameObject, "A");
    std::vector<UInt8> written;
    WriteObjectToVector(behaviour, written, 0);
    EXPECT_EQ(written, FixtureBytes().Reference(gameObject.GetInstanceID()).Byte(1).Align().bytes);

    written[8] = 0;
    ReadObjectFromVector(behaviour, written, 0);
    EXPECT_FALSE(behaviour.GetEnabled());
    std::vector<UInt8> again;
    WriteObjectToVector(behaviour, again, 0);
    EXPECT_EQ(again, written);

    TypeTree root;
    GenerateTypeTree(behaviour, root, 0, sizeof(TestBehaviour));
    EXPECT_EQ(root.m_Type, "Behaviour"); // no fields of its own: the type is its base's
    const TypeTree& enabled = root.m_Children.back();
    EXPECT_EQ(enabled.m_Name, "m_Enabled");
    EXPECT_EQ(enabled.m_Type, "UInt8");
    EXPECT_EQ(enabled.m_MetaFlag & (0x101 | kAlignBytesFlag), 0x101 | kAlignBytesFlag);
}
