/*
 * Follows a camera's objects from the culled list through sorting and pass selection to the final
 * draws. The fixture owns a render loop context that tests fill by dispatching a camera, then read
 * as opaque and transparent entries. Other tests render a whole frame and look at the device
 * statistics or at the draw counts kept by the test renderers. Several tests loop over cases in
 * one scene and delete their objects after each round, since leftovers would appear in the next
 * round's results.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderTestSupport.h"
#include "Runtime/Camera/RenderLoops/VertexLitLoop.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// The queue goes into the shader's name as well as its tag, so shaders for different queues have
// different names. Offsets are allowed: "Geometry+500" means 2000 + 500 = 2500.
std::string QueueShader(const char* queue)
{
    return std::string("Shader \"Test/Queue ") + queue + "\" { SubShader { Tags {\"Queue\"=\"" + queue +
           "\"} Pass { Color (1,1,1,1) } } }";
}

// Records the queues it is drawn at and what the watched renderers had drawn by then.
class RecordingRenderable : public Renderable
{
public:
    void RenderRenderable(int queue) override
    {
        queues.push_back(queue);
        if (watched != nullptr)
            watchedRendersAtDraw = watched->renders;
    }
    std::vector<int> queues;
    TestRenderer* watched = nullptr;
    // Stays -1 until a draw happens with a watched renderer set, which keeps that state apart from
    // 0, a draw that came before the watched renderer's own.
    int watchedRendersAtDraw = -1;
};

class RenderLoopTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        m_Context = CreateRenderLoopContext();
    }
    void TearDown() override
    {
        // The context goes before the base fixture takes down the device, in reverse order of
        // SetUp.
        DeleteRenderLoopContext(m_Context);
        RenderTest::TearDown();
    }

    // The list sets the number of slots, and a null entry leaves its slot without a material. The
    // count is set first because the materials are assigned by slot index.
    TestRenderer& NewRendererWith(const char* name, const Vector3f& position,
                                  const std::vector<Zorva::Material*>& materials)
    {
        TestRenderer& renderer = NewRenderer(name, position);
        renderer.SetMaterialCount(static_cast<int>(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Zorva::Material>(materials[i]), static_cast<int>(i));
        return renderer;
    }
    // Culls the camera and dispatches its visible list into the test's own context.
    void Dispatch(Camera& camera, int path = kRenderPathVertexLitLoop)
    {
        // Pending renderer changes are applied before the cull, so that new positions, materials
        // and lightmap indices are seen by it.
        Renderer::UpdateDirtyRenderers();
        camera.Cull();
        RenderLoop::Dispatch(camera, *m_Context, path, camera.GetVisibleList(), false);
    }
    // The opaque set's pass entries (the dispatch ran the transparent set last).
    std::vector<int> PassIndices()
    {
        // The pass entries belong to the latest run, so the opaque set is run again to get its
        // own. This draws those objects a second time and raises their draw counts, which matters
        // to a test that checks both.
        m_Context->vertexLitLoop->Run(m_Context->opaque, true);
        std::vector<int> passes;
        // The low byte of the pass word is the pass index; the mask removes what is stored above
        // it.
        for (const VertexLitPassEntry& entry : m_Context->vertexLitLoop->GetPassEntries())
            passes.push_back(static_cast<int>(entry.passWord & 0xFF));
        return passes;
    }
    void RenderCamera()
    {
        // Reset first, so that the statistics cover this one frame.
        m_Device->ResetFrameStats();
        RenderFrame();
    }

    RenderLoopContext* m_Context = nullptr;
};

TEST_F(RenderLoopTest, EntriesSplitAtQueue2500)
{
    Camera& camera = NewCamera("camera");
    std::vector<Zorva::Material*> materials;
    for (const char* queue : {"Geometry", "Geometry+500", "Geometry+501"})
        materials.push_back(NewMaterial(NewShader(QueueShader(queue))));
    // One renderer with three slots yields one entry per slot. Queue 2500 is the last opaque one
    // and 2501 the first transparent one.
    NewRendererWith("three", Vector3f(0, 0, 5), materials);
    Dispatch(camera);
    ASSERT_EQ(m_Context->opaque.size(), 2u);
    ASSERT_EQ(m_Context->transparent.size(), 1u);
    EXPECT_EQ(m_Context->opaque[0].queue, 2000);
    EXPECT_EQ(m_Context->opaque[0].materialIndex, 0);
    EXPECT_EQ(m_Context->opaque[1].queue, 2500);
    EXPECT_EQ(m_Context->opaque[1].materialIndex, 1);
    EXPECT_EQ(m_Context->transparent[0].queue, 2501);
    EXPECT_EQ(m_Context->transparent[0].materialIndex, 2);
    // The object sits 5 units straight ahead of the camera.
    EXPECT_FLOAT_EQ(m_Context->opaque[0].viewDepth, 5.0f);
}

TEST_F(RenderLoopTest, EmptySlotDrawsWithTheDefaultMaterial)
{
    Camera& camera = NewCamera("camera");
    // This is one slot holding no material, not a renderer without slots, so an entry is still
    // expected.
    TestRenderer& renderer = NewRendererWith("empty", Vector3f(0, 0, 5), {nullptr});
    Dispatch(camera);
    ASSERT_EQ(m_Context->opaque.size(), 1u);
    EXPECT_EQ(m_Context->opaque[0].material, Zorva::Material::GetDefault());
    EXPECT_EQ(m_Context->opaque[0].queue, Zorva::Material::GetDefault()->GetRenderQueue());
    EXPECT_EQ(renderer.renders, 1) << "the default shader's pass drew it";
}

TEST_F(RenderLoopTest, DistanceKeys)
{
    struct Case
    {
        bool orthographic;
        bool lateralIsSmaller;
    };
    // Both objects are 5 deep, but one is 2 units to the side. An orthographic camera ignores the
    // offset and gives equal keys. In perspective the object aside is farther away, and as farther
    // means a smaller key, its key must be the lower one.
    for (const Case c : {Case{true, false}, Case{false, true}})
    {
        Camera& camera = NewCamera("camera");
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(10.0f);
        NewRendererWith("centre", Vector3f(0, 0, 5), {nullptr});
        NewRendererWith("aside", Vector3f(2, 0, 5), {nullptr});
        Dispatch(camera);
        ASSERT_EQ(m_Context->opaque.size(), 2u);
        // The order of the entries is not assumed; the centred object is recognised by its bounds
        // at x = 0.
        const RenderObjectData& centre = m_Context->opaque[0].slot->node->worldAABB.m_Center.x == 0
                                             ? m_Context->opaque[0]
                                             : m_Context->opaque[1];
        const RenderObjectData& aside = &centre == &m_Context->opaque[0] ? m_Context->opaque[1] : m_Context->opaque[0];
        if (c.lateralIsSmaller)
            EXPECT_LT(aside.distance, centre.distance);
        else
            EXPECT_EQ(aside.distance, centre.distance);
        EXPECT_EQ(aside.viewDepth, centre.viewDepth);
        // The objects are removed before the second camera is made, so that it sees just its own
        // two. An id whose object is already gone fails the cast and is skipped.
        for (SInt32 id : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(id)))
                DeleteGameObjectAndComponents(*gameObject);
        m_GameObjects.clear();
    }
}

TEST_F(RenderLoopTest, SortOrders)
{
    // queue, batch key, material index, distance, first pass
    struct Row
    {
        SInt16 queue;
        int batchKey;
        int materialIndex;
        float distance;
        bool first;
    };
    // Distances are negative, with the nearest object closest to zero. The trailing numbers are
    // the indices used in the expected orders.
    const Row rows[] = {
        {2000, 0, 0, -10.0f, true}, // 0
        {2000, 0, 0, -1.0f, true},  // 1: nearest
        {1000, 0, 0, -3.0f, true},  // 2: lowest queue
        {2000, 0, 0, -5.0f, false}, // 3: a later pass
        {2000, 5, 0, -20.0f, true}, // 4: statically batched, farthest
        {2000, 0, 1, -2.0f, true},  // 5: second material slot
    };
    std::vector<RenderObjectData> entries;
    std::vector<VertexLitPassEntry> passes;
    for (const Row& row : rows)
    {
        RenderObjectData entry = {};
        entry.queue = row.queue;
        entry.batchKey = row.batchKey;
        entry.materialIndex = row.materialIndex;
        entry.distance = row.distance;
        // The index is taken before the entry is appended, so the current size is the position the
        // entry is about to get.
        passes.push_back(VertexLitPassEntry{static_cast<SInt32>(entries.size()),
                                            row.first ? UInt32(kPassEntryFirst) : UInt32(1)});
        entries.push_back(entry);
    }
    struct Order
    {
        bool opaque;
        std::vector<int> expected;
    };
    // Opaque entries go by queue, then first passes before later ones, batch key, material slot
    // and at last nearest first: row 5 is near but follows row 0 because of its slot. Transparent
    // entries go by queue and then farthest first, so row 4 at -20 leads queue 2000 despite its
    // batch key.
    for (const Order& order : {Order{true, {2, 1, 0, 5, 4, 3}}, Order{false, {2, 4, 0, 3, 5, 1}}})
    {
        std::vector<VertexLitPassEntry> sorted = passes;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  {
                      // The comparison needs both kinds of record: the first-pass flag is in the
                      // pass entry, the other keys are in the object's entry.
                      return order.opaque ? VertexLitLoop::OpaqueLess(entries[a.entryIndex], entries[b.entryIndex], a, b)
                                          : VertexLitLoop::TransparentLess(entries[a.entryIndex], entries[b.entryIndex],
                                                                           a, b);
                  });
        std::vector<int> indices;
        for (const VertexLitPassEntry& entry : sorted)
            indices.push_back(entry.entryIndex);
        EXPECT_EQ(indices, order.expected) << (order.opaque ? "opaque" : "transparent");
    }
}

TEST_F(RenderLoopTest, PassesThatApplyToVertexLitDrawing)
{
    Shader* shader = NewShader(R"(Shader "Test/Modes" { SubShader {
        Pass { Tags {"LightMode"="ForwardBase"} Color (1,1,1,1) }
        Pass { Tags {"LightMode"="ShadowCaster"} Color (1,1,1,1) }
        Pass { Tags {"LightMode"="Vertex"} Color (1,1,1,1) }
        Pass { Tags {"LightMode"="Vertex" "RequireOptions"="SoftVegetation"} Color (1,1,1,1) }
        Pass { Tags {"LightMode"="VertexLM"} Color (1,1,1,1) }
    } })");
    Camera& camera = NewCamera("camera");
    NewRendererWith("modes", Vector3f(0, 0, 5), {NewMaterial(shader)});
    struct Case
    {
        bool softVegetation;
        std::vector<int> passes;
    };
    // Passes count from 0 in source order. Only the two "Vertex" passes apply to an object without
    // a lightmap, and pass 3 also needs soft vegetation to be on.
    for (const Case& c : {Case{false, {2}}, Case{true, {2, 3}}})
    {
        // The current level is handed out as const, so the cast changes the live settings in
        // place. They are created anew for each test, which keeps the change from reaching another
        // one.
        const_cast<QualitySetting&>(m_Quality->GetCurrent()).softVegetation = c.softVegetation;
        Dispatch(camera);
        EXPECT_EQ(PassIndices(), c.passes) << c.softVegetation;
    }
}

TEST_F(RenderLoopTest, LightmappedObjectsNeedALightmappedTechnique)
{
    auto* lightmap = static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
    lightmap->Reset();
    ASSERT_TRUE(lightmap->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    auto* settings = static_cast<LightmapSettings*>(CreateDefaultGameManager(ClassID_LightmapSettings));
    SetGameManager(kLightmapSettings, settings);
    LightmapData data;
    data.m_Lightmap = PPtr<Texture2D>(lightmap);
    settings->AppendLightmaps({data});
    // Index 0 must resolve to a real texture before the cases below can use it as a lightmap.
    ASSERT_NE(settings->GetResolvedLightmaps()[0].lightmap, 0u);

    Shader* unlitOnly = NewShader(R"(Shader "Test/UnlitOnly" { SubShader { Pass { Color (1,1,1,1) } } })");
    Shader* both = NewShader(R"(Shader "Test/Both" { SubShader {
        Pass { Tags {"LightMode"="Vertex"} Color (1,1,1,1) }
        Pass { Tags {"LightMode"="VertexLM"} Color (1,1,1,1) }
    } })");
    Camera& camera = NewCamera("camera");
    struct Case
    {
        Shader* shader;
        int lightmapIndex;
        std::vector<int> passes;
    };
    // Index -1 means no lightmap. With index 0 the shader needs a "VertexLM" pass: the first
    // shader has none and draws nothing, the second switches from pass 0 to pass 1.
    const Case cases[] = {
        {unlitOnly, -1, {0}},
        {unlitOnly, 0, {}}, // no technique for lightmapped renderers
        {both, -1, {0}},
        {both, 0, {1}},
    };
    for (const Case& c : cases)
    {
        TestRenderer& renderer = NewRendererWith("object", Vector3f(0, 0, 5), {NewMaterial(c.shader)});
        renderer.SetLightmapIndex(c.lightmapIndex);
        Dispatch(camera);
        EXPECT_EQ(PassIndices(), c.passes) << c.shader->GetName() << " " << c.lightmapIndex;
        // Removed at once, so that the next case finds a single object in view.
        DeleteGameObjectAndComponents(*renderer.GetGameObject());
    }
    // The manager is unregistered before it is destroyed, so the global slot does not keep a dead
    // pointer. The base fixture knows neither the settings nor the texture, so both are destroyed
    // here.
    SetGameManager(kLightmapSettings, nullptr);
    DestroyObject(settings);
    DestroyObject(lightmap);
}

TEST_F(RenderLoopTest, StatesThatJoinOneBatch)
{
    m_BuildSettings->SetEnableDynamicBatching(true);
    Shader* onePass = NewShader(kThreeChannelShader);
    Shader* twoPasses = NewShader(R"(Shader "Test/TwoPasses" { SubShader {
        Pass { BindChannels { Bind "Vertex", vertex  Bind "Normal", normal } Color (1,1,1,1) }
        Pass { BindChannels { Bind "Vertex", vertex  Bind "Normal", normal } Color (1,1,1,1) }
    } })");
    NewCamera("camera");
    struct Case
    {
        const char* name;
        Shader* shader;
        int lightmapA;
        int lightmapB;
        int draws;
        int batches;
    };
    // Two equal objects with one pass merge into one draw. Different lightmap indices keep them
    // apart, and two objects with two passes each take 2 * 2 = 4 draws.
    const Case cases[] = {
        {"equal states", onePass, -1, -1, 1, 1},
        {"different lightmap indices", onePass, 3, 4, 2, 0},
        {"multi-pass, not statically batched", twoPasses, -1, -1, 4, 0},
    };
    for (const Case& c : cases)
    {
        Zorva::Material* material = NewMaterial(c.shader);
        Mesh& mesh = NewQuadsMesh(4);
        MeshRenderer& a = NewMeshRenderer("a", &mesh, material, Vector3f(0, 0, 5));
        MeshRenderer& b = NewMeshRenderer("b", &mesh, material, Vector3f(0.5f, 0, 5));
        a.SetLightmapIndex(c.lightmapA);
        b.SetLightmapIndex(c.lightmapB);
        RenderCamera();
        EXPECT_EQ(Stats().drawCalls, c.draws) << c.name;
        EXPECT_EQ(Stats().batches, c.batches) << c.name;
        DeleteGameObjectAndComponents(*a.GetGameObject());
        DeleteGameObjectAndComponents(*b.GetGameObject());
    }
}

TEST_F(RenderLoopTest, CustomRenderablesDrawAtTheirQueue)
{
    NewCamera("camera");
    // These live on the stack while the render manager keeps their addresses, so they must be
    // removed before the test returns. An ASSERT added in between would leave the function early
    // and skip that.
    RecordingRenderable early, halo, late;
    m_RenderManager->AddRenderable(&early, 1000);
    m_RenderManager->AddRenderable(&halo, 3000);
    m_RenderManager->AddRenderable(&late, 6000);
    RenderCamera();
    EXPECT_EQ(early.queues, std::vector<int>{1000}) << "no entries at all";
    EXPECT_EQ(halo.queues, std::vector<int>{3000});
    EXPECT_TRUE(late.queues.empty()) << "beyond the transparent range";

    // With transparent entries at 2600 and 3000 the halo comes between them.
    TestRenderer& before = NewRendererWith("before", Vector3f(0, 0, 5),
                                           {NewMaterial(NewShader(QueueShader("Transparent-400")))});
    TestRenderer& after = NewRendererWith("after", Vector3f(0, 0, 6),
                                          {NewMaterial(NewShader(QueueShader("Transparent")))});
    // The watched renderer has the halo's own queue, 3000, so a count of 0 at the halo's draw
    // shows that a custom renderable goes before entries of an equal queue.
    halo.watched = &after;
    RenderCamera();
    // One call per frame, and two frames have been rendered.
    EXPECT_EQ(halo.queues.size(), 2u);
    EXPECT_EQ(halo.watchedRendersAtDraw, 0);
    EXPECT_EQ(before.renders, 1);
    EXPECT_EQ(after.renders, 1);
    for (Renderable* renderable : {static_cast<Renderable*>(&early), static_cast<Renderable*>(&halo),
                                   static_cast<Renderable*>(&late)})
        m_RenderManager->RemoveRenderable(renderable);
}

TEST_F(RenderLoopTest, ARendererDisabledByTheCamerasMessagesIsNotDrawn)
{
    for (const bool inWillRenderObject : {true, false})
    {
        const char* name = inWillRenderObject ? "OnWillRenderObject" : "OnPreRender";
        Camera& camera = NewCamera("camera");
        TestRenderer& watcher = NewRendererWith("watcher", Vector3f(0, 0, 4), {nullptr});
        TestRenderer& victim = NewRendererWith("victim", Vector3f(0, 0, 5), {nullptr});
        TestRenderer& other = NewRendererWith("other", Vector3f(0, 0, 6), {nullptr});
        watcher.wantsWillRenderObject = true;
        // The game object has to look up its supported messages again once the flag is set, or the
        // callback would not be sent.
        watcher.GetGameObject()->RefreshSupportedMessages();
        // The lambda refers to this round's victim, which lives until the clean-up at the end of
        // the loop body.
        auto disable = [&victim] { victim.SetEnabled(false); };
        if (inWillRenderObject)
            watcher.onWillRenderObject = disable;
        else
            camera.GetGameObject()->QueryComponent<CameraListener>()->onPreRender = disable;
        RenderCamera();
        EXPECT_EQ(victim.renders, 0) << name;
        EXPECT_EQ(watcher.renders, 1) << name;
        // Placed behind the victim, this one shows that dropping an entry does not stop the ones
        // after it.
        EXPECT_EQ(other.renders, 1) << name;
        // The camera goes too, so the second round starts with one camera, new draw counts and no
        // callbacks from the first.
        for (TestRenderer* renderer : {&watcher, &victim, &other})
            DestroyObjectAndComponents(renderer->GetGameObject(), true);
        DestroyObjectAndComponents(camera.GetGameObject(), true);
    }
}

TEST_F(RenderLoopTest, OtherPathsLogAndDrawNothing)
{
    Camera& camera = NewCamera("camera");
    TestRenderer& renderer = NewRendererWith("unlit", Vector3f(0, 0, 5), {nullptr});
    struct Case
    {
        int path;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {kRenderPathForwardLoop,
         {"Forward rendering loop should never happen on this platform!",
          "Forward rendering loop should never happen on this platform!"}},
        {kRenderPathDeferredLoop,
         {"Pre-pass rendering loop should never happen on this platform!",
          "Forward rendering loop should never happen on this platform!"}},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that a message logged by the case before cannot satisfy
        // this one.
        LogCapture log;
        Dispatch(camera, c.path);
        for (const std::string& message : c.messages)
            EXPECT_TRUE(log.Contains(message)) << c.path << " " << message;
    }
    // Checked after both dispatches, so neither path may have drawn the object.
    EXPECT_EQ(renderer.renders, 0);
}
} // namespace
