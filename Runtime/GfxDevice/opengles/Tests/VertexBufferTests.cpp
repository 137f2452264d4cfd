/*
 * Checks how vertex and index data get from plain arrays into GL draw calls. Interleaving and quad
 * index order are tested without a device, the rest on a test device whose GL calls are recorded.
 * Dynamic buffer tests follow a cycle: GetChunk hands out memory, ReleaseChunk tells how much was
 * filled, and DrawChunk draws it. Mesh tests fill a VBO from SmallMesh and draw it with channels
 * from DirectChannels. The last group swaps the global dispatch table for one with fake vertex
 * array functions. Several tests set flags in the shared gGraphicsCaps, which decides the path
 * taken.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"

namespace
{
using Lines = std::vector<std::string>;

// Stands for any non-null pointer argument (the recorder writes "ptr").
const void* const kSomePointer = reinterpret_cast<const void*>(1);

// A mask with one bit per source channel. Positions take 12 bytes and texture coordinates 8, which
// gives the stride of 20 that the tests below count on.
const UInt32 kPositionUV = (1u << kGfxChannelVertex) | (1u << kGfxChannelTexCoord0);

// Three vertices with positions and first texture coordinates, and one triangle.
struct SmallMesh
{
    Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    float uvs[6] = {0, 0, 1, 0, 0, 1};
    UInt16 indices[3] = {0, 1, 2};

    // The result points into this object's arrays, so the mesh has to outlive it. Channels that
    // are not set here count as absent.
    VertexStreamData Streams()
    {
        VertexStreamData data;
        data.channels[kGfxChannelVertex] = positions;
        data.channels[kGfxChannelTexCoord0] = uvs;
        data.indices = indices;
        data.vertexCount = 3;
        return data;
    }
};

// Binds each source channel in the mask to its natural target, so that texture coordinate set n
// feeds unit n. The channel number indexes the table, whose order therefore has to follow the
// kGfxChannel values.
VertexChannelAssigns DirectChannels(UInt32 sourceMask)
{
    static const int kTargets[kGfxChannelCount] = {kGfxTargetVertex,        kGfxTargetNormal,
                                                   kGfxTargetColor,         kGfxTargetTexCoord0,
                                                   kGfxTargetTexCoord0 + 1, kGfxTargetTexCoord0 + 2};
    VertexChannelAssigns channels;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        if (sourceMask & (1u << channel))
            channels.Bind(channel, kTargets[channel]);
    }
    return channels;
}

TEST(VertexStreams, SizeAndInterleaving)
{
    ColorRGBA32 colors[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    Vector3f positions[2] = {{1, 2, 3}, {4, 5, 6}};
    float uvs[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    VertexStreamData data;
    data.channels[kGfxChannelVertex] = positions;
    data.channels[kGfxChannelColor] = colors;
    data.channels[kGfxChannelTexCoord0] = uvs;
    data.vertexCount = 10;
    // The stride is 12 + 4 + 8 = 24 bytes, so ten vertices need 240. The arrays hold only two
    // vertices, so the count has to go back to 2 before anything is copied.
    EXPECT_EQ(240, ComputeVertexBufferSize(data));

    data.vertexCount = 2;
    UInt8 interleaved[48] = {};
    // The return value is the stride. The second vertex starts at byte 24, with its colour at 24 +
    // 12 = 36 and its texture coordinates at 40.
    EXPECT_EQ(24, CopyVertexStream(data, interleaved));
    EXPECT_EQ(0, std::memcmp(interleaved + 24, &positions[1], 12));
    EXPECT_EQ(50, interleaved[36]);
    EXPECT_EQ(0, std::memcmp(interleaved + 40, uvs + 2, 8));

    // Swizzling swaps red and blue in the copy: 10, 20, 30, 40 comes out as 30, 20, 10, 40. The
    // flag is global, so it is put back before other tests run.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    CopyVertexStream(data, interleaved);
    gGraphicsCaps.needsToSwizzleVertexColors = false;
    EXPECT_EQ((std::vector<int>{30, 20, 10, 40}),
              (std::vector<int>{interleaved[12], interleaved[13], interleaved[14], interleaved[15]}));
}

TEST(VertexStreams, QuadIndexOrder)
{
    UInt16 indices[12];
    // The second argument is the quad's first vertex. A quad 0 to 3 becomes the triangles 1, 2, 0
    // and 2, 3, 0, and the next quad has the same pattern with 4 added.
    FillQuadIndices(indices, 0);
    FillQuadIndices(indices + 6, 4);
    EXPECT_EQ((std::vector<UInt16>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}),
              std::vector<UInt16>(indices, indices + 12));
}

class DynamicBuffer : public GfxDeviceTest
{
protected:
    // The cast is not checked at run time. It relies on the device under test using a
    // DynamicGLESVBO as its dynamic buffer.
    DynamicGLESVBO& Buffer() { return static_cast<DynamicGLESVBO&>(Device().GetDynamicVBO()); }
};

TEST_F(DynamicBuffer, RequestSizes)
{
    const UInt32 position = 1u << kGfxChannelVertex;
    struct Case
    {
        UInt32 maxVertices;
        UInt32 maxIndices;
        int vertexCapacity;
        int indexCapacity;
    };
    // Vertex bytes are rounded up to a multiple of 8; 0 vertices stand for 8; memory only grows.
    const Case cases[] = {
        {5, 0, 32768, 8096},    {10, 0, 32768, 8096},    {0, 0, 32768, 8096},     {2731, 0, 32776, 8096},
        {2732, 0, 32784, 8096}, {10, 4048, 32784, 8096}, {10, 4049, 32784, 8098}, {1, 1, 32784, 8098},
    };
    // The cases share one buffer that only grows, so their order matters. 2731 positions take
    // 32772 bytes, rounded up to 32776; 2732 take 32784, already a multiple of 8. 4048 indices of
    // 2 bytes exactly fill 8096, and one more gives 8098. The last case asks for little and keeps
    // both sizes.
    for (const Case& c : cases)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(Buffer().GetChunk(position, c.maxVertices, c.maxIndices, kDrawIndexedTriangles, &vertices,
                                      &indices));
        EXPECT_EQ(c.vertexCapacity, Buffer().GetVertexCapacity()) << c.maxVertices;
        EXPECT_EQ(c.indexCapacity, Buffer().GetIndexCapacity()) << c.maxIndices;
        EXPECT_EQ(12, Buffer().GetStride());
        EXPECT_TRUE(Buffer().IsWriting());
        // Ends the write with nothing filled in, so that the next case starts from a closed chunk.
        Buffer().ReleaseChunk(0, 0);
    }
}

TEST_F(DynamicBuffer, IndexMemoryOnlyForIndexedModes)
{
    void* vertices = nullptr;
    // Starts out non-null, so the null seen after the call proves that GetChunk wrote it. The six
    // indices asked for are ignored in quad mode.
    void* indices = reinterpret_cast<void*>(1);
    ASSERT_TRUE(Buffer().GetChunk(kPositionUV, 4, 6, kDrawQuads, &vertices, &indices));
    EXPECT_EQ(nullptr, indices);
    // The chunk before this one was not released, and the new request still has to succeed.
    ASSERT_TRUE(Buffer().GetChunk(kPositionUV, 4, 6, kDrawIndexedTriangleStrip, &vertices, &indices));
    EXPECT_NE(nullptr, indices);
}

TEST_F(DynamicBuffer, QuadRequestsBeyondTheIndexListAreRefused)
{
    void* vertices = nullptr;
    // The limit itself is accepted; one more quad, four vertices, is refused below. Quads need no
    // index memory, so the index pointer may be null.
    EXPECT_TRUE(Buffer().GetChunk(kPositionUV, kMaxDynamicQuadVertices, 0, kDrawQuads, &vertices, nullptr));
    Buffer().ReleaseChunk(0, 0);
    // Makes sure that the message found below comes from the refused request.
    m_Log.Clear();
    EXPECT_FALSE(
        Buffer().GetChunk(kPositionUV, kMaxDynamicQuadVertices + 4, 0, kDrawQuads, &vertices, nullptr));
    EXPECT_TRUE(m_Log.Contains("quad vertices requested"));
    // A refused request opens no chunk, so no ReleaseChunk is due for it.
    EXPECT_FALSE(Buffer().IsWriting());
}

TEST_F(DynamicBuffer, QuadsDrawSixIndicesPerQuad)
{
    void* vertices = nullptr;
    ASSERT_TRUE(Buffer().GetChunk(kPositionUV, 8, 0, kDrawQuads, &vertices, nullptr));
    std::memset(vertices, 0, 8 * 20);
    Buffer().ReleaseChunk(8, 0);
    // The comma operator runs the recording first and then reads the calls it caught. Eight
    // vertices are two quads, which draw as 2 * 6 = 12 indices, or four triangles.
    const Lines draws = (Record([&] { Buffer().DrawChunk(DirectChannels(kPositionUV), 4); }),
                         m_Recorder.GetCalls("glDrawElements"));
    EXPECT_EQ((Lines{GL("glDrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, kSomePointer)}), draws);
    EXPECT_EQ(1, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(4, Device().GetFrameStats().triangles);
    EXPECT_EQ(8, Device().GetFrameStats().vertices);
}

TEST_F(DynamicBuffer, EmptyChunksDrawNothing)
{
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(Buffer().GetChunk(kPositionUV, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
    // Vertices were written but no indices. An indexed mode then has nothing to draw, and
    // DrawChunk has to return without a single GL call.
    Buffer().ReleaseChunk(4, 0);
    EXPECT_EQ(0, CountCalls([&] { Buffer().DrawChunk(DirectChannels(kPositionUV), 2); }));
}

class MeshBuffer : public GfxDeviceTest
{
};

TEST_F(MeshBuffer, UploadAndMapping)
{
    SmallMesh mesh;
    VBO* vbo = Device().CreateVBO();
    // A new VBO registers itself at the head of a global list. The check for null at the end of
    // the test works only if no other VBO is alive.
    EXPECT_EQ(vbo, VBO::GetFirstInList());
    vbo->UpdateVertexData(mesh.Streams());
    vbo->UpdateIndexData(mesh.Streams());
    // Only the vertex upload is counted: 3 vertices of 20 bytes make 60, and the index update adds
    // nothing.
    EXPECT_EQ(1, Device().GetFrameStats().vboUploads);
    EXPECT_EQ(60, Device().GetFrameStats().vboUploadBytes);
    EXPECT_EQ(20, vbo->GetStride());
    EXPECT_FALSE(vbo->IsVertexBufferLost());

    VertexStreamData mapped;
    // Returns the stride. The channel pointers lead into the interleaved copy, so the second
    // position lies 20 bytes after the first.
    EXPECT_EQ(20, vbo->MapVertexStreamForRead(mapped));
    EXPECT_EQ(0, std::memcmp(mapped.channels[kGfxChannelVertex], &mesh.positions[0], 12));
    EXPECT_EQ(
        0, std::memcmp(static_cast<UInt8*>(mapped.channels[kGfxChannelVertex]) + 20, &mesh.positions[1], 12));
    EXPECT_EQ(nullptr, mapped.channels[kGfxChannelNormal]);
    // Mapping for reading changes nothing, so unmapping must not upload. After the writable
    // mapping below, unmapping has to upload once.
    EXPECT_EQ(0, (Record([&] { vbo->UnmapVertexStream(); }), m_Recorder.GetCallCount(kGLES_glBufferData)));

    ASSERT_TRUE(vbo->MapVertexStream(mapped));
    EXPECT_TRUE(vbo->IsMapped());
    EXPECT_EQ(1, (Record([&] { vbo->UnmapVertexStream(); }), m_Recorder.GetCallCount(kGLES_glBufferData)));
    EXPECT_FALSE(vbo->IsMapped());

    Device().DeleteVBO(vbo);
    EXPECT_EQ(nullptr, VBO::GetFirstInList());
}

TEST_F(MeshBuffer, ClientMemoryModeHasNoGLBuffer)
{
    SmallMesh mesh;
    GLESVBO vbo;
    vbo.SetStreamMode(kVBOStreamModeClientMemory);
    vbo.UpdateVertexData(mesh.Streams());
    // With no GL buffer the name stays 0, and that must not be mistaken for a lost buffer.
    EXPECT_EQ(0u, vbo.GetGLBuffer());
    EXPECT_FALSE(vbo.IsVertexBufferLost());
    VertexStreamData streams;
    vbo.GetVertexStreams(streams);
    // Compares one coordinate pair only: the data is interleaved, so the next 8 bytes belong to
    // the second vertex's position.
    EXPECT_EQ(0, std::memcmp(streams.channels[kGfxChannelTexCoord0], mesh.uvs, 8));
}

TEST_F(MeshBuffer, MissingChannelsStayDisabled)
{
    SmallMesh mesh;
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(mesh.Streams());
    vbo->UpdateIndexData(mesh.Streams());
    // The pass asks for normals, which the mesh does not have. The draw is told so through its
    // last argument and has to leave the normal array off, since GL would otherwise fetch from a
    // pointer that was never set for this mesh.
    const UInt32 wanted = kPositionUV | (1u << kGfxChannelNormal);
    const VertexChannelAssigns channels = DirectChannels(wanted);
    const UInt32 missing = 1u << kGfxChannelNormal;
    const Lines first = Record([&] { vbo->DrawVBO(channels, 0, 3, 0, 1, 0, 3, missing); });
    EXPECT_EQ((Lines{GL("glEnableClientState", GL_VERTEX_ARRAY),
                     GL("glEnableClientState", GL_TEXTURE_COORD_ARRAY)}),
              m_Recorder.GetCalls("glEnableClientState"));
    // Drawn again: pointers are set, nothing is enabled or disabled.
    Record([&] { vbo->DrawVBO(channels, 0, 3, 0, 1, 0, 3, missing); });
    EXPECT_EQ(0, m_Recorder.GetCallCount(kGLES_glEnableClientState) +
                     m_Recorder.GetCallCount(kGLES_glDisableClientState));
    EXPECT_EQ(1, m_Recorder.GetCallCount(kGLES_glDrawElements));
    // A pass without texture coordinates disables only that array.
    Record([&] { vbo->DrawVBO(DirectChannels(1u << kGfxChannelVertex), 0, 3, 0, 1, 0, 3, 0); });
    EXPECT_EQ((Lines{GL("glDisableClientState", GL_TEXTURE_COORD_ARRAY)}),
              m_Recorder.GetCalls("glDisableClientState"));
    Device().DeleteVBO(vbo);
}

TEST_F(MeshBuffer, DrawWithoutIndicesDrawsNothing)
{
    SmallMesh mesh;
    GLESVBO vbo;
    vbo.UpdateVertexData(mesh.Streams());
    // UpdateIndexData was never called on this buffer, so the draw has to give up before its first
    // GL call.
    EXPECT_EQ(0, CountCalls([&] { vbo.DrawVBO(DirectChannels(kPositionUV), 0, 3, 0, 1, 0, 3, 0); }));
}

TEST_F(MeshBuffer, ThirtyTwoBitIndicesDrawAsTheyAreOrNarrowedOrNotAtAll)
{
    SmallMesh mesh;
    UInt32 wide[3] = {0, 1, 2};
    VertexStreamData data = mesh.Streams();
    data.indices = wide;
    // The index size is in bytes and selects the 32-bit path.
    data.indexSize = 4;
    data.indexCount = 3;
    const struct
    {
        bool deviceHasUInt;
        int vertexCount;  // what the stream claims
        GLenum indexType; // of the draw; 0: nothing drawn
        bool refused;
    } cases[] = {
        {true, 3, GL_UNSIGNED_INT, false},          {false, 3, GL_UNSIGNED_SHORT, false},
        {false, 0x10000, GL_UNSIGNED_SHORT, false}, {false, 0x10001, 0, true},
        {true, 0x10001, GL_UNSIGNED_INT, false},
    };
    // Without 32-bit support the choice goes by the vertex count, not by the index values. 0x10000
    // vertices have 65535 as their highest index, which still fits 16 bits; 0x10001 vertices could
    // need 65536, so the data is refused. The count is only claimed: the indices stay 0, 1, 2 and
    // the vertex data holds three vertices.
    for (const auto& c : cases)
    {
        gGraphicsCaps.hasElementIndexUInt = c.deviceHasUInt;
        GLESVBO vbo;
        vbo.UpdateVertexData(mesh.Streams());
        data.vertexCount = c.vertexCount;
        // A new capture for each case, so a message from an earlier case cannot be found here.
        LogCapture log;
        vbo.UpdateIndexData(data);
        EXPECT_EQ(log.Contains("cannot be drawn"), c.refused) << c.vertexCount;
        const Lines draws = (Record([&] { vbo.DrawVBO(DirectChannels(kPositionUV), 0, 3, 0, 1, 0, 3, 0); }),
                             m_Recorder.GetCalls("glDrawElements"));
        const Lines expected = c.indexType == 0
                                   ? Lines{}
                                   : Lines{GL("glDrawElements", GL_TRIANGLES, 3, c.indexType, kSomePointer)};
        EXPECT_EQ(draws, expected) << c.vertexCount;
    }
}

// Vertex array objects, with the driver's entry points replaced by fakes (the
// software renderer does not serve them to OpenGL ES 1.1 contexts).
int gFakeVertexArrayNames = 0;
// Hands out names from 101 upwards. They must not be 0, which in GL means the default vertex
// array.
void GL_APIENTRY FakeGenVertexArrays(GLsizei n, GLuint* arrays)
{
    for (GLsizei i = 0; i < n; ++i)
        arrays[i] = 100 + ++gFakeVertexArrayNames;
}
// Binding does nothing, so array state is neither saved nor restored. The tests can check which
// calls are made, but not what would be drawn.
void GL_APIENTRY FakeBindVertexArray(GLuint) {}
void GL_APIENTRY FakeDeleteVertexArrays(GLsizei, const GLuint*) {}

class VertexArrayObjects : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        // The recorder is stopped before the table is copied and started again once the copy is
        // installed, so that calls to the fakes are recorded as well. Entries that are not
        // replaced still reach the real driver.
        m_Recorder.End();
        m_Fake = *gGL;
        m_Fake.glGenVertexArraysOES = &FakeGenVertexArrays;
        m_Fake.glBindVertexArrayOES = &FakeBindVertexArray;
        m_Fake.glDeleteVertexArraysOES = &FakeDeleteVertexArrays;
        SetGLESDispatch(&m_Fake);
        m_Recorder.Begin();
        // Has to come after the base SetUp, which creates the device and has only the real driver
        // to go by.
        gGraphicsCaps.hasVertexArrayObject = true;
    }
    void TearDown() override
    {
        // The base class tears down first, while the fakes are still installed. The global table
        // is let go afterwards, because m_Fake dies with the fixture.
        GfxDeviceTest::TearDown();
        SetGLESDispatch(nullptr);
    }
    GLESDispatch m_Fake;
};

TEST_F(VertexArrayObjects, PassesReadingTheSameChannelsShareOne)
{
    SmallMesh mesh;
    GLESVBO vbo;
    vbo.UpdateVertexData(mesh.Streams());
    vbo.UpdateIndexData(mesh.Streams());
    const VertexChannelAssigns channels = DirectChannels(kPositionUV);
    Record([&] { vbo.DrawVBO(channels, 0, 3, 0, 1, 0, 3, 0); });
    EXPECT_EQ(1, m_Recorder.GetCallCount(kGLES_glGenVertexArraysOES));
    EXPECT_EQ(1, vbo.GetCachedVertexArrayCount());

    // The channels are built anew, so the cached object is found by their contents and not by
    // their address. On a hit, no name is generated and no pointer is set.
    const Lines again = Record([&] { vbo.DrawVBO(DirectChannels(kPositionUV), 0, 3, 0, 1, 0, 3, 0); });
    EXPECT_EQ(0, m_Recorder.GetCallCount(kGLES_glGenVertexArraysOES));
    EXPECT_EQ(0, m_Recorder.GetCallCount(kGLES_glVertexPointer));
    EXPECT_EQ(2, m_Recorder.GetCallCount(kGLES_glBindVertexArrayOES));
    EXPECT_EQ(1, vbo.GetCachedVertexArrayCount());

    // New vertex data drops the cached objects.
    vbo.UpdateVertexData(mesh.Streams());
    EXPECT_EQ(0, vbo.GetCachedVertexArrayCount());
}

TEST_F(VertexArrayObjects, TexGenAndIndirectPassesNeverUseOne)
{
    SmallMesh mesh;
    GLESVBO vbo;
    vbo.UpdateVertexData(mesh.Streams());
    vbo.UpdateIndexData(mesh.Streams());
    // Texture coordinate set 0 feeds unit 1 here, not its own unit 0. Such a pass has to bind the
    // default object 0 and leave the cache empty.
    VertexChannelAssigns indirect;
    indirect.Bind(kGfxChannelVertex, kGfxTargetVertex);
    indirect.Bind(kGfxChannelTexCoord0, kGfxTargetTexCoord0 + 1);
    EXPECT_EQ((Lines{GL("glBindVertexArrayOES", 0)}),
              (Record([&] { vbo.DrawVBO(indirect, 0, 3, 0, 1, 0, 3, 0); }),
               m_Recorder.GetCalls("glBindVertexArrayOES")));

    // With object-space texgen, unit 0 reads positions in place of texture coordinates. The
    // pointer then has 3 floats at offset 0, where positions start, instead of 2 floats at offset
    // 12; the stride stays 20.
    Device().SetTextureTransform(0, kTexDim2D, kTexGenObject, true, nullptr);
    EXPECT_EQ((Lines{GL("glBindVertexArrayOES", 0)}),
              (Record([&] { vbo.DrawVBO(DirectChannels(kPositionUV), 0, 3, 0, 1, 0, 3, 0); }),
               m_Recorder.GetCalls("glBindVertexArrayOES")));
    EXPECT_EQ(0, vbo.GetCachedVertexArrayCount());
    // The texgen unit reads positions as its texture coordinates.
    EXPECT_EQ(GL("glTexCoordPointer", 3, GL_FLOAT, 20, static_cast<const void*>(nullptr)),
              m_Recorder.GetCalls("glTexCoordPointer").back());
}
} // namespace
