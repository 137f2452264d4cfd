// The mesh's collision cooking and the stream it writes: cooking rules,
// the kit meshes made from the stream, shared meshes and their dirty flag,
// and the cooking ahead on the loading thread.
#include <thread>
#include <vector>

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MemoryStream.h"

namespace
{
// The stores run in order on one stream, and capacity is the one expected after the last of them.
struct StoreGrowthCase
{
    const char* name;
    std::vector<uint32_t> stores; // sizes stored one after another
    uint32_t capacity;
};

// In these cases a store that reaches the capacity adds 4096 bytes, or twice its own size when it
// is larger than a page. With 10 then 5000 bytes the capacity goes from 0 to 4096 and then to 4096
// + 10000 = 14096. Ending at 4095 does not grow; ending at exactly 4096 does.
TEST(MemoryStream, GrowsByAtLeastAPageOrTwiceTheStore)
{
    const StoreGrowthCase cases[] = {
        {"10 bytes", {10}, 4096},
        {"5000 more at position 10", {10, 5000}, 14096},
        {"exactly up to the capacity", {10, 4086}, 8192},
        {"one large store", {5000}, 10000},
        {"below the capacity", {10, 4085}, 4096},
    };
    for (const StoreGrowthCase& c : cases)
    {
        MemoryStream stream(nullptr, 0);
        uint32_t written = 0;
        for (uint32_t size : c.stores)
        {
            // Fills each store with its end position cut to a byte, so the stores can be told
            // apart: 10 for the first 10 bytes, then 5010 modulo 256 = 146 for the next 5000. The
            // loop further down recomputes the same value.
            std::vector<uint8_t> bytes(size, uint8_t(written + size));
            stream.storeBuffer(bytes.data(), size);
            written += size;
        }
        EXPECT_EQ(stream.capacity(), c.capacity) << c.name;
        EXPECT_EQ(stream.writePosition(), written) << c.name;
        EXPECT_TRUE(stream.ownsBuffer()) << c.name;
        // The bytes written before a growth survive it.
        uint32_t offset = 0;
        for (uint32_t size : c.stores)
        {
            EXPECT_EQ(stream.data()[offset], uint8_t(offset + size)) << c.name;
            offset += size;
        }
    }
}

// Reads are bounded by the write position, not by the capacity. A read that does not fit returns
// zero and leaves the read position alone, so a smaller read can still succeed afterwards.
TEST(MemoryStream, ReadsOnlyWhatWasWritten)
{
    MemoryStream empty(nullptr, 0);
    EXPECT_EQ(empty.readDword(), 0u);
    EXPECT_EQ(empty.readPosition(), 0u);

    MemoryStream stream(nullptr, 0);
    // Values are packed without padding: 2 + 4 + 8 + 1 = 15 bytes, with the float at offset 2 and
    // the double at offset 6.
    stream.storeWord(0xBEEF).storeFloat(2.5f).storeDouble(-0.125).storeByte(7);
    EXPECT_EQ(stream.readWord(), 0xBEEF);
    EXPECT_EQ(stream.readFloat(), 2.5f);
    EXPECT_EQ(stream.readDouble(), -0.125);
    // One byte remains, inside a capacity of 4096: a dword would read bytes
    // never written, so nothing is read and the position stays.
    EXPECT_EQ(stream.readDword(), 0u);
    EXPECT_EQ(stream.readPosition(), 14u);
    EXPECT_EQ(stream.readByte(), 7);
    EXPECT_EQ(stream.readPosition(), 15u);
}

// The stream writes into the caller's 8 bytes while it can. The second dword brings the position
// to 8, which counts as full, so the stream moves to its own buffer and must take the first dword
// along.
TEST(MemoryStream, BorrowedBufferIsLeftToItsOwnerAfterGrowth)
{
    uint8_t borrowed[8] = {};
    MemoryStream stream(borrowed, sizeof borrowed);
    EXPECT_FALSE(stream.ownsBuffer());
    stream.storeDword(0x01020304);
    EXPECT_EQ(stream.data(), borrowed);
    // The lowest byte comes first in the buffer.
    EXPECT_EQ(borrowed[0], 0x04);
    stream.storeDword(5); // reaches the capacity: grows into its own buffer
    EXPECT_TRUE(stream.ownsBuffer());
    EXPECT_NE(stream.data(), borrowed);
    EXPECT_EQ(stream.readDword(), 0x01020304u);
    EXPECT_EQ(stream.readDword(), 5u);
}

class MeshCollisionTest : public PhysicsTest
{
protected:
    // The meshes go before the base class tears down, because destroying one also releases its
    // shared kit meshes from the SDK.
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObject(mesh);
        m_Meshes.clear();
        PhysicsTest::TearDown();
    }
    // Uses EXPECT rather than ASSERT, since ASSERT cannot be used in a method that returns a
    // value. Empty lists are passed too, to get a mesh with nothing to cook.
    Mesh& NewMesh(const std::vector<Vector3f>& vertices, const std::vector<UInt32>& triangles)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
        m_Meshes.push_back(mesh);
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), int(vertices.size())));
        EXPECT_TRUE(mesh->SetTriangles(triangles.data(), int(triangles.size()), 0, false));
        return *mesh;
    }
    static PhysicsKit::SDK& SDK() { return *GetPhysicsSDK(); }
    std::vector<Mesh*> m_Meshes;
};

