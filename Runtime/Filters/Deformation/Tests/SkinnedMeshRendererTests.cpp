/*
 * Checks a skinned renderer from the outside: when it skins, when it refuses, which bounds and
 * draw data it reports, and which bytes it leaves in its own vertex buffer. NewSkinnedQuad and
 * NewSkinned build scenes that can be worked out by hand, since a vertex with full weight on one
 * unrotated bone just moves by that bone's position. GetSkinCount then shows whether a call
 * skinned, and SkinnedBytes reads the result back. Building a renderer with a usable mesh already
 * skins it once, so a test that counts starts from that number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderLoops/Tests/RenderTestSupport.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Three floats of position, three of normal and two of UV make 12 + 12 + 8 = 32 bytes a vertex,
// the stride WorkersSkinTheSameVertices expects.
const UInt32 kPositionNormalUV = (1u << kGfxChannelVertex) | (1u << kGfxChannelNormal) | (1u << kGfxChannelTexCoord0);

class SkinnedMeshRendererTest : public RenderTest
{
protected:
    // A 1x1 quad in the xy plane; every vertex on bone `index` with weight 1,
    // and `bindPoses` identity bind poses.
    Mesh& NewSkinnedQuad(int index = 0, int bindPoses = 1, bool skin = true)
    {
        Mesh& mesh = NewMesh({Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0),
                              Vector3f(0.5f, 0.5f, 0)},
                             {0, 1, 2, 2, 1, 3});
        mesh.SetName("quad");
        if (skin)
        {
            std::vector<BoneInfluence> influences(4);
            for (BoneInfluence& b : influences)
            {
                b.weight[0] = 1.0f;
                b.boneIndex[0] = index;
            }
            EXPECT_TRUE(mesh.SetBoneWeights(influences.data(), 4));
        }
        // The number of bind poses is independent of the number of bones given to NewSkinned, so a
        // test can make the two disagree.
        std::vector<Matrix4x4f> poses(bindPoses);
        mesh.SetBindposes(poses.data(), bindPoses);
        return mesh;
    }
    // A renderer at the origin with the scale, its bones at the positions.
    SkinnedMeshRenderer& NewSkinned(Mesh& mesh, const std::vector<Vector3f>& bones,
                                    const Vector3f& scale = Vector3f(1, 1, 1), int quality = 0)
    {
        Zorva::GameObject& gameObject = NewGameObject("skinned");
        Attach<Transform>(gameObject).SetLocalScale(scale);
        SkinnedMeshRenderer& renderer = Attach<SkinnedMeshRenderer>(gameObject);
        renderer.m_Quality = quality;
        for (const Vector3f& position : bones)
        {
            Zorva::GameObject& bone = NewGameObject("bone");
            Transform& transform = Attach<Transform>(bone);
            transform.SetPosition(position);
            renderer.GetBones().push_back(PPtr<Transform>(&transform));
        }
        // The mesh goes in last, when quality and bones are already in place, because the renderer
        // has skinned once by the time this function returns.
        renderer.SetMesh(PPtr<Mesh>(&mesh));
        return renderer;
    }
    // The skinned vertices in the renderer's own buffer.
    static std::vector<UInt8> SkinnedBytes(SkinnedMeshRenderer& renderer)
    {
        VertexStreamData streams;
        VBO* vbo = renderer.GetOwnVBO();
        // A renderer with no readable buffer gives an empty vector, so a test has to check the
        // size before it reads a vertex.
        if (vbo == nullptr || !vbo->GetVertexStreams(streams) || streams.channels[kGfxChannelVertex] == nullptr)
            return {};
        // Whole strides are copied from the position channel on, so a comparison of two results
        // covers the normals and UVs interleaved behind the positions too.
        const UInt8* begin = static_cast<const UInt8*>(streams.channels[kGfxChannelVertex]);
        return std::vector<UInt8>(begin, begin + vbo->GetStride() * streams.vertexCount);
    }
};

TEST_F(SkinnedMeshRendererTest, RefusedSkinningLeavesZeroBounds)
{
    struct Case
    {
        // Three bones against four bind poses fail on the counts. In the other two cases the
        // counts agree and the index is just outside the range: 1 with a single bone, and -1 below
        // the first.
        int bones, bindPoses, boneIndex;
        const char* message;
    } const cases[] = {
        {3, 4, 0, "Number of bind poses doesn't match number of bones in skinned mesh."},
        {1, 1, 1, "Bone index out of range in skinned mesh 'quad'"},
        {2, 2, -1, "Bone index out of range in skinned mesh 'quad'"},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own capture. The last two expect the same message, so a shared log
        // would let the second one's message pass for the third's.
        LogCapture log;
        Mesh& mesh = NewSkinnedQuad(c.boneIndex, c.bindPoses);
        SkinnedMeshRenderer& renderer = NewSkinned(mesh, std::vector<Vector3f>(c.bones, Vector3f(1, 0, 5)));
        AABB box;
        renderer.GetLocalAABB(box);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(box, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        // A refused skinning is not counted, neither the one at creation nor one that the bounds
        // query may ask for.
        EXPECT_EQ(renderer.GetSkinCount(), 0);
    }
}

TEST_F(SkinnedMeshRendererTest, BoundsUnderScale)
{
    Mesh& mesh = NewSkinnedQuad();
    // The bone is given no parent, so the renderer's scale of 2 does not move it: the quad's x
    // runs from 1 - 0.5 = 0.5 to 1 + 0.5 = 1.5 in world space.
    SkinnedMeshRenderer& renderer = NewSkinned(mesh, {Vector3f(1, 0, 5)}, Vector3f(2, 2, 2));
    // The skinned box (unscaled space) is centre (1, 0, 5), extent (0.5, 0.5, 0): m_AABB is half of it.
    EXPECT_EQ(renderer.GetSkinnedAABB(), AABB(Vector3f(0.5f, 0, 2.5f), Vector3f(0.25f, 0.25f, 0)));
    AABB world;
    renderer.GetWorldAABB(world);
    // The local box times the scale of 2 gives back the true size: centre x 0.5 * 2 = 1, extent
    // 0.25 * 2 = 0.5.
    EXPECT_EQ(world, AABB(Vector3f(1, 0, 5), Vector3f(0.5f, 0.5f, 0)));
    // The draw matrix has no scale, so the slot's bounds are the skinned box itself.
    SceneSlot slot = {};
    renderer.FillDrawInfo(slot, kSlotMatrixDirty | kSlotBoundsDirty);
    EXPECT_TRUE(slot.worldMatrix.NearlyEqual(Matrix4x4f::identity, 1e-6f));
    EXPECT_EQ(slot.bounds, AABB(Vector3f(1, 0, 5), Vector3f(0.5f, 0.5f, 0)));
}

TEST_F(SkinnedMeshRendererTest, BlendedNormalsAskTheDeviceToRenormalise)
{
    // Quality 0 has no count of its own and follows the current quality setting, so its expected
    // result holds only while that setting is two weights.
    ASSERT_EQ(m_Quality->GetCurrent().blendWeights, 2);
    struct Case
    {
        int quality;
        // Averaging unit normals from several bones can shorten them, so the bit is expected with
        // two or four weights and not with one. The scale is 1 throughout, so it cannot be what
        // sets the bit.
        UInt16 scaleBit;
    } const cases[] = {{0, 4}, {1, 0}, {4, 4}};
    for (const Case& c : cases)
    {
        SkinnedMeshRenderer& renderer = NewSkinned(NewSkinnedQuad(), {Vector3f(1, 0, 5)}, Vector3f(1, 1, 1), c.quality);
        SceneSlot slot = {};
        renderer.FillDrawInfo(slot, kSlotMatrixDirty);
        EXPECT_EQ(slot.transformType & 4, c.scaleBit) << c.quality;
    }
}

TEST_F(SkinnedMeshRendererTest, OffscreenRenderersSkinOnlyForStaleBounds)
{
    SkinnedMeshRenderer& renderer = NewSkinned(NewSkinnedQuad(), {Vector3f(1, 0, 5)});
    // Taken before any update, so the later checks count only the skinnings that the updates
    // cause.
    const int afterCreation = renderer.GetSkinCount();
    EXPECT_EQ(afterCreation, 1) << "a renderer made at run time has its bounds at once";
    EXPECT_FALSE(renderer.IsInSkinList());
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(renderer.GetSkinCount(), afterCreation) << "clean and unseen: not skinned";

    renderer.SetAABBDirty();
    renderer.UpdateSkinListMembership(true);
    EXPECT_TRUE(renderer.IsInSkinList());
    // The second update must find nothing to do. If the renderer stayed in the list after its
    // bounds were fresh, the count would rise by two.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(renderer.GetSkinCount(), afterCreation + 1) << "stale: skinned once, then out of the list";
    EXPECT_FALSE(renderer.IsInSkinList());

    // Becoming visible skins before the first draw.
    renderer.OnBecameVisible();
    EXPECT_TRUE(renderer.IsInSkinList());
}

TEST_F(SkinnedMeshRendererTest, WorkersSkinTheSameVertices)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 8; ++i)
    {
        SkinnedMeshRenderer& renderer = NewSkinned(NewSkinnedQuad(), {Vector3f(float(i), 1, 5)});
        // Keeps the renderers in the skin list although nothing sees them, so that both updates
        // below skin all eight.
        renderer.m_UpdateWhenOffscreen = true;
        renderer.UpdateSkinListMembership(true);
        renderer.SkinImmediately(kPositionNormalUV);
        renderers.push_back(&renderer);
    }
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    std::vector<std::vector<UInt8>> inline_;
    for (SkinnedMeshRenderer* renderer : renderers)
        inline_.push_back(SkinnedBytes(*renderer));
    // Stops the test here if the buffer is missing or has another layout, since the next lines
    // read its first four bytes as a float.
    ASSERT_EQ(inline_[3].size(), 4u * 32u);
    float x;
    std::memcpy(&x, inline_[3].data(), 4);
    EXPECT_EQ(x, 2.5f) << "vertex 0 at -0.5 on a bone at x 3";

    // The inline results are wiped from the buffers first. Otherwise the second update could skin
    // nothing and the comparison would still succeed on the old bytes.
    for (SkinnedMeshRenderer* renderer : renderers)
        if (VBO* vbo = renderer->GetOwnVBO())
        {
            VertexStreamData streams;
            vbo->GetVertexStreams(streams);
            std::memset(streams.channels[kGfxChannelVertex], 0, vbo->GetStride() * streams.vertexCount);
        }
    CreateJobScheduler();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    DestroyJobScheduler();
    for (size_t i = 0; i < renderers.size(); ++i)
        EXPECT_EQ(SkinnedBytes(*renderers[i]), inline_[i]) << i;
}

// The bones' matrices are kept from one skinning to the next: a bone gone
// since the last one counts as the identity, as it does on a first skinning,
// not as the matrix it had then.
TEST_F(SkinnedMeshRendererTest, ABoneGoneSinceTheLastSkinningCountsAsTheIdentity)
{
    // A missing buffer gives 0, which matches neither of the expected values 2.5 and -0.5, so the
    // checks fail instead of reading past the end.
    auto firstX = [](const std::vector<UInt8>& bytes)
    {
        float x = 0;
        if (bytes.size() >= 4)
            std::memcpy(&x, bytes.data(), 4);
        return x;
    };
    // Vertices on bone 1; bone 0 stays, so the renderer still skins.
    SkinnedMeshRenderer& kept = NewSkinned(NewSkinnedQuad(1, 2), {Vector3f(0, 0, 0), Vector3f(3, 0, 0)});
    kept.SkinImmediately(kPositionNormalUV);
    EXPECT_EQ(firstX(SkinnedBytes(kept)), 2.5f) << "vertex 0 at -0.5 on a bone at x 3";
    // An empty pointer stands for the lost bone while the list keeps its length of two, so the
    // count still matches the bind poses.
    kept.GetBones()[1] = PPtr<Transform>();
    kept.SkinImmediately(kPositionNormalUV);

    SkinnedMeshRenderer& fresh = NewSkinned(NewSkinnedQuad(1, 2), {Vector3f(0, 0, 0), Vector3f(3, 0, 0)});
    fresh.GetBones()[1] = PPtr<Transform>();
    fresh.SkinImmediately(kPositionNormalUV);
    // With the identity, vertex 0 stays at its own x of -0.5. A matrix kept from the earlier
    // skinning would put it at -0.5 + 3 = 2.5.
    EXPECT_EQ(firstX(SkinnedBytes(fresh)), -0.5f);
    EXPECT_EQ(SkinnedBytes(kept), SkinnedBytes(fresh));
}

TEST_F(SkinnedMeshRendererTest, MeshWithoutSkinDrawsNothing)
{
    Shader* shader = NewShader(kThreeChannelShader);
    SkinnedMeshRenderer& renderer = NewSkinned(NewSkinnedQuad(0, 1, false), {Vector3f(1, 0, 5)});
    // The capture starts once the renderer exists, so the message has to come from Render and not
    // from setting the mesh.
    LogCapture log;
    renderer.Render(0, FirstPass(*shader));
    EXPECT_TRUE(log.Contains("SkinnedMeshRenderer requires a mesh with skinning information."));
    EXPECT_EQ(renderer.GetSkinnedAABB(), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}
} // namespace
