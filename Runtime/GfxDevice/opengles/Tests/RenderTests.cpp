// Frames drawn through the software renderer and read back, on the driver's
// own capabilities and through the PowerVR profile (two units, no vertex array
// objects): both must give the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"

namespace
{
using Pixel = std::vector<int>;

// The channels asked of the dynamic buffer; SpriteVertex has to hold the same ones in the order
// the buffer lays them out.
const UInt32 kSpriteChannels =
    (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);

// One interleaved vertex of the dynamic buffer: 12 bytes of position, 4 of colour and 8 of texture
// coordinates. DrawSprites writes through a cast to this type, so a changed field would land under
// the wrong channel.
struct SpriteVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
// This guards the size only; two fields that change places would still pass.
static_assert(sizeof(SpriteVertex) == 24, "the sprite layout is position, colour, texture coordinates");

VertexChannelAssigns SpriteChannelAssigns()
{
    VertexChannelAssigns channels;
    channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
    channels.Bind(kGfxChannelColor, kGfxTargetColor);
    channels.Bind(kGfxChannelTexCoord0, kGfxTargetTexCoord0);
    return channels;
}

// The corners go round the edge, so the quad's two triangles share the diagonal from out[0] to
// out[2]. Texture coordinates run from 0 at x0 and y0 to 1 at x1 and y1.
void WriteQuad(SpriteVertex* out, float x0, float y0, float x1, float y1, ColorRGBA32 color)
{
    out[0] = {{x0, y0, 0}, color, 0, 0};
    out[1] = {{x0, y1, 0}, color, 0, 1};
    out[2] = {{x1, y1, 0}, color, 1, 1};
    out[3] = {{x1, y0, 0}, color, 1, 0};
}

// Pixels of the modulate combiner may round either way by one step.
::testing::AssertionResult PixelNear(const Pixel& expected, const Pixel& actual)
{
    // Both pixels must have four channels. Against an expected 128, 127 and 129 pass and 126
    // fails.
    for (size_t i = 0; i < 4; ++i)
    {
        if (std::abs(expected[i] - actual[i]) > 1)
            return ::testing::AssertionFailure() << "pixel " << ::testing::PrintToString(actual)
                                                 << " expected near " << ::testing::PrintToString(expected);
    }
    return ::testing::AssertionSuccess();
}

// Two sprite quads through the dynamic buffer, textured orange and modulated by
// their vertex colours (combine Texture * Primary).
void DrawSprites(GfxDeviceGLES& device, int texture)
{
    FakeStages stages;
    stages.stages.push_back(MakeStage(0x01010103, 0x01050107, texture));
    TextureCombinersGLES* combiners = device.CreateTextureCombiners(1, &stages, nullptr);
    // A failed ASSERT leaves only this function, so the caller still goes on to its pixel checks.
    ASSERT_NE(nullptr, combiners);
    device.SetTextureCombiners(combiners, nullptr);

    DynamicVBO& buffer = device.GetDynamicVBO();
    void* memory = nullptr;
    // Room for 8 vertices and no indices, since the quads bring none of their own.
    ASSERT_TRUE(buffer.GetChunk(kSpriteChannels, 8, 0, kDrawQuads, &memory, nullptr));
    SpriteVertex* vertices = static_cast<SpriteVertex*>(memory);
    WriteQuad(vertices, 8, 8, 24, 24, ColorRGBA32(128, 255, 255, 255));
    WriteQuad(vertices + 4, 40, 40, 56, 56, ColorRGBA32(255, 255, 255, 255));
    // The order is fixed: fill the chunk, release it with the number of vertices written, then
    // draw. The 8 vertices are two quads, drawn as 4 triangles.
    buffer.ReleaseChunk(8, 0);
    buffer.DrawChunk(SpriteChannelAssigns(), 4);
    // The combiners are in use until the draw is done, so they go last.
    device.DeleteTextureCombiners(combiners);
}

class Render : public GfxDeviceTest
{
protected:
    void ExpectSprites()
    {
        SetUpPixelCamera();
        DrawSprites(Device(), MakeSolidTexture(255, 128, 0, 255));
        // The first quad's red of 128 halves the texture's 255, while its full green leaves 128 as
        // it is. The second quad is white and gives the texture's colour exactly. (32, 32) lies
        // between the two and stays black.
        EXPECT_TRUE(PixelNear({128, 128, 0, 255}, ReadPixel(16, 16)));
        EXPECT_EQ((Pixel{255, 128, 0, 255}), ReadPixel(48, 48));
        EXPECT_EQ((Pixel{0, 0, 0, 255}), ReadPixel(32, 32));
        // Both quads share one chunk and so one draw call.
        EXPECT_EQ(1, Device().GetFrameStats().drawCalls);
    }

