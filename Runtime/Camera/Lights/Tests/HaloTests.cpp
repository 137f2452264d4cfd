// Halos: handles, and what one camera's batch draws.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/Graphics/Material.h"

namespace
{
// The camera is created, set up and made current before each test, and the current camera is
// cleared before the base TearDown starts destroying objects. Keep that order, so the render
// manager holds no pointer to a camera that is on its way out.
class HaloDrawTest : public LightDeviceTest
{
protected:
    void SetUp() override
    {
        LightDeviceTest::SetUp();
        m_RenderManager->SetWindowRect(Rectf(0, 0, kTestSurfaceSize, kTestSurfaceSize));
        m_Camera = &NewCamera("camera");
        m_Camera->SetupRender();
        m_RenderManager->SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        m_RenderManager->SetCurrentCamera(nullptr);
        LightDeviceTest::TearDown();
    }

    // A halo straight ahead of the camera (which looks along world +z) at the distance.
    int AddHaloAhead(float distance, float size, const ColorRGBA32& color, UInt32 layerBit = 1)
    {
        const int handle = m_Halos->AddHalo();
        m_Halos->UpdateHalo(handle, Vector3f(0, 0, distance), color, size, layerBit);
        return handle;
    }

    // Vertices drawn by one Render (0 without a draw call), and the centre pixel.
    int Render(std::vector<int>* centre = nullptr)
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        // The clear comes before the statistics reset and before recording starts, so what is read
        // back afterwards belongs to the halo pass alone. Tests that expect zero calls rely on
        // this.
        m_Device->ResetFrameStats();
        m_Recorder.Reset();
        m_Recorder.SetRecording(true);
        m_Halos->Render();
        m_Recorder.SetRecording(false);
        if (centre != nullptr)
        {
            UInt8 rgba[4] = {};
            m_Device->ReadPixels(32, 32, 1, 1, rgba);
            *centre = {rgba[0], rgba[1], rgba[2], rgba[3]};
        }
        const std::vector<std::string> draws = m_Recorder.GetCalls("glDrawArrays");
        if (draws.empty())
            return 0;
        EXPECT_EQ(draws.size(), 1u) << "one draw call for all halos";
        int vertices = 0;
        // Mode 5 is GL_TRIANGLE_STRIP and the parsed number is the vertex count. A halo takes 21
        // vertices, and a strip of 21 vertices makes 19 triangles, which is where the 21 and 19 in
        // the tests below come from.
        EXPECT_EQ(std::sscanf(draws[0].c_str(), "glDrawArrays(5, 0, %d)", &vertices), 1) << draws[0];
        return vertices;
    }

    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(LightTest, HandlesGrowAndRestartWhenTheListEmpties)
{
    EXPECT_EQ(m_Halos->AddHalo(), 1);
    EXPECT_EQ(m_Halos->AddHalo(), 2);
    EXPECT_EQ(m_Halos->AddHalo(), 3);
    // Handle 2 leaves a gap that is not filled: the next halo gets 4. Numbering starts again at 1
    // once the last halo is gone, so a handle kept past that point could name somebody else's
    // halo.
    m_Halos->DeleteHalo(2);
    EXPECT_EQ(Handles(*m_Halos), (std::vector<int>{1, 3}));
    EXPECT_EQ(m_Halos->AddHalo(), 4);

    // Unknown handles change nothing.
    m_Halos->UpdateHalo(2, Vector3f(9, 9, 9), ColorRGBA32(1, 2, 3, 4), 7.0f, 8);
    m_Halos->DeleteHalo(2);
    EXPECT_EQ(Handles(*m_Halos), (std::vector<int>{1, 3, 4}));
    // The update sent to the deleted handle 2 differs from the defaults in every field, so a write
    // to the wrong entry would show here. The defaults are the origin, opaque black, size 1 and
    // layer bit 1.
    for (const HaloEntry& entry : m_Halos->GetHalos())
    {
        EXPECT_EQ(entry.position, Vector3f(0, 0, 0));
        EXPECT_EQ(entry.color, ColorRGBA32(0, 0, 0, 255));
        EXPECT_EQ(entry.size, 1.0f);
        EXPECT_EQ(entry.layerBit, 1u);
    }

    // The order is last, first, then the remaining one, so deletion is tried at both ends of the
    // list before it runs empty.
    for (int handle : {4, 1, 3})
        m_Halos->DeleteHalo(handle);
    EXPECT_EQ(m_Halos->AddHalo(), 1);
}

TEST_F(LightTest, TheManagerDrawsAtQueue3000Once)
{
    m_Halos->AwakeAfterLoad(0);
    const auto& renderables = m_RenderManager->GetRenderables();
    ASSERT_EQ(renderables.size(), 1u);
    EXPECT_EQ(renderables.begin()->first, 3000);
    EXPECT_EQ(renderables.begin()->second, static_cast<Renderable*>(m_Halos));
    EXPECT_NE(GetHaloMaterial(), nullptr);
}

TEST_F(HaloDrawTest, NearHalosFadeAndCloserOnesAreNotDrawn)
{
    // With size 2, distance 3 is 1.5 × size, so 200 × 128 / 256 = 100. At exactly the size the
    // halo is still drawn but adds black, while at 1.9 it is left out. Both give a black pixel,
    // and only the vertex count tells them apart.
    const struct
    {
        float distance;
        int vertices;
        std::vector<int> centre;
    } cases[] = {
        // Colour × t / 256 with t = 128 at 1.5 × size, 0 at the size; unchanged from 2 × size.
        {3.0f, 21, {100, 50, 25, 255}},
        {2.0f, 21, {0, 0, 0, 255}},
        {1.9f, 0, {0, 0, 0, 255}},
        {4.0f, 21, {200, 100, 50, 255}},
        {-3.0f, 0, {0, 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        const int handle = AddHaloAhead(c.distance, 2.0f, ColorRGBA32(200, 100, 50, 255));
        std::vector<int> centre;
        EXPECT_EQ(Render(&centre), c.vertices) << c.distance;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(centre[channel], c.centre[channel], 1) << c.distance << " channel " << channel;
        if (c.vertices != 0)
            EXPECT_EQ(m_Device->GetFrameStats().triangles, 19) << c.distance;
        // Each case must draw its halo alone, or the vertex count and the centre pixel would
        // include the previous one.
        m_Halos->DeleteHalo(handle);
    }
}

TEST_F(HaloDrawTest, TheCamerasCullingMaskHidesLayers)
{
    // The last argument is a layer bit, not a layer number, and it is compared with the camera's
    // mask. Hiding layer 5 leaves one halo of 21 vertices, and the full mask gives 2 × 21 = 42.
    AddHaloAhead(5.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 1u << 5);
    AddHaloAhead(6.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 1u << 6);
    m_Camera->SetCullingMask(~(1u << 5));
    EXPECT_EQ(Render(), 21);
    m_Camera->SetCullingMask(~0u);
    EXPECT_EQ(Render(), 42);
}

TEST_F(HaloDrawTest, AtMost3120HalosInOneChunk)
{
    for (int i = 0; i < 4000; ++i)
        AddHaloAhead(10.0f + i * 0.01f, 0.5f, ColorRGBA32(10, 10, 10, 255));
    // 3120 × 21 = 65520 vertices, while one more halo would make 65541 and pass 65535. The other
    // 880 halos are dropped rather than drawn in a second call.
    EXPECT_EQ(Render(), 3120 * 21);
    EXPECT_EQ(m_Device->GetFrameStats().triangles, 3120 * 19);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, 1);
    // The view matrix is back to the camera's.
    EXPECT_TRUE(m_Device->GetViewMatrix().NearlyEqual(m_Camera->GetWorldToCameraMatrix(), 1e-6f));
}

TEST_F(HaloDrawTest, WithoutTheHaloShaderNothingIsDrawn)
{
    AddHaloAhead(5.0f, 1.0f, ColorRGBA32(255, 255, 255, 255));
    // Drawing once first proves that the halo is visible, so the zero further down can only come
    // from the lost material.
    ASSERT_EQ(Render(), 21);
    // The existing material has to go as well as the shader lookup. AwakeAfterLoad then has
    // nothing to build a new one from, and Render must return without a single GL call.
    DestroyLiveObjectsOf(ClassID_Material);
    SetHaloShaderLookup(nullptr);
    m_Halos->AwakeAfterLoad(0);
    EXPECT_EQ(GetHaloMaterial(), nullptr);
    EXPECT_EQ(Render(), 0);
    EXPECT_EQ(m_Recorder.GetCallCount(), 0);
}
