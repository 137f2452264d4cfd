// Culling through the scene registry: slots shared by the cameras of a
// frame, the visibility messages, layer masks and per-layer far distances,
// the recursion refusal, registration through the dirty list, the lightmap
// index and a renderer destroyed on its own.
#include "Runtime/Camera/Tests/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"

namespace
{
std::vector<std::string> Visibility()
{
    std::vector<std::string> events;
    for (const std::string& entry : CameraTestLog())
        if (entry.find("Became") != std::string::npos)
            events.push_back(entry);
    return events;
}

TEST_F(CameraTest, TwoCamerasShareOneSlotAndInvisibilityWaitsForAWholeUnseenFrame)
{
    NewCamera("left", 0);
    NewCamera("right", 1);
    TestRenderer& box = NewRenderer("box", Vector3f(0, 0, 5));
    RenderFrame();
    EXPECT_EQ(Visibility(), (std::vector<std::string>{"box:OnBecameVisible"}));
    EXPECT_EQ(GetSceneSlotsInUse(), 1);
    EXPECT_EQ(box.GetSceneNode().slot->frameStamp, m_TimeManager->GetFrameCount());

    RenderFrame(); // seen again: nothing new
    EXPECT_EQ(Visibility().size(), 1u);

    box.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -5)); // behind both cameras
    RenderFrame();
    EXPECT_EQ(Visibility().size(), 1u) << "still held through the frame it was not seen in";
    ExpireFrame();
    EXPECT_EQ(Visibility(), (std::vector<std::string>{"box:OnBecameVisible", "box:OnBecameInvisible"}));
    EXPECT_EQ(GetSceneSlotsInUse(), 0);
}

TEST_F(CameraTest, LayerMaskAndPerLayerFarDistance)
{
    Camera& camera = NewCamera("camera");
    struct Case
    {
        const char* name;
        int layer;
        UInt32 mask;
        float layerDistance; // for layer 5; 0 keeps the far plane
        bool visible;
    } cases[] = {
        {"all layers", 5, 0xFFFFFFFFu, 0, true},
        {"mask without layer 5", 5, ~(1u << 5), 0, false},
        {"mask of layer 5 only", 5, 1u << 5, 0, true},
        {"layer 5 ends at 10", 5, 0xFFFFFFFFu, 10, false},
        {"layer 5 ends at 30", 5, 0xFFFFFFFFu, 30, true},
        {"another layer's distance", 4, 0xFFFFFFFFu, 10, true},
        {"mask 0", 5, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        TestRenderer& box = NewRenderer(c.name, Vector3f(0, 0, 20), c.layer);
        camera.SetCullingMask(c.mask);
        camera.SetLayerCullDistance(5, c.layerDistance);
        RenderFrame();
        EXPECT_EQ(box.IsVisibleInScene(), c.visible) << c.name;
        EXPECT_EQ(camera.GetVisibleList().size(), c.visible ? 1u : 0u) << c.name;
        DestroyObjectAndComponents(box.GetGameObject(), true);
    }
}

TEST_F(CameraTest, WillRenderObjectIsSentOncePerCameraAndARecursiveCullIsRefused)
{
    Camera& camera = NewCamera("camera");
    Camera& other = NewCamera("other", 1);
    TestRenderer& box = NewRenderer("box", Vector3f(0, 0, 5));
    box.wantsWillRenderObject = true;
    box.GetGameObject()->RefreshSupportedMessages();

    LogCapture log;
    int calls = 0;
    box.onWillRenderObject = [&]
    {
        if (++calls == 1)
        {
            camera.Cull(); // inside its own cull
            other.Cull();  // another camera's cull works
        }
    };
    RenderFrame();
    EXPECT_TRUE(log.Contains("Recursive culling with the same camera is not possible"));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].file, "Runtime/Camera/Culler");
    EXPECT_EQ(log.Messages()[0].line, 187);
    // The camera's cull emptied its list before refusing; the other camera saw the box.
    EXPECT_EQ(other.GetVisibleList().size(), 1u);
    // camera (outer), other (nested), other (its own turn).
    EXPECT_EQ(calls, 3);
}

