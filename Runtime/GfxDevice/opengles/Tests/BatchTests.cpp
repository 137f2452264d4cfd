/*
 * Tests how small draws are merged: index joining in the batch index buffer, copying transformed
 * mesh geometry into a batch, and the queue that groups renderers by pass. Meshes and renderers
 * are replaced by small fake structs cast to the engine types, and hook tables route the engine's
 * questions back to them. The hooks are global, so the fixtures install them after the base setup
 * and remove them before the base teardown. Results are read from the written arrays, the recorded
 * GL calls or a list of hook calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/opengles/BatchRenderer.h"
#include "Runtime/GfxDevice/opengles/DrawUtil.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"

namespace
{
using Indices = std::vector<UInt16>;

// Offsets are in bytes while counts are in 16-bit indices, so a sub-mesh starting at index 4 needs
// firstByte 8.
SubMesh MakeSubMesh(UInt32 firstByte, UInt32 indexCount, UInt32 isTriStrip, UInt32 firstVertex, UInt32 vertexCount)
{
    SubMesh subMesh;
    subMesh.firstByte = firstByte;
    subMesh.indexCount = indexCount;
    subMesh.isTriStrip = isTriStrip;
    // A strip forms a triangle with each index after the second, so 5 indices give 3; a list uses
    // three per triangle, so 6 give 2.
    subMesh.triangleCount = isTriStrip ? indexCount - 2 : indexCount / 3;
    subMesh.firstVertex = firstVertex;
    subMesh.vertexCount = vertexCount;
    return subMesh;
}

class BatchIndices : public ::testing::Test
{
protected:
    // The index buffer is shared between tests, so it is freed here to keep one test's indices out
    // of the next.
    void TearDown() override { FreeBatchIndexBuffer(); }
    // Asks for the buffer again and relies on getting the same one back with its contents kept.
    Indices Written()
    {
        BatchIndexBuffer& buffer = EnsureBatchIndexBuffer();
        return Indices(buffer.indices, buffer.indices + buffer.indexCount);
    }
};

TEST_F(BatchIndices, StripsOfFourAndFiveJoin)
{
    // The second strip is joined by repeating 3 and 10, which adds triangles of no area. Its five
    // indices are odd in number, so 14 is repeated to keep the total even, at 4 + 2 + 5 + 1 = 12;
    // an even start preserves the winding of a following strip. The return values 4 and 5 leave
    // out these extra indices.
    const UInt16 data[9] = {0, 1, 2, 3, 10, 11, 12, 13, 14};
    BatchIndexBuffer& buffer = EnsureBatchIndexBuffer();
    EXPECT_EQ(4, AppendBatchIndices(buffer, MakeSubMesh(0, 4, 1, 0, 4), data));
    EXPECT_EQ(5, AppendBatchIndices(buffer, MakeSubMesh(8, 5, 1, 10, 5), data));
    EXPECT_EQ((Indices{0, 1, 2, 3, 3, 10, 10, 11, 12, 13, 14, 14}), Written());
}

TEST_F(BatchIndices, TriangleListsAddExactlyTheirIndices)
{
    const UInt16 data[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    BatchIndexBuffer& buffer = EnsureBatchIndexBuffer();
    // The strip of three is padded to 2, 2, and the list then follows at once: 4 + 6 = 10 indices,
    // with no joining pair.
    AppendBatchIndices(buffer, MakeSubMesh(0, 3, 1, 0, 3), data);
    AppendBatchIndices(buffer, MakeSubMesh(6, 6, 0, 3, 6), data);
    EXPECT_EQ((Indices{0, 1, 2, 2, 3, 4, 5, 6, 7, 8}), Written());
}

TEST_F(BatchIndices, AFullBufferTakesNoMore)
{
    std::vector<UInt16> data(12000, 7);
    BatchIndexBuffer& buffer = EnsureBatchIndexBuffer();
    AppendBatchIndices(buffer, MakeSubMesh(0, 12000, 0, 0, 8), data.data());
    // Created after the first append, so the message it finds must come from the second.
    LogCapture log;
    // The 300 indices are refused as a whole: the result is 0 and the count stays at 12000.
    EXPECT_EQ(0, AppendBatchIndices(buffer, MakeSubMesh(0, 300, 0, 0, 8), data.data()));
    EXPECT_EQ(12000, buffer.indexCount);
    EXPECT_TRUE(log.Contains("batch index buffer is full"));
}

// A mesh seen through the draw hooks: one buffer and its sub-meshes.
struct FakeMesh
{
    // Null stands for a mesh without buffers, as the last part of the draw test uses it.
    VBO* vbo = nullptr;
    // One bit per vertex channel, set at the channel's number.
    UInt32 channels = 0;
    std::vector<SubMesh> subMeshes;
};

// No real Mesh exists behind the reference, so a disguised object may only go to code that reads
// meshes through the hooks. Direct access to a Mesh member would read unrelated memory.
FakeMesh& AsFake(const Mesh& mesh)
{
    return const_cast<FakeMesh&>(reinterpret_cast<const FakeMesh&>(mesh));
}
Mesh& AsMesh(FakeMesh& fake)
{
    return reinterpret_cast<Mesh&>(fake);
}

const MeshDrawHooks kFakeMeshHooks = {
    [](Mesh& mesh, UInt32 wanted, UInt32& missing) -> VBO*
    {
        // Bits that are wanted but absent: asking for position and color from a mesh with position
        // and normals leaves the color bit.
        missing = wanted & ~AsFake(mesh).channels;
        return AsFake(mesh).vbo;
    },
    [](const Mesh& mesh) { return static_cast<int>(AsFake(mesh).subMeshes.size()); },
    [](const Mesh& mesh, int index) -> const SubMesh& { return AsFake(mesh).subMeshes[index]; },
};

class MeshHelpers : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        SetMeshDrawHooks(&kFakeMeshHooks);
    }
    void TearDown() override
    {
        // Removed while the device still exists, in the reverse order of SetUp.
        SetMeshDrawHooks(nullptr);
        GfxDeviceTest::TearDown();
    }

    // Six vertices at x = 0..5 with normals along +x, a strip of 3 and a triangle list of 3.
    void MakeMesh(FakeMesh& mesh)
    {
        for (int i = 0; i < 6; ++i)
        {
            m_Positions[i] = Vector3f(static_cast<float>(i), 0.0f, 0.0f);
            m_Normals[i] = Vector3f(1.0f, 0.0f, 0.0f);
        }
        const UInt16 indices[6] = {0, 1, 2, 3, 4, 5};
        // Copied to a member because the draw test expects GL to receive a pointer into this
        // array, so it has to outlive this function.
        std::memcpy(m_Indices, indices, sizeof(indices));
        VertexStreamData data;
        data.channels[kGfxChannelVertex] = m_Positions;
        data.channels[kGfxChannelNormal] = m_Normals;
        data.indices = m_Indices;
        data.vertexCount = 6;
        mesh.vbo = Device().CreateVBO();
        mesh.vbo->UpdateVertexData(data);
        mesh.vbo->UpdateIndexData(data);
        mesh.channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelNormal);
        // The list starts at byte 6, which is index 3, and uses vertices 3 to 5.
        mesh.subMeshes = {MakeSubMesh(0, 3, 1, 0, 3), MakeSubMesh(6, 3, 0, 3, 3)};
    }

    // Source arrays for the buffer, kept in the fixture so they last for the whole test.
    Vector3f m_Positions[6];
    Vector3f m_Normals[6];
    UInt16 m_Indices[6];
};

TEST_F(MeshHelpers, BatchGeometryIsTransformedAndRebased)
{
    FakeMesh mesh;
    MakeMesh(mesh);
    VertexChannelAssigns channels;
    channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
    channels.Bind(kGfxChannelNormal, kGfxTargetNormal);
    Matrix4x4f xform;
    xform.SetTRS(Vector3f(0.0f, 10.0f, 0.0f), AxisAngleToQuaternion(Vector3f::zAxis, 1.5707964f),
                 Vector3f::one);

    // Each vertex is a position and a normal, 6 floats or 24 bytes, so vertex n starts at float
    // 6n: vertex 2 at 12 with its normal at 15. There is room for 12 vertices, of which three
    // calls fill 9.
    float vertices[6 * 2 * 6] = {};
    UInt16 indices[16] = {};
    UInt8* vertexCursor = reinterpret_cast<UInt8*>(vertices);
    UInt16* indexCursor = indices;
    int base = 0, indexCount = 0;
    // Each call moves both cursors and raises base and indexCount, so the next one continues where
    // it stopped. After the first call base is 3, which is added to the indices of the second.
    AppendBatchGeometry(vertexCursor, indexCursor, base, indexCount, xform, AsMesh(mesh), 0, channels, 24);
    AppendBatchGeometry(vertexCursor, indexCursor, base, indexCount, Matrix4x4f::identity, AsMesh(mesh), 0,
                        channels, 24);
    AppendBatchGeometry(vertexCursor, indexCursor, base, indexCount, Matrix4x4f::identity, AsMesh(mesh), 1,
                        channels, 24);

    // Strip 0,1,2 (odd: last repeated), joined strip rebased to 3, then the list rebased to 6.
    EXPECT_EQ((Indices{0, 1, 2, 2, 2, 3, 3, 4, 5, 5, 6, 7, 8}), Indices(indices, indices + indexCount));
    // Three vertices from each of three calls; joining and padding repeat indices, not vertices.
    EXPECT_EQ(9, base);
    EXPECT_EQ(reinterpret_cast<UInt8*>(vertices) + 9 * 24, vertexCursor);
    // Vertex 2 of the rotated copy: (2, 0, 0) turned a quarter about z, moved up by 10; its normal turned
    // too.
    EXPECT_NEAR(0.0f, vertices[12], 1e-5f);
    EXPECT_NEAR(12.0f, vertices[13], 1e-5f);
    EXPECT_NEAR(0.0f, vertices[15], 1e-5f);
    EXPECT_NEAR(1.0f, vertices[16], 1e-5f);
    // Vertex 0 of the list sub-mesh is mesh vertex 3, untransformed.
    EXPECT_EQ(3.0f, vertices[6 * 6]);
    Device().DeleteVBO(mesh.vbo);
}

TEST_F(MeshHelpers, MissingChannelsAreReportedAndSkipped)
{
    FakeMesh mesh;
    MakeMesh(mesh);
    VertexChannelAssigns channels;
    channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
    channels.Bind(kGfxChannelColor, kGfxTargetColor);
    UInt8 vertices[3 * 16];
    // A known fill value shows which bytes were left unwritten. Each vertex has 12 bytes of
    // position and 4 of color, hence the stride of 16.
    std::memset(vertices, 0xAB, sizeof(vertices));
    UInt16 indices[8];
    UInt8* vertexCursor = vertices;
    UInt16* indexCursor = indices;
    int base = 0, indexCount = 0;
    AppendBatchGeometry(vertexCursor, indexCursor, base, indexCount, Matrix4x4f::identity, AsMesh(mesh), 0,
                        channels, 16);
    // The requested mask is 5, position and color, and the missing part is 4, the color bit.
    EXPECT_TRUE(m_Log.ConsoleText().find("chns: 4 req: 5") != std::string::npos);
    EXPECT_EQ(0xAB, vertices[16 + 12]); // the colour slot is left as it was
    // The position is still written despite the missing channel: vertex 1 has x = 1.
    EXPECT_EQ(1.0f, *reinterpret_cast<float*>(vertices + 16));
    Device().DeleteVBO(mesh.vbo);
}

TEST_F(MeshHelpers, DrawMeshClampsTheSubMeshAndSkipsMeshesWithoutBuffers)
{
    FakeMesh mesh;
    MakeMesh(mesh);
    VertexChannelAssigns channels;
    channels.Bind(kGfxChannelVertex, kGfxTargetVertex);
    // Index 7 is beyond the two sub-meshes and is clamped to the last one, whose indices begin at
    // m_Indices + 3.
    Record([&] { DrawMesh(channels, AsMesh(mesh), 7); });
    // The last sub-mesh: a triangle list of 3 indices.
    EXPECT_EQ((std::vector<std::string>{FormatGLCall("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT,
                                                     static_cast<const void*>(m_Indices + 3))}),
              m_Recorder.GetCalls("glDrawElements"));
    Device().DeleteVBO(mesh.vbo);

    FakeMesh empty;
    // A mesh with no buffer is skipped without a GL call and without a log message.
    EXPECT_EQ(0, CountCalls([&] { DrawMesh(channels, AsMesh(empty), 0); }));
    EXPECT_EQ(0u, m_Log.Count());
}

// Renderers seen through the draw hooks, recording what the queue asks of them.
struct FakeRenderer
{
    int type = kRendererTypeMesh;
};
// Global because the hooks are plain functions that cannot capture the fixture; SetUp empties it
// for each test.
std::vector<std::string> gRendererCalls;

// Each hook writes its name and one number, so a test can check both which path the queue took and
// in what order. The passes are ignored here.
const RendererDrawHooks kFakeRendererHooks = {
    [](const Renderer& renderer) { return reinterpret_cast<const FakeRenderer&>(renderer).type; },
    [](Renderer&, int subset, const Tintlore::Pass*)
    { gRendererCalls.push_back("render " + std::to_string(subset)); },
    [](Renderer&, int subset, const Tintlore::Pass*)
    { gRendererCalls.push_back("single " + std::to_string(subset)); },
    [](const BatchInstance*, int count, const Tintlore::Pass*)
    { gRendererCalls.push_back("multiple " + std::to_string(count)); },
    [](const Matrix4x4f&, int type) { gRendererCalls.push_back("matrix " + std::to_string(type)); },
};

class BatchQueue : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        SetRendererDrawHooks(&kFakeRendererHooks);
        gRendererCalls.clear();
    }
    void TearDown() override
    {
        SetRendererDrawHooks(nullptr);
        GfxDeviceTest::TearDown();
    }
    Renderer* AsRenderer(FakeRenderer& fake) { return reinterpret_cast<Renderer*>(&fake); }
    // The pointers serve as identities to compare and are never read as passes; two array elements
    // give two distinct addresses.
    const Tintlore::Pass* Pass(int n) { return reinterpret_cast<const Tintlore::Pass*>(&m_Passes[n]); }

    int m_Passes[2] = {};
    FakeRenderer m_Mesh, m_Particles;
};

TEST_F(BatchQueue, RunsOfOnePassAreDrawnTogether)
{
    m_Particles.type = 3;
    BatchRenderer queue;
    queue.Add(AsRenderer(m_Mesh), 0, Pass(0), Matrix4x4f::identity, 2);
    queue.Add(AsRenderer(m_Mesh), 1, Pass(0), Matrix4x4f::identity, 2);
    queue.Add(AsRenderer(m_Mesh), 2, Pass(0), Matrix4x4f::identity, 2);
    EXPECT_EQ(3, queue.GetQueuedCount());
    // A new pass flushes the run of three; a non-mesh renderer draws at once.
    queue.Add(AsRenderer(m_Mesh), 3, Pass(1), Matrix4x4f::identity, 4);
    // The particle renderer is drawn immediately, ahead of the mesh queued just before it, which
    // waits for Flush. That is why render 4 precedes single 3.
    queue.Add(AsRenderer(m_Particles), 4, Pass(1), Matrix4x4f::identity, 8);
    queue.Flush();
    // The group of three gets no matrix call, while the two single draws set theirs first, with
    // the transform type given to Add.
    EXPECT_EQ((std::vector<std::string>{"multiple 3", "matrix 8", "render 4", "matrix 4", "single 3"}),
              gRendererCalls);
    EXPECT_EQ(0, queue.GetQueuedCount());
    EXPECT_EQ(nullptr, queue.GetCurrentPass());
}

TEST_F(BatchQueue, TexGenUnitsDrawAtOnce)
{
    // Generated texture coordinates on one unit are enough to make the queue stop collecting, even
    // for a mesh renderer.
    Device().SetTextureTransform(0, kTexDim2D, kTexGenSphereMap, true, nullptr);
    BatchRenderer queue;
    queue.Add(AsRenderer(m_Mesh), 5, Pass(0), Matrix4x4f::identity, 0);
    EXPECT_EQ(0, queue.GetQueuedCount());
    EXPECT_EQ((std::vector<std::string>{"matrix 0", "render 5"}), gRendererCalls);
}

TEST(MatrixStackType, StartsWithOneIdentity)
{
    MatrixStack stack;
    // The depth counts the identity at the bottom, so a new stack starts at 1, not 0.
    EXPECT_EQ(1, stack.depth);
    EXPECT_TRUE(stack.matrices[0].NearlyEqual(Matrix4x4f::identity, 1e-9f));
}
} // namespace
