#pragma once
// The object model set up as the engine's start-up does it (the build's
// classes, numbered messages, class initialisation, message tables, default
// tags), plus small test components that record what happens to them.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"

enum
{
    ClassID_TestRecorder = 194,
    ClassID_TestDerivedRecorder = 195,
    ClassID_TestOverridingRecorder = 196,
    ClassID_TestBehaviour = 197,
};

struct ReceivedMessage
{
    int messageID;
    MessageData data;
    bool throughOverride;
};

// Records its awakenings, deactivations, destruction calls, mask changes and
// messages ("OnLayersChanged", "OnDidAddComponent", "OnTransformChanged",
// "OnApplicationPause"); hooks let a test act from inside those calls.
class TestRecorder : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(TestRecorder, Zorva::Component)
public:
    TestRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}

    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void WillBeDestroyed() override;
    UInt32 GetMessageMask() override { return messageMask; }
    void OnMessageMaskChanged(UInt32 mask) override { maskChanges.push_back(mask); }

    std::vector<int> awakeModes;
    std::vector<int> deactivateModes;
    std::vector<UInt32> maskChanges;
    std::vector<ReceivedMessage> messages;
    int willBeDestroyedCalls = 0;
    UInt32 messageMask = 0;
    std::function<void(TestRecorder&, int)> onAwake;
    std::function<void(TestRecorder&, int)> onDeactivate;
    std::function<void(TestRecorder&)> onWillBeDestroyed;
    std::function<void(TestRecorder&, const ReceivedMessage&)> onMessage;
    // Called at every recorder's awakening (after its own onAwake): for
    // recorders read from files, which no test can hook one by one.
    static std::function<void(TestRecorder&, int)> onAnyAwake;

    // Messages of one kind, in order.
    std::vector<MessageData> MessagesOf(const MessageIdentifier& message) const;

    // A message callback that records on the receiving recorder, for tests
    // that register further messages of their own.
    static void RecordMessage(Object* receiver, int messageID, const MessageData& data);
};

// Registers nothing itself: receives what TestRecorder registered.
class TestDerivedRecorder : public TestRecorder
{
    REGISTER_DERIVED_CLASS(TestDerivedRecorder, TestRecorder)
public:
    TestDerivedRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : TestRecorder(allocator, mode) {}
};

// Registers its own "OnLayersChanged" callback.
class TestOverridingRecorder : public TestRecorder
{
    REGISTER_DERIVED_CLASS(TestOverridingRecorder, TestRecorder)
public:
    TestOverridingRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : TestRecorder(allocator, mode)
    {
    }
};

// Joins the Update pass under its key; appends its label to a shared call log.
class TestBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(TestBehaviour, Behaviour)
public:
    TestBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
        : Behaviour(allocator, mode), m_UpdateNode(this), m_FixedNode(this)
    {
    }

    void Update() override;
    void FixedUpdate() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    void SetStoredEnabledValue(UInt8 value) { m_Enabled = value; }

    std::string label;
    int key = 0;
    int registerCalls = 0;
    int unregisterCalls = 0;
    std::vector<std::string>* callLog = nullptr;
    std::function<void(TestBehaviour&)> onUpdate;

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
};

// Registers the build's classes and the test classes, numbers the messages,
// runs the class initialisation and builds the message tables. extraMessages,
// when given, registers further callbacks before the tables are built;
// extraClasses further classes (their RegisterClass_ functions) before the
// derivation table is.
void SetUpObjectModel(const std::function<void()>& extraMessages = nullptr,
                      const std::function<void()>& extraClasses = nullptr);
// Runs the class clean-up (the behaviour managers go).
void TearDownObjectModel();

class ObjectModelTest : public testing::Test
{
protected:
    ObjectModelTest();
    void SetUp() override { SetUpObjectModel(); }
    // Deletes the listed game objects, then every other game object made
    // during the test (the children of clones, loaded objects): one left
    // alive would keep the addresses of deleted ones into the next test.
    void TearDown() override;

    // A game object made as run-time creation does (reset, named, awakened with
    // 4, activated unless asked not to); deleted at tear-down when still alive.
    Zorva::GameObject& NewGameObject(const char* name, bool active = true);
    // ProduceComponent of the class, without requirement checks.
    template <class T> T& Attach(Zorva::GameObject& gameObject)
    {
        Zorva::Component* component = ProduceComponent(gameObject, T::kClassID, nullptr, nullptr);
        EXPECT_NE(component, nullptr) << T::GetClassStringStatic();
        return *static_cast<T*>(component);
    }
    // The same by class ID.
    Zorva::Component& AttachClass(Zorva::GameObject& gameObject, int classID)
    {
        Zorva::Component* component = ProduceComponent(gameObject, classID, nullptr, nullptr);
        EXPECT_NE(component, nullptr) << classID;
        return *component;
    }
    // The class names of the game object's entries, in order.
    static std::vector<std::string> ClassNames(Zorva::GameObject& gameObject);

    std::vector<SInt32> m_GameObjects;

private:
    std::vector<SInt32> m_GameObjectsBefore; // ascending
};