TEST_F(CameraTest, ARendererRemovedDuringACamerasRenderIsSkippedAndNeverReadAfterItsRelease)
{
    // The victim is in the camera's visible list (and its will-render list, after the watcher) when a
    // script takes it out; the sanitized build catches a read of the released renderer or slot. The
    // draws themselves are checked with a device (RenderLoopTests).
    const struct
    {
        const char* message;
        bool destroy; // else disabled
    } cases[] = {
        {"OnWillRenderObject", false},
        {"OnWillRenderObject", true},
        {"OnPreRender", false},
        {"OnPreRender", true},
    };
    for (const auto& c : cases)
    {
        const std::string name = std::string(c.message) + (c.destroy ? " destroys" : " disables");
        Camera& camera = NewCamera("camera");
        TestRenderer& watcher = NewRenderer("watcher", Vector3f(0, 0, 4));
        TestRenderer& victim = NewRenderer("victim", Vector3f(0, 0, 5));
        TestRenderer& other = NewRenderer("other", Vector3f(0, 0, 6));
        for (TestRenderer* renderer : {&watcher, &victim})
        {
            renderer->wantsWillRenderObject = true;
            renderer->GetGameObject()->RefreshSupportedMessages();
        }
        const SInt32 victimID = victim.GetGameObject()->GetInstanceID();
        bool removed = false;
        auto remove = [&]
        {
            if (removed)
                return;
            removed = true;
            auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(victimID));
            if (c.destroy)
                DestroyObjectAndComponents(gameObject, true);
            else
                gameObject->QueryComponent<TestRenderer>()->SetEnabled(false);
        };
        if (std::string(c.message) == "OnWillRenderObject")
            watcher.onWillRenderObject = remove;
        else
            camera.GetGameObject()->QueryComponent<CameraListener>()->onPreRender = remove;

        CameraTestLog().clear();
        RenderFrame();
        ASSERT_TRUE(removed) << name;
        EXPECT_FALSE(c.destroy ? InstanceIDToObject(victimID) != nullptr : victim.IsInScene()) << name;
        // The watcher's message came before the victim's turn: the victim hears none.
        const std::vector<std::string> heard = std::string(c.message) == "OnWillRenderObject"
                                                   ? std::vector<std::string>{"watcher"}
                                                   : std::vector<std::string>{"watcher", "victim"};
        EXPECT_EQ(Logged("OnWillRenderObject"), heard) << name;
        EXPECT_EQ(GetSceneSlotsInUse(), 2) << name;

        RenderFrame(); // the released slot goes back to the pool
        EXPECT_EQ(camera.GetVisibleList().size(), 2u) << name;
        for (Zorva::GameObject* gameObject :
             {camera.GetGameObject(), watcher.GetGameObject(), other.GetGameObject()})
            DestroyObjectAndComponents(gameObject, true);
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(victimID)))
            DestroyObjectAndComponents(gameObject, true);
        ExpireFrame();
        EXPECT_EQ(GetSceneSlotsInUse(), 0) << name;
    }
}

TEST_F(CameraTest, DisablingIsImmediateEnablingWaitsForTheNextStep)
{
    NewCamera("camera");
    TestRenderer& box = NewRenderer("box", Vector3f(0, 0, 5));
    RenderFrame();
    ASSERT_TRUE(box.IsVisibleInScene());

    box.SetEnabled(false);
    EXPECT_EQ(Visibility(), (std::vector<std::string>{"box:OnBecameVisible", "box:OnBecameInvisible"}));
    EXPECT_FALSE(box.IsInScene());
    EXPECT_EQ(GetSceneSlotsInUse(), 0);

    box.SetEnabled(true);
    EXPECT_FALSE(box.IsInScene()) << "registered by the next drain of the dirty list";
    Renderer::UpdateDirtyRenderers();
    EXPECT_TRUE(box.IsInScene());
    EXPECT_EQ(Visibility().size(), 2u) << "visible only when a camera sees it";
    RenderFrame();
    EXPECT_EQ(Visibility().size(), 3u);

    // Deactivating the game object takes it out as well.
    box.GetGameObject()->Deactivate(0);
    EXPECT_FALSE(box.IsInScene());
    EXPECT_EQ(Visibility().back(), "box:OnBecameInvisible");
}

