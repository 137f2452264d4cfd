#pragma once
// Mesh (class 43): the geometry asset. Per-vertex channels, one index buffer
// shared by the sub-meshes (each a contiguous range, in order), skinning data,
// bind poses, bounds, and the triangle list the collision meshes are cooked
// from. Renderers draw it through the VBO it owns (made on first use),
// refilled lazily: edits only mark the vertex or index data changed, and the
// next GetSharedVBO uploads once for any number of edits.
//
// Invariants every operation keeps (and a read enforces): every non-empty
// per-vertex channel is as long as the vertices; every index is below the
// vertex count; the sub-mesh ranges tile the index buffer in order; the
// cached skin forms are empty or built from the current skin.
//
// The GL ES VBO draws straight from m_IndexBuffer's storage, so every
// operation that may move that storage marks the index data changed, and
// shrinking it never releases the storage.
//
// Errors are logged with the mesh's source file; a refused operation leaves
// the mesh as it was. Main thread only (a read may run on the loading thread).
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/GfxDevice/opengles/MeshDrawHooks.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Utilities/LinkedList.h"

class MessageIdentifier;
struct MeshCombineInstance;
namespace Zorva
{
class Component;
}

// The skin of one vertex: four weights, then four bone indices (32 bytes).
struct BoneInfluence
{
    float weight[4] = {0, 0, 0, 0};
    SInt32 boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kBones[i]);
    }
};
static_assert(sizeof(BoneInfluence) == 32, "BoneInfluence is 32 bytes");

// Two-bone skin of one vertex, weights scaled to add up to 1.
struct BoneInfluence2
{
    float weight[2];
    SInt32 boneIndex[2];
};

// Channel mask bits of GetSharedVBO and FillVertexStreamData.
enum
{
    kMeshVertexMask = 1u << kGfxChannelVertex,
    kMeshNormalMask = 1u << kGfxChannelNormal,
    kMeshColorMask = 1u << kGfxChannelColor,
    kMeshTexCoord0Mask = 1u << kGfxChannelTexCoord0,
    kMeshTexCoord1Mask = 1u << kGfxChannelTexCoord1,
    kMeshTangentMask = 1u << kGfxChannelTangent,
};

// Flags of Mesh::SetIndices.
enum
{
    kMeshIndicesSource16Bit = 1,
    kMeshIndicesTriStrip = 2,
    kMeshIndicesRebuildCollisionTriangles = 4,
};

// A renderer that draws a mesh for one frame; the mesh tells it when it dies
// (it must forget the mesh) and when its bounds change.
class MeshIntermediateUser
{
public:
    virtual void OnMeshDeleted() = 0;
    virtual void OnMeshBoundsChanged() {}

protected:
    ~MeshIntermediateUser() = default;
};

namespace PhysicsKit
{
class SDK;
class ConvexMesh;
class TriangleMesh;
} // namespace PhysicsKit
class MemoryStream;

// A kit mesh made from a mesh's collision data: one of the two, or neither.
struct CookedKitMesh
{
    PhysicsKit::ConvexMesh* convex = nullptr;
    PhysicsKit::TriangleMesh* triangles = nullptr;
    bool IsNull() const { return convex == nullptr && triangles == nullptr; }
};

