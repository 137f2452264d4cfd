// Meshes stored compressed: what survives the packing, the weight encoding,
// the texture-coordinate layouts, and records from files that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// Lists shorter than the four slots leave the rest as BoneInfluence's default constructor set
// them. Neither list may hold more than four values, since std::copy does no bounds check.
BoneInfluence Influence(std::initializer_list<float> weights, std::initializer_list<int> bones)
{
    BoneInfluence influence;
    std::copy(weights.begin(), weights.end(), influence.weight);
    std::copy(bones.begin(), bones.end(), influence.boneIndex);
    return influence;
}

std::vector<UInt32> Items(const PackedIntVector& vector)
{
    std::vector<UInt32> items(vector.GetNumItems());
    vector.UnpackInts(items.data());
    return items;
}

class CompressedMeshTest : public MeshTest
{
protected:
    // Five vertices, two sub-meshes (a list and a strip), every channel.
    Mesh& SourceMesh()
    {
        Mesh& mesh = NewMesh();
        const std::vector<Vector3f> vertices = {Vector3f(-1, 0, 2),   Vector3f(3, 0.25f, 2), Vector3f(0, 5, -1),
                                                Vector3f(0.5f, 1, 1), Vector3f(2, 2, 2)};
        // Vertices come first: the indices are checked against the vertex count and the channels
        // must match it.
        EXPECT_TRUE(mesh.SetVertices(vertices.data(), 5));
        // A new mesh has one sub-mesh, so the second must exist before SetTriangles() can fill it.
        mesh.SetSubMeshCount(2);
        const UInt32 list[] = {0, 1, 2};
        const UInt32 strip[] = {1, 2, 3, 4};
        EXPECT_TRUE(mesh.SetTriangles(list, 3, 0, false));
        EXPECT_TRUE(mesh.SetTriangles(strip, 4, 1, true));
        // The z values cover both signs and zero, because z is not packed itself but rebuilt from
        // x, y and a stored sign.
        const std::vector<Vector3f> normals = {Vector3f(0, 0, -1), Vector3f(0, 0, 1), Vector3f(0.6f, 0, 0.8f),
                                               Vector3f(0, 1, 0), Vector3f(0, -0.6f, -0.8f)};
        EXPECT_TRUE(mesh.SetNormals(normals.data(), 5));
        const std::vector<Vector4f> tangents = {Vector4f(1, 0, 0, 1), Vector4f(0, 0, 1, -1), Vector4f(0, 0, -1, 1),
                                                Vector4f(0.6f, 0.8f, 0, -1), Vector4f(-1, 0, 0, 1)};
        EXPECT_TRUE(mesh.SetTangents(tangents.data(), 5));
        std::vector<Vector2f> uv, uv1;
        for (int i = 0; i < 5; ++i)
        {
            // UV runs over 0..1 and UV1 over -4..6; both are packed in one vector, so the wider
            // set determines the step for both.
            uv.push_back(Vector2f(0.25f * i, 1.0f - 0.2f * i));
            uv1.push_back(Vector2f(2.0f + i, -float(i)));
        }
        EXPECT_TRUE(mesh.SetUV(uv.data(), 5));
        EXPECT_TRUE(mesh.SetUV1(uv1.data(), 5));
        // The influences cover the branches of the weight encoding, from a lone weight below 1 to
        // four equal ones. WeightsAreStoredInThirtyFirstsAndReadBack depends on these exact
        // numbers.
        const std::vector<BoneInfluence> skin = {
            Influence({0.75f, 0.25f}, {2, 5}),           Influence({0.5f, 0.3f, 0.2f}, {1, 2, 3, 4}),
            Influence({1.0f}, {7}),                      Influence({0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}),
            Influence({0.5f}, {6}),
        };
        EXPECT_TRUE(mesh.SetBoneWeights(skin.data(), 5));
        std::vector<Matrix4x4f> poses(2);
        poses[1].m_Data[12] = 4.0f;
        mesh.SetBindposes(poses.data(), 2);
        return mesh;
    }

    // Writes the source at the given level and reads the bytes into a new mesh. The level stays
    // set on the source afterwards.
    Mesh& RoundTrip(Mesh& source, int level)
    {
        source.SetMeshCompression(level);
        std::vector<UInt8> bytes;
        WriteObjectToVector(source, bytes, 0);
        Mesh& read = NewMesh();
        ReadObjectFromVector(read, bytes, 0);
        return read;
    }
};

