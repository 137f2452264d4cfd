/*
 * Checks immediate mode by the draw calls it issues, the statistics it counts and the pixels it
 * leaves. A collection is begun, fed vertex by vertex and ended; the device draws a segment when
 * 252 vertices are held and another goes in, and the rest at the end. Call lines are read back
 * from the recorder after the action, and the strip tests draw across a segment boundary with back
 * faces culled.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

class ImmediateMode : public GfxDeviceTest
{
protected:
    void Vertices(int count)
    {
        // The positions just cycle through a small grid, since the tests using them look at calls
        // and counts, not pixels.
        for (int i = 0; i < count; ++i)
            Device().ImmediateVertex(static_cast<float>(i % 7), static_cast<float>(i % 5), 0.0f);
    }
};

TEST_F(ImmediateMode, LongCollectionsAreDrawnInSegments)
{
    struct Case
    {
        int type;
        int vertices;
        Lines draws;
        int primitives;
    };
    // 252 divides by both 2 and 3, so a full segment never splits a line or a triangle: 260 line
    // vertices go out as 252 and 8, which is 126 + 4 = 130 lines.
    const Case cases[] = {
        // The 253rd triangle vertex starts a new segment after the first 252 are drawn.
        {kPrimitiveTriangles,
         255,
         {GL("glDrawArrays", GL_TRIANGLES, 0, 252), GL("glDrawArrays", GL_TRIANGLES, 0, 3)},
         85},
        // A strip goes on from its last two vertices: 298 triangles, none lost.
        {kPrimitiveTriangleStrip,
         300,
         {GL("glDrawArrays", GL_TRIANGLE_STRIP, 0, 252), GL("glDrawArrays", GL_TRIANGLE_STRIP, 0, 50)},
         298},
        {kPrimitiveLines, 6, {GL("glDrawArrays", GL_LINES, 0, 6)}, 3},
        {kPrimitiveLines,
         260,
         {GL("glDrawArrays", GL_LINES, 0, 252), GL("glDrawArrays", GL_LINES, 0, 8)},
         130},
    };
    for (const Case& c : cases)
    {
        // The statistics add up from draw to draw, so each case has to start from zero.
        Device().ResetFrameStats();
        Record(
            [&]
            {
                Device().ImmediateBegin(c.type);
                Vertices(c.vertices);
                Device().ImmediateEnd();
            });
        EXPECT_EQ(c.draws, m_Recorder.GetCalls("glDrawArrays")) << c.type << " x " << c.vertices;
        EXPECT_EQ(c.primitives, Device().GetFrameStats().primitives) << c.type << " x " << c.vertices;
        // The strip's second segment repeats two vertices: 252 + 50 = 302 are counted for the 300
        // sent, and the segments hold 250 + 48 = 298 triangles.
        EXPECT_EQ(c.vertices,
                  Device().GetFrameStats().vertices - (c.type == kPrimitiveTriangleStrip ? 2 : 0));
    }
}

TEST_F(ImmediateMode, QuadsDrawWholeQuadsThroughTheQuadList)
{
    Record(
        [&]
        {
            Device().ImmediateBegin(kPrimitiveQuads);
            Vertices(8);
            Device().ImmediateEnd();
        });
    // The real index pointer is not known here. Any address will do, as the expected line must not
    // depend on its value.
    const void* const anyPointer = &anyPointer;
    // Eight vertices are two quads of two triangles each: 4 primitives and 4 * 3 = 12 indices.
    EXPECT_EQ((Lines{GL("glDrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, anyPointer)}),
              m_Recorder.GetCalls("glDrawElements"));
    EXPECT_EQ(4, Device().GetFrameStats().primitives);
    // Arrays are switched off again after the draw.
    EXPECT_EQ(0u, Device().GetClientArrayMask());
}

TEST_F(ImmediateMode, EmptyAndUnknownCollectionsDrawNothing)
{
    // The count takes in GL calls of every kind, so a mere state change would fail this too.
    EXPECT_EQ(0, CountCalls(
                     [&]
                     {
                         Device().ImmediateBegin(kPrimitiveTriangles);
                         Device().ImmediateEnd();
                         Device().ImmediateBegin(9);
                         Vertices(3);
                         Device().ImmediateEnd();
                     }));
    EXPECT_EQ(0, Device().GetFrameStats().drawCalls);
}

TEST_F(ImmediateMode, ColoursAreClampedToBytes)
{
    Device().ImmediateColor(2.0f, -1.0f, 0.5f, 1.0f);
    const UInt8* color = Device().GetState().immediate.current.color;
    // 2.0 and -1.0 stop at 255 and 0 instead of wrapping round, and 0.5 * 255 = 127.5 loses its
    // fraction.
    EXPECT_EQ((std::vector<int>{255, 0, 127, 255}),
              (std::vector<int>{color[0], color[1], color[2], color[3]}));
}

// A strip whose only visible triangles are numbers 250 and 251, which span the
// segment boundary; with back faces culled they also show that the winding is kept.
void DrawStripAcrossTheSegmentBoundary(GfxDeviceGLES& device)
{
    GfxRasterState cullBack;
    cullBack.cullMode = kCullBack;
    device.SetRasterState(device.CreateRasterState(cullBack));
    device.SetTextureCombiners(nullptr, nullptr);
    device.ImmediateBegin(kPrimitiveTriangleStrip);
    device.ImmediateColor(1.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 250; ++i)
        device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    // These four are vertices 250 to 253. Triangle n uses vertices n to n + 2, so triangle 250
    // needs vertex 252, the first one past the full segment, and 251 needs 252 and 253. Both are
    // lost unless the next segment repeats vertices 250 and 251. As 250 is even, the alternating
    // winding also carries on unchanged.
    device.ImmediateVertex(20.0f, 20.0f, 0.0f);
    device.ImmediateVertex(20.0f, 40.0f, 0.0f);
    device.ImmediateVertex(40.0f, 20.0f, 0.0f);
    device.ImmediateVertex(40.0f, 40.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
}

TEST_F(ImmediateMode, StripSegmentsKeepTheirJoiningTriangles)
{
    SetUpPixelCamera();
    DrawStripAcrossTheSegmentBoundary(Device());
    // The two triangles meet along x + y = 60. 24 + 30 lies below that and 36 + 30 above it, so
    // each pixel answers for one triangle.
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), ReadPixel(24, 30)); // triangle 250
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), ReadPixel(36, 30)); // triangle 251
}

// Runs the same strip through the PowerVR profile, where both pixels must come out alike.
class PowerVRImmediateMode : public PowerVRDeviceTest
{
};

TEST_F(PowerVRImmediateMode, StripSegmentsKeepTheirJoiningTriangles)
{
    SetUpPixelCamera();
    DrawStripAcrossTheSegmentBoundary(Device());
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), ReadPixel(24, 30));
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), ReadPixel(36, 30));
}
} // namespace
