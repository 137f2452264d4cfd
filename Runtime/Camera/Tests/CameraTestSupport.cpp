/*
 * Builds a small world for camera tests, with a scene, a render manager and a time manager, and
 * records the messages that its renderers and camera listeners receive. The handlers append to one
 * shared log, then run a test's own hook if it has set one; Logged reads the log back by message.
 * RenderFrame plays one frame in order: expire the previous one, bring dirty renderers up to date,
 * then render.
 */
#include "Runtime/Camera/Tests/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
// Entries read "name:message", the form Logged takes apart, for example "Cube:OnBecameVisible".
void Log(Object* receiver, int messageID, const MessageData&)
{
    Zorva::Component& component = *static_cast<Zorva::Component*>(receiver);
    CameraTestLog().push_back(std::string(component.GetName()) + ":" +
                              GetMessageHandler().MessageIDToName(messageID));
}

// Logs before running the hook, so the entry is made while the renderer is still intact even if
// the hook disables or destroys it.
void WillRenderObject(Object* receiver, int messageID, const MessageData& data)
{
    Log(receiver, messageID, data);
    TestRenderer& renderer = *static_cast<TestRenderer*>(receiver);
    if (renderer.onWillRenderObject)
        renderer.onWillRenderObject();
}

void PreCull(Object* receiver, int messageID, const MessageData& data)
{
    Log(receiver, messageID, data);
    CameraListener& listener = *static_cast<CameraListener*>(receiver);
    if (listener.onPreCull)
        listener.onPreCull();
}

void PreRender(Object* receiver, int messageID, const MessageData& data)
{
    Log(receiver, messageID, data);
    CameraListener& listener = *static_cast<CameraListener*>(receiver);
    if (listener.onPreRender)
        listener.onPreRender();
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(TestRenderer, &TestRenderer::InitializeClass, nullptr)
IMPLEMENT_CLASS_WITH_CALLBACKS(CameraListener, &CameraListener::InitializeClass, nullptr)

std::vector<std::string>& CameraTestLog()
{
    static std::vector<std::string> log;
    return log;
}

void TestRenderer::InitializeClass()
{
    RegisterMessageCallback(ClassID_TestRenderer, kOnBecameVisible, &Log);
    RegisterMessageCallback(ClassID_TestRenderer, kOnBecameInvisible, &Log);
    RegisterMessageCallback(ClassID_TestRenderer, kOnWillRenderObject, &WillRenderObject);
}

void CameraListener::InitializeClass()
{
    RegisterMessageCallback(ClassID_CameraListener, kOnPreCull, &PreCull);
    RegisterMessageCallback(ClassID_CameraListener, kOnPreRender, &PreRender);
    RegisterMessageCallback(ClassID_CameraListener, kOnPostRender, &Log);
}

// The test classes, and those RegisterMoreClasses adds, have to be registered before
// InitializeClassRegistry. The message callbacks come from the InitializeClass functions, so
// BuildMessageHandlers runs after InitializeAllClasses.
void CameraTest::SetUp()
{
    ResetClassRegistryForTests();
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    RegisterClass_TestRenderer();
    RegisterClass_CameraListener();
    RegisterMoreClasses();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    ResetComponentRequirementsForTests();
    RegisterDefaultTagsAndLayers();
    // The log is a static that outlives the fixture, so entries of an earlier test would otherwise
    // show up in this one.
    CameraTestLog().clear();

    m_RenderManager = static_cast<RenderManager*>(CreateDefaultGameManager(ClassID_RenderManager));
    SetGameManager(kRenderManager, m_RenderManager);
    m_Scene = static_cast<Zorva::Scene*>(CreateDefaultGameManager(ClassID_Scene));
    SetGameManager(kScene, m_Scene);
    m_RenderManager->SetWindowRect(Rectf(0.0f, 0.0f, 480.0f, 320.0f));
    m_TimeManager = static_cast<TimeManager*>(CreateDefaultGameManager(ClassID_TimeManager));
    SetGameManager(kTimeManager, m_TimeManager);
}

void CameraTest::TearDown()
{
    // Objects are kept by instance ID because a test may have destroyed some already; those fail
    // the cast and are skipped. The rest go before the scene, so renderers can still leave it.
    for (SInt32 instanceID : m_GameObjects)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DeleteGameObjectAndComponents(*gameObject);
    m_GameObjects.clear();
    DestroyObject(m_Scene);
    DestroyObject(m_RenderManager);
    DestroyObject(m_TimeManager);
    Renderer::UpdateDirtyRenderers();
    // Catches a slot whose node never gave it up, whichever way its renderer left the scene.
    EXPECT_EQ(0, GetSceneSlotsInUse());
    TearDownObjectModel();
}

Camera& CameraTest::NewCamera(const char* name, float depth, const Vector3f& position)
{
    Zorva::GameObject& gameObject = NewGameObject(name);
    Attach<Transform>(gameObject).SetPosition(position);
    Attach<CameraListener>(gameObject);
    Camera& camera = Attach<Camera>(gameObject);
    camera.SetDepth(depth);
    Reinsert(camera);
    return camera;
}

// Layer and position are set before the renderer is attached, and draining the dirty list brings
// its scene node up to date at once, so a test can cull without rendering a frame first.
TestRenderer& CameraTest::NewRenderer(const char* name, const Vector3f& position, int layer)
{
    Zorva::GameObject& gameObject = NewGameObject(name);
    gameObject.SetLayer(layer);
    Attach<Transform>(gameObject).SetPosition(position);
    TestRenderer& renderer = Attach<TestRenderer>(gameObject);
    Renderer::UpdateDirtyRenderers();
    return renderer;
}

// Registers the camera afresh, so that a depth set after it was attached counts in the manager.
void CameraTest::Reinsert(Camera& camera)
{
    camera.UnregisterFromManager();
    camera.RegisterWithManager();
}

std::vector<std::string> CameraTest::Logged(const char* message)
{
    std::vector<std::string> names;
    const std::string suffix = std::string(":") + message;
    // The colon in the suffix makes the whole message name match. For "Cube:OnBecameVisible" the
    // suffix has 16 of 20 characters, so the comparison starts at 4 and "Cube" is kept. An entry
    // with an empty name is left out.
    for (const std::string& entry : CameraTestLog())
        if (entry.size() > suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(entry.substr(0, entry.size() - suffix.size()));
    return names;
}

// The count is read before Update moves the time on. In the other order the stamps of the frame
// just rendered would no longer match, and renderers still in view would be reported invisible.
void CameraTest::ExpireFrame()
{
    m_Scene->NotifyInvisible(m_TimeManager->GetFrameCount());
    m_TimeManager->Update();
}

// Expiry comes first, so a renderer that drops out of view in this frame gets its
// "OnBecameInvisible" at the next RenderFrame or ExpireFrame.
void CameraTest::RenderFrame()
{
    ExpireFrame();
    Renderer::UpdateDirtyRenderers();
    m_RenderManager->RenderOffscreenCameras();
    m_RenderManager->RenderCameras();
}
