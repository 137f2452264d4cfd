/*
 * Checks that a mesh survives its stored form: read from bytes, written back, copied, and refused
 * when its contents contradict each other. StoredMesh lays the bytes out by hand, ValidStoredMesh
 * fills it with a small consistent mesh, and the tests load the result as it is or damage it
 * first. The order of the writes in Build is the format itself, so a change to what the engine
 * stores for a mesh must be matched there, or the loads and the byte comparison fail. The MeshTest
 * fixture owns the meshes and the captured log.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

namespace
{
// The stored bytes of a mesh written field by field by hand, so that a fault
// the engine's reader and writer share still shows.
struct StoredMesh
{
    std::vector<SubMesh> subMeshes;
    std::vector<UInt16> indices;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<Vector3f> normals;
    AABB bounds;
    std::vector<UInt32> collision;
    SInt32 collisionVertexCount = 0;
    UInt8 compression = 0;

    // Align works out its padding from the size of this buffer, so it must hold the object from
    // its very first byte.
    std::vector<UInt8> bytes;
    void Int(SInt32 value) { Raw(&value, 4); }
    void Raw(const void* data, size_t size)
    {
        const UInt8* p = static_cast<const UInt8*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // Pads with zeros up to a multiple of four: the 10 bytes present after the name become 12, and
    // a size that is already a multiple gains nothing.
    void Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    // Writes a 32-bit element count, then the elements as raw memory; an empty array is just a
    // zero count. The raw copy works only while the layout of T in memory equals its stored
    // layout.
    template <class T> void Array(const std::vector<T>& items)
    {
        Int(SInt32(items.size()));
        if (!items.empty())
            Raw(items.data(), items.size() * sizeof(T));
    }

    // Clears the buffer first, so a second call yields the same bytes instead of appending to the
    // old ones.
    std::vector<UInt8> Build()
    {
        bytes.clear();
        const char name[] = "stored";
        // The length leaves out the literal's terminating zero, which is not stored.
        Int(6);
        Raw(name, 6);
        Align();
        Int(1); // 16-bit indices
        Array(subMeshes);
        bytes.push_back(compression);
        Align();
        // Index data is counted in bytes, not elements, so Array does not fit here: six indices
        // give 12. An odd number of indices leaves two bytes for Align to fill.
        Int(SInt32(indices.size() * 2));
        Raw(indices.data(), indices.size() * 2);
        Align();
        Array(vertices);
        Int(0); // skin
        Int(0); // bind poses
        Array(uv);
        Int(0); // uv1
        Int(0); // tangents
        Array(normals);
        // These are 160 bytes, a multiple of four, so the bounds that follow stay aligned without
        // a call to Align.
        bytes.insert(bytes.end(), 5 * 20 + 5 * 12, 0); // the empty compressed form
        Raw(&bounds, sizeof(bounds));
        Int(0); // colours
        Array(collision);
        Int(collisionVertexCount);
        Int(0); // usage flags
        return bytes;
    }
};

// firstByte is a byte offset while the other arguments count elements: with two bytes per index,
// the fourth index starts at byte 6. The division by three assumes a plain triangle list.
SubMesh MakeSubMesh(UInt32 firstByte, UInt32 indexCount, UInt32 firstVertex, UInt32 vertexCount)
{
    SubMesh subMesh;
    subMesh.firstByte = firstByte;
    subMesh.indexCount = indexCount;
    subMesh.triangleCount = indexCount / 3;
    subMesh.firstVertex = firstVertex;
    subMesh.vertexCount = vertexCount;
    return subMesh;
}

// Two sub-meshes over four vertices, with UV and normals.
StoredMesh ValidStoredMesh()
{
    StoredMesh stored;
    // The index ranges meet without gap or overlap, bytes 0 to 5 and then 6 to 11. The second
    // sub-mesh uses indices 2, 1 and 3, hence its three vertices from vertex 1 on.
    stored.subMeshes = {MakeSubMesh(0, 3, 0, 3), MakeSubMesh(6, 3, 1, 3)};
    stored.indices = {0, 1, 2, 2, 1, 3};
    stored.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    stored.uv = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    stored.normals = std::vector<Vector3f>(4, Vector3f(0, 0, 1));
    // Centre and half-size of the box around the four vertices, which span (0, 0, 0) to (1, 1, 0).
    stored.bounds = AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0));
    stored.collision = {0, 1, 2, 2, 1, 3};
    stored.collisionVertexCount = 4;
    return stored;
}

TEST_F(MeshTest, StoredFormReadsAndWritesBackByteForByte)
{
    std::vector<UInt8> bytes = ValidStoredMesh().Build();
    Mesh& mesh = NewMesh();
    ReadObjectFromVector(mesh, bytes, 0);
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_STREQ(mesh.GetName(), "stored");
    ASSERT_EQ(mesh.GetSubMeshCount(), 2);
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    std::vector<UInt32> triangles;
    mesh.GetTriangles(triangles, 1);
    // The indices count from the start of the mesh's vertices; they are not rebased on the
    // sub-mesh's first vertex, which is 1.
    EXPECT_EQ(triangles, (std::vector<UInt32>{2, 1, 3}));
    EXPECT_TRUE(mesh.IsIndexDataDirty() && mesh.IsVertexDataDirty());

    std::vector<UInt8> written;
    WriteObjectToVector(mesh, written, 0);
    EXPECT_EQ(written, bytes);

    // An edited two-sub-mesh mesh: written, read into a new mesh and written again.
    mesh.SetTriangles(std::vector<UInt32>{3, 2, 1, 0}.data(), 4, 0, true);
    // There are no hand-made bytes for the edited mesh, so two writes with a load between them are
    // compared; a stored value lost in loading shows as a difference.
    WriteObjectToVector(mesh, written, 0);
    Mesh& copy = NewMesh();
    ReadObjectFromVector(copy, written, 0);
    std::vector<UInt8> again;
    WriteObjectToVector(copy, again, 0);
    EXPECT_EQ(again, written);
    // Equal bytes would also result if the first write had dropped this value, so it is checked on
    // the copy as well.
    EXPECT_EQ(copy.GetSubMesh(0).isTriStrip, 2u);

    TypeTree tree;
    GenerateTypeTree(mesh, tree);
    const std::string dump = DumpTypeTree(tree);
    EXPECT_NE(dump.find("SubMesh"), std::string::npos);
    EXPECT_NE(dump.find("m_CompressedMesh"), std::string::npos);
}

// Runs one set of checks over a table of damaged meshes. A refused mesh must name itself in the
// log and end up empty, not half loaded.
TEST_F(MeshTest, CorruptedStoredMeshesAreLeftEmpty)
{
    struct Case
    {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so a case may change
        // only the mesh it is handed.
        void (*corrupt)(StoredMesh&);
    };
    // The valid mesh has 4 vertices and 12 index bytes. Index 4 is therefore one past the last
    // vertex, a start at byte 4 cuts into the first range, 30 indices from byte 6 would end at
    // byte 66, and a single sub-mesh covers only 6 bytes. Nine vertices from vertex 1 would end at
    // 10. Collision index 3 needs a vertex count of at least 4, while 5 exceeds what the mesh has.
    const Case cases[] = {
        {"an index past the vertices", [](StoredMesh& m) { m.indices[5] = 4; }},
        {"a short channel", [](StoredMesh& m) { m.uv.pop_back(); }},
        {"overlapping sub-meshes", [](StoredMesh& m) { m.subMeshes[1].firstByte = 4; }},
        {"a sub-mesh past the buffer", [](StoredMesh& m) { m.subMeshes[1].indexCount = 30; }},
        {"ranges short of the buffer", [](StoredMesh& m) { m.subMeshes.pop_back(); }},
        {"a vertex range past the vertices", [](StoredMesh& m) { m.subMeshes[1].vertexCount = 9; }},
        {"odd index bytes", [](StoredMesh& m) { m.indices.clear(); m.subMeshes = {MakeSubMesh(0, 0, 0, 0)}; }},
        {"collision past its vertex count", [](StoredMesh& m) { m.collisionVertexCount = 3; }},
        {"collision vertex count past the vertices", [](StoredMesh& m) { m.collisionVertexCount = 5; }},
        {"compressed with an empty packed form", [](StoredMesh& m) { m.compression = 2; }},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, so the damage of one does not carry over into the next.
        StoredMesh stored = ValidStoredMesh();
        c.corrupt(stored);
        std::vector<UInt8> bytes = stored.Build();
        if (std::string(c.name) == "odd index bytes")
        {
            // Three index bytes: patch the count and insert one byte.
            const size_t countOffset = 4 + 8 + 4 + 4 + 48 + 4;
            SInt32 three = 3;
            std::memcpy(&bytes[countOffset], &three, 4);
            bytes.insert(bytes.begin() + countOffset + 4, {0, 0, 0, 0});
        }
        Mesh& mesh = NewMesh();
        // Cleared after the mesh is made, so only messages from the load itself can satisfy the
        // check below.
        m_Log.Clear();
        ReadObjectFromVector(mesh, bytes, 0);
        EXPECT_TRUE(m_Log.Contains("The mesh \"stored\" cannot be used")) << c.name;
        EXPECT_EQ(mesh.GetVertexCount(), 0) << c.name;
        EXPECT_EQ(mesh.GetIndexCount(), 0) << c.name;
        // An emptied mesh still has one sub-mesh, not zero.
        EXPECT_EQ(mesh.GetSubMeshCount(), 1) << c.name;
        EXPECT_TRUE(mesh.GetUV().empty()) << c.name;
        EXPECT_TRUE(mesh.GetCollisionTriangles().empty()) << c.name;
        EXPECT_EQ(mesh.GetMeshCompression(), 0) << c.name;
        std::vector<UInt32> triangles;
        mesh.GetTriangles(triangles);
        EXPECT_TRUE(triangles.empty()) << c.name;
    }
}

TEST_F(MeshTest, CopyingAMeshGoesThroughItsStoredForm)
{
    std::vector<UInt8> bytes = ValidStoredMesh().Build();
    Mesh& source = NewMesh();
    ReadObjectFromVector(source, bytes, 0);
    Mesh& copy = NewMesh();
    CopySerializedObject(source, copy);
    EXPECT_EQ(copy.GetVertexCount(), 4);
    EXPECT_EQ(copy.GetSubMeshCount(), 2);
    // The copy was a new mesh without data, so matching normals can only have come from the
    // source.
    EXPECT_EQ(copy.GetNormals(), source.GetNormals());
    EXPECT_EQ(copy.GetOwner(), 0);
}
} // namespace