// The extra points start at (5, 5, 5) and go on along x. No triangle in these tests refers to
// them, so they can show whether cooking leaves out unused vertices at the end.
std::vector<Vector3f> Quad(int extra = 0)
{
    std::vector<Vector3f> v = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    for (int i = 0; i < extra; ++i)
        v.push_back(Vector3f(5.0f + i, 5, 5));
    return v;
}

Matrix4x4f ScaleBy(float s)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(s, s, s));
    return m;
}

// One cooking input and the kit mesh expected from it. The transform kind decides whether the
// matrix counts at all, so scale and pointScale can differ: scale 2 with kNoScaleTransform still
// expects points times 1.
struct CookCase
{
    const char* name;
    int extraVertices; // unreferenced vertices after the quad's four
    std::vector<UInt32> triangles;
    int kind;
    float scale;
    bool cooks;
    std::vector<UInt32> kitTriangles;
    float pointScale; // the kit's points are the mesh's times this
    size_t kitPoints;
};

// Reads the cooked stream back through the SDK to see what was stored. A lone triangle is doubled,
// and mirroring swaps the last two indices, so (2, 1, 3) becomes (2, 3, 1). Points stop after the
// highest index used: triangle (0, 1, 2) keeps 3 of the quad's 4 vertices.
TEST_F(MeshCollisionTest, CookingTurnsCollisionTrianglesIntoAKitMesh)
{
    const CookCase cases[] = {
        {"one triangle cooks as two", 0, {0, 1, 2}, Transform::kNoScaleTransform, 1, true, {0, 1, 2, 0, 1, 2}, 1, 3},
        {"no triangles", 0, {}, Transform::kNoScaleTransform, 1, false, {}, 1, 0},
        {"zero-area triangle kept", 0, {0, 1, 2, 0, 0, 0}, Transform::kNoScaleTransform, 1, true, {0, 1, 2, 0, 0, 0}, 1, 3},
        {"vertices past the collision count", 3, {0, 1, 2, 2, 1, 3}, Transform::kNoScaleTransform, 1, true,
         {0, 1, 2, 2, 1, 3}, 1, 4},
        {"mirroring flips the winding", 0, {0, 1, 2, 2, 1, 3}, Transform::kOddNegativeScaleTransform, 1, true,
         {0, 2, 1, 2, 3, 1}, 1, 4},
        {"uniform scale", 0, {0, 1, 2, 2, 1, 3}, Transform::kUniformScaleTransform, 2, true, {0, 1, 2, 2, 1, 3}, 2, 4},
        {"non-uniform kind scales too", 0, {0, 1, 2}, Transform::kNonUniformScaleTransform, 3, true, {0, 1, 2, 0, 1, 2}, 3, 3},
        {"no scale kind ignores the matrix", 0, {0, 1, 2}, Transform::kNoScaleTransform, 2, true, {0, 1, 2, 0, 1, 2}, 1, 3},
    };
    for (const CookCase& c : cases)
    {
        const std::vector<Vector3f> vertices = Quad(c.extraVertices);
        Mesh& mesh = NewMesh(vertices, c.triangles);
        MemoryStream stream(nullptr, 0);
        ASSERT_EQ(mesh.CookCollisionMesh(false, ScaleBy(c.scale), c.kind, stream), c.cooks) << c.name;
        if (!c.cooks)
        {
            // A failed cook must leave the stream untouched, and CreateNxMesh then returns an
            // empty result instead of a kit mesh.
            EXPECT_EQ(stream.writePosition(), 0u) << c.name;
            EXPECT_TRUE(mesh.CreateNxMesh(false, ScaleBy(c.scale), c.kind).IsNull()) << c.name;
            continue;
        }
        PhysicsKit::TriangleMesh* kit = SDK().createTriangleMesh(stream);
        ASSERT_NE(kit, nullptr) << c.name;
        EXPECT_EQ(kit->triangles, c.kitTriangles) << c.name;
        ASSERT_EQ(kit->points.size(), c.kitPoints) << c.name;
        for (size_t i = 0; i < kit->points.size(); ++i)
        {
            EXPECT_FLOAT_EQ(kit->points[i].x, vertices[i].x * c.pointScale) << c.name << " point " << i;
            EXPECT_FLOAT_EQ(kit->points[i].y, vertices[i].y * c.pointScale) << c.name << " point " << i;
        }
        // This kit mesh was made directly from the SDK and belongs to no Mesh, so the test has to
        // release it for the final count to be 0.
        SDK().releaseTriangleMesh(*kit);
    }
    EXPECT_EQ(SDK().getNbTriangleMeshes(), 0);
}

