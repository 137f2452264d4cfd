/*
 * Checks when a mesh refills its shared vertex buffer and what it draws, measured by the upload
 * and draw counters of a test device. GetSharedVBO takes a mask of wanted channels, brings the
 * buffer up to date and reports through its second argument the channels it cannot supply;
 * DrawMesh is tested by the draw calls it causes. The counters run on from step to step, so a test
 * resets them or notes their value before the step it measures.
 */
#include <gtest/gtest.h>

#include "Runtime/Filters/Mesh/MeshDrawSupport.h"
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/GfxDevice/opengles/DrawUtil.h"
#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"

namespace
{
typedef std::vector<UInt32> Indices;

// Meshes over the headless test device, drawn through the device's helpers.
class MeshVBOTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        m_Device = CreateTestDevice(nullptr, m_Recorder, m_Profile);
        InstallMeshDrawHooks();
    }
    // The order matters: the draw hooks are removed first, then the meshes are destroyed, and the
    // device goes last because it has to outlive the meshes that have buffers on it.
    void TearDown() override
    {
        SetMeshDrawHooks(nullptr);
        MeshTest::TearDown();
        DestroyTestDevice(m_Device, m_Recorder, m_Profile);
    }

    // Uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    Mesh& NewQuad()
    {
        Mesh& mesh = NewMesh();
        const Vector3f quad[] = {Vector3f(8, 8, 0), Vector3f(40, 8, 0), Vector3f(8, 40, 0), Vector3f(40, 40, 0)};
        EXPECT_TRUE(mesh.SetVertices(quad, 4));
        // The temporary index vector dies at the end of this statement, so its pointer is good
        // only during the call.
        EXPECT_TRUE(mesh.SetTriangles(Indices{0, 1, 2, 2, 1, 3}.data(), 6, 0, false));
        return mesh;
    }
    int Uploads() { return m_Device->GetFrameStats().vboUploads; }

    GLESCallRecorder m_Recorder;
    std::unique_ptr<GLESCapabilityProfile> m_Profile;
    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(MeshVBOTest, EditsAreUploadedOnceWhenAskedFor)
{
    Mesh& mesh = NewQuad();
    const Vector2f uv[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    UInt32 missing = 0;
    // Fills the buffer before the counters are reset, so the upload counted later stems from the
    // edits alone.
    ASSERT_NE(mesh.GetSharedVBO(kMeshVertexMask, missing), nullptr);
    m_Device->ResetFrameStats();
    ASSERT_TRUE(mesh.SetUV(uv, 4));
    ASSERT_TRUE(mesh.SetUV(uv, 4));
    mesh.RecalculateNormals();
    EXPECT_EQ(Uploads(), 0) << "edits alone upload nothing";
    ASSERT_NE(mesh.GetSharedVBO(kMeshVertexMask | kMeshNormalMask, missing), nullptr);
    // Nothing has changed since the request above, so this one must not upload again.
    ASSERT_NE(mesh.GetSharedVBO(kMeshVertexMask | kMeshNormalMask, missing), nullptr);
    EXPECT_EQ(Uploads(), 1);
    EXPECT_EQ(missing, 0u);
}

TEST_F(MeshVBOTest, ChannelsStandInAndStaySupplied)
{
    Mesh& mesh = NewQuad();
    const Vector2f uv[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    ASSERT_TRUE(mesh.SetUV(uv, 4));
    UInt32 missing = 0;

    // UV1 is served by UV0; normals are missing, and stay missing without a refill.
    ASSERT_NE(mesh.GetSharedVBO(kMeshTexCoord1Mask | kMeshNormalMask, missing), nullptr);
    EXPECT_EQ(missing, UInt32(kMeshNormalMask));
    // Asking again for normals the mesh does not have must not cause a refill, or each such
    // request would cost an upload.
    m_Device->ResetFrameStats();
    mesh.GetSharedVBO(kMeshNormalMask, missing);
    EXPECT_EQ(missing, UInt32(kMeshNormalMask));
    EXPECT_EQ(Uploads(), 0);

    // Colours are filled white, then count among the available channels.
    EXPECT_FALSE(mesh.GetAvailableChannels() & kMeshColorMask);
    mesh.GetSharedVBO(kMeshColorMask, missing);
    EXPECT_EQ(missing, 0u);
    EXPECT_TRUE(mesh.GetAvailableChannels() & kMeshColorMask);
    // The white fill lands in the mesh's own colours, one for each of the four vertices, not just
    // in the buffer.
    ASSERT_EQ(mesh.GetColors().size(), 4u);
    EXPECT_EQ(mesh.GetColors()[2], ColorRGBA32(255, 255, 255, 255));

    // Tangents, once asked for, are in every later refill.
    const Vector4f tangents[4] = {};
    ASSERT_TRUE(mesh.SetTangents(tangents, 4));
    mesh.GetSharedVBO(kMeshTangentMask, missing);
    ASSERT_TRUE(mesh.SetUV(uv, 4));
    // Only positions are requested here, yet the refill forced by SetUV must keep the tangents
    // asked for earlier.
    mesh.GetSharedVBO(kMeshVertexMask, missing);
    EXPECT_TRUE(mesh.GetChannelsInVBO() & kMeshTangentMask);
    VertexStreamData data;
    mesh.FillVertexStreamData(data, mesh.GetChannelsInVBO(), missing);
    EXPECT_NE(data.channels[kGfxChannelTangent], nullptr);
}

TEST_F(MeshVBOTest, EmptyingAChannelRefillsTheBuffer)
{
    Mesh& mesh = NewQuad();
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    ASSERT_TRUE(mesh.SetNormals(normals, 4));
    UInt32 missing = 0;
    VBO* vbo = mesh.GetSharedVBO(kMeshNormalMask, missing);
    ASSERT_NE(vbo, nullptr);
    // Kept as a number because the refill changes the same buffer object, which is read again
    // through vbo at the end.
    const int sizeWithNormals = vbo->GetVertexSize();
    // Null with a count of zero removes the channel, and this counts as an edit: without the dirty
    // mark the old normals would stay in the buffer.
    ASSERT_TRUE(mesh.SetNormals(nullptr, 0));
    EXPECT_TRUE(mesh.IsVertexDataDirty());
    mesh.GetSharedVBO(kMeshNormalMask, missing);
    EXPECT_EQ(missing, UInt32(kMeshNormalMask));
    EXPECT_LT(vbo->GetVertexSize(), sizeWithNormals) << "the old normals are gone from the buffer";
}

TEST_F(MeshVBOTest, MeshesWithoutIndicesDrawNothing)
{
    Mesh& mesh = NewMesh();
    const Vector3f vertices[3] = {};
    ASSERT_TRUE(mesh.SetVertices(vertices, 3));
    UInt32 missing = 0;
    // Vertices alone are not enough to get a buffer; without indices the result is null.
    EXPECT_EQ(mesh.GetSharedVBO(kMeshVertexMask, missing), nullptr);
    VertexChannelAssigns channels;
    channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
    const int draws = m_Device->GetFrameStats().drawCalls;
    DrawMesh(channels, mesh, 0);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, draws);
}

// The VBO keeps a pointer into the index storage: it must never be left
// pointing at released memory (the sanitizer build checks the reads).
TEST_F(MeshVBOTest, DrawingAfterIndexStorageChanges)
{
    SetUpPixelCamera(*m_Device);
    VertexChannelAssigns channels;
    channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
    Mesh& mesh = NewQuad();
    DrawMesh(channels, mesh, 0);
    const int drawn = m_Device->GetFrameStats().drawCalls;
    EXPECT_GT(drawn, 0);

    // Covers two ways of having nothing to draw: sub-mesh 0 when there are no sub-meshes, and
    // sub-mesh 1 when it exists but has no indices.
    mesh.SetSubMeshCount(0);
    DrawMesh(channels, mesh, 0);
    mesh.SetSubMeshCount(2);
    DrawMesh(channels, mesh, 1);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, drawn) << "no indices, nothing drawn";

    // Growing the index buffer well past its storage moves it; the next draw must use the new storage.
    Indices many;
    for (int i = 0; i < 3000; ++i)
        many.insert(many.end(), {0, 1, 2});
    // Adds 9000 indices where the quad had 6. Sub-mesh 0 is filled afterwards, so the index data
    // changes once more before the next draw.
    ASSERT_TRUE(mesh.SetTriangles(many.data(), int(many.size()), 1, false));
    ASSERT_TRUE(mesh.SetTriangles(Indices{0, 1, 2, 2, 1, 3}.data(), 6, 0, false));
    DrawMesh(channels, mesh, 0);
    DrawMesh(channels, mesh, 1);
    mesh.Clear();
    DrawMesh(channels, mesh, 0);
    // The two draws after the refill count one call each, and the draw after Clear adds none.
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, drawn + 2);
    EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
}
} // namespace