class Mesh : public NamedObject
{
    REGISTER_DERIVED_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        // The scripting setters keep every vertex addressable by a 16-bit index.
        kMaxVertexCount = 65535,
    };

    Mesh(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Mesh() override;

    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    // Cooks the shared kit meshes "m_MeshUsageFlags" asks for (2 convex, 4
    // triangle mesh) into streams; AwakeAfterLoad makes the kit meshes.
    void AwakeOnLoadingThread() override;
    bool IgnoreInReferenceTracking() const override { return true; }

    // Users: components that draw or collide with the mesh link their own nodes.
    List<Object>& GetObjectUsers() { return m_ObjectUsers; }
    List<MeshIntermediateUser>& GetIntermediateUsers() { return m_IntermediateUsers; }
    // Sends a message without data to every user, in order; a user may unlink itself meanwhile.
    void NotifyObjectUsers(const MessageIdentifier& message);
    // ORs the flags into the dirty flags, then "OnDidModifyMesh" to the users.
    void MarkDataChanged(bool vertexData, bool indexData);

    // Reading.
    int GetVertexCount() const { return static_cast<int>(m_Vertices.size()); }
    int GetSubMeshCount() const { return static_cast<int>(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(int index) const { return m_SubMeshes[index]; }
    int GetIndexSize() const { return m_Use16BitIndices ? 2 : 4; }
    int GetIndexCount() const { return static_cast<int>(m_IndexBuffer.size()) / GetIndexSize(); }
    bool Uses16BitIndices() const { return m_Use16BitIndices != 0; }
    const std::vector<UInt8>& GetIndexBuffer() const { return m_IndexBuffer; }
    const UInt16* GetSubMeshIndices16(int subMesh) const;
    const UInt32* GetSubMeshIndices32(int subMesh) const;
    const std::vector<Vector3f>& GetVertices() const { return m_Vertices; }
    const std::vector<Vector3f>& GetNormals() const { return m_Normals; }
    const std::vector<Vector4f>& GetTangents() const { return m_Tangents; }
    const std::vector<Vector2f>& GetUV() const { return m_UV; }
    const std::vector<Vector2f>& GetUV1() const { return m_UV1; }
    const std::vector<ColorRGBA32>& GetColors() const { return m_Colors; }
    const std::vector<BoneInfluence>& GetSkin() const { return m_Skin; }
    const std::vector<Matrix4x4f>& GetBindposes() const { return m_BindPose; }
    const AABB& GetBounds() const { return m_LocalAABB; }
    const std::vector<UInt32>& GetCollisionTriangles() const { return m_CollisionTriangles; }
    int GetCollisionVertexCount() const { return m_CollisionVertexCount; }
    int GetMeshCompression() const { return m_MeshCompression; }
    // The level the mesh is written with: 0 stores its arrays, any other level its compressed form.
    void SetMeshCompression(int level) { m_MeshCompression = static_cast<UInt8>(level); }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }
    SInt32 GetOwner() const { return m_Owner; }
    void SetOwner(SInt32 ownerInstanceID) { m_Owner = ownerInstanceID; }

    // Editing (LodMeshEditing.cpp). The setters answer false, with the error
    // logged, when they refuse.
    bool SetVertices(const Vector3f* data, int count);
    bool SetNormals(const Vector3f* data, int count);
    bool SetTangents(const Vector4f* data, int count);
    bool SetUV(const Vector2f* data, int count);
    bool SetUV1(const Vector2f* data, int count);
    bool SetColors(const ColorRGBAf* data, int count);
    bool SetColors32(const ColorRGBA32* data, int count);
    bool SetBoneWeights(const BoneInfluence* data, int count);
    void SetBindposes(const Matrix4x4f* data, int count);
    // flags: kMeshIndices*.
    bool SetIndices(const void* data, int count, int subMesh, UInt32 flags);
    bool SetTriangles(const UInt32* data, int count, int subMesh, bool strip);
    bool SetTriangles16(const UInt16* data, int count, int subMesh, bool strip);
    void SetSubMeshCount(int count);
    void SetBounds(const AABB& bounds);
    // The triangle lists of all sub-meshes (strips converted), or of one.
    void GetTriangles(std::vector<UInt32>& out) const;
    void GetTriangles(std::vector<UInt32>& out, int subMesh) const;
    void AppendTriangles(std::vector<UInt32>& out, int subMesh) const;
    // A strip sub-mesh's indices as stored; empty for a list.
    void GetTriangleStrip(std::vector<UInt32>& out, int subMesh) const;
    bool GetTriangle(int triangle, UInt32 out[3]) const;
    void RecalculateBounds();
    void RecalculateNormals();
    // Turns each list sub-mesh that makes one strip into that strip.
    void Optimize();
    // Empties every channel, the indices and the collision data; keeps the
    // bind poses, the bounds and the name.
    void Clear();
    // The vertices (and normals, tangents) transformed by matrix, the rest
    // copied, into destination.
    void CopyTransformed(const Matrix4x4f& matrix, Mesh& destination) const;
    // Per-vertex skin for 4 (BoneInfluence), 2 (BoneInfluence2) or 1 (bone
    // index) bones; null without skin or for another count.
    const void* GetSkinData(int bonesPerVertex);
    // The triangle list of all sub-meshes and the vertex count it needs.
    void RebuildCollisionTriangles();

    // Collision cooking. The physics layer names the SDK that makes and
    // releases kit meshes (null: no kit meshes are made).
    static void SetPhysicsSDKProvider(PhysicsKit::SDK* (*provider)());
    static PhysicsKit::SDK* GetPhysicsSDK();
    // The transform kind is a set of Transform::TransformType bits (the
    // mesh's own cooking passes kNoScaleTransform).
    // False, writing nothing, without usable collision triangles. Scale
    // kinds multiply the collision vertices by the matrix's upper 3x3.
    bool CookCollisionMesh(bool convex, const Matrix4x4f& scale, int transformKind, MemoryStream& stream) const;
    // A kit mesh owned by the caller, or null.
    CookedKitMesh CreateNxMesh(bool convex, const Matrix4x4f& scale, int transformKind) const;
    static void ReleaseNxMesh(const CookedKitMesh& mesh);
    // Owned by the mesh; made on first demand (a failure is tried again).
    PhysicsKit::ConvexMesh* GetSharedNxConvexMesh();
    PhysicsKit::TriangleMesh* GetSharedNxTriangleMesh();
    bool IsCollisionMeshDirty() const { return m_CollisionMeshDirty; }
    bool CheckIndicesInRange(int vertexCount, const void* data, int count, UInt32 flags) const;

    // Vertex buffers (LodMeshVBO.cpp).
    UInt32 GetAvailableChannels() const;
    int FillVertexStreamData(VertexStreamData& out, UInt32 channels, UInt32& missing);
    // Null when the mesh has no indices (or no device made a VBO).
    VBO* GetSharedVBO(UInt32 wantedChannels, UInt32& missingChannels);
    bool UploadToVBO(UInt32 channels, UInt32& missingChannels, VBO& target);
    UInt32 GetChannelsInVBO() const { return m_ChannelsInVBO; }
    bool IsVertexDataDirty() const { return m_VertexDataDirty; }
    bool IsIndexDataDirty() const { return m_IndexDataDirty; }

private:
    friend struct CompressedMesh;
    friend void CombineMeshes(const MeshCombineInstance* instances, int count, Mesh& target, bool mergeSubMeshes,
                              bool useMatrices);
    void ResetFields();
    void MarkCollisionMeshDirty();
    void AdoptLoadedCollisionStreams();
    void ReleaseSharedNxMeshes();
    void SendBoundsChanged();
    void UpdateSubMeshVertexRange(int subMesh);
    void CalculateSubMeshBounds(int subMesh);
    void RecalculateSubMeshBounds(int subMesh);
    AABB CalculateBounds() const;
    UInt32 ReadIndex(size_t byteOffset) const;
    // After a read: the compressed form expanded (when the mesh is stored
    // compressed), then the invariants; or an empty mesh and an error naming it.
    void ValidateAfterRead(const CompressedMesh& compressed);
    bool IsValidAfterRead(std::string& reason) const;

    UInt8 m_MeshCompression;
    SInt32 m_Use16BitIndices;
    SInt32 m_MeshUsageFlags;
    std::vector<UInt8> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<Vector3f> m_Vertices;
    std::vector<BoneInfluence> m_Skin;
    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<SInt32> m_CachedSkin1;
    std::vector<Vector2f> m_UV;
    std::vector<Vector2f> m_UV1;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<Vector3f> m_Normals;
    std::vector<Vector4f> m_Tangents;
    AABB m_LocalAABB;
    SInt32 m_CollisionVertexCount;
    std::vector<UInt32> m_CollisionTriangles;

    PhysicsKit::ConvexMesh* m_SharedNxConvexMesh = nullptr;
    PhysicsKit::TriangleMesh* m_SharedNxTriangleMesh = nullptr;
    // Cooked on the loading thread, read on the main thread by AwakeAfterLoad.
    MemoryStream* m_LoadedConvexStream = nullptr;
    MemoryStream* m_LoadedTriangleStream = nullptr;
    // Set when the data change after a shared kit mesh was made: colliders
    // then cook their own. Never cleared.
    bool m_CollisionMeshDirty = false;

    List<Object> m_ObjectUsers;
    List<MeshIntermediateUser> m_IntermediateUsers;
    SInt32 m_Owner;
    VBO* m_VBO;
    UInt32 m_ChannelsInVBO;
    UInt32 m_MissingChannelsInVBO;
    bool m_VertexDataDirty;
    bool m_IndexDataDirty;
};

// The owner's private copy of the shared mesh (the shared mesh itself when it
// already is that copy), or a new empty mesh named after the owner.
Mesh* InstantiateMeshForOwner(Mesh* sharedMesh, Zorva::Component& owner);

template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_Use16BitIndices, "m_Use16BitIndices", 1);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", 1);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", 1);
    transfer.Align();
    // Stored compressed, the arrays are written empty (the bind poses excepted)
    // and read only to be dropped: the compressed form after them carries the
    // geometry. The type tree is the same either way.
    CompressedMesh compressed;
    if ((TransferFunction::kIsReading || TransferFunction::kIsWriting) && m_MeshCompression != 0)
    {
        std::vector<UInt8> indexBuffer;
        std::vector<Vector3f> vertices, normals;
        std::vector<BoneInfluence> skin;
        std::vector<Vector2f> uv, uv1;
        std::vector<Vector4f> tangents;
        transfer.Transfer(indexBuffer, "m_IndexBuffer", 1);
        transfer.Transfer(vertices, "m_Vertices", 1);
        transfer.Transfer(skin, "m_Skin", 1);
        transfer.Transfer(m_BindPose, "m_BindPose", 1);
        transfer.Transfer(uv, "m_UV", 1);
        transfer.Transfer(uv1, "m_UV1", 1);
        transfer.Transfer(tangents, "m_Tangents", 1);
        transfer.Transfer(normals, "m_Normals", 1);
        transfer.Align();
        if constexpr (TransferFunction::kIsWriting)
            compressed.Compress(*this, m_MeshCompression);
    }
    else
    {
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer", 1);
        transfer.Transfer(m_Vertices, "m_Vertices", 1);
        transfer.Transfer(m_Skin, "m_Skin", 1);
        transfer.Transfer(m_BindPose, "m_BindPose", 1);
        transfer.Transfer(m_UV, "m_UV", 1);
        transfer.Transfer(m_UV1, "m_UV1", 1);
        transfer.Transfer(m_Tangents, "m_Tangents", 1);
        transfer.Transfer(m_Normals, "m_Normals", 1);
        transfer.Align();
    }
    transfer.Transfer(compressed, "m_CompressedMesh", 1);
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", 1);
    transfer.Transfer(m_Colors, "m_Colors", 1);
    transfer.Transfer(m_CollisionTriangles, "m_CollisionTriangles", 1);
    transfer.Transfer(m_CollisionVertexCount, "m_CollisionVertexCount", 1);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", 1);
    if constexpr (TransferFunction::kIsReading)
        ValidateAfterRead(compressed);
}
