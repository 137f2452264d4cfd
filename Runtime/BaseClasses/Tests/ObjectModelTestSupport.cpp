/*
 * Builds the object model around a test and supplies components that write down the calls they
 * get. SetUpObjectModel registers classes, numbers messages, runs the class initialisers and then
 * builds the handler tables; the later steps rely on the earlier ones. Messages reach a recorder
 * through the callbacks registered here, which funnel into Record. The fixture tracks game objects
 * by instance ID, so tear-down can delete what a test left behind before the classes are cleaned
 * up.
 */
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"

namespace
{
// The cast is unchecked, so register callbacks that end here for TestRecorder or its subclasses
// alone.
void Record(Object* receiver, int messageID, const MessageData& data, bool throughOverride)
{
    TestRecorder& recorder = *static_cast<TestRecorder*>(receiver);
    // The hook gets this local copy, not the stored element: a hook that sends further messages
    // can grow the vector and move its elements.
    ReceivedMessage message{messageID, data, throughOverride};
    recorder.messages.push_back(message);
    if (recorder.onMessage)
        recorder.onMessage(recorder, message);
}

void RecordMessage(Object* receiver, int messageID, const MessageData& data)
{
    Record(receiver, messageID, data, false);
}

void RecordOverriddenMessage(Object* receiver, int messageID, const MessageData& data)
{
    Record(receiver, messageID, data, true);
}

void InitializeTestRecorder()
{
    RegisterMessageCallback(ClassID_TestRecorder, kLayersChanged, &RecordMessage);
    RegisterMessageCallback(ClassID_TestRecorder, kDidAddComponent, &RecordMessage, ClassID_Component);
    RegisterMessageCallback(ClassID_TestRecorder, kTransformChanged, &RecordMessage, ClassID_int);
    RegisterMessageCallback(ClassID_TestRecorder, kOnApplicationPause, &RecordMessage);
}

void InitializeTestOverridingRecorder()
{
    // The flag set by this callback lets a test tell the subclass's own registration from the
    // inherited one.
    RegisterMessageCallback(ClassID_TestOverridingRecorder, kLayersChanged, &RecordOverriddenMessage);
}
} // namespace

void TestRecorder::RecordMessage(Object* receiver, int messageID, const MessageData& data)
{
    Record(receiver, messageID, data, false);
}

IMPLEMENT_CLASS_WITH_CALLBACKS(TestRecorder, &InitializeTestRecorder, nullptr)
IMPLEMENT_CLASS(TestDerivedRecorder)
IMPLEMENT_CLASS_WITH_CALLBACKS(TestOverridingRecorder, &InitializeTestOverridingRecorder, nullptr)
IMPLEMENT_CLASS(TestBehaviour)

void TestRecorder::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Recorded before the hooks run, so a hook finds its own awakening already listed.
    awakeModes.push_back(mode);
    if (onAwake)
        onAwake(*this, mode);
    if (onAnyAwake)
        onAnyAwake(*this, mode);
}

// Shared by all recorders and not reset in this fixture's own code; a test that sets it should
// clear it, above all when it captures locals.
std::function<void(TestRecorder&, int)> TestRecorder::onAnyAwake;

void TestRecorder::Deactivate(int mode)
{
    deactivateModes.push_back(mode);
    if (onDeactivate)
        onDeactivate(*this, mode);
}

void TestRecorder::WillBeDestroyed()
{
    ++willBeDestroyedCalls;
    if (onWillBeDestroyed)
        onWillBeDestroyed(*this);
}

// Matches by message number, so the identifiers must have been numbered by SetUpObjectModel. Gives
// an empty vector when nothing matches.
std::vector<MessageData> TestRecorder::MessagesOf(const MessageIdentifier& message) const
{
    std::vector<MessageData> result;
    for (const ReceivedMessage& received : messages)
        if (received.messageID == message.messageID)
            result.push_back(received.data);
    return result;
}

void TestBehaviour::Update()
{
    if (callLog != nullptr)
        callLog->push_back(label);
    if (onUpdate)
        onUpdate(*this);
}

void TestBehaviour::FixedUpdate()
{
    // The prefix keeps both passes apart in one log: label "a" gives "a" from Update and "fixed a"
    // from here.
    if (callLog != nullptr)
        callLog->push_back("fixed " + label);
}

void TestBehaviour::RegisterWithManager()
{
    ++registerCalls;
    // One node per manager, as the behaviour is in both lists at once. Set key before this runs.
    GetBehaviourManager()->AddBehaviour(m_UpdateNode, key);
    GetFixedBehaviourManager()->AddBehaviour(m_FixedNode, key);
}

void TestBehaviour::UnregisterFromManager()
{
    ++unregisterCalls;
    GetBehaviourManager()->RemoveBehaviour(m_UpdateNode);
    GetFixedBehaviourManager()->RemoveBehaviour(m_FixedNode);
}

void SetUpObjectModel(const std::function<void()>& extraMessages, const std::function<void()>& extraClasses)
{
    ResetClassRegistryForTests();
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    RegisterClass_TestRecorder();
    RegisterClass_TestDerivedRecorder();
    RegisterClass_TestOverridingRecorder();
    RegisterClass_TestBehaviour();
    if (extraClasses)
        extraClasses();
    InitializeClassRegistry();
    // Comes before the class initialisers, whose callbacks are registered against these messages.
    BuildMessageIdentifiers();
    InitializeAllClasses();
    if (extraMessages)
        extraMessages();
    BuildMessageHandlers();
    ResetComponentRequirementsForTests();
    RegisterDefaultTagsAndLayers();
}

void TearDownObjectModel()
{
    CleanupAllClasses();
}

namespace
{
// By class ID: the first call comes before the class registry is set up.
std::vector<SInt32> LiveGameObjectIDs()
{
    std::vector<SInt32> ids;
    ForEachLiveObject(
        [&](Object* object)
        {
            if (object->GetClassID() == ClassID_GameObject)
                ids.push_back(object->GetInstanceID());
        });
    // TearDown searches this list with binary_search, which needs ascending order.
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

// The fixture is constructed before SetUp, so game objects that already exist are noted and later
// spared.
ObjectModelTest::ObjectModelTest() : m_GameObjectsBefore(LiveGameObjectIDs()) {}

void ObjectModelTest::TearDown()
{
    // IDs may repeat. With -20 alive before, -30 listed and -32 a clone's child, this becomes -30,
    // -32, -30; the second -30 no longer resolves and is skipped.
    std::vector<SInt32> doomed = m_GameObjects;
    for (SInt32 instanceID : LiveGameObjectIDs())
        if (!std::binary_search(m_GameObjectsBefore.begin(), m_GameObjectsBefore.end(), instanceID))
            doomed.push_back(instanceID);
    for (SInt32 instanceID : doomed)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DeleteGameObjectAndComponents(*gameObject);
    // Comes after the deletions, since UnregisterFromManager needs the behaviour managers that
    // this removes.
    TearDownObjectModel();
}

Zorva::GameObject& ObjectModelTest::NewGameObject(const char* name, bool active)
{
    // Instance ID 0 asks for a fresh run-time ID.
    auto* gameObject = static_cast<Zorva::GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    if (active)
        gameObject->Activate();
    // Keeps the ID, not the address, so a test may delete the object itself.
    m_GameObjects.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

std::vector<std::string> ObjectModelTest::ClassNames(Zorva::GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(ClassIDToName(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}
