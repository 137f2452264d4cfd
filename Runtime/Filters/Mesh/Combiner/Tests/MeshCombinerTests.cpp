// Combining meshes: vertex and index layout of the result, channel fills,
// placement by matrices, skins, and the refusals that leave the target alone.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// Widens each index to 32 bits, so one expected list can be compared with a mesh of either width.
// The buffer is raw bytes, which is why the width flag has to choose the element type before an
// entry is read.
std::vector<UInt32> Indices(const Mesh& mesh)
{
    std::vector<UInt32> out;
    for (int i = 0; i < mesh.GetIndexCount(); ++i)
        out.push_back(mesh.Uses16BitIndices() ? reinterpret_cast<const UInt16*>(mesh.GetIndexBuffer().data())[i]
                                              : reinterpret_cast<const UInt32*>(mesh.GetIndexBuffer().data())[i]);
    return out;
}

// Supplies the small source meshes and the instances that the tests pass to CombineMeshes. Meshes
// are held by reference, and their addresses go into the instances.
class MeshCombinerTest : public MeshTest
{
protected:
    // A unit quad at height z with its own indices (a list of 6 or a strip).
    Mesh& Quad(std::vector<UInt32> indices, bool strip, float z = 0.0f)
    {
        Mesh& mesh = NewMesh();
        // Corner 3 lies opposite corner 0, so the strip 0, 1, 2, 3 draws the same two triangles as
        // the list 0, 1, 2, 2, 1, 3: a strip swaps the winding of its second triangle, giving 2,
        // 1, 3.
        const std::vector<Vector3f> vertices = {Vector3f(0, 0, z), Vector3f(1, 0, z), Vector3f(0, 1, z),
                                                Vector3f(1, 1, z)};
        // EXPECT rather than ASSERT, because the ASSERT macros leave through a plain return and so
        // need a function returning void.
        EXPECT_TRUE(mesh.SetVertices(vertices.data(), 4));
        EXPECT_TRUE(mesh.SetTriangles(indices.data(), int(indices.size()), 0, strip));
        return mesh;
    }
    Mesh& ListQuad(float z = 0.0f) { return Quad({0, 1, 2, 2, 1, 3}, false, z); }
    // A failed ASSERT here ends only this helper; the calling test carries on and reports its own
    // mismatches.
    static void SetNormals(Mesh& mesh, const Vector3f& normal)
    {
        const std::vector<Vector3f> normals(mesh.GetVertexCount(), normal);
        ASSERT_TRUE(mesh.SetNormals(normals.data(), int(normals.size())));
    }
    static MeshCombineInstance Instance(Mesh* mesh, int subMesh = 0, const Matrix4x4f& matrix = Matrix4x4f())
    {
        MeshCombineInstance instance;
        instance.mesh = mesh;
        instance.subMeshIndex = subMesh;
        instance.transform = matrix;
        return instance;
    }
};

