// The temporary render-texture pool: reuse within and across frames, the
// 16-collection grace period, releases it did not hand out, and sizes taken
// from the current camera.
#include <gtest/gtest.h>

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"

namespace
{
// The camera query is a plain function pointer with no access to the test object, so the switch
// for it lives at file scope. SetUp resets it before each test.
bool gHasCamera = false;
// The fractional size shows the rounding: 99.6 becomes 100 and 40.2 becomes 40. The result says
// whether a camera is rendering at all.
bool CameraViewport(Rectf& viewport)
{
    viewport = Rectf(0.0f, 0.0f, 99.6f, 40.2f);
    return gHasCamera;
}

class RenderBufferManagerTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        gHasCamera = false;
        SetCurrentCameraViewportQuery(&CameraViewport);
    }
    void TearDown() override
    {
        // Unhooks the query before the base class tears down, so that it does not stay installed
        // after the test.
        SetCurrentCameraViewportQuery(nullptr);
        ShaderAssetTest::TearDown();
    }
    RenderTexture* Get(int width, int height)
    {
        return m_Pool.GetTempBuffer(width, height, 0, 0, false, false);
    }

    // A pool for each test, so the names start at TempBuffer 1 and the counts at zero.
    RenderBufferManager m_Pool;
};

TEST_F(RenderBufferManagerTest, AReleasedTextureServesTheNextMatchingRequest)
{
    RenderTexture* first = Get(64, 32);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("TempBuffer 1", first->GetName());
    EXPECT_EQ(int(Object::kDontUnloadFlagBits), first->GetFlagBits());
    EXPECT_FALSE(first->IsCreated()); // surfaces come with the first SetActive
    // Changes a setting on purpose: a reused texture must come back with default sampling, not
    // with what its last user left.
    first->SetFilterMode(kTexFilterNearest);
    m_Pool.ReleaseTempBuffer(first);

    EXPECT_NE(first, Get(32, 32)); // another description
    RenderTexture* again = Get(64, 32);
    EXPECT_EQ(first, again);
    EXPECT_EQ(int(kTexFilterBilinear), again->GetSettings().m_FilterMode);
    EXPECT_EQ(int(kTexWrapClamp), again->GetSettings().m_WrapMode);
    RenderTexture* third = Get(64, 32);
    // The number counts textures made, not requests. This is the fourth request but only the third
    // texture, because the second 64 x 32 request was served from the pool.
    EXPECT_STREQ("TempBuffer 3", third->GetName());
    EXPECT_EQ(3, m_Pool.GetTakenCount());
}

TEST_F(RenderBufferManagerTest, AnUnusedTextureIsDestroyedOnTheSixteenthCollection)
{
    // A collection before the release must not shorten the grace period, which is counted from the
    // release.
    m_Pool.GarbageCollect();
    RenderTexture* texture = Get(16, 16);
    // Keeps the ID because the pointer is not usable once the texture is destroyed; looking the ID
    // up is how the test sees the destruction.
    const SInt32 id = texture->GetInstanceID();
    m_Pool.ReleaseTempBuffer(texture);
    for (int collection = 1; collection <= 15; ++collection)
        m_Pool.GarbageCollect();
    EXPECT_NE(nullptr, InstanceIDToObject(id));
    m_Pool.GarbageCollect();
    EXPECT_EQ(nullptr, InstanceIDToObject(id));
    EXPECT_EQ(0, m_Pool.GetFreeCount());
    // A texture destroyed elsewhere is skipped.
    RenderTexture* gone = Get(16, 16);
    m_Pool.ReleaseTempBuffer(gone);
    DestroyObject(gone);
    EXPECT_NE(nullptr, Get(16, 16));
}

TEST_F(RenderBufferManagerTest, ReleasingWhatThePoolDidNotHandOutIsReported)
{
    RenderTexture* scene = NewTexture<RenderTexture>();
    scene->AwakeAfterLoad(4);
    m_Pool.ReleaseTempBuffer(scene);
    EXPECT_TRUE(m_Log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    m_Pool.ReleaseTempBuffer(nullptr);
    // Twenty rounds exceed the grace period, so the scene's texture would be gone if the refused
    // release had put it among the free ones.
    for (int i = 0; i < 20; ++i)
        m_Pool.GarbageCollect();
    EXPECT_EQ(scene, InstanceIDToObject(scene->GetInstanceID()));

    RenderTexture* temporary = Get(8, 8);
    m_Pool.ReleaseTempBuffer(temporary);
    m_Log.Clear();
    // The texture is already free. Adding it a second time could hand it to two users at once, so
    // the call only reports and the free count stays 1.
    m_Pool.ReleaseTempBuffer(temporary);
    EXPECT_EQ(1u, m_Log.Count());
    EXPECT_EQ(1, m_Pool.GetFreeCount());
}

TEST_F(RenderBufferManagerTest, SizesFromTheCurrentCamera)
{
    EXPECT_EQ(nullptr, Get(-1, -1)); // no camera is rendering
    gHasCamera = true;
    RenderTexture* screen = Get(-1, -1);
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(100, screen->GetDataWidth());
    EXPECT_EQ(40, screen->GetDataHeight());
    // A side of 0 is raised to 1; only the negative size is taken from the camera.
    RenderTexture* thin = Get(0, 128);
    ASSERT_NE(nullptr, thin);
    EXPECT_EQ(1, thin->GetDataWidth());
    EXPECT_EQ(128, thin->GetDataHeight());
    // Cubes need equal sides that are powers of two. The camera gives 100 x 40, 100 is no power of
    // two, and 64 x 32 is not square; the 64 x 64 request below passes.
    struct Case
    {
        int width, height;
    } cubes[] = {{-1, -1}, {100, 100}, {64, 32}};
    for (const Case& c : cubes)
        EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(c.width, c.height, 0, 0, true, true)) << c.width;
    EXPECT_NE(nullptr, m_Pool.GetTempBuffer(64, 64, 0, 0, true, true));

    const SInt32 id = screen->GetInstanceID();
    m_Pool.ReleaseTempBuffer(thin);
    // One texture is still taken and one is free at this point, and ReleaseAll has to destroy both
    // kinds.
    m_Pool.ReleaseAll();
    EXPECT_EQ(nullptr, InstanceIDToObject(id));
    EXPECT_EQ(0, m_Pool.GetTakenCount() + m_Pool.GetFreeCount());
}
} // namespace