TEST_F(MeshCollisionTest, ConvexCookingKeepsTheHull)
{
    std::vector<Vector3f> cube;
    // The bits of i give the corner: i = 5 is binary 101 and becomes (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        cube.push_back(Vector3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    cube.push_back(Vector3f(0.5f, 0.5f, 0.5f)); // inside: not on the hull
    // The nine indices name each vertex once, including the inner point 8. It therefore reaches
    // the convex cooking and is dropped there, not for lack of a reference.
    std::vector<UInt32> triangles = {0, 1, 8, 2, 3, 4, 5, 6, 7};
    Mesh& mesh = NewMesh(cube, triangles);
    // The caller owns the result, so the SDK's count falls back to 0 only through ReleaseNxMesh.
    CookedKitMesh kit = mesh.CreateNxMesh(true, Matrix4x4f(), Transform::kNoScaleTransform);
    ASSERT_NE(kit.convex, nullptr);
    EXPECT_EQ(kit.triangles, nullptr);
    EXPECT_EQ(kit.convex->points.size(), 8u);
    for (const PhysicsKit::Vec3& p : kit.convex->points)
        EXPECT_TRUE(p.x != 0.5f || p.y != 0.5f || p.z != 0.5f);
    EXPECT_EQ(SDK().getNbConvexMeshes(), 1);
    Mesh::ReleaseNxMesh(kit);
    EXPECT_EQ(SDK().getNbConvexMeshes(), 0);
}