    void ExpectAlphaTestCutoff()
    {
        GfxBlendState alphaTested;
        alphaTested.alphaTest = kFuncGreater;
        const DeviceBlendState* state = Device().CreateBlendState(alphaTested);
        // The quad's alpha is 0.4 and must be greater than the reference: 0.4 > 0.5 fails and
        // leaves the pixel black, 0.4 > 0.3 holds and draws it white.
        for (float reference : {0.5f, 0.3f})
        {
            SetUpPixelCamera();
            Device().SetTextureCombiners(nullptr, nullptr);
            // Has to follow SetUpPixelCamera, which sets a state without blending of its own.
            Device().SetBlendState(state, reference);
            Device().ImmediateBegin(kPrimitiveQuads);
            Device().ImmediateColor(1.0f, 1.0f, 1.0f, 0.4f);
            Device().ImmediateVertex(16, 16, 0);
            Device().ImmediateVertex(16, 48, 0);
            Device().ImmediateVertex(48, 48, 0);
            Device().ImmediateVertex(48, 16, 0);
            Device().ImmediateEnd();
            const int expected = reference < 0.4f ? 255 : 0;
            EXPECT_EQ(expected, ReadPixel(32, 32)[0]) << "reference " << reference;
        }
    }

    // A mesh quad drawn twice from its GL buffer, the second time with its arrays already set up.
    void ExpectMeshQuad()
    {
        SetUpPixelCamera();
        Device().SetTextureCombiners(nullptr, nullptr);
        SpriteVertex vertices[4];
        WriteQuad(vertices, 4, 4, 28, 28, ColorRGBA32(0, 0, 255, 255));
        // The mesh takes a separate array for each channel, so the interleaved corners are split
        // up first.
        Vector3f positions[4];
        ColorRGBA32 colors[4];
        for (int i = 0; i < 4; ++i)
        {
            positions[i] = vertices[i].position;
            colors[i] = vertices[i].color;
        }
        UInt16 indices[6];
        FillQuadIndices(indices, 0);
        VertexStreamData data;
        data.channels[kGfxChannelVertex] = positions;
        data.channels[kGfxChannelColor] = colors;
        data.indices = indices;
        data.vertexCount = 4;
        VBO* vbo = Device().CreateVBO();
        vbo->UpdateVertexData(data);
        vbo->UpdateIndexData(data);
        VertexChannelAssigns channels;
        channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
        channels.Bind(kGfxChannelColor, kGfxTargetColor);
        vbo->DrawVBO(channels, 0, 6, 0, 2, 0, 4, 0);
        EXPECT_EQ((Pixel{0, 0, 255, 255}), ReadPixel(16, 16));
        const float black[4] = {0, 0, 0, 1};
        // Wipes out the first draw, so the next check can be met only by the second one.
        Device().Clear(kGfxClearColor, black, 1.0f, 0);
        vbo->DrawVBO(channels, 0, 6, 0, 2, 0, 4, 0);
        EXPECT_EQ((Pixel{0, 0, 255, 255}), ReadPixel(16, 16));
        EXPECT_EQ((Pixel{0, 0, 0, 255}), ReadPixel(40, 40));
        Device().DeleteVBO(vbo);
    }

