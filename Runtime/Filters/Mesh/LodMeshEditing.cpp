// The editing and scripting operations of Mesh.
#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshUtility.h"
#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/MathTypes/TriangleStrip.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The channel becomes a copy of the source, or empty for none; false (with
// the message) when the count is not the vertex count.
template <class T>
bool SetChannel(std::vector<T>& channel, const T* data, int count, int vertexCount, const char* name)
{
    // No data is a request to drop the channel, and it succeeds whatever the vertex count is.
    if (data == nullptr || count <= 0)
    {
        channel.clear();
        return true;
    }
    if (count != vertexCount)
    {
        ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                 "Mesh.vertices array.",
                                 name));
        return false;
    }
    // The source must not point into the channel itself, since a vector cannot be assigned from
    // its own elements.
    channel.assign(data, data + count);
    return true;
}

// New elements copy the last one: growing {a, b, c} to 5 gives {a, b, c, c, c}. Shrinking cuts the
// end off, and an empty channel stays empty, which keeps it absent.
template <class T> void ResizeRepeatingLast(std::vector<T>& channel, size_t count)
{
    if (!channel.empty())
        channel.resize(count, channel.back());
}

// AABB takes a centre and a half size: a box from (0,0,0) to (2,4,6) becomes centre (1,2,3) and
// extent (1,2,3).
AABB BoundsOfBox(const Vector3f& minimum, const Vector3f& maximum)
{
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// A vector of length 1e-5 or less gives zero, because dividing by so small a length would blow up
// rounding noise or divide by zero.
Vector3f NormalizeOrZeroVector(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

// Replaces the positions. An unchanged count overwrites them in place; another count also brings
// each non-empty channel to the new length. Both refusals come before the first write, so a
// refused call leaves the mesh untouched.
bool Mesh::SetVertices(const Vector3f* data, int count)
{
    if (count < 0 || (data == nullptr && count > 0))
        count = 0;
    // With the same count every index and channel length stays valid, so no checks or resizing are
    // needed. The bounds are kept too; RecalculateBounds brings them up to date.
    if (count == GetVertexCount())
    {
        // memcpy may not be given a null pointer even for zero bytes, and data can be null when
        // the count is 0.
        if (count > 0)
            std::memcpy(m_Vertices.data(), data, count * sizeof(Vector3f));
        MarkCollisionMeshDirty();
        MarkDataChanged(true, false);
        return true;
    }
    if (count > kMaxVertexCount)
    {
        ErrorString("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return false;
    }
    // Null data makes this test the indices the mesh already has against the new count: with a
    // stored index 3, a count of 3 is refused and 4 passes. To shrink further, the triangles must
    // be shortened or the mesh cleared first.
    if (!CheckIndicesInRange(count, nullptr, 0, 0))
    {
        ErrorString("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced "
                    "by the triangles array.");
        return false;
    }
    // Remembered before the assignment, since afterwards the old state is gone.
    const bool hadVertices = !m_Vertices.empty();
    // Texture coordinates grow with zeros and colours with opaque white, while skin, tangents and
    // normals repeat their last element. Empty channels are left empty, so none appears that
    // nobody set.
    if (!m_UV.empty())
        m_UV.resize(count, Vector2f(0, 0));
    if (!m_UV1.empty())
        m_UV1.resize(count, Vector2f(0, 0));
    if (!m_Colors.empty())
        m_Colors.resize(count, ColorRGBA32(255, 255, 255, 255));
    if (!m_Skin.empty())
    {
        ResizeRepeatingLast(m_Skin, count);
        // GetSkinData rebuilds these only when they are empty, so forms of the old length would
        // otherwise be handed out.
        m_CachedSkin2.clear();
        m_CachedSkin1.clear();
    }
    ResizeRepeatingLast(m_Tangents, count);
    ResizeRepeatingLast(m_Normals, count);
    m_Vertices.assign(data, data + count);
    MarkCollisionMeshDirty();
    // Only the first vertices set the bounds by themselves; later replacements keep the box, which
    // may have been set through SetBounds.
    if (!hadVertices)
        RecalculateBounds();
    MarkDataChanged(true, true);
    return true;
}

// Emptying a channel marks the vertex data changed too: the VBO must stop
// drawing the old channel.
bool Mesh::SetNormals(const Vector3f* data, int count)
{
    // The length is compared with the current vertices, so those have to be set first; on a mesh
    // without vertices any non-empty array is refused.
    if (!SetChannel(m_Normals, data, count, GetVertexCount(), "normals"))
        return false;
    MarkDataChanged(true, false);
    return true;
}

bool Mesh::SetTangents(const Vector4f* data, int count)
{
    if (!SetChannel(m_Tangents, data, count, GetVertexCount(), "tangents"))
        return false;
    MarkDataChanged(true, false);
    return true;
}

bool Mesh::SetUV(const Vector2f* data, int count)
{
    if (!SetChannel(m_UV, data, count, GetVertexCount(), "uv"))
        return false;
    MarkDataChanged(true, false);
    return true;
}

bool Mesh::SetUV1(const Vector2f* data, int count)
{
    if (!SetChannel(m_UV1, data, count, GetVertexCount(), "uv1"))
        return false;
    MarkDataChanged(true, false);
    return true;
}

bool Mesh::SetColors(const ColorRGBAf* data, int count)
{
    // The converted colours only pass through on their way into the mesh's
    // own array: a kept one serves every call, so a mesh whose colours a
    // script sets every frame does not allocate for them.
    thread_local std::vector<ColorRGBA32> colors;
    // Drops the colours of the previous call but keeps the storage. It also leaves the array empty
    // for null data, which the call below turns into clearing the channel.
    colors.clear();
    if (data != nullptr && count > 0)
    {
        colors.resize(count);
        for (int i = 0; i < count; ++i)
            colors[i] = ColorToRGBA32(data[i]);
    }
    return SetColors32(colors.empty() ? nullptr : colors.data(), static_cast<int>(colors.size()));
}

bool Mesh::SetColors32(const ColorRGBA32* data, int count)
{
    if (!SetChannel(m_Colors, data, count, GetVertexCount(), "colors"))
        return false;
    MarkDataChanged(true, false);
    return true;
}

bool Mesh::SetBoneWeights(const BoneInfluence* data, int count)
{
    if (!SetChannel(m_Skin, data, count, GetVertexCount(), "boneWeights"))
        return false;
    // Both reduced forms were computed from the old weights; emptying them makes GetSkinData build
    // them again on demand.
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    // Skin is not one of the vertex buffer's channels, so nothing is marked for upload, but the
    // users still have to hear that the mesh changed.
    MarkDataChanged(false, false);
    return true;
}

// The count is free, as bind poses belong to bones and not to vertices. No message is sent.
void Mesh::SetBindposes(const Matrix4x4f* data, int count)
{
    if (data == nullptr || count <= 0)
        m_BindPose.clear();
    else
        m_BindPose.assign(data, data + count);
}

// Tests either the supplied indices or, for null data, the ones stored in the mesh. SetIndices
// uses the first form and SetVertices the second. An empty set passes, and with a vertex count of
// 0 or less any index fails.
bool Mesh::CheckIndicesInRange(int vertexCount, const void* data, int count, UInt32 flags) const
{
    const UInt32 limit = static_cast<UInt32>(std::max(vertexCount, 0));
    if (data != nullptr)
    {
        if (flags & kMeshIndicesSource16Bit)
        {
            const UInt16* indices = static_cast<const UInt16*>(data);
            return std::all_of(indices, indices + count, [limit](UInt16 i) { return i < limit; });
        }
        const UInt32* indices = static_cast<const UInt32*>(data);
        return std::all_of(indices, indices + count, [limit](UInt32 i) { return i < limit; });
    }
    const size_t indexSize = GetIndexSize();
    // The condition asks for a whole index, so a read never runs past the end of the buffer.
    for (size_t offset = 0; offset + indexSize <= m_IndexBuffer.size(); offset += indexSize)
        if (ReadIndex(offset) >= limit)
            return false;
    return true;
}

// Replaces one sub-mesh's indices inside the shared buffer. After all checks, the range is
// resized, the later ranges are moved, the indices are copied in, and the counts, vertex range and
// bounds are derived from the stored result. The data must not point into this mesh's index
// buffer, which is resized before the copy.
bool Mesh::SetIndices(const void* data, int count, int subMeshIndex, UInt32 flags)
{
    if (count < 0)
        count = 0;
    // Null is accepted together with a count of 0, which empties the sub-mesh.
    if (data == nullptr && count != 0)
    {
        ErrorString("failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMeshIndex < 0 || subMeshIndex >= GetSubMeshCount())
    {
        ErrorString("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    const bool strip = (flags & kMeshIndicesTriStrip) != 0;
    // A strip may have any length, since each index after the second continues it; a list needs
    // three per triangle.
    if (!strip && count % 3 != 0)
    {
        ErrorString("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    if (!CheckIndicesInRange(GetVertexCount(), data, count, flags))
    {
        ErrorString("Failed setting triangles. Some indices are referencing out of bounds vertices.");
        return false;
    }

    const size_t indexSize = GetIndexSize();
    SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    const size_t oldBytes = subMesh.indexCount * indexSize;
    const size_t newBytes = count * indexSize;
    // Only the total size matters here, because the sub-mesh's own bytes are rewritten below,
    // while the bytes of later sub-meshes slide along unchanged. Growing the first of two 16-bit
    // sub-meshes from 6 to 9 indices inserts 6 bytes at byte 12, so the second now starts at byte
    // 18.
    if (newBytes > oldBytes)
        m_IndexBuffer.insert(m_IndexBuffer.begin() + subMesh.firstByte + oldBytes, newBytes - oldBytes, 0);
    else if (newBytes < oldBytes)
        m_IndexBuffer.erase(m_IndexBuffer.begin() + subMesh.firstByte,
                            m_IndexBuffer.begin() + subMesh.firstByte + (oldBytes - newBytes));
    subMesh.indexCount = count;
    subMesh.isTriStrip = strip ? kMeshIndicesTriStrip : 0;
    // Each start is taken from the predecessor just corrected, so the walk has to go forwards.
    // This keeps the ranges tiling the buffer.
    for (size_t s = subMeshIndex + 1; s < m_SubMeshes.size(); ++s)
        m_SubMeshes[s].firstByte = m_SubMeshes[s - 1].firstByte + m_SubMeshes[s - 1].indexCount * indexSize;

    // Taken only after the insert or erase, as an insert may move the storage and leave an earlier
    // pointer dangling.
    UInt8* destination = m_IndexBuffer.data() + subMesh.firstByte;
    const bool source16 = (flags & kMeshIndicesSource16Bit) != 0;
    for (int i = 0; i < count; ++i)
    {
        const UInt32 index = source16 ? static_cast<const UInt16*>(data)[i] : static_cast<const UInt32*>(data)[i];
        if (indexSize == 2)
        {
            // The index has passed the range check, so the cast loses nothing as long as the mesh
            // has no more than 65536 vertices.
            const UInt16 narrow = static_cast<UInt16>(index);
            std::memcpy(destination + i * 2, &narrow, 2);
        }
        else
        {
            std::memcpy(destination + i * 4, &index, 4);
        }
    }

    // Strips are counted from the stored copy, in the mesh's index width and not the source's, so
    // this must follow the copy loop.
    if (!strip)
        subMesh.triangleCount = count / 3;
    else if (indexSize == 2)
        subMesh.triangleCount = CountTrianglesInStrip(GetSubMeshIndices16(subMeshIndex), count);
    else
        subMesh.triangleCount = CountTrianglesInStrip(GetSubMeshIndices32(subMeshIndex), count);

    // Both calls read the new indices back from the buffer. The second also sends the bounds
    // message.
    UpdateSubMeshVertexRange(subMeshIndex);
    RecalculateSubMeshBounds(subMeshIndex);
    // Without this flag the collision triangles still describe the old indices until the caller
    // runs RebuildCollisionTriangles.
    if (flags & kMeshIndicesRebuildCollisionTriangles)
        RebuildCollisionTriangles();
    MarkDataChanged(false, true);
    return true;
}

bool Mesh::SetTriangles(const UInt32* data, int count, int subMesh, bool strip)
{
    return SetIndices(data, count, subMesh, kMeshIndicesRebuildCollisionTriangles | (strip ? kMeshIndicesTriStrip : 0));
}

bool Mesh::SetTriangles16(const UInt16* data, int count, int subMesh, bool strip)
{
    return SetIndices(data, count, subMesh,
                      kMeshIndicesSource16Bit | kMeshIndicesRebuildCollisionTriangles |
                          (strip ? kMeshIndicesTriStrip : 0));
}

// Finds the span from the lowest to the highest vertex used. Indices 4, 7, 5 give firstVertex 4
// and vertexCount 4, so vertex 6 is inside the span although no index names it.
void Mesh::UpdateSubMeshVertexRange(int subMeshIndex)
{
    SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    // Without indices the minimum and maximum below would keep their starting values and give a
    // meaningless span.
    if (subMesh.indexCount == 0)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    UInt32 lowest = m_Use16BitIndices ? 65535u : 2147483647u, highest = 0;
    const size_t indexSize = GetIndexSize();
    for (UInt32 i = 0; i < subMesh.indexCount; ++i)
    {
        const UInt32 index = ReadIndex(subMesh.firstByte + i * indexSize);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest - lowest + 1;
}

// Covers only the vertices this sub-mesh's indices name and sends no message, so RecalculateBounds
// can loop over it and notify once at the end.
void Mesh::CalculateSubMeshBounds(int subMeshIndex)
{
    SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    if (subMesh.indexCount == 0)
    {
        subMesh.localAABB = AABB();
        return;
    }
    // Starting from inverted infinities lets the first vertex set both corners without a special
    // case. With no vertex they would survive into the box, hence the early return for an empty
    // sub-mesh.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    const size_t indexSize = GetIndexSize();
    for (UInt32 i = 0; i < subMesh.indexCount; ++i)
    {
        const Vector3f& v = m_Vertices[ReadIndex(subMesh.firstByte + i * indexSize)];
        minimum = Vector3f(std::min(minimum.x, v.x), std::min(minimum.y, v.y), std::min(minimum.z, v.z));
        maximum = Vector3f(std::max(maximum.x, v.x), std::max(maximum.y, v.y), std::max(maximum.z, v.z));
    }
    subMesh.localAABB = BoundsOfBox(minimum, maximum);
}

void Mesh::RecalculateSubMeshBounds(int subMeshIndex)
{
    CalculateSubMeshBounds(subMeshIndex);
    SendBoundsChanged();
}

// Takes in every vertex, used by an index or not, so the result can be larger than the sub-mesh
// boxes together.
AABB Mesh::CalculateBounds() const
{
    if (m_Vertices.empty())
        return AABB();
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    for (const Vector3f& v : m_Vertices)
    {
        minimum = Vector3f(std::min(minimum.x, v.x), std::min(minimum.y, v.y), std::min(minimum.z, v.z));
        maximum = Vector3f(std::max(maximum.x, v.x), std::max(maximum.y, v.y), std::max(maximum.z, v.z));
    }
    return BoundsOfBox(minimum, maximum);
}

// All boxes are updated before the single message, so a listener reading them in its callback sees
// no mix of old and new.
void Mesh::RecalculateBounds()
{
    m_LocalAABB = CalculateBounds();
    for (int s = 0; s < GetSubMeshCount(); ++s)
        CalculateSubMeshBounds(s);
    SendBoundsChanged();
}

// Only the box of the whole mesh is replaced; the sub-mesh boxes keep their values.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    SendBoundsChanged();
}

// Cleared once here, after which each sub-mesh adds to the same list in order. Triangle numbers
// therefore run on across sub-meshes.
void Mesh::GetTriangles(std::vector<UInt32>& out) const
{
    out.clear();
    for (int s = 0; s < GetSubMeshCount(); ++s)
        AppendTriangles(out, s);
}

void Mesh::GetTriangles(std::vector<UInt32>& out, int subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

// Adds to out without clearing it, as GetTriangles over all sub-meshes depends on the earlier
// entries. A bad index logs an error and leaves out as it was.
void Mesh::AppendTriangles(std::vector<UInt32>& out, int subMeshIndex) const
{
    if (subMeshIndex < 0 || subMeshIndex >= GetSubMeshCount())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    const int count = static_cast<int>(subMesh.indexCount);
    if (subMesh.isTriStrip)
    {
        // The strip is read through a typed pointer, so the branch has to match the width the
        // indices are stored in.
        if (m_Use16BitIndices)
            Destripify(GetSubMeshIndices16(subMeshIndex), count, out);
        else
            Destripify(GetSubMeshIndices32(subMeshIndex), count, out);
        return;
    }
    const size_t indexSize = GetIndexSize();
    out.reserve(out.size() + count);
    for (int i = 0; i < count; ++i)
        out.push_back(ReadIndex(subMesh.firstByte + i * indexSize));
}

void Mesh::GetTriangleStrip(std::vector<UInt32>& out, int subMeshIndex) const
{
    out.clear();
    if (subMeshIndex < 0 || subMeshIndex >= GetSubMeshCount())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    // Asking for the strip of a triangle list is not an error; it simply gives an empty result.
    if (!subMesh.isTriStrip)
        return;
    const size_t indexSize = GetIndexSize();
    for (UInt32 i = 0; i < subMesh.indexCount; ++i)
        out.push_back(ReadIndex(subMesh.firstByte + i * indexSize));
}

// Builds the full triangle list for every call, strips expanded, so a loop over many triangles is
// far cheaper with GetTriangles. On failure out is not written.
bool Mesh::GetTriangle(int triangle, UInt32 out[3]) const
{
    std::vector<UInt32> list;
    GetTriangles(list);
    // Triangle 1 needs entries 3 to 5, so the list must hold at least 6. The negative test comes
    // first because the cast would turn a negative number into a huge one.
    if (triangle < 0 || list.size() < 3 * static_cast<size_t>(triangle) + 3)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = list[3 * triangle + i];
    return true;
}

void Mesh::SetSubMeshCount(int count)
{
    if (count < 0)
        count = 0;
    const int current = GetSubMeshCount();
    // Shortening keeps the index storage in place: the VBO may still point into it.
    if (count == 0)
    {
        // A count of 0 leaves no sub-mesh at all, unlike Clear, which leaves one empty sub-mesh.
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (count < current)
    {
        // The ranges follow each other, so the first dropped sub-mesh starts exactly where the
        // kept indices end. If sub-mesh 2 starts at byte 30, a count of 2 keeps 30 bytes.
        m_IndexBuffer.resize(m_SubMeshes[count].firstByte);
        m_SubMeshes.resize(count);
    }
    else if (count > current)
    {
        SubMesh added;
        // The new sub-meshes are empty and all start at the end of the buffer, so the ranges still
        // tile it and later SetIndices calls can grow each of them in place.
        added.firstByte = static_cast<UInt32>(m_IndexBuffer.size());
        m_SubMeshes.resize(count, added);
    }
}

// Creates the normal channel if there was none. The triangles come from GetTriangles, so strips
// and lists are treated alike and all sub-meshes contribute to one set of normals.
void Mesh::RecalculateNormals()
{
    m_Normals.resize(m_Vertices.size());
    if (!m_Vertices.empty())
    {
        std::vector<UInt32> triangles;
        GetTriangles(triangles);
        // The function takes signed indices; the cast only views the same 32-bit values, each of
        // which is below the vertex count.
        CalculateVertexNormals(m_Vertices.data(), reinterpret_cast<const SInt32*>(triangles.data()),
                               GetVertexCount(), static_cast<int>(triangles.size() / 3), m_Normals.data());
    }
    MarkDataChanged(true, false);
}

void Mesh::Optimize()
{
    RecalculateBounds();
    for (int s = 0; s < GetSubMeshCount(); ++s)
    {
        // A strip is already in its final form, and an empty sub-mesh has nothing to convert.
        if (m_SubMeshes[s].isTriStrip || m_SubMeshes[s].indexCount == 0)
            continue;
        std::vector<UInt32> triangles, strip;
        GetTriangles(triangles, s);
        // When no single strip comes out, the sub-mesh stays a list. Otherwise SetIndices resizes
        // its range and moves the later ones, which is why the loop looks up each sub-mesh by
        // number and holds no reference across the call.
        if (Stripify(triangles.data(), static_cast<int>(triangles.size()), strip))
            SetIndices(strip.data(), static_cast<int>(strip.size()), s,
                       kMeshIndicesTriStrip | kMeshIndicesRebuildCollisionTriangles);
    }
    // Sent even when nothing was converted, so the users always get at least one message.
    MarkDataChanged(false, true);
}

void Mesh::Clear()
{
    m_SubMeshes.assign(1, SubMesh());
    // With the buffer emptied the index width can go back to 16 bits; changing it while indices
    // remain would make ReadIndex misread them.
    m_Use16BitIndices = 1;
    m_IndexBuffer.clear();
    m_Vertices.clear();
    m_UV.clear();
    m_UV1.clear();
    m_Colors.clear();
    m_Tangents.clear();
    m_Normals.clear();
    m_Skin.clear();
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_CollisionVertexCount = 0;
    m_CollisionTriangles.clear();
    // The mark comes before the message, so a collider reacting to the change already sees that a
    // shared kit mesh no longer fits.
    MarkCollisionMeshDirty();
    MarkDataChanged(true, true);
}

void Mesh::CopyTransformed(const Matrix4x4f& matrix, Mesh& destination) const
{
    destination.m_Vertices.resize(m_Vertices.size());
    matrix.TransformPoints3x4(m_Vertices.data(), destination.m_Vertices.data(), GetVertexCount());
    // Normals need the inverse transpose to stay perpendicular when the scale is uneven. Scaling x
    // by 2 turns the normal (1,1,0) into (0.5,1,0), which is still at right angles to the surface
    // direction (1,-1,0), now (2,-1,0).
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InverseTransposeInPlace();
    destination.m_Normals.resize(m_Normals.size());
    // The matrix can change the length, so each result is brought back to 1; one that collapses
    // becomes zero instead of dividing by almost nothing.
    for (size_t i = 0; i < m_Normals.size(); ++i)
        destination.m_Normals[i] = NormalizeOrZeroVector(normalMatrix.MultiplyVector3(m_Normals[i]));
    destination.m_Tangents.resize(m_Tangents.size());
    for (size_t i = 0; i < m_Tangents.size(); ++i)
    {
        const Vector4f& t = m_Tangents[i];
        const Vector3f xyz = NormalizeOrZeroVector(normalMatrix.MultiplyVector3(Vector3f(t.x, t.y, t.z)));
        // Only x, y and z form a direction; w is carried over unchanged and takes no part in the
        // normalising.
        destination.m_Tangents[i] = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
    }
    destination.m_Use16BitIndices = m_Use16BitIndices;
    destination.m_IndexBuffer = m_IndexBuffer;
    destination.m_SubMeshes = m_SubMeshes;
    destination.m_Skin = m_Skin;
    // These belong to the skin the destination had before, and GetSkinData would return them if
    // they were not empty.
    destination.m_CachedSkin2.clear();
    destination.m_CachedSkin1.clear();
    destination.m_UV = m_UV;
    destination.m_UV1 = m_UV1;
    destination.m_Colors = m_Colors;
    destination.m_LocalAABB = m_LocalAABB;
    destination.m_CollisionVertexCount = m_CollisionVertexCount;
    destination.m_CollisionTriangles = m_CollisionTriangles;
    destination.MarkCollisionMeshDirty();
    destination.MarkDataChanged(true, true);
}

// The two reduced forms are built on the first request and kept until the skin changes. The
// pointer belongs to the mesh, so it must not be used after an edit to the skin or the vertex
// count.
const void* Mesh::GetSkinData(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return m_Skin.data();
    case 2:
        if (m_CachedSkin2.empty())
        {
            m_CachedSkin2.resize(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& in = m_Skin[i];
                BoneInfluence2& out = m_CachedSkin2[i];
                // The first two bones are taken in stored order, not by size. Weights 0.5, 0.3,
                // 0.1, 0.1 add up to 0.8 here and become 0.625 and 0.375, so dropping the last two
                // does not shrink the vertex towards the origin.
                const float sum = in.weight[0] + in.weight[1];
                // Without weight on the two bones the vertex follows its first bone, as one-bone skinning does.
                if (sum != 0.0f)
                {
                    const float scale = 1.0f / sum;
                    out.weight[0] = in.weight[0] * scale;
                    out.weight[1] = in.weight[1] * scale;
                }
                else
                {
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_CachedSkin2.data();
    case 1:
        if (m_CachedSkin1.empty())
        {
            m_CachedSkin1.resize(m_Skin.size());
            // With one bone the weight is taken as 1, so only the index is kept.
            for (size_t i = 0; i < m_Skin.size(); ++i)
                m_CachedSkin1[i] = m_Skin[i].boneIndex[0];
        }
        return m_CachedSkin1.data();
    default:
        return nullptr;
    }
}

// Must run after the indices are in place, since it reads all sub-meshes back with strips
// expanded. SetIndices calls it on request.
void Mesh::RebuildCollisionTriangles()
{
    GetTriangles(m_CollisionTriangles);
    UInt32 highest = 0;
    for (UInt32 index : m_CollisionTriangles)
        highest = std::max(highest, index);
    // Highest starts at 0, so an empty list has to be told apart from one that uses only vertex 0.
    // A highest index of 7 needs 8 vertices, which keeps every collision index below the count, as
    // a read demands.
    m_CollisionVertexCount = m_CollisionTriangles.empty() ? 0 : static_cast<SInt32>(highest) + 1;
    MarkCollisionMeshDirty();
}
