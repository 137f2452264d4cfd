/*
 * Checks which mesh a renderer draws, what bounds it reports and how several renderers merge into
 * one draw call. The fixture supplies one shader pass that reads three vertex channels, and the
 * tests build meshes and renderers with the helpers of the shared render fixture. Batching tests
 * turn renderers into batch instances, hand them to the merged draw and compare the device's frame
 * statistics. Those statistics restart with each merged draw, so the numbers describe the latest
 * call alone.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/Tests/RenderTestSupport.h"
#include "Runtime/GfxDevice/opengles/BatchRenderer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
typedef std::vector<UInt32> Indices;

class MeshRendererTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        m_Shader = NewShader(kThreeChannelShader);
        m_Pass = FirstPass(*m_Shader);
        // The batching limit is counted in vertices times channels, so the attribute totals in the
        // tests below hold only while this pass reads exactly three channels.
        ASSERT_EQ(m_Pass->GetDeviceChannels().GetSourceMap(), 0x0Bu) << "position, normal and UV0";
    }

    // The world matrix is computed here and copied into the instance, so a transform moved
    // afterwards needs a new instance. The type is passed by hand and not derived from the matrix,
    // which lets a test claim a mirrored transform without building one.
    BatchInstance Instance(MeshRenderer& renderer, int subset = 0, int type = 0)
    {
        Matrix4x4f world;
        renderer.GetTransform().CalculateTransformMatrix(world);
        return BatchInstance{world, &renderer, subset, type};
    }
    // Draws the instances as the batch queue's merged draw does, on fresh statistics.
    void RenderMultiple(const std::vector<BatchInstance>& instances)
    {
        m_Device->ResetFrameStats();
        MeshRenderer::RenderMultiple(instances.data(), static_cast<int>(instances.size()), m_Pass);
    }

    // A mesh as a file stores one with 32-bit indices (no setter makes one), given the geometry.
    Mesh& NewWideMesh(const std::vector<Vector3f>& vertices, const Indices& indices)
    {
        // An empty mesh is written to bytes, its 16-bit flag is cleared there, and a second mesh
        // is read from the result. The geometry comes last, so that its indices are stored in the
        // wide format.
        Mesh& empty = NewMesh({}, {});
        std::vector<UInt8> bytes;
        WriteObjectToVector(empty, bytes, 0);
        const size_t use16Bit = 4; // after the empty name
        // Guards the offset: the empty name takes four bytes for its length, and the flag follows.
        // If the layout changes, this check should fail before the wrong byte is patched
        // unnoticed.
        EXPECT_EQ(bytes[use16Bit], 1);
        bytes[use16Bit] = 0;
        Mesh* mesh =
            static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
        ReadObjectFromVector(*mesh, bytes, 0);
        mesh->AwakeAfterLoad(0);
        FillMesh(*mesh, vertices, indices);
        EXPECT_FALSE(mesh->Uses16BitIndices());
        // Four bytes per index: the six indices of a quad give 24 bytes, where the 16-bit format
        // would give 12.
        EXPECT_EQ(mesh->GetIndexBuffer().size(), indices.size() * 4);
        return *mesh;
    }

    Shader* m_Shader = nullptr;
    const Tintlore::Pass* m_Pass = nullptr;
};

TEST_F(MeshRendererTest, FilterHandsItsMeshToARendererAddedLater)
{
    Mesh& mesh = NewQuadsMesh(4);
    Zorva::GameObject& gameObject = NewGameObject("late");
    Attach<Transform>(gameObject);
    // The mesh is set while the object has no renderer yet, so the renderer can get it only when
    // it is added. NewMeshRenderer covers the opposite order.
    Attach<MeshFilter>(gameObject).SetSharedMesh(PPtr<Mesh>(&mesh));
    Zorva::Component* added = AddComponentToGameObject(gameObject, ClassID_MeshRenderer, nullptr, nullptr);
    ASSERT_NE(added, nullptr);
    MeshRenderer& renderer = static_cast<MeshRenderer&>(*added);
    EXPECT_EQ(renderer.GetSharedMesh(), PPtr<Mesh>(&mesh));
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), &mesh);
}

TEST_F(MeshRendererTest, InstantiatedMeshIsMadeOnceAndBecomesTheFiltersMesh)
{
    Mesh& shared = NewQuadsMesh(4);
    MeshRenderer& renderer = NewMeshRenderer("owner", &shared, nullptr);
    MeshFilter& filter = *static_cast<MeshFilter*>(FindComponentOfClass(*renderer.GetGameObject(), ClassID_MeshFilter));
    Mesh* first = filter.GetInstantiatedMesh();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, &shared);
    // A second call has to return the same copy; a fresh one each time would lose edits made to
    // the first.
    EXPECT_EQ(filter.GetInstantiatedMesh(), first);
    // Making the copy also replaces the shared mesh, in the filter and in the renderer next to it,
    // so both go on to name the same object.
    EXPECT_EQ(filter.GetSharedMesh(), PPtr<Mesh>(first));
    EXPECT_EQ(renderer.GetSharedMesh(), PPtr<Mesh>(first));
}

TEST_F(MeshRendererTest, NonUniformScaleDrawsAScaledCopyUntilTheScaleIsUniform)
{
    Mesh& mesh = NewQuadsMesh(4);
    MeshRenderer& renderer = NewMeshRenderer("scaled", &mesh, nullptr);
    Transform& transform = renderer.GetTransform();
    // The steps run in order on one renderer, and sameCopyAsBefore compares with the mesh drawn in
    // the step before. Reordering the rows changes what they test.
    struct Step
    {
        Vector3f scale;
        bool copy;
        bool sameCopyAsBefore;
    };
    const Step steps[] = {
        {Vector3f(1, 2, 1), true, false},
        {Vector3f(1, 2.000001f, 1), true, true}, // below 1e-5 in every element
        {Vector3f(1, 3, 1), true, true},         // rebuilt in place: the record stays
        {Vector3f(2, 2, 2), false, false},
    };
    Mesh* previous = nullptr;
    for (const Step& step : steps)
    {
        transform.SetLocalScale(step.scale);
        Mesh* drawn = renderer.GetMeshUsedForRendering();
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn != &mesh, step.copy) << step.scale.y;
        if (step.sameCopyAsBefore)
            EXPECT_EQ(drawn, previous);
        // Vertex 2 is the upper left corner of the quad at height 0.01, so a y scale of 2 gives
        // 0.02 and a scale of 3 gives 0.03. The third step thus proves that the kept copy was
        // really rebuilt.
        if (step.copy)
            EXPECT_NEAR(drawn->GetVertices()[2].y, 0.01f * step.scale.y, 1e-6f) << "the scale is baked in";
        previous = drawn;
    }
    // The last step has a uniform scale, after which the renderer must hold no scaled copy.
    EXPECT_EQ(renderer.GetScaledMeshData(), nullptr);
}

TEST_F(MeshRendererTest, StaticallyBatchedRendererKeysOnTheCombinedMeshAndBoundsItsSubMeshes)
{
    // Two sub-meshes: a quad at x 0..1 and one at x 4..5.
    Mesh& combined = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0),
                              Vector3f(4, 0, 0), Vector3f(5, 0, 0), Vector3f(4, 1, 0), Vector3f(5, 1, 0)},
                             {0, 1, 2, 2, 1, 3});
    // The second sub-mesh has to exist before triangles can be written to index 1.
    combined.SetSubMeshCount(2);
    ASSERT_TRUE(combined.SetTriangles(Indices{4, 5, 6, 6, 5, 7}.data(), 6, 1, false));
    Zorva::Material* material = NewMaterial(m_Shader);
    MeshRenderer& plain = NewMeshRenderer("plain", &combined, material);
    MeshRenderer& batched = NewMeshRenderer("batched", &combined, material);
    // No subset indices were given to this renderer, so it has key 0, meaning not statically
    // batched, although it uses the same mesh.
    EXPECT_EQ(plain.GetBatchKey(), 0);

    struct Case
    {
        std::vector<UInt32> subsets;
        Vector3f center;
        Vector3f extent;
    };
    // The box encloses just the listed sub-meshes. For 0 and 1 together x runs from 0 to 5, which
    // gives centre 2.5 and extent 2.5; index 9 is clamped to 1 and yields the same box.
    const Case cases[] = {
        {{1}, Vector3f(4.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)},
        {{0, 1}, Vector3f(2.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0)},
        // Past the last sub-mesh: the last one, as drawing clamps it.
        {{7}, Vector3f(4.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)},
        {{0, 9}, Vector3f(2.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0)},
    };
    for (const Case& c : cases)
    {
        // One material slot for each subset index, so that the two lists keep the same length.
        batched.SetMaterialCount(static_cast<int>(c.subsets.size()));
        batched.GetSubsetIndices() = c.subsets;
        EXPECT_EQ(batched.GetBatchKey(), combined.GetInstanceID());
        AABB box;
        batched.GetLocalAABB(box);
        EXPECT_EQ(box.m_Center, c.center) << c.subsets.size() << " " << c.subsets[0];
        EXPECT_EQ(box.m_Extent, c.extent) << c.subsets.size() << " " << c.subsets[0];
    }
}

TEST_F(MeshRendererTest, LocalBoundsOfAGameObject)
{
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)}, {0, 1, 2});
    MeshRenderer& renderer = NewMeshRenderer("bounded", &mesh, nullptr);
    Zorva::GameObject& gameObject = *renderer.GetGameObject();
    // The triangle spans 0 to 2 in x and y and is flat in z, hence centre (1, 1, 0) and extent (1,
    // 1, 0).
    const AABB meshBox(Vector3f(1, 1, 0), Vector3f(1, 1, 0));
    AABB box;
    EXPECT_TRUE(CalculateLocalAABB(gameObject, box));
    EXPECT_EQ(box, meshBox);
    renderer.SetVisible(false);
    EXPECT_TRUE(CalculateLocalAABB(gameObject, box)) << "the filter's mesh answers";
    EXPECT_EQ(box, meshBox);
    Zorva::GameObject& empty = NewGameObject("empty");
    Attach<Transform>(empty);
    EXPECT_FALSE(CalculateLocalAABB(empty, box));
    // The box still held the mesh bounds from the call before, so this shows that a failed call
    // also resets its output to zero.
    EXPECT_EQ(box, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

TEST_F(MeshRendererTest, DynamicBatchingMergesSmallMeshesOfOnePass)
{
    struct Case
    {
        int vertices;
        bool dynamicBatching;
        int draws;
        int batches;
    };
    // Attributes are vertices times the three channels of the pass: 300 vertices give 900 and
    // still batch, 301 give 903 and are drawn one by one.
    const Case cases[] = {
        {24, true, 1, 1},  // 72 attributes
        {24, false, 2, 0}, // "enableDynamicBatching" 0
        {300, true, 1, 1}, // 900 attributes: the limit
        {301, true, 2, 0}, // 903 attributes
    };
    for (const Case& c : cases)
    {
        m_BuildSettings->SetEnableDynamicBatching(c.dynamicBatching);
        Mesh& mesh = NewQuadsMesh(c.vertices);
        MeshRenderer& a = NewMeshRenderer("a", &mesh, nullptr, Vector3f(0, 0, 5));
        MeshRenderer& b = NewMeshRenderer("b", &mesh, nullptr, Vector3f(1, 0, 5));
        RenderMultiple({Instance(a), Instance(b)});
        EXPECT_EQ(Stats().drawCalls, c.draws) << c.vertices << " " << c.dynamicBatching;
        EXPECT_EQ(Stats().batches, c.batches) << c.vertices << " " << c.dynamicBatching;
        if (c.batches == 1)
        {
            EXPECT_EQ(Stats().batchedObjects, 2);
            // Both copies are counted. With 24 vertices there are 6 quads, so the batch holds 2 *
            // 24 = 48 vertices and 2 * 12 = 24 triangles.
            EXPECT_EQ(Stats().batchedVertices, 2 * (c.vertices / 4) * 4);
            EXPECT_EQ(Stats().batchedTriangles, 2 * (c.vertices / 4) * 2);
        }
    }
}

TEST_F(MeshRendererTest, MeshesWith32BitIndicesDrawAloneNeverInA16BitBatch)
{
    // Batching is on and a quad has only 12 attributes, so nothing but the index width can keep
    // these meshes apart.
    m_BuildSettings->SetEnableDynamicBatching(true);
    const std::vector<Vector3f> quad = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                        Vector3f(1, 1, 0)};
    Mesh& wide = NewWideMesh(quad, {0, 1, 2, 2, 1, 3});
    Mesh& narrow = NewMesh(quad, {0, 1, 2, 2, 1, 3});
    MeshRenderer& a = NewMeshRenderer("a", &wide, nullptr);
    MeshRenderer& b = NewMeshRenderer("b", &wide, nullptr);
    MeshRenderer& c = NewMeshRenderer("c", &narrow, nullptr);
    MeshRenderer& d = NewMeshRenderer("d", &narrow, nullptr);
    const struct
    {
        std::vector<BatchInstance> instances;
        int draws;
        int batches;
    } cases[] = {
        {{Instance(a), Instance(b)}, 2, 0},
        {{Instance(c), Instance(a)}, 2, 0},
        {{Instance(c), Instance(d), Instance(a)}, 2, 1}, // the 16-bit pair batches, the wide one alone
    };
    for (const auto& run : cases)
    {
        RenderMultiple(run.instances);
        EXPECT_EQ(Stats().drawCalls, run.draws) << run.instances.size();
        EXPECT_EQ(Stats().batches, run.batches) << run.instances.size();
    }
    // Two renderers keyed on one combined mesh (a static batch): drawn one by one.
    Mesh& combined = NewWideMesh(quad, {0, 1, 2, 2, 1, 3});
    MeshRenderer& first = NewMeshRenderer("first", &combined, nullptr);
    MeshRenderer& second = NewMeshRenderer("second", &combined, nullptr);
    for (MeshRenderer* renderer : {&first, &second})
    {
        renderer->SetMaterialCount(1);
        renderer->GetSubsetIndices() = {0};
    }
    // A non-zero key shows that the renderers count as statically batched, so the two draws below
    // are not just the dynamic case again.
    ASSERT_NE(first.GetBatchKey(), 0);
    RenderMultiple({Instance(first), Instance(second)});
    EXPECT_EQ(Stats().drawCalls, 2);
    EXPECT_EQ(Stats().batches, 0);
}

TEST_F(MeshRendererTest, RunsBreakOnTransformTypeAndJoinStrips)
{
    m_BuildSettings->SetEnableDynamicBatching(true);
    Mesh& list = NewQuadsMesh(4);
    MeshRenderer& a = NewMeshRenderer("a", &list, nullptr);
    MeshRenderer& b = NewMeshRenderer("b", &list, nullptr);
    MeshRenderer& c = NewMeshRenderer("c", &list, nullptr);
    // The mirrored middle entry shares no run: three single draws.
    RenderMultiple({Instance(a, 0, 0), Instance(b, 0, 8), Instance(c, 0, 0)});
    EXPECT_EQ(Stats().drawCalls, 3);
    EXPECT_EQ(Stats().batches, 0);
    // Only neighbours of equal type form a run: a and b share one draw and c gets its own.
    RenderMultiple({Instance(a, 0, 8), Instance(b, 0, 8), Instance(c, 0, 0)});
    EXPECT_EQ(Stats().drawCalls, 2);
    EXPECT_EQ(Stats().batchedObjects, 2);
    // A subset index past the mesh's last sub-mesh batches that last sub-mesh.
    RenderMultiple({Instance(a, 3, 0), Instance(c, 5, 0)});
    // Indices 3 and 5 differ but both clamp to sub-mesh 0, so the two quads join into one draw of
    // 4 triangles.
    EXPECT_EQ(Stats().drawCalls, 1);
    EXPECT_EQ(Stats().batchedTriangles, 4);

    // Three strips of 3 indices: 3, then 2 joining + 3 + 1 padding... one strip in the end.
    Mesh& strip = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2}, true);
    MeshRenderer& s1 = NewMeshRenderer("s1", &strip, nullptr);
    MeshRenderer& s2 = NewMeshRenderer("s2", &strip, nullptr);
    // The first strip is padded from 3 to 4 indices and two joining ones follow, so the second
    // strip starts at the even position 6. An odd start would flip the winding of its triangles.
    RenderMultiple({Instance(s1), Instance(s2)});
    EXPECT_EQ(Stats().drawCalls, 1);
    EXPECT_EQ(Stats().batches, 1);
    DynamicVBO& buffer = m_Device->GetDynamicVBO();
    // 0 1 2 2 | 2 3 | 3 4 5 5: the odd first strip is padded, then joined with two repeats.
    EXPECT_EQ(buffer.GetIndexCount(), 10u);
    // A strip of n indices counts as n - 2 primitives, so 10 indices give 8, of which two are real
    // triangles.
    EXPECT_EQ(Stats().batchedTriangles, 8) << "strip primitives, degenerate ones included";
}

TEST_F(MeshRendererTest, StaticBatchDrawsSubMeshesOfTheCombinedMeshAsOneIndexedDraw)
{
    Mesh& combined = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0),
                              Vector3f(4, 0, 0), Vector3f(5, 0, 0), Vector3f(4, 1, 0), Vector3f(5, 1, 0)},
                             {0, 1, 2, 2, 1, 3});
    combined.SetSubMeshCount(2);
    ASSERT_TRUE(combined.SetTriangles(Indices{4, 5, 6, 6, 5, 7}.data(), 6, 1, false));
    MeshRenderer& first = NewMeshRenderer("first", &combined, nullptr);
    MeshRenderer& second = NewMeshRenderer("second", &combined, nullptr);
    // Each renderer owns one sub-mesh of the shared mesh, and the subset given to its instance
    // below names the same one.
    first.SetMaterialCount(1);
    second.SetMaterialCount(1);
    first.GetSubsetIndices() = {0};
    second.GetSubsetIndices() = {1};
    RenderMultiple({Instance(first, 0), Instance(second, 1)});
    EXPECT_EQ(Stats().drawCalls, 1);
    EXPECT_EQ(Stats().batches, 1);
    EXPECT_EQ(Stats().batchedObjects, 2);
    EXPECT_EQ(Stats().batchedTriangles, 4);
    // The six indices of each sub-mesh are gathered into one buffer, 12 in all, which a single
    // draw then uses.
    EXPECT_EQ(EnsureBatchIndexBuffer().indexCount, 12);
    EXPECT_EQ(Stats().triangles, 4);
}
} // namespace
