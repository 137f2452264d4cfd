/*
 * Sets up and takes down the object model that the physics tests run in, and turns messages into
 * log entries the tests can compare. SetUp registers classes and message handlers first and then
 * creates the time manager and the physics manager, while TearDown removes game objects before
 * managers. Messages to a ReportRecorder go through one callback, Record, into a static log shared
 * by all recorders, which SetUp clears so that no test sees another's entries.
 */
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

IMPLEMENT_CLASS(ContactListener)
IMPLEMENT_CLASS_WITH_CALLBACKS(ReportRecorder, &ReportRecorder::InitializeClass, nullptr)

std::vector<ReceivedReport> ReportRecorder::log;

namespace
{
void Record(Object* receiver, int messageID, const MessageData& data)
{
    // The cast holds because this callback is registered for ReportRecorder's class ID alone.
    auto& recorder = *static_cast<ReportRecorder*>(receiver);
    if (messageID == kTransformChanged.messageID && !recorder.recordTransformChanges)
        return;
    ReceivedReport report;
    report.message = GetMessageHandler().MessageIDToName(messageID);
    report.receiver = recorder.GetGameObject()->GetInstanceID();
    // The type of the message data picks the field to fill, and the others keep their defaults.
    // The transform message carries an int and is told apart by its ID. Its value is 1 if
    // character controllers have a callback for it at that moment.
    if (data.type == ClassID_Collider)
        report.argument = data.GetObject();
    else if (data.type == ClassID_float)
        report.value = data.GetFloat();
    else if (messageID == kTransformChanged.messageID)
        report.value = GetMessageHandler().HasMessageCallback(ClassID_CharacterController, messageID) ? 1.0f : 0.0f;
    else if (data.type == ClassID_Collision)
        report.collision = *reinterpret_cast<const CollisionRecord*>(data.data);
    ReportRecorder::log.push_back(report);
    // The entry is logged before the hook runs, so a hook finds its own message in the log. The
    // reference it gets points into the vector and holds until another report is added.
    if (recorder.onReport)
        recorder.onReport(recorder, ReportRecorder::log.back());
}
} // namespace

void ReportRecorder::InitializeClass()
{
    for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
        RegisterMessageCallback(ClassID_ReportRecorder, *message, &Record, ClassID_Collider);
    for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
        RegisterMessageCallback(ClassID_ReportRecorder, *message, &Record, ClassID_Collision);
    RegisterMessageCallback(ClassID_ReportRecorder, kOnJointBreak, &Record, ClassID_float);
    RegisterMessageCallback(ClassID_ReportRecorder, kTransformChanged, &Record, ClassID_int);
}

void PhysicsTest::SetUp()
{
    // The order matters: both test classes must be registered before the registry is initialized,
    // and the message handlers are built after class initialization, where the recorder registers
    // its callbacks.
    ResetClassRegistryForTests();
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    RegisterClass_ContactListener();
    RegisterClass_ReportRecorder();
    ReportRecorder::log.clear();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    ResetComponentRequirementsForTests();
    RegisterDefaultTagsAndLayers();
    GetManagerTable().FillClassIDs();

    m_Time = static_cast<TimeManager*>(CreateDefaultGameManager(ClassID_TimeManager));
    SetGameManager(kTimeManager, m_Time);
    // The distances and step counts the tests expect are worked out for this step length.
    ASSERT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), 0.02f);
    m_Manager = static_cast<PhysicsManager*>(CreateDefaultGameManager(ClassID_PhysicsManager));
    SetGameManager(kPhysicsManager, m_Manager);
    m_Manager->AwakeAfterLoad(0);
    ASSERT_NE(GetPhysicsScene(), nullptr);
}

void PhysicsTest::TearDown()
{
    // Objects are kept by instance ID because a test may already have destroyed some. Their lookup
    // then gives null and they are passed over.
    for (SInt32 instanceID : m_GameObjects)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DeleteGameObjectAndComponents(*gameObject);
    m_GameObjects.clear();
    // Just the tests that created build settings have any to destroy.
    if (BuildSettings* settings = GetBuildSettings())
        DestroyObject(settings);
    DestroyObject(m_Manager);
    DestroyObject(m_Time);
    CleanupAllClasses();
}

Zorva::GameObject& PhysicsTest::NewGameObject(const char* name, const Vector3f& position, Transform* parent,
                                              bool active)
{
    auto* gameObject = static_cast<Zorva::GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    if (active)
        gameObject->Activate();
    // Listed before anything is attached, so tear-down can find the object from here on.
    m_GameObjects.push_back(gameObject->GetInstanceID());
    Transform& transform = Attach<Transform>(*gameObject);
    if (parent != nullptr)
        transform.SetParent(parent, 0);
    // Set after the parent, so the position asked for is the final one, whatever the change of
    // parent did to it.
    transform.SetPosition(position);
    return *gameObject;
}

void PhysicsTest::FixedSteps(int count)
{
    for (int i = 0; i < count; ++i)
        m_Manager->FixedStep();
}
