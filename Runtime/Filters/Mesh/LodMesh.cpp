/*
 * Creates, resets, checks and destroys the mesh asset, and tells its users when its data or bounds
 * change. A read ends in ValidateAfterRead, which expands compressed geometry and tests the
 * invariants, so a mesh that fails becomes an empty one instead of carrying bad indices into
 * drawing. AwakeAfterLoad then takes over the collision streams and asks for the vertex buffer.
 * Later edits only set the two dirty flags and send a message. InstantiateMeshForOwner gives a
 * component its own copy, recognised afterwards by the owner's instance ID.
 */
#include "Runtime/Filters/Mesh/LodMesh.h"

#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Mesh)
IMPLEMENT_OBJECT_SERIALIZE(Mesh)

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_Owner(0), m_VBO(nullptr), m_ChannelsInVBO(0), m_MissingChannelsInVBO(0),
      m_VertexDataDirty(true), m_IndexDataDirty(true)
{
    // The VBO is made on first use (GetSharedVBO, main thread): meshes are
    // also constructed on the loading thread, and making a VBO links it into
    // the device's unlocked list of buffers.
    ResetFields();
}

Mesh::~Mesh()
{
    // The users hear of the deletion first, while the channels and the VBO still exist; the lists
    // are cleared only once both kinds of user have been told.
    NotifyObjectUsers(kDidModifyMeshDelete);
    for (ListNode<MeshIntermediateUser>* node = m_IntermediateUsers.front(); node != m_IntermediateUsers.end();)
    {
        // The next node is taken before the call, because OnMeshDeleted makes the user forget the
        // mesh and may unlink this node.
        ListNode<MeshIntermediateUser>* next = node->GetNext();
        node->GetData()->OnMeshDeleted();
        node = next;
    }
    if (m_VBO != nullptr)
    {
        // The device normally deletes the buffer, as it keeps its own list of them; without a
        // device the mesh deletes it directly.
        if (gGfxDevice != nullptr)
            gGfxDevice->DeleteVBO(m_VBO);
        else
            delete m_VBO;
        m_VBO = nullptr;
    }
    m_ObjectUsers.Clear();
    m_IntermediateUsers.Clear();
    ReleaseSharedNxMeshes();
}

// Leaves the dirty flags, the users, the owner and the VBO alone, so each caller sets the dirty
// flags itself. The constructor, Reset and a failed read all end in this state.
void Mesh::ResetFields()
{
    m_MeshCompression = 0;
    m_Use16BitIndices = 1;
    m_MeshUsageFlags = 0;
    m_IndexBuffer.clear();
    // An empty mesh still has one sub-mesh with no indices, so SetIndices on sub-mesh 0 works
    // without a call to SetSubMeshCount.
    m_SubMeshes.assign(1, SubMesh());
    m_BindPose.clear();
    m_Vertices.clear();
    m_Skin.clear();
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_UV.clear();
    m_UV1.clear();
    m_Colors.clear();
    m_Normals.clear();
    m_Tangents.clear();
    m_LocalAABB = AABB();
    m_CollisionVertexCount = 0;
    m_CollisionTriangles.clear();
}

void Mesh::Reset()
{
    Super::Reset();
    ResetFields();
    m_VertexDataDirty = true;
    m_IndexDataDirty = true;
}

void Mesh::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    AdoptLoadedCollisionStreams();
    // Data that did not come from disk may differ from what an existing shared kit mesh was cooked
    // from, so the collision data count as changed.
    if ((mode & kDidLoadFromDisk) == 0)
        MarkCollisionMeshDirty();
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    // The buffer is requested with every channel the mesh has, so the upload happens here and not
    // at the first draw. The missing channels are of no interest at this point.
    UInt32 missing = 0;
    GetSharedVBO(GetAvailableChannels(), missing);
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    for (ListNode<Object>* node = m_ObjectUsers.front(); node != m_ObjectUsers.end();)
    {
        // Fetched before the message goes out, since the receiver may unlink its own node.
        ListNode<Object>* next = node->GetNext();
        if (Object* user = node->GetData())
            SendMessageToObject(*user, message, MessageData());
        node = next;
    }
}

void Mesh::SendBoundsChanged()
{
    NotifyObjectUsers(kDidModifyMeshBounds);
    for (ListNode<MeshIntermediateUser>* node = m_IntermediateUsers.front(); node != m_IntermediateUsers.end();)
    {
        ListNode<MeshIntermediateUser>* next = node->GetNext();
        node->GetData()->OnMeshBoundsChanged();
        node = next;
    }
}

void Mesh::MarkDataChanged(bool vertexData, bool indexData)
{
    // The flags are only ever added to here: an index edit after a vertex edit must not cancel the
    // pending vertex upload. Passing false twice just sends the message.
    m_VertexDataDirty = m_VertexDataDirty || vertexData;
    m_IndexDataDirty = m_IndexDataDirty || indexData;
    NotifyObjectUsers(kDidModifyMesh);
}

const UInt16* Mesh::GetSubMeshIndices16(int subMesh) const
{
    // firstByte counts bytes, so it is added before the cast. The pointer is meaningful only while
    // the mesh uses 16-bit indices, and it dies when the index buffer moves.
    return reinterpret_cast<const UInt16*>(m_IndexBuffer.data() + m_SubMeshes[subMesh].firstByte);
}