TEST_F(CompressedMeshTest, RoundTripKeepsTopologyAndQuantisesTheRest)
{
    Mesh& source = SourceMesh();
    Mesh& read = RoundTrip(source, 2);
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_EQ(read.GetMeshCompression(), 2);
    ASSERT_EQ(read.GetVertexCount(), 5);
    ASSERT_EQ(read.GetSubMeshCount(), 2);
    EXPECT_EQ(read.GetIndexBuffer(), source.GetIndexBuffer());
    EXPECT_EQ(read.GetSubMesh(1).isTriStrip, source.GetSubMesh(1).isTriStrip);
    EXPECT_EQ(read.GetBindposes()[1].m_Data[12], 4.0f);

    // Positions span -1..5 on one range for all axes.
    const float step = 6.0f / float((1 << 20) - 1);
    // Here step is 6 / 1048575, about 0.0000057. Packing truncates to the step below, so a
    // coordinate is off by about one step at most.
    for (int i = 0; i < 5; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(read.GetVertices()[i][axis], source.GetVertices()[i][axis], step) << i << " " << axis;

    // Normals and tangents: x, y within a step of 8 bits, z from the unit length with its own sign.
    for (int i = 0; i < 5; ++i)
    {
        const Vector3f& a = read.GetNormals()[i];
        const Vector3f& b = source.GetNormals()[i];
        EXPECT_NEAR(a.x, b.x, 0.05f) << i;
        EXPECT_NEAR(a.y, b.y, 0.05f) << i;
        // A z of 0 counts as not positive: the normal (0, 1, 0) must not come back with z above 0.
        EXPECT_EQ(a.z > 0, b.z > 0) << i;
        EXPECT_NEAR(Magnitude(a), 1.0f, 1e-3f) << i;
        const Vector4f& t = read.GetTangents()[i];
        EXPECT_EQ(t.z > 0, source.GetTangents()[i].z > 0) << i;
        EXPECT_EQ(t.w, source.GetTangents()[i].w) << i;
    }
    // Both sets of texture coordinates, each within a 16-bit step of their shared range (-4..6, 20 bits).
    ASSERT_EQ(read.GetUV1().size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(read.GetUV()[i].y, source.GetUV()[i].y, 1e-4f) << i;
        EXPECT_NEAR(read.GetUV1()[i].x, source.GetUV1()[i].x, 1e-4f) << i;
    }

    // Copied again (written and read, as the player copies objects), it packs
    // once more: quantisation truncates, so a value may drop by one step.
    Mesh& again = NewMesh();
    CopySerializedObject(read, again);
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_EQ(again.GetIndexBuffer(), source.GetIndexBuffer());
    ASSERT_EQ(again.GetVertexCount(), 5);
    for (int i = 0; i < 5; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(again.GetVertices()[i][axis], source.GetVertices()[i][axis], 2 * step) << i << " " << axis;
}

TEST_F(CompressedMeshTest, WeightsAreStoredInThirtyFirstsAndReadBack)
{
    Mesh& source = SourceMesh();
    CompressedMesh compressed;
    compressed.Compress(source, 1);
    // Per vertex: 23 8 | 15 9 6 (+ bone 3) | 31 | 7 7 7 (+ bone 3) | 15 raised to 31.
    EXPECT_EQ(Items(compressed.m_Weights), (std::vector<UInt32>{23, 8, 15, 9, 6, 31, 7, 7, 7, 31}));
    // There are 12 bone indices for 10 weights: where three weights stop short of 31, a fourth
    // bone follows without a weight.
    EXPECT_EQ(Items(compressed.m_BoneIndices), (std::vector<UInt32>{2, 5, 1, 2, 3, 4, 7, 0, 1, 2, 3, 6}));
    EXPECT_EQ(compressed.m_Weights.GetBitSize(), 5);

    // The reader takes weights until they reach 31 or three are read, and gives the fourth bone
    // what is left: 31 - 30 = 1 for the second vertex, 31 - 21 = 10 for the fourth.
    const struct
    {
        float weights[4];
        int bones[4];
    } expected[] = {
        {{23 / 31.0f, 8 / 31.0f, 0, 0}, {2, 5, 0, 0}},
        {{15 / 31.0f, 9 / 31.0f, 6 / 31.0f, 1 / 31.0f}, {1, 2, 3, 4}},
        {{1, 0, 0, 0}, {7, 0, 0, 0}},
        {{7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}, {0, 1, 2, 3}},
        {{1, 0, 0, 0}, {6, 0, 0, 0}},
    };
    Mesh& read = RoundTrip(source, 3);
    ASSERT_EQ(read.GetSkin().size(), 5u);
    for (int v = 0; v < 5; ++v)
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(read.GetSkin()[v].weight[i], expected[v].weights[i]) << v << " " << i;
            EXPECT_EQ(read.GetSkin()[v].boneIndex[i], expected[v].bones[i]) << v << " " << i;
        }
}

TEST_F(CompressedMeshTest, TextureCoordinateLayouts)
{
    const struct
    {
        bool uv, uv1;
        UInt32 items;   // per vertex
        bool error;
    } cases[] = {
        {true, true, 4, false},
        {true, false, 2, false},
        {false, true, 0, true}, // the format cannot hold UV1 alone: both are lost
        {false, false, 0, false},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = SourceMesh();
        if (!c.uv)
            mesh.SetUV(nullptr, 0);
        if (!c.uv1)
            mesh.SetUV1(nullptr, 0);
        m_Log.Clear();
        CompressedMesh compressed;
        compressed.Compress(mesh, 2);
        // Both sets share m_UV: 4 items for each of 5 vertices make 20, UV alone makes 10.
        EXPECT_EQ(compressed.m_UV.GetNumItems(), c.items * 5) << c.uv << c.uv1;
        EXPECT_EQ(m_Log.Contains("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 "
                                 "channel. UVs will be dropped."),
                  c.error)
            << c.uv << c.uv1;
        Mesh& read = RoundTrip(mesh, 2);
        // Two items per vertex restore UV only, four restore both.
        EXPECT_EQ(read.GetUV().size(), c.items >= 2 ? 5u : 0u) << c.uv << c.uv1;
        EXPECT_EQ(read.GetUV1().size(), c.items == 4 ? 5u : 0u) << c.uv << c.uv1;
    }
}

TEST_F(CompressedMeshTest, DirectionsOutsideTheUnitCircleAreNormalised)
{
    Mesh& mesh = SourceMesh();
    // 0.8 * 0.8 + 0.8 * 0.8 = 1.28 is above 1, so no z can complete the vector to unit length. It
    // is divided by sqrt(1.28) instead, which turns 0.8 into about 0.7071, and z is 0.
    const std::vector<Vector3f> normals(5, Vector3f(0.8f, 0.8f, 0.0f));
    std::vector<Vector3f> spread = normals;
    spread[0] = Vector3f(-0.8f, -0.8f, 0.0f); // gives the vector a range
    ASSERT_TRUE(mesh.SetNormals(spread.data(), 5));
    Mesh& read = RoundTrip(mesh, 1);
    // Element 1 sits at the top of the range -0.8..0.8, and values at the ends of a range survive
    // packing, so the tolerance can be far below the step.
    const Vector3f& n = read.GetNormals()[1];
    EXPECT_NEAR(n.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST_F(CompressedMeshTest, LevelsAboveThreeCompressAsThree)
{
    // RoundTrip() changes the level of its source, so each level gets a fresh one; equal inputs
    // allow exact comparison of the results.
    Mesh& three = RoundTrip(SourceMesh(), 3);
    Mesh& four = RoundTrip(SourceMesh(), 4);
    Mesh& high = RoundTrip(SourceMesh(), 255);
    EXPECT_EQ(m_Log.Count(), 0u);
    ASSERT_EQ(three.GetVertexCount(), 5);
    EXPECT_EQ(four.GetVertices(), three.GetVertices());
    EXPECT_EQ(four.GetNormals(), three.GetNormals());
    EXPECT_EQ(high.GetTangents(), three.GetTangents());
    // Guards against the levels agreeing only because the positions collapsed to one value.
    EXPECT_NE(four.GetVertices()[0], four.GetVertices()[1]);
}

// A compressed mesh written byte by byte: one triangle over three vertices,
// whose vectors each test case may damage.
struct StoredVector
{
    UInt32 items = 0;
    float range = 0, start = 0;
    std::vector<UInt8> data;
    UInt8 bits = 0;

    static StoredVector Floats(const std::vector<float>& values, int bits)
    {
        PackedFloatVector packed;
        packed.PackFloats(values.data(), int(values.size()), bits, false);
        return {packed.GetNumItems(), packed.GetRange(), packed.GetStart(), packed.GetData(),
                UInt8(packed.GetBitSize())};
    }
    static StoredVector Ints(const std::vector<UInt32>& values)
    {
        PackedIntVector packed;
        packed.PackInts(values.data(), int(values.size()));
        return {packed.GetNumItems(), 0, 0, packed.GetData(), UInt8(packed.GetBitSize())};
    }
};

struct StoredCompressedMesh
{
    // Float vectors: vertices, uv, bind poses, normals, tangents; then integer
    // vectors: weights, normal signs, tangent signs, bone indices, triangles.
    StoredVector vectors[10];

    // Positions are (0, 0, 0), (1, 0, 0) and (0, 1, 0). Normals are x, y pairs with one sign each,
    // and each vertex has a single full weight of 31, so one bone index. UV, bind poses, tangents
    // and tangent signs stay empty.
    StoredCompressedMesh()
    {
        vectors[0] = StoredVector::Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 20);
        vectors[3] = StoredVector::Floats({0, 0, 0, 0, 1, 0}, 8);
        vectors[6] = StoredVector::Ints({1, 1, 0});
        vectors[5] = StoredVector::Ints({31, 31, 31});
        vectors[8] = StoredVector::Ints({0, 1, 2});
        vectors[9] = StoredVector::Ints({0, 1, 2});
    }

    std::vector<UInt8> bytes;
    void Int(SInt32 value) { Raw(&value, 4); }
    void Raw(const void* data, size_t size)
    {
        const UInt8* p = static_cast<const UInt8*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // Pads to a multiple of 4 counted from the start of the buffer, which works because the record
    // starts at offset 0.
    void Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    // Writes the fields in the order the mesh reads them, so a change to the mesh's serialised
    // layout must be repeated here. TheHandMadeFixtureWritesBackByteForByte checks the match.
    std::vector<UInt8> Build()
    {
        bytes.clear();
        Int(4);
        Raw("tiny", 4);
        Int(1); // 16-bit indices
        Int(1); // one sub-mesh: a list of 3 indices over vertices 0..2
        const UInt32 subMesh[6] = {0, 3, 0, 1, 0, 3};
        Raw(subMesh, sizeof(subMesh));
        bytes.insert(bytes.end(), 24, 0);
        // This byte sits at offset 64, so Align() adds three zero bytes and the counts start at
        // 68.
        bytes.push_back(2); // compression
        Align();
        for (int i = 0; i < 8; ++i)
            Int(0); // the arrays, written empty
        for (int i = 0; i < 10; ++i)
        {
            const StoredVector& v = vectors[i];
            Int(SInt32(v.items));
            if (i < 5)
            {
                Raw(&v.range, 4);
                Raw(&v.start, 4);
            }
            // The byte count is written apart from the item count, so a case can make them
            // disagree. Nine vertex items of 20 bits are 180 bits, which take 23 bytes, and
            // Align() adds one.
            Int(SInt32(v.data.size()));
            Raw(v.data.data(), v.data.size());
            Align();
            bytes.push_back(v.bits);
            Align();
        }
        bytes.insert(bytes.end(), 24, 0); // bounds
        Int(0);                           // colours
        Int(0);                           // collision triangles
        Int(0);                           // collision vertex count
        Int(0);                           // usage flags
        return bytes;
    }
};

TEST_F(CompressedMeshTest, StoredRecordsAreCheckedBeforeExpanding)
{
    struct Case
    {
        const char* name;
        void (*corrupt)(StoredCompressedMesh&);
        bool refused;
    };
    // Some of the numbers: dropping a byte leaves 22 bytes, 176 bits, for 180 bits of items; three
    // vertices need 6 or 12 UV items, not 3; 15 floats are one short of a matrix; and 0x7FFFFFFF
    // items of 0 bits need no data, so a check on the data length alone would let them pass.
    const Case cases[] = {
        {"the valid fixture", [](StoredCompressedMesh&) {}, false},
        {"a bit size above 32", [](StoredCompressedMesh& m) { m.vectors[0].bits = 33; }, true},
        {"data shorter than the items", [](StoredCompressedMesh& m) { m.vectors[0].data.pop_back(); }, true},
        {"vertex items not a multiple of 3", [](StoredCompressedMesh& m) { m.vectors[0].items = 8; }, true},
        {"3 UV items for 3 vertices",
         [](StoredCompressedMesh& m) { m.vectors[1] = StoredVector::Floats({0, 1, 0.5f}, 8); }, true},
        {"normals without their signs", [](StoredCompressedMesh& m) { m.vectors[6] = StoredVector::Ints({1}); }, true},
        {"tangents with one sign each",
         [](StoredCompressedMesh& m)
         {
             m.vectors[4] = StoredVector::Floats({1, 0, 1, 0, 1, 0}, 8);
             // Three tangents need six sign items, one for z and one for w per tangent.
             m.vectors[7] = StoredVector::Ints({1, 1, 1});
         },
         true},
        {"a triangle index past the vertices", [](StoredCompressedMesh& m) { m.vectors[9] = StoredVector::Ints({0, 1, 3}); },
         true},
        {"bind poses that are not whole matrices",
         [](StoredCompressedMesh& m) { m.vectors[2] = StoredVector::Floats(std::vector<float>(15, 1.0f), 8); }, true},
        {"a bit-less vector claiming a huge count",
         [](StoredCompressedMesh& m) { m.vectors[5] = {0x7FFFFFFFu, 0, 0, {}, 0}; }, true},
        // The weight walk ends at the last bone index or the last vertex; what follows reads as no influence.
        {"fewer bone indices than weights", [](StoredCompressedMesh& m) { m.vectors[8] = StoredVector::Ints({4}); },
         false},
        {"more weights than vertices",
         [](StoredCompressedMesh& m) { m.vectors[5] = StoredVector::Ints({31, 31, 31, 31, 31, 31, 31}); }, false},
        {"three small weights and no fourth bone",
         [](StoredCompressedMesh& m)
         {
             // 1 + 1 + 1 = 3 leaves 28 for a fourth bone of the first vertex, but the three bone
             // indices are used up.
             m.vectors[5] = StoredVector::Ints({1, 1, 1});
             m.vectors[8] = StoredVector::Ints({0, 1, 2});
         },
         false},
    };
    for (const Case& c : cases)
    {
        StoredCompressedMesh stored;
        c.corrupt(stored);
        std::vector<UInt8> bytes = stored.Build();
        Mesh& mesh = NewMesh();
        m_Log.Clear();
        ReadObjectFromVector(mesh, bytes, 0);
        EXPECT_EQ(m_Log.Contains("The mesh \"tiny\" cannot be used"), c.refused) << c.name;
        // A refused mesh ends up empty, not half filled.
        EXPECT_EQ(mesh.GetVertexCount(), c.refused ? 0 : 3) << c.name;
        EXPECT_EQ(mesh.GetIndexCount(), c.refused ? 0 : 3) << c.name;
        // The checks below index the arrays, which are empty for a refused mesh.
        if (c.refused)
            continue;
        EXPECT_EQ(mesh.GetNormals()[1].z > 0, true) << c.name;
        EXPECT_TRUE(std::signbit(mesh.GetNormals()[2].z)) << c.name; // (1, 0) with sign item 0: z is -0
        ASSERT_EQ(mesh.GetSkin().size(), 3u) << c.name;
    }
}

TEST_F(CompressedMeshTest, TheHandMadeFixtureWritesBackByteForByte)
{
    // Values at the ends of their ranges pack to the same items again.
    std::vector<UInt8> bytes = StoredCompressedMesh().Build();
    Mesh& mesh = NewMesh();
    ReadObjectFromVector(mesh, bytes, 0);
    ASSERT_EQ(m_Log.Count(), 0u);
    EXPECT_EQ(mesh.GetVertices()[1], Vector3f(1, 0, 0));
    EXPECT_EQ(mesh.GetNormals()[0], Vector3f(0, 0, 1));
    EXPECT_EQ(mesh.GetSkin()[2].boneIndex[0], 2);
    std::vector<UInt8> written;
    WriteObjectToVector(mesh, written, 0);
    // The fixture's 20 and 8 bits must be the widths that compression 2 writes, or this fails. The
    // zero bounds must come back too, so reading keeps the stored bounds and does not compute them
    // from the vertices.
    EXPECT_EQ(written, bytes);
}

TEST_F(CompressedMeshTest, AWeightWalkCutShortLeavesTheRestUninfluenced)
{
    StoredCompressedMesh stored;
    // Three full weights but one bone index: the first vertex takes weight 31 and bone 4, and the
    // walk stops before the second.
    stored.vectors[8] = StoredVector::Ints({4});
    Mesh& mesh = NewMesh();
    std::vector<UInt8> bytes = stored.Build();
    ReadObjectFromVector(mesh, bytes, 0);
    ASSERT_EQ(mesh.GetSkin().size(), 3u);
    EXPECT_EQ(mesh.GetSkin()[0].weight[0], 1.0f);
    EXPECT_EQ(mesh.GetSkin()[0].boneIndex[0], 4);
    EXPECT_EQ(mesh.GetSkin()[1].weight[0], 0.0f);
    EXPECT_EQ(mesh.GetSkin()[2].weight[0], 0.0f);
}
} // namespace