// Runs pairs of quads through merged and separate sub-meshes and compares the raw index list, the
// sub-mesh records and a stored round trip. In the mixed case the strip is expected to be
// rewritten as a list, so 4 strip indices become 6 and the merged sub-mesh holds 12.
TEST_F(MeshCombinerTest, IndexLayoutOfTheResult)
{
    struct SubMeshExpectation
    {
        // The rows list the six numbers in this order. firstByte counts bytes: the second list
        // kept apart starts at 12, after six indices of two bytes. vertexCount is that of the
        // whole source, so a strip naming only 0, 1 and 2 still reports 4.
        UInt32 firstByte, indexCount, isTriStrip, triangleCount, firstVertex, vertexCount;
    };
    const struct
    {
        const char* name;
        std::vector<UInt32> first, second;
        bool firstStrip, secondStrip, merge;
        // Merged strips are joined by repeating the last index of one and the first of the next:
        // 3, 4 between strips of 4, giving 4 + 2 + 4 = 10. After a strip of 3 the join would end
        // at an odd position and flip the winding of the second strip, so one more 4 is added and
        // that strip again starts at position 6. Triangles with a repeated index are not counted,
        // which leaves 4 and 3.
        std::vector<UInt32> indices;
        std::vector<SubMeshExpectation> subMeshes;
    } cases[] = {
        {"two lists merged", {0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3}, false, false, true,
         {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}, {{0, 12, 0, 4, 0, 8}}},
        {"two lists apart", {0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3}, false, false, false,
         {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}, {{0, 6, 0, 2, 0, 4}, {12, 6, 0, 2, 4, 4}}},
        {"strips of 4 and 4 merged", {0, 1, 2, 3}, {0, 1, 2, 3}, true, true, true,
         {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, {{0, 10, 1, 4, 0, 8}}},
        {"strips of 3 and 4 merged", {0, 1, 2}, {0, 1, 2, 3}, true, true, true,
         {0, 1, 2, 2, 4, 4, 4, 5, 6, 7}, {{0, 10, 1, 3, 0, 8}}},
        // Apart, strips need no joins: each sub-mesh's range follows the previous one.
        {"strips apart", {0, 1, 2}, {0, 1, 2, 3}, true, true, false,
         {0, 1, 2, 4, 5, 6, 7}, {{0, 3, 1, 1, 0, 4}, {6, 4, 1, 2, 4, 4}}},
        {"a strip with a list", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, true, false, true,
         {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}, {{0, 12, 0, 4, 0, 8}}},
    };
    for (const auto& c : cases)
    {
        Mesh& a = Quad(c.first, c.firstStrip);
        Mesh& b = Quad(c.second, c.secondStrip, 1.0f);
        Mesh& target = NewMesh();
        // The null mesh in the middle has to be passed over silently: it adds no vertices, no
        // sub-mesh and no log entry, so b still starts at vertex 4.
        const MeshCombineInstance instances[] = {Instance(&a), Instance(nullptr), Instance(&b)};
        m_Log.Clear();
        CombineMeshes(instances, 3, target, c.merge, false);
        EXPECT_EQ(m_Log.Count(), 0u) << c.name;
        EXPECT_EQ(target.GetVertexCount(), 8) << c.name;
        // Vertex 5 is corner 1 of b, the quad at height 1, which shows that sources are appended
        // in instance order.
        EXPECT_EQ(target.GetVertices()[5], Vector3f(1, 0, 1)) << c.name;
        EXPECT_TRUE(target.Uses16BitIndices()) << c.name;
        EXPECT_EQ(Indices(target), c.indices) << c.name;
        // Fatal on a mismatch, because the loop below reads the target's sub-meshes by the
        // positions of the expected ones.
        ASSERT_EQ(target.GetSubMeshCount(), int(c.subMeshes.size())) << c.name;
        for (size_t s = 0; s < c.subMeshes.size(); ++s)
        {
            const SubMesh& got = target.GetSubMesh(int(s));
            const SubMeshExpectation& want = c.subMeshes[s];
            EXPECT_EQ(got.firstByte, want.firstByte) << c.name << " " << s;
            EXPECT_EQ(got.indexCount, want.indexCount) << c.name << " " << s;
            EXPECT_EQ(got.isTriStrip, want.isTriStrip) << c.name << " " << s;
            EXPECT_EQ(got.triangleCount, want.triangleCount) << c.name << " " << s;
            EXPECT_EQ(got.firstVertex, want.firstVertex) << c.name << " " << s;
            EXPECT_EQ(got.vertexCount, want.vertexCount) << c.name << " " << s;
        }
        // The result is a valid mesh: it reads back from its stored form.
        std::vector<UInt8> bytes;
        WriteObjectToVector(target, bytes, 0);
        Mesh& copy = NewMesh();
        ReadObjectFromVector(copy, bytes, 0);
        EXPECT_EQ(copy.GetVertexCount(), 8) << c.name;
        EXPECT_EQ(m_Log.Count(), 0u) << c.name;
    }
}

// One source having a channel is enough for the result to have it, and the other sources' vertices
// then get a default: normal (0, 1, 0) and opaque white. A channel that no source has, here UV,
// stays empty.
TEST_F(MeshCombinerTest, MissingChannelsAreFilledForExactlyTheirVertices)
{
    Mesh& bare = ListQuad();
    Mesh& lit = ListQuad();
    SetNormals(lit, Vector3f(0, 0, -1));
    const ColorRGBAf red[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1),
                               ColorRGBAf(1, 0, 0, 1)};
    ASSERT_TRUE(lit.SetColors(red, 4));
    Mesh& target = NewMesh();
    // The lit quad stands between two uses of the bare one, so filling is needed both before and
    // after its own vertices, 4 to 7. A fill that starts or ends at the wrong vertex shows up on
    // either side.
    const MeshCombineInstance instances[] = {Instance(&bare), Instance(&lit), Instance(&bare)};
    CombineMeshes(instances, 3, target, true, false);
    ASSERT_EQ(target.GetNormals().size(), 12u);
    ASSERT_EQ(target.GetColors().size(), 12u);
    EXPECT_TRUE(target.GetUV().empty());
    for (int v = 0; v < 12; ++v)
    {
        const bool own = v >= 4 && v < 8;
        EXPECT_EQ(target.GetNormals()[v], own ? Vector3f(0, 0, -1) : Vector3f(0, 1, 0)) << v;
        EXPECT_EQ(target.GetColors()[v], own ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(255, 255, 255, 255)) << v;
    }
}