const UInt32* Mesh::GetSubMeshIndices32(int subMesh) const
{
    return reinterpret_cast<const UInt32*>(m_IndexBuffer.data() + m_SubMeshes[subMesh].firstByte);
}

UInt32 Mesh::ReadIndex(size_t byteOffset) const
{
    // Copies the bytes instead of casting, so the offset needs no alignment. The caller keeps it
    // inside the buffer; nothing is checked here.
    if (m_Use16BitIndices)
    {
        UInt16 index;
        std::memcpy(&index, m_IndexBuffer.data() + byteOffset, 2);
        return index;
    }
    UInt32 index;
    std::memcpy(&index, m_IndexBuffer.data() + byteOffset, 4);
    return index;
}

// Stops at the first broken rule and puts it in reason, worded to follow "because" in the error
// text. The order matters: whole indices are established before ReadIndex walks the buffer.
bool Mesh::IsValidAfterRead(std::string& reason) const
{
    const size_t vertexCount = m_Vertices.size();
    const size_t indexSize = GetIndexSize();
    if (m_IndexBuffer.size() % indexSize != 0)
    {
        reason = "its index buffer is not a whole number of indices";
        return false;
    }
    for (size_t offset = 0; offset < m_IndexBuffer.size(); offset += indexSize)
        if (ReadIndex(offset) >= vertexCount)
        {
            reason = "an index is not below the vertex count";
            return false;
        }
    size_t expectedFirst = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        // The first test pins firstByte to the end of the previous range, which is never past the
        // buffer, so the subtraction in the second cannot wrap. With 12 bytes of 16-bit indices
        // and firstByte 6, at most 3 indices fit.
        if (subMesh.firstByte != expectedFirst ||
            subMesh.indexCount > (m_IndexBuffer.size() - subMesh.firstByte) / indexSize)
        {
            reason = "its sub-mesh ranges do not follow each other inside the index buffer";
            return false;
        }
        expectedFirst = subMesh.firstByte + subMesh.indexCount * indexSize;
        // Batching reads the vertices of this span.
        if (subMesh.firstVertex > vertexCount || subMesh.vertexCount > vertexCount - subMesh.firstVertex)
        {
            reason = "a sub-mesh's vertex range lies outside its vertices";
            return false;
        }
    }
    if (expectedFirst != m_IndexBuffer.size())
    {
        reason = "its sub-mesh ranges do not cover the index buffer";
        return false;
    }
    auto fits = [vertexCount](size_t length) { return length == 0 || length == vertexCount; };
    if (!fits(m_Normals.size()) || !fits(m_Tangents.size()) || !fits(m_UV.size()) || !fits(m_UV1.size()) ||
        !fits(m_Colors.size()) || !fits(m_Skin.size()))
    {
        reason = "a per-vertex channel is not as long as the vertices";
        return false;
    }
    if (m_CollisionTriangles.size() % 3 != 0 || m_CollisionVertexCount < 0 ||
        static_cast<size_t>(m_CollisionVertexCount) > vertexCount)
    {
        reason = "its collision triangles do not fit its vertices";
        return false;
    }
    for (UInt32 index : m_CollisionTriangles)
        if (index >= static_cast<UInt32>(m_CollisionVertexCount))
        {
            reason = "a collision index is not below the collision vertex count";
            return false;
        }
    return true;
}

void Mesh::ValidateAfterRead(const CompressedMesh& compressed)
{
    std::string reason;
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_VertexDataDirty = true;
    m_IndexDataDirty = true;
    // Decompress runs only for a compressed mesh and must succeed before the invariants are
    // tested, because it fills the arrays they look at. Whichever step fails supplies the reason.
    if ((m_MeshCompression == 0 || compressed.Decompress(*this, reason)) && IsValidAfterRead(reason))
        return;
    ErrorStringObject(FormatString("The mesh \"%s\" cannot be used because %s; it is left empty.", GetName(),
                                   reason.c_str()),
                      GetInstanceID());
    ResetFields();
}

Mesh* InstantiateMeshForOwner(Mesh* sharedMesh, Zorva::Component& owner)
{
    const SInt32 ownerID = owner.GetInstanceID();
    // A mesh that already belongs to this component is returned as it is, so repeated calls with
    // the returned mesh make one copy, not many.
    if (sharedMesh != nullptr && sharedMesh->GetOwner() == ownerID)
        return sharedMesh;
    if (!IsInPlayMode())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak "
                          "meshes. Please use MeshFilter.sharedMesh instead.",
                          ownerID);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    if (sharedMesh != nullptr)
    {
        CopySerializedObject(*sharedMesh, *mesh);
        mesh->SetName((std::string(sharedMesh->GetName()) + " Instance").c_str());
        // The owner is not among the fields Mesh::Transfer writes, so it has to be set after the
        // copy; without it the next call would copy again.
        mesh->SetOwner(ownerID);
        return mesh;
    }
    // With nothing to copy from, the new mesh gets its default state from Reset and is then woken
    // by hand.
    mesh->Reset();
    mesh->SetName(owner.GetName());
    mesh->SetOwner(ownerID);
    mesh->AwakeAfterLoad(4);
    return mesh;
}