    // The same quad with 32-bit indices: drawn whole, then its second triangle alone from its
    // first byte (12, three 4-byte indices in). Read as 16-bit indices both would be degenerate.
    void ExpectMeshQuadWith32BitIndices()
    {
        SetUpPixelCamera();
        Device().SetTextureCombiners(nullptr, nullptr);
        Vector3f positions[4] = {{4, 4, 0}, {4, 28, 0}, {28, 28, 0}, {28, 4, 0}};
        ColorRGBA32 colors[4];
        for (ColorRGBA32& color : colors)
            color = ColorRGBA32(0, 0, 255, 255);
        // FillQuadIndices writes 16-bit values; the copy widens each one to 32 bits.
        UInt16 quad[6];
        FillQuadIndices(quad, 0);
        UInt32 indices[6];
        std::copy(quad, quad + 6, indices);
        VertexStreamData data;
        data.channels[kGfxChannelVertex] = positions;
        data.channels[kGfxChannelColor] = colors;
        data.indices = indices;
        // Tells the buffer that the indices are 4 bytes wide.
        data.indexSize = 4;
        data.indexCount = 6;
        data.vertexCount = 4;
        VBO* vbo = Device().CreateVBO();
        vbo->UpdateVertexData(data);
        vbo->UpdateIndexData(data);
        VertexChannelAssigns channels;
        channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
        channels.Bind(kGfxChannelColor, kGfxTargetColor);
        const Pixel blue{0, 0, 255, 255}, black{0, 0, 0, 255};
        vbo->DrawVBO(channels, 0, 6, 0, 2, 0, 4, 0);
        // The diagonal runs from (4, 4) to (28, 28). (8, 20) lies in the first triangle and (20,
        // 8) in the second, so both have to be drawn.
        EXPECT_EQ(blue, ReadPixel(8, 20));
        EXPECT_EQ(blue, ReadPixel(20, 8));
        const float clear[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearColor, clear, 1.0f, 0);
        // The offset counts the caller's 4-byte indices on either device. Where they were narrowed
        // to 16 bits, the same triangle starts at byte 3 * 2 = 6, and the 12 must still lead to
        // it.
        vbo->DrawVBO(channels, 12, 3, 0, 1, 0, 4, 0); // vertices 2, 3, 0: the side below the diagonal
        EXPECT_EQ(black, ReadPixel(8, 20));
        EXPECT_EQ(blue, ReadPixel(20, 8));
        EXPECT_EQ(black, ReadPixel(40, 40));
        Device().DeleteVBO(vbo);
    }
};

TEST_F(Render, SpritesThroughTheDynamicBuffer)
{
    ExpectSprites();
}

TEST_F(Render, FramesAreIdenticalRunToRun)
{
    // Each frame is drawn from the start with a new texture of the same colour, on the same
    // device.
    std::vector<UInt8> frames[2];
    for (std::vector<UInt8>& frame : frames)
    {
        SetUpPixelCamera();
        DrawSprites(Device(), MakeSolidTexture(90, 180, 45, 255));
        // ReadPixels writes straight into the vector's memory, so it needs its full 64 * 64 * 4 =
        // 16384 bytes beforehand.
        frame.resize(kTestSurfaceSize * kTestSurfaceSize * 4);
        Device().ReadPixels(0, 0, kTestSurfaceSize, kTestSurfaceSize, frame.data());
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

TEST_F(Render, AlphaTestCutoff)
{
    ExpectAlphaTestCutoff();
}

TEST_F(Render, MeshQuadFromItsBuffer)
{
    ExpectMeshQuad();
}

TEST_F(Render, MeshQuadWith32BitIndices)
{
    // Makes sure the 32-bit path is the one under test, as the pixels would be the same with
    // narrowed indices.
    ASSERT_TRUE(gGraphicsCaps.hasElementIndexUInt) << "the driver draws them as they are";
    ExpectMeshQuadWith32BitIndices();
}

TEST_F(Render, PresentHandsTheStatisticsToTheSurface)
{
    SetUpPixelCamera();
    DrawSprites(Device(), MakeSolidTexture(255, 255, 255, 255));
    // The surface serves the whole process and may have counted earlier frames, so only the step
    // of one is checked.
    const int presented = GetTestSurface().GetPresentCount();
    Device().PresentFrame();
    EXPECT_EQ(presented + 1, GetTestSurface().GetPresentCount());
    EXPECT_EQ(1, GetTestSurface().GetLastPresentedStats().drawCalls);
    EXPECT_EQ(8, GetTestSurface().GetLastPresentedStats().vertices);
    Device().ResetFrameStats();
    EXPECT_EQ(0, Device().GetFrameStats().drawCalls);
    // The reset clears the draw counts but not the screen's size: 64 * 64 * 8 = 32768 bytes.
    EXPECT_EQ(64 * 64 * 8, Device().GetFrameStats().GetScreenBytes());
}

// Changes only how the device is created, so the checks inherited from Render hold the profile to
// the same pixels.
class PowerVRRender : public Render
{
protected:
    void SetUp() override { CreateDevice(&GetPowerVRProfileDescription()); }
};

TEST_F(PowerVRRender, SpritesThroughTheDynamicBuffer)
{
    ASSERT_EQ(2, gGraphicsCaps.maxTexUnits);
    ExpectSprites();
}

TEST_F(PowerVRRender, AlphaTestCutoff)
{
    ExpectAlphaTestCutoff();
}

TEST_F(PowerVRRender, MeshQuadFromItsBuffer)
{
    ExpectMeshQuad();
}

TEST_F(PowerVRRender, MeshQuadWith32BitIndices)
{
    // The counterpart of the check in Render: here the indices must take the narrowed path and
    // still draw the same triangles.
    ASSERT_FALSE(gGraphicsCaps.hasElementIndexUInt) << "narrowed to 16 bits at upload";
    ExpectMeshQuadWith32BitIndices();
}
} // namespace