// Creation must return null for a stream of the other kind, a stream with its last 4 bytes
// missing, and an empty one. The final count shows that no half-made kit mesh stays behind in the
// SDK.
TEST_F(MeshCollisionTest, CreationRejectsStreamsThatAreNotItsOwn)
{
    Mesh& mesh = NewMesh(Quad(), {0, 1, 2, 2, 1, 3});
    MemoryStream convex(nullptr, 0);
    ASSERT_TRUE(mesh.CookCollisionMesh(true, Matrix4x4f(), Transform::kNoScaleTransform, convex));
    EXPECT_EQ(SDK().createTriangleMesh(convex), nullptr);

    MemoryStream cut(nullptr, 0);
    ASSERT_TRUE(mesh.CookCollisionMesh(false, Matrix4x4f(), Transform::kNoScaleTransform, cut));
    MemoryStream shortened(nullptr, 0);
    shortened.storeBuffer(cut.data(), cut.writePosition() - 4);
    EXPECT_EQ(SDK().createTriangleMesh(shortened), nullptr);
    MemoryStream shortConvex(nullptr, 0);
    shortConvex.storeBuffer(convex.data(), convex.writePosition() - 4);
    EXPECT_EQ(SDK().createConvexMesh(shortConvex), nullptr);

    MemoryStream empty(nullptr, 0);
    EXPECT_EQ(SDK().createConvexMesh(empty), nullptr);
    EXPECT_EQ(SDK().getNbTriangleMeshes() + SDK().getNbConvexMeshes(), 0);
}

// The first request makes the kit mesh and later ones return the same pointer. Triangle and convex
// versions are held separately, and both go when the mesh is destroyed.
TEST_F(MeshCollisionTest, SharedMeshesAreMadeOnceAndReleasedWithTheMesh)
{
    Mesh& mesh = NewMesh(Quad(), {0, 1, 2, 2, 1, 3});
    PhysicsKit::TriangleMesh* shared = mesh.GetSharedNxTriangleMesh();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(mesh.GetSharedNxTriangleMesh(), shared);
    ASSERT_NE(mesh.GetSharedNxConvexMesh(), nullptr);
    EXPECT_EQ(SDK().getNbTriangleMeshes(), 1);
    EXPECT_EQ(SDK().getNbConvexMeshes(), 1);
    EXPECT_FALSE(mesh.IsCollisionMeshDirty());

    Mesh& empty = NewMesh({}, {});
    EXPECT_EQ(empty.GetSharedNxTriangleMesh(), nullptr);

    DestroyObject(&mesh);
    // The destroyed mesh was the first one made, so it is the first entry; left in the list, it
    // would be destroyed again in TearDown.
    m_Meshes.erase(m_Meshes.begin());
    EXPECT_EQ(SDK().getNbTriangleMeshes(), 0);
    EXPECT_EQ(SDK().getNbConvexMeshes(), 0);
}

struct DirtyCase
{
    const char* name;
    // Lambdas without captures convert to this plain pointer. The second mesh serves only as the
    // source for the copying case.
    void (*change)(Mesh& mesh, Mesh& other);
};

