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

void PhysicsTest::SetUp()
{
    ResetClassRegistryForTests();
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    RegisterClass_ContactListener();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    ResetComponentRequirementsForTests();
    RegisterDefaultTagsAndLayers();
    GetManagerTable().FillClassIDs();

    m_Time = static_cast<TimeManager*>(CreateDefaultGameManager(ClassID_TimeManager));
    SetGameManager(kTimeManager, m_Time);
    ASSERT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), 0.02f);
    m_Manager = static_cast<PhysicsManager*>(CreateDefaultGameManager(ClassID_PhysicsManager));
    SetGameManager(kPhysicsManager, m_Manager);
    m_Manager->AwakeAfterLoad(0);
    ASSERT_NE(GetPhysicsScene(), nullptr);
}

void PhysicsTest::TearDown()
{
    for (SInt32 instanceID : m_GameObjects)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DeleteGameObjectAndComponents(*gameObject);
    m_GameObjects.clear();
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
    m_GameObjects.push_back(gameObject->GetInstanceID());
    Transform& transform = Attach<Transform>(*gameObject);
    if (parent != nullptr)
        transform.SetParent(parent, 0);
    transform.SetPosition(position);
    return *gameObject;
}

void PhysicsTest::FixedSteps(int count)
{
    for (int i = 0; i < count; ++i)
        m_Manager->FixedStep();
}