// Checks vertex 3, which starts at (1, 1, 0), under three matrices. Translation must move
// positions but leave directions alone, and scaling must not change the length of a direction.
TEST_F(MeshCombinerTest, MatricesPlaceVerticesAndTurnDirections)
{
    Mesh& quad = ListQuad();
    SetNormals(quad, Vector3f(0, 0, 1));
    // The w of -1 differs from the usual 1, so a result that resets it instead of carrying it over
    // is noticed.
    const std::vector<Vector4f> tangents(4, Vector4f(1, 0, 0, -1));
    ASSERT_TRUE(quad.SetTangents(tangents.data(), 4));
    Matrix4x4f moved, scaled, turned;
    moved.SetTranslate(Vector3f(1, 2, 3));
    scaled.SetScale(Vector3f(2, 2, 2));
    // Scale applies before rotation: (1, 1, 0) becomes (3, 1, 0), and the quarter turn about y
    // takes x to -z, giving (0, 1, -3). The same turn takes the normal from z to x and the tangent
    // from x to -z.
    turned.SetTRS(Vector3f(0, 0, 0), Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), Vector3f(3, 1, 2));
    const struct
    {
        const char* name;
        Matrix4x4f matrix;
        Vector3f lastVertex, normal, tangent;
    } cases[] = {
        {"translation", moved, Vector3f(2, 3, 3), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        {"scale 2", scaled, Vector3f(2, 2, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        // A quarter turn about y under non-uniform scale: directions turn and stay unit.
        {"turn and scale", turned, Vector3f(0, 1, -3), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    };
    for (const auto& c : cases)
    {
        Mesh& target = NewMesh();
        const MeshCombineInstance instances[] = {Instance(&quad, 0, c.matrix)};
        CombineMeshes(instances, 1, target, true, true);
        // Compared with a tolerance because the square roots in the quaternion are rounded; w
        // below is compared exactly, since no matrix is expected to touch it.
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(target.GetVertices()[3][axis], c.lastVertex[axis], 1e-5f) << c.name;
            EXPECT_NEAR(target.GetNormals()[3][axis], c.normal[axis], 1e-5f) << c.name;
            EXPECT_NEAR(target.GetTangents()[3][axis], c.tangent[axis], 1e-5f) << c.name;
        }
        EXPECT_EQ(target.GetTangents()[3].w, -1.0f) << c.name;
        // Without matrices the positions are copied as they are.
        CombineMeshes(instances, 1, target, true, false);
        // The instance still carries its matrix, so the flag alone must switch it off. The target
        // already held the earlier result, so comparing whole arrays also shows that combining
        // replaces the contents and does not append.
        EXPECT_EQ(target.GetVertices(), quad.GetVertices()) << c.name;
    }
}

// Bind poses are concatenated in source order, and each source's bone indices are shifted by the
// number of poses before it. Vertices 0 to 3 come from a, 4 to 7 from the unskinned quad and 8 to
// 11 from b.
TEST_F(MeshCombinerTest, SkinsFollowTheirBindPoses)
{
    Mesh& a = ListQuad();
    Mesh& b = ListQuad();
    Mesh& unskinned = ListQuad();
    BoneInfluence influence;
    influence.weight[0] = 1.0f;
    influence.boneIndex[0] = 1;
    const std::vector<BoneInfluence> skin(4, influence);
    ASSERT_TRUE(a.SetBoneWeights(skin.data(), 4));
    ASSERT_TRUE(b.SetBoneWeights(skin.data(), 4));
    std::vector<Matrix4x4f> poses(3);
    // Marks one pose so that it can be recognised in the result. Only a receives it, because b
    // takes just the first two.
    poses[2].m_Data[12] = 5.0f;
    a.SetBindposes(poses.data(), 3);
    b.SetBindposes(poses.data(), 2);
    Mesh& target = NewMesh();
    const MeshCombineInstance instances[] = {Instance(&a), Instance(&unskinned), Instance(&b)};
    CombineMeshes(instances, 3, target, true, true);
    // 3 poses from a, none from the unskinned quad and 2 from b. Bone 1 of b therefore becomes 1 +
    // 3 = 4, which is checked at vertex 8.
    ASSERT_EQ(target.GetBindposes().size(), 5u);
    EXPECT_EQ(target.GetBindposes()[2].m_Data[12], 5.0f); // bind poses are not moved by the matrices
    ASSERT_EQ(target.GetSkin().size(), 12u);
    EXPECT_EQ(target.GetSkin()[0].boneIndex[0], 1);
    EXPECT_EQ(target.GetSkin()[4].weight[0], 0.0f); // the unskinned source has no influences
    EXPECT_EQ(target.GetSkin()[8].boneIndex[0], 4);
    EXPECT_EQ(target.GetSkin()[8].weight[0], 1.0f);
}

// Each refusal must log its message and leave the target's vertices and indices as they were. The
// cases share one target, so a refusal that altered it would also fail the cases after it.
TEST_F(MeshCombinerTest, RefusalsLeaveTheTargetAsItWas)
{
    Mesh& quad = ListQuad();
    Mesh& strip = Quad({0, 1, 2, 3}, true);
    // Height 7 tells the target's own vertices from those of the sources, which lie at height 0.
    Mesh& target = ListQuad(7.0f);
    Mesh& big = NewMesh();
    SetVertexCount(big, 32768);
    Mesh& bigToo = NewMesh();
    SetVertexCount(bigToo, 32768);
    const struct
    {
        const char* name;
        std::vector<MeshCombineInstance> instances;
        const char* error;
    } cases[] = {
        {"the target among the inputs", {Instance(&quad), Instance(&target)},
         "Output mesh can't be the same as one of the input meshes!"},
        // While every sub-mesh seen is a strip the index is checked and named; after a list, once more.
        {"a sub-mesh index equal to the count", {Instance(&strip), Instance(&strip, 1)}, "Submesh index out of range: 1!"},
        {"a negative sub-mesh index", {Instance(&quad, -1)}, "Submesh index out of range: -1!"},
        {"an index out of range after a list", {Instance(&quad), Instance(&strip, 1)}, "Submesh index out of range!"},
        {"65536 vertices", {Instance(&big), Instance(&bigToo)}, "Combined mesh would have 65536 vertices"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that a message left by an earlier one cannot satisfy the
        // check.
        m_Log.Clear();
        CombineMeshes(c.instances.data(), int(c.instances.size()), target, true, false);
        EXPECT_TRUE(m_Log.Contains(c.error)) << c.name;
        EXPECT_EQ(target.GetVertexCount(), 4) << c.name;
        EXPECT_EQ(target.GetVertices()[0].z, 7.0f) << c.name;
        EXPECT_EQ(Indices(target), (std::vector<UInt32>{0, 1, 2, 2, 1, 3})) << c.name;
    }
    // 65535 vertices in all are still addressable.
    Mesh& fits = NewMesh();
    // 32768 + 32767 = 65535, one below the refused total. This combine succeeds and overwrites the
    // target, so it has to come after the refusals.
    SetVertexCount(fits, 32767);
    const MeshCombineInstance largest[] = {Instance(&big), Instance(&fits)};
    m_Log.Clear();
    CombineMeshes(largest, 2, target, true, false);
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_EQ(target.GetVertexCount(), 65535);
}

// Combines a 16-bit quad with a 32-bit one, made by editing stored bytes. The offsets used here
// depend on the exact stored layout of a mesh with one sub-mesh and a one-letter name.
TEST_F(MeshCombinerTest, ThirtyTwoBitSourcesAreReadInTheirOwnWidth)
{
    // A quad stored with 32-bit indices: the stored form of a 16-bit quad,
    // with its width flag cleared and every index widened.
    Mesh& narrow = ListQuad();
    // The name comes before the width flag in the stored bytes, so its length decides where the
    // flag lies; a name of another length can move the offsets below.
    narrow.SetName("q");
    std::vector<UInt8> bytes;
    WriteObjectToVector(narrow, bytes, 0);
    const size_t flag = 8, firstSubMesh = flag + 8, indexBytes = firstSubMesh + 48 + 4;
    // Six indices of four bytes make 24, which replaces the stored byte count of 12.
    const SInt32 zero = 0, wideBytes = 24;
    std::memcpy(&bytes[flag], &zero, 4);
    std::memcpy(&bytes[indexBytes], &wideBytes, 4);
    // Read as 16-bit values these would be 3, 0, 1, 0, ...
    std::vector<UInt8> wide;
    for (UInt32 index : {3u, 1u, 2u, 2u, 1u, 0u})
        wide.insert(wide.end(), reinterpret_cast<const UInt8*>(&index), reinterpret_cast<const UInt8*>(&index) + 4);
    // Takes out the 12 bytes of the six old indices, which follow the 4-byte count, before the 24
    // wide ones go in at the same place.
    bytes.erase(bytes.begin() + indexBytes + 4, bytes.begin() + indexBytes + 4 + 12);
    bytes.insert(bytes.begin() + indexBytes + 4, wide.begin(), wide.end());
    Mesh& source = NewMesh();
    ReadObjectFromVector(source, bytes, 0);
    ASSERT_EQ(m_Log.Count(), 0u);
    // Without this check the test could pass with a source that was still 16-bit and never reach
    // the wide reading.
    ASSERT_FALSE(source.Uses16BitIndices());

    Mesh& target = NewMesh();
    const MeshCombineInstance instances[] = {Instance(&narrow), Instance(&source)};
    CombineMeshes(instances, 2, target, true, false);
    EXPECT_TRUE(target.Uses16BitIndices());
    // The source's 3, 1, 2, 2, 1, 0 is shifted by the 4 vertices before it to 7, 5, 6, 6, 5, 4.
    // Its order differs from the narrow quad's, so the two halves cannot be mistaken for each
    // other.
    EXPECT_EQ(Indices(target), (std::vector<UInt32>{0, 1, 2, 2, 1, 3, 7, 5, 6, 6, 5, 4}));
}
} // namespace
