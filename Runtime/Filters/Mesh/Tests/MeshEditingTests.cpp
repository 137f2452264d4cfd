/*
 * Drives a mesh through its editing calls and checks what they leave behind: channel sizes,
 * sub-mesh ranges, bounds, skin caches, logged errors and messages to users. Tests that set
 * indices or channels give the mesh its vertices first, since both are checked against the vertex
 * count. Refused calls are recognised by their return value and logged message.
 * CalculateVertexNormals() and ColorToRGBA32() are tested without a mesh.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Filters/Mesh/MeshUtility.h"
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"

namespace
{
typedef std::vector<UInt32> Indices;

TEST_F(MeshTest, NewMeshHasOneEmptySubMeshAndNoBuffer)
{
    Mesh& mesh = NewMesh();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1);
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    EXPECT_EQ(subMesh.firstByte + subMesh.indexCount + subMesh.isTriStrip + subMesh.triangleCount +
                  subMesh.firstVertex + subMesh.vertexCount,
              0u);
    EXPECT_TRUE(mesh.Uses16BitIndices());
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetBounds(), AABB());
    UInt32 missing = 12345;
    EXPECT_EQ(mesh.GetSharedVBO(kMeshVertexMask, missing), nullptr);
    EXPECT_EQ(missing, 12345u) << "no VBO: missing is not written";
}

TEST_F(MeshTest, VertexCountLimit)
{
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> vertices(65536, Vector3f(1, 2, 3));
    EXPECT_FALSE(mesh.SetVertices(vertices.data(), 65536));
    EXPECT_TRUE(m_Log.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_TRUE(mesh.SetVertices(vertices.data(), 65535));
    EXPECT_EQ(mesh.GetVertexCount(), 65535);
    // AABB takes a centre and a half size, so 65535 equal points give a centre of (1, 2, 3) and a
    // size of zero.
    EXPECT_EQ(mesh.GetBounds(), AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0))) << "first vertices compute bounds";

    // Same count again keeps the bounds; fewer vertices than the indices need is refused.
    vertices[0] = Vector3f(9, 9, 9);
    EXPECT_TRUE(mesh.SetVertices(vertices.data(), 65535));
    EXPECT_EQ(mesh.GetBounds(), AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)));
    // Index 60000 needs at least 60001 vertices, so the drop to 50000 below must be refused and
    // the 65535 kept.
    const UInt32 triangle[] = {0, 1, 60000};
    ASSERT_TRUE(mesh.SetTriangles(triangle, 3, 0, false));
    m_Log.Clear();
    EXPECT_FALSE(mesh.SetVertices(vertices.data(), 50000));
    EXPECT_TRUE(m_Log.Contains("Mesh.vertices is too small."));
    EXPECT_EQ(mesh.GetVertexCount(), 65535);
}

// The colours pass through one kept conversion array: a later, shorter set
// or a clearing set takes nothing from an earlier one.
TEST_F(MeshTest, ColourSetsTakeNothingFromEarlierOnes)
{
    Mesh& four = NewMesh();
    SetVertexCount(four, 4);
    const ColorRGBAf red(1, 0, 0, 1), blue(0, 0, 1, 1);
    const ColorRGBAf reds[] = {red, red, red, red};
    ASSERT_TRUE(four.SetColors(reds, 4));
    Mesh& two = NewMesh();
    SetVertexCount(two, 2);
    // Two values after four: a stale length would give four colours, and stale contents would give
    // red.
    const ColorRGBAf blues[] = {blue, blue};
    ASSERT_TRUE(two.SetColors(blues, 2));
    EXPECT_EQ(two.GetColors(), (std::vector<ColorRGBA32>(2, ColorRGBA32(0, 0, 255, 255))));
    // Checked after the second mesh was set, so the first mesh must own its colours and not share
    // the conversion array.
    EXPECT_EQ(four.GetColors(), (std::vector<ColorRGBA32>(4, ColorRGBA32(255, 0, 0, 255))));
    ASSERT_TRUE(four.SetColors(nullptr, 0));
    EXPECT_TRUE(four.GetColors().empty());
}

TEST_F(MeshTest, GrowingRepeatsLastNormalAndFillsWhite)
{
    Mesh& mesh = NewMesh();
    SetVertexCount(mesh, 2);
    const Vector3f normals[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    ASSERT_TRUE(mesh.SetNormals(normals, 2));
    // Out-of-range components are clamped: 0.5 * 255 = 127.5 becomes 128, 2.0 becomes 255 and -1.0
    // becomes 0.
    const ColorRGBAf colors[] = {ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0.5f, 2.0f, -1.0f, 1.0f)};
    ASSERT_TRUE(mesh.SetColors(colors, 2));
    const Vector2f uv[] = {Vector2f(1, 1), Vector2f(2, 2)};
    ASSERT_TRUE(mesh.SetUV(uv, 2));
    // The channels that hold values grow in their own ways: normals repeat the last one, colours
    // become white and UV becomes (0, 0). The tangents were never set and must not appear.
    SetVertexCount(mesh, 4);

    ASSERT_EQ(mesh.GetNormals().size(), 4u);
    EXPECT_EQ(mesh.GetNormals()[3], Vector3f(0, 1, 0));
    ASSERT_EQ(mesh.GetColors().size(), 4u);
    EXPECT_EQ(mesh.GetColors()[1], ColorRGBA32(128, 255, 0, 255)) << "clamped, rounded half up";
    EXPECT_EQ(mesh.GetColors()[3], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(mesh.GetUV()[3], Vector2f(0, 0));
    EXPECT_TRUE(mesh.GetTangents().empty()) << "empty channels stay empty";

    m_Log.Clear();
    EXPECT_FALSE(mesh.SetNormals(normals, 2));
    EXPECT_TRUE(m_Log.Contains("Mesh.normals is out of bounds."));
    EXPECT_EQ(mesh.GetNormals().size(), 4u);
}

TEST_F(MeshTest, SetIndicesChecksAndCountsTriangles)
{
    struct Case
    {
        const char* name;
        Indices indices;
        UInt32 flags;
        bool accepted;
        const char* message;
        UInt32 triangleCount;
        Indices triangles;
    };
    // In a strip, every second triangle has its first two corners swapped to keep the winding: {0,
    // 1, 2, 3} gives (0, 1, 2) and then (1, 2, 3) turned into (2, 1, 3). Triangles with a repeated
    // index are not counted, so {0, 1, 1, 2} is accepted but yields none. With four vertices the
    // highest valid index is 3.
    const Case cases[] = {
        {"4 indices as a list", {0, 1, 2, 3}, 0, false, "must be a multiple of 3", 0, {}},
        {"4 indices as a strip", {0, 1, 2, 3}, kMeshIndicesTriStrip, true, nullptr, 2, {0, 1, 2, 2, 1, 3}},
        {"degenerate strip", {0, 1, 1, 2}, kMeshIndicesTriStrip, true, nullptr, 0, {}},
        {"index past the vertices", {0, 1, 4}, 0, false, "referencing out of bounds vertices", 0, {}},
        {"a list", {3, 1, 2}, 0, true, nullptr, 1, {3, 1, 2}},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = NewMesh();
        SetVertexCount(mesh, 4);
        m_Log.Clear();
        EXPECT_EQ(mesh.SetIndices(c.indices.data(), int(c.indices.size()), 0, c.flags), c.accepted) << c.name;
        if (c.message)
        {
            EXPECT_TRUE(m_Log.Contains(c.message)) << c.name;
        }
        const SubMesh& subMesh = mesh.GetSubMesh(0);
        EXPECT_EQ(subMesh.triangleCount, c.triangleCount) << c.name;
        EXPECT_EQ(Triangles(mesh, 0), c.triangles) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ(subMesh.isTriStrip, c.flags & kMeshIndicesTriStrip) << c.name;
            EXPECT_EQ(subMesh.indexCount, c.indices.size()) << c.name;
        }
    }

    Mesh& mesh = NewMesh();
    SetVertexCount(mesh, 4);
    m_Log.Clear();
    // A null pointer is refused with a count of 3; with a count of 0 it is a way to empty a
    // sub-mesh.
    EXPECT_FALSE(mesh.SetIndices(nullptr, 3, 0, 0));
    EXPECT_TRUE(m_Log.Contains("failed setting triangles. triangles is NULL"));
    EXPECT_FALSE(mesh.SetIndices(Indices{0, 1, 2}.data(), 3, 1, 0));
    EXPECT_TRUE(m_Log.Contains("Submesh index is out of bounds."));
    UInt32 triangle[3] = {7, 7, 7};
    EXPECT_FALSE(mesh.GetTriangle(0, triangle));
    EXPECT_EQ(triangle[0], 7u);
}

TEST_F(MeshTest, SubMeshRangesFollowEachOther)
{
    Mesh& mesh = NewMesh();
    SetVertexCount(mesh, 6);
    mesh.SetSubMeshCount(2);
    ASSERT_TRUE(mesh.SetTriangles(Indices{0, 1, 2}.data(), 3, 0, false));
    ASSERT_TRUE(mesh.SetTriangles(Indices{3, 4, 5}.data(), 3, 1, false));
    // The sub-meshes share one buffer of 16-bit indices, so three indices ahead put this one at
    // byte 3 * 2 = 6.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh.GetSubMesh(1).firstVertex, 3u);
    EXPECT_EQ(mesh.GetSubMesh(1).vertexCount, 3u);

    ASSERT_TRUE(mesh.SetTriangles(Indices{0, 1, 2, 2, 1, 0}.data(), 6, 0, false));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u) << "moved by the 6 bytes added";
    EXPECT_EQ(Triangles(mesh, 1), (Indices{3, 4, 5}));
    EXPECT_EQ(mesh.GetIndexCount(), 9);
    // Emptying the first sub-mesh moves the second to the start of the buffer; its index values
    // stay the same.
    ASSERT_TRUE(mesh.SetTriangles(nullptr, 0, 0, false));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 0u);
    EXPECT_EQ(Triangles(mesh, 1), (Indices{3, 4, 5}));

    std::vector<UInt32> all;
    mesh.GetTriangles(all);
    EXPECT_EQ(all, (Indices{3, 4, 5}));
    UInt32 triangle[3];
    // Triangles are numbered across the sub-meshes, so with the first one empty, triangle 0
    // belongs to the second.
    ASSERT_TRUE(mesh.GetTriangle(0, triangle));
    EXPECT_EQ(triangle[2], 5u);
    EXPECT_EQ(mesh.GetCollisionTriangles(), (Indices{3, 4, 5}));
    EXPECT_EQ(mesh.GetCollisionVertexCount(), 6);

    // Going through 0 drops the old ranges and indices, so the two sub-meshes that come back are
    // empty.
    mesh.SetSubMeshCount(0);
    mesh.SetSubMeshCount(2);
    ASSERT_EQ(mesh.GetSubMeshCount(), 2);
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ(mesh.GetSubMesh(s).firstByte, 0u);
        EXPECT_EQ(mesh.GetSubMesh(s).indexCount, 0u);
    }
    EXPECT_EQ(mesh.GetIndexCount(), 0);
}

TEST_F(MeshTest, OptimizeMakesOneStripOrKeepsTheList)
{
    struct Case
    {
        const char* name;
        Indices list;
        bool strip;
        Indices indices;
    };
    // {3, 2, 1, 0} unrolls to (3, 2, 1) and (1, 2, 0), the two input triangles with their winding
    // kept. The separate triangles are joined by repeated indices: after (2, 0, 1), five windows
    // repeat an index and draw nothing, and (5, 3, 4) falls on an even position, so it is not
    // flipped. Three triangles on one edge keep their list unchanged.
    const Case cases[] = {
        {"two triangles on an edge", {0, 1, 2, 2, 1, 3}, true, {3, 2, 1, 0}},
        {"two separate triangles", {0, 1, 2, 3, 4, 5}, true, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"three triangles on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}, false, {0, 1, 2, 1, 0, 3, 0, 1, 4}},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = NewMesh();
        SetVertexCount(mesh, 6);
        ASSERT_TRUE(mesh.SetTriangles(c.list.data(), int(c.list.size()), 0, false));
        mesh.Optimize();
        EXPECT_EQ(mesh.GetSubMesh(0).isTriStrip != 0, c.strip) << c.name;
        Indices stored;
        if (c.strip)
            mesh.GetTriangleStrip(stored, 0);
        else
            mesh.GetTriangles(stored, 0);
        EXPECT_EQ(stored, c.indices) << c.name;
    }
}

TEST(MeshVertexNormals, UnusedDegenerateAndCancellingTrianglesLeaveZero)
{
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                  Vector3f(5, 5, 5), Vector3f(2, 0, 0), Vector3f(0, 3, 0), Vector3f(0, 0, 0.5f)};
    struct Case
    {
        const char* name;
        std::vector<SInt32> triangles;
        std::vector<Vector3f> expected;
    };
    // Triangle (0, 1, 2) gives (1, 0, 0) x (0, 1, 0) = (0, 0, 1); the reversed winding gives (0,
    // 0, -1), and the two sum to zero.
    const Vector3f zero(0, 0, 0), up(0, 0, 1);
    const Case cases[] = {
        {"one triangle, the rest unused", {0, 1, 2}, {up, up, up, zero, zero, zero, zero}},
        {"degenerate triangle", {0, 1, 1}, {zero, zero, zero, zero, zero, zero, zero}},
        {"opposite windings cancel", {0, 1, 2, 0, 2, 1}, {zero, zero, zero, zero, zero, zero, zero}},
    };
    for (const Case& c : cases)
    {
        // Filled with 7 to show that the old output is overwritten, also for vertices no triangle
        // uses.
        std::vector<Vector3f> normals(7, Vector3f(7, 7, 7));
        CalculateVertexNormals(positions, c.triangles.data(), 7, int(c.triangles.size() / 3), normals.data());
        EXPECT_EQ(normals, c.expected) << c.name;
    }

    // A vertex shared by a large and a small triangle leans towards the large one's normal.
    const SInt32 shared[] = {0, 4, 5, 0, 6, 1};
    // Vertex 0 gets (0, 0, 6) from triangle (0, 4, 5) and (0, 0.5, 0) from triangle (0, 6, 1). The
    // sum (0, 0.5, 6) normalises to a z of about 0.997.
    std::vector<Vector3f> normals(7);
    CalculateVertexNormals(positions, shared, 7, 2, normals.data());
    EXPECT_NEAR(Magnitude(normals[0]), 1.0f, 1e-6f);
    EXPECT_GT(normals[0].z, 0.5f);
    EXPECT_EQ(InvSqrtOrZero(4.0f), 0.5f);
    EXPECT_EQ(InvSqrtOrZero(0.0f), 0.0f);
}

TEST_F(MeshTest, RecalculateNormalsAndBoundsOfAQuad)
{
    Mesh& mesh = NewMesh();
    const Vector3f quad[] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(-1, 1, 0), Vector3f(1, 1, 0)};
    ASSERT_TRUE(mesh.SetVertices(quad, 4));
    // Both triangles wind the same way and have the face normal (0, 0, 4), so the corners agree on
    // +z once normalised.
    ASSERT_TRUE(mesh.SetTriangles(Indices{0, 1, 2, 2, 1, 3}.data(), 6, 0, false));
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetBounds(), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0)));
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0)));
    mesh.RecalculateNormals();
    ASSERT_EQ(mesh.GetNormals().size(), 4u);
    for (const Vector3f& normal : mesh.GetNormals())
        EXPECT_EQ(normal, Vector3f(0, 0, 1));
}

TEST_F(MeshTest, UsersHearOfChangesAndDeletion)
{
    Mesh* mesh = NewLooseMesh();
    TestRecorder& first = NewUser();
    TestRecorder& second = NewUser();
    ListNode<Object> firstNode(&first), secondNode(&second);
    mesh->GetObjectUsers().PushBack(firstNode);
    mesh->GetObjectUsers().PushBack(secondNode);
    // The first user unlinks itself while handling the change; the second still hears it.
    first.onMessage = [&](TestRecorder&, const ReceivedMessage&) { firstNode.RemoveFromList(); };
    // The sender goes through the user list while firstNode leaves it, so it must not depend on
    // the current node staying linked.
    SetVertexCount(*mesh, 3);
    EXPECT_FALSE(firstNode.IsInList());
    ASSERT_FALSE(second.messages.empty());
    EXPECT_EQ(second.MessagesOf(kDidModifyMesh).size(), 1u);
    EXPECT_EQ(second.MessagesOf(kDidModifyMeshBounds).size(), 1u) << "first vertices compute the bounds";

    struct Intermediate : MeshIntermediateUser
    {
        Mesh* mesh = nullptr;
        void OnMeshDeleted() override { mesh = nullptr; }
    } intermediate;
    intermediate.mesh = mesh;
    ListNode<MeshIntermediateUser> intermediateNode(&intermediate);
    mesh->GetIntermediateUsers().PushBack(intermediateNode);
    // Nothing may use the local mesh pointer from here on. Deletion tells both lists and unlinks
    // their nodes, which outlive the mesh on this stack.
    DestroyObject(mesh);
    EXPECT_EQ(second.MessagesOf(kDidModifyMeshDelete).size(), 1u);
    EXPECT_FALSE(secondNode.IsInList());
    EXPECT_EQ(intermediate.mesh, nullptr);
    EXPECT_FALSE(intermediateNode.IsInList());
}

TEST_F(MeshTest, SkinDataForTwoBonesNeverDividesByZero)
{
    Mesh& mesh = NewMesh();
    SetVertexCount(mesh, 2);
    BoneInfluence skin[2];
    skin[0].weight[0] = 0.75f;
    skin[0].weight[1] = 0.25f;
    skin[0].boneIndex[0] = 3;
    skin[0].boneIndex[1] = 5;
    skin[1].boneIndex[0] = 4; // no weight at all
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 2));
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh.GetSkinData(2));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two[0].weight[0], 0.75f);
    EXPECT_EQ(two[0].boneIndex[1], 5);
    // A vertex with no weight falls back to full weight on its first bone, where dividing by the
    // weight sum would divide by zero.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 4);
    // The one-bone form is a bare bone index per vertex; four bones return the skin itself, and
    // three have no form.
    const SInt32* one = static_cast<const SInt32*>(mesh.GetSkinData(1));
    EXPECT_EQ(one[0], 3);
    EXPECT_EQ(mesh.GetSkinData(4), mesh.GetSkin().data());
    EXPECT_EQ(mesh.GetSkinData(3), nullptr);

    // Growing the mesh rebuilds the caches from the grown skin.
    SetVertexCount(mesh, 3);
    // Fetched again because the old pointer belongs to the cache from before the growth. The added
    // vertex repeats the last influence, bone 4.
    two = static_cast<const BoneInfluence2*>(mesh.GetSkinData(2));
    EXPECT_EQ(two[2].boneIndex[0], 4);
}

TEST_F(MeshTest, ClearAndTransformedCopy)
{
    Mesh& mesh = NewMesh();
    const Vector3f vertices[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    ASSERT_TRUE(mesh.SetVertices(vertices, 3));
    const Vector3f normals[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    ASSERT_TRUE(mesh.SetNormals(normals, 3));
    ASSERT_TRUE(mesh.SetTriangles(Indices{0, 1, 2}.data(), 3, 0, false));

    Mesh& copy = NewMesh();
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 4, 1));
    mesh.CopyTransformed(scale, copy);
    EXPECT_EQ(copy.GetVertices()[1], Vector3f(0, 4, 0));
    EXPECT_EQ(copy.GetNormals()[1], Vector3f(0, 1, 0)) << "normals renormalised";
    EXPECT_EQ(Triangles(copy, 0), (Indices{0, 1, 2}));

    mesh.SetName("kept");
    // Clear() goes back to one empty sub-mesh, as in a new mesh, but leaves the name.
    mesh.Clear();
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1);
    EXPECT_EQ(mesh.GetIndexCount(), 0);
    EXPECT_TRUE(mesh.GetNormals().empty());
    EXPECT_STREQ(mesh.GetName(), "kept");
}

TEST_F(MeshTest, InstantiateForOwnerCopiesOnce)
{
    Mesh& shared = NewMesh();
    shared.SetName("Rock");
    SetVertexCount(shared, 3);
    TestRecorder& owner = NewUser();
    Mesh* instance = InstantiateMeshForOwner(&shared, owner);
    ASSERT_NE(instance, nullptr);
    // This mesh did not come from NewMesh(), so it is added to the fixture's objects by hand.
    m_Objects.push_back(instance);
    EXPECT_NE(instance, &shared);
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetVertexCount(), 3);
    // An instance already made for this owner is returned as it is.
    EXPECT_EQ(InstantiateMeshForOwner(instance, owner), instance);
}

TEST(MeshColors, ColorToRGBA32)
{
    struct Case
    {
        ColorRGBAf in;
        ColorRGBA32 out;
    };
    // Values are clamped to 0..1, multiplied by 255 and rounded: 0.25 gives 63.75 and so 64, 0.999
    // gives 254.745 and so 255, 0.001 gives 0.255 and so 0. NaN compares false with everything, so
    // the clamp must be written to send it to 0.
    const Case cases[] = {
        {ColorRGBAf(0, 1, 0.5f, 0.25f), ColorRGBA32(0, 255, 128, 64)},
        {ColorRGBAf(-3, 7, 0.999f, 0.001f), ColorRGBA32(0, 255, 255, 0)},
        {ColorRGBAf(NAN, 0.2f, 0.4f, 1), ColorRGBA32(0, 51, 102, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGBA32(c.in), c.out);
}
} // namespace