// Each change is applied to two meshes. Without a shared cook there is nothing that could be out
// of date, so the flag stays clear; after one, the same change must set it.
TEST_F(MeshCollisionTest, ChangesAfterASharedCookMarkTheCollisionMeshDirty)
{
    const DirtyCase cases[] = {
        {"vertices set", [](Mesh& m, Mesh&) { m.SetVertices(Quad().data(), 4); }},
        {"vertex count changed", [](Mesh& m, Mesh&) { m.SetVertices(Quad(2).data(), 6); }},
        {"triangles set", [](Mesh& m, Mesh&) { UInt32 t[3] = {0, 1, 2}; m.SetTriangles(t, 3, 0, false); }},
        {"cleared", [](Mesh& m, Mesh&) { m.Clear(); }},
        {"copied onto", [](Mesh& m, Mesh& other) { other.CopyTransformed(Matrix4x4f(), m); }},
        {"awoken after a change", [](Mesh& m, Mesh&) { m.AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad); }},
    };
    for (const DirtyCase& c : cases)
    {
        Mesh& other = NewMesh(Quad(), {0, 1, 2});
        Mesh& before = NewMesh(Quad(), {0, 1, 2, 2, 1, 3});
        c.change(before, other);
        EXPECT_FALSE(before.IsCollisionMeshDirty()) << c.name << " before any shared cook";

        Mesh& after = NewMesh(Quad(), {0, 1, 2, 2, 1, 3});
        ASSERT_NE(after.GetSharedNxTriangleMesh(), nullptr);
        EXPECT_FALSE(after.IsCollisionMeshDirty()) << c.name;
        c.change(after, other);
        EXPECT_TRUE(after.IsCollisionMeshDirty()) << c.name;
    }
    Mesh& loaded = NewMesh(Quad(), {0, 1, 2, 2, 1, 3});
    ASSERT_NE(loaded.GetSharedNxConvexMesh(), nullptr);
    // Awaking as read from disk does not mark the mesh dirty, whereas awaking as created or copied
    // does in the cases above.
    loaded.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(loaded.IsCollisionMeshDirty()) << "read from a file";
}

// Flag 2 asks for the convex mesh and 4 for the triangle mesh, so 6 asks for both and 0 for
// neither.
struct UsageCase
{
    int flags;
    bool convex;
    bool triangles;
};

// The work is split in two. AwakeOnLoadingThread only cooks into streams, and AwakeAfterLoad then
// makes the shared kit meshes from them on the main thread. The SDK's counts between the two steps
// show where the kit meshes appear.
TEST_F(MeshCollisionTest, UsageFlagsCookOnTheLoadingThread)
{
    const UsageCase cases[] = {{0, false, false}, {2, true, false}, {4, false, true}, {6, true, true}};
    for (const UsageCase& c : cases)
    {
        Mesh& mesh = NewMesh(Quad(), {0, 1, 2, 2, 1, 3});
        mesh.SetMeshUsageFlags(c.flags);
        // The main thread cooks the same mesh while the loading thread does.
        CookedKitMesh meanwhile;
        std::thread loading([&mesh] { mesh.AwakeOnLoadingThread(); });
        // Cooks at scale 2 into a kit mesh of its own, so it overlaps with the loading thread's
        // cooking without asking for the shared meshes.
        meanwhile = mesh.CreateNxMesh(false, ScaleBy(2), Transform::kUniformScaleTransform);
        // Joined before the assertion below, because a failing ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the program.
        loading.join();
        ASSERT_NE(meanwhile.triangles, nullptr) << c.flags;
        Mesh::ReleaseNxMesh(meanwhile);
        EXPECT_EQ(SDK().getNbTriangleMeshes() + SDK().getNbConvexMeshes(), 0) << c.flags << ": streams only";

        mesh.AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(SDK().getNbConvexMeshes(), c.convex ? 1 : 0) << c.flags;
        EXPECT_EQ(SDK().getNbTriangleMeshes(), c.triangles ? 1 : 0) << c.flags;
        EXPECT_FALSE(mesh.IsCollisionMeshDirty()) << c.flags;
        // Asking for them now makes nothing new when they came from the loading thread.
        mesh.GetSharedNxConvexMesh();
        mesh.GetSharedNxTriangleMesh();
        // With flags 6 both kit meshes already exist and the count stays at 1; with flags 0 both
        // are made by the two requests above.
        EXPECT_EQ(SDK().getNbConvexMeshes(), 1) << c.flags;
        EXPECT_EQ(SDK().getNbTriangleMeshes(), 1) << c.flags;
        // Destroying the mesh brings the counts back to 0 for the next case. It was the last one
        // added, so pop_back removes the matching entry.
        DestroyObject(&mesh);
        m_Meshes.pop_back();
    }
}
} // namespace