TEST_F(CameraTest, LightmapIndex)
{
    TestRenderer& box = NewRenderer("box", Vector3f(0, 0, 5));
    struct Case
    {
        int index;
        int readBack;
        bool lightmapped;
        bool logged;
    } cases[] = {{0, 0, true, false},   {253, 253, true, false}, {254, 254, false, false},
                 {-1, -1, false, false}, {256, -1, false, true}, {-2, -1, false, true}};
    for (const Case& c : cases)
    {
        LogCapture log;
        box.SetLightmapIndex(c.index);
        EXPECT_EQ(box.GetLightmapIndexInt(), c.readBack) << c.index;
        EXPECT_EQ(box.IsLightmapped(), c.lightmapped) << c.index;
        EXPECT_EQ(log.Contains("Lightmap index must be less than 256"), c.logged) << c.index;
    }
}

TEST_F(CameraTest, MaterialSlotsAndSubsetIndices)
{
    TestRenderer& box = NewRenderer("box", Vector3f(0, 0, 5));
    EXPECT_EQ(box.GetMaterialCount(), 1); // a new renderer has one slot
    box.SetMaterialCount(3);
    EXPECT_EQ(box.GetSubsetIndex(2), 2);
    box.GetSubsetIndices() = {7, 8, 9};
    box.SetMaterialCount(5);
    EXPECT_EQ(box.GetSubsetIndices(), (std::vector<UInt32>{7, 8, 9, 3, 4}));
    EXPECT_EQ(box.GetSubsetIndex(1), 8);
}

TEST_F(CameraTest, ARendererDestroyedOnItsOwnLeavesTheSceneAndItsSlot)
{
    Camera& camera = NewCamera("camera");
    TestRenderer& box = NewRenderer("box", Vector3f(0, 0, 5));
    TestRenderer& crate = NewRenderer("crate", Vector3f(0, 0, 6));
    TestRenderer& other = NewRenderer("other", Vector3f(0, 0, 7));
    RenderFrame();
    ASSERT_EQ(GetSceneSlotsInUse(), 3);

    // The component alone, through the removal path (deactivated first: it says goodbye).
    DestroyObjectAndComponents(&box, true);
    EXPECT_EQ(Visibility().back(), "box:OnBecameInvisible");
    EXPECT_EQ(GetSceneSlotsInUse(), 2);
    // Deleted without any callback: only its destructor can take it out of the scene.
    DeleteGameObjectAndComponents(*crate.GetGameObject());
    EXPECT_EQ(GetSceneSlotsInUse(), 1);
    EXPECT_EQ(m_Scene->GetDynamicNodeCount(), 1);

    RenderFrame();
    EXPECT_EQ(camera.GetVisibleList().size(), 1u);
    EXPECT_TRUE(other.IsVisibleInScene());
    ExpireFrame();
}

TEST_F(CameraTest, FlushAllEmptiesEveryVisibleListAndReleasesEverySlot)
{
    Camera& camera = NewCamera("camera");
    NewRenderer("box", Vector3f(0, 0, 5));
    RenderFrame();
    ASSERT_EQ(camera.GetVisibleList().size(), 1u);
    LogCapture log;
    Culler::FlushAll();
    EXPECT_TRUE(camera.GetVisibleList().empty());
    EXPECT_EQ(GetSceneSlotsInUse(), 0);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Visibility().back(), "box:OnBecameInvisible");
}
} // namespace
