/*
 * Builds one mesh from a chosen sub-mesh of each instance. The first pass checks the instances,
 * adds up sizes and finds which channels are needed; if some chosen sub-mesh is not a strip, a
 * second pass gathers triangle lists. The target is cleared only after these checks, so each error
 * return leaves it as it was. The last pass appends each source's whole vertex arrays and shifts
 * its indices by the number of vertices before it. All passes skip null meshes alike, which keeps
 * their running counts in step.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/MathTypes/TriangleStrip.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The chosen sub-mesh's indices as stored, widened: sources with 32-bit
// indices are read in their own width.
std::vector<UInt32> SubMeshIndices(const Mesh& mesh, int subMesh)
{
    const SubMesh& record = mesh.GetSubMesh(subMesh);
    std::vector<UInt32> indices(record.indexCount);
    // The width is a property of the mesh, so the same accessor serves the whole loop.
    for (UInt32 i = 0; i < record.indexCount; ++i)
        indices[i] = mesh.Uses16BitIndices() ? mesh.GetSubMeshIndices16(subMesh)[i] : mesh.GetSubMeshIndices32(subMesh)[i];
    return indices;
}

bool IsStrip(const Mesh& mesh, int subMesh)
{
    return mesh.GetSubMesh(subMesh).isTriStrip != 0;
}

// The upper-left 3x3 with each column divided by its length: the rotation of a
// matrix without shear, so directions keep their length under scale.
Matrix4x4f ColumnNormalised(const Matrix4x4f& matrix)
{
    Matrix4x4f rotation;
    for (int column = 0; column < 3; ++column)
    {
        const Vector3f axis(matrix.Get(0, column), matrix.Get(1, column), matrix.Get(2, column));
        const float length = Magnitude(axis);
        for (int row = 0; row < 3; ++row)
            rotation.Get(row, column) = matrix.Get(row, column) / length;
    }
    return rotation;
}

// Writes count elements at position at and moves it on, whether copied or filled. A source that
// isn't empty must hold at least count elements.
template <class T> void FillChannel(std::vector<T>& out, size_t& at, const std::vector<T>& source, size_t count, const T& fill)
{
    if (source.empty())
        std::fill_n(out.begin() + at, count, fill);
    else
        std::copy_n(source.begin(), count, out.begin() + at);
    at += count;
}
} // namespace

void CombineMeshes(const MeshCombineInstance* instances, int count, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices)
{
    bool normals = false, tangents = false, uv = false, uv1 = false, colors = false, skin = false;
    size_t vertexTotal = 0, collisionTotal = 0, bindPoseTotal = 0, stripTotal = 0, listTotal = 0;
    int meshCount = 0;
    bool allStrips = true;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = instances[i].mesh;
        if (mesh == nullptr)
            continue;
        if (mesh == &target)
        {
            ErrorString("Output mesh can't be the same as one of the input meshes!");
            return;
        }
        // One source with a channel is enough for the target to have it; sources without it get a
        // fill value later.
        normals = normals || !mesh->GetNormals().empty();
        tangents = tangents || !mesh->GetTangents().empty();
        uv = uv || !mesh->GetUV().empty();
        uv1 = uv1 || !mesh->GetUV1().empty();
        colors = colors || !mesh->GetColors().empty();
        // Bone indices mean nothing without bind poses, so a source needs both to make the result
        // skinned.
        skin = skin || (!mesh->GetSkin().empty() && !mesh->GetBindposes().empty());
        vertexTotal += mesh->GetVertexCount();
        collisionTotal += mesh->GetCollisionTriangles().size();
        bindPoseTotal += mesh->GetBindposes().size();
        ++meshCount;
        // Once one list is found the strip total no longer matters. The remaining sub-mesh indices
        // are then checked in the list pass instead.
        if (!allStrips)
            continue;
        const int subMesh = instances[i].subMeshIndex;
        if (subMesh < 0 || subMesh >= mesh->GetSubMeshCount())
        {
            ErrorString(FormatString("Submesh index out of range: %d!", subMesh));
            return;
        }
        if (!IsStrip(*mesh, subMesh))
        {
            allStrips = false;
            continue;
        }
        // Merged strips are joined by degenerate triangles (keeping the
        // winding with a third index after an odd length); an empty strip
        // has no first index to join to and adds nothing.
        const size_t length = mesh->GetSubMesh(subMesh).indexCount;
        // Must match the joining done in the last pass. Strips of 5 and 4 indices give 5 + 3 + 4 =
        // 12; strips of 4 and 4 give 4 + 2 + 4 = 10.
        if (mergeSubMeshes && stripTotal != 0 && length != 0)
            stripTotal += stripTotal % 2 ? 3 : 2;
        stripTotal += length;
    }

    std::vector<std::vector<UInt32>> lists;
    if (!allStrips)
    {
        for (int i = 0; i < count; ++i)
        {
            const Mesh* mesh = instances[i].mesh;
            if (mesh == nullptr)
                continue;
            const int subMesh = instances[i].subMeshIndex;
            if (subMesh < 0 || subMesh >= mesh->GetSubMeshCount())
            {
                ErrorString("Submesh index out of range!");
                return;
            }
            std::vector<UInt32> list;
            // The result is either all strips or all lists, so in a mixed set the strips are
            // unrolled into triangles.
            if (IsStrip(*mesh, subMesh))
                mesh->GetTriangles(list, subMesh);
            else
                list = SubMeshIndices(*mesh, subMesh);
            listTotal += list.size();
            lists.push_back(std::move(list));
        }
    }
    // Whole vertex arrays are counted, even when the chosen sub-mesh uses few of them, and a mesh
    // that appears in two instances counts twice.
    if (vertexTotal > Mesh::kMaxVertexCount)
    {
        ErrorString(FormatString("Combined mesh would have %u vertices; 16-bit indices address at most 65535. "
                                 "The target mesh is left as it was.",
                                 unsigned(vertexTotal)));
        return;
    }

    target.Clear();
    // Counted in indices; the byte buffer needs twice as much because the target stores 16-bit
    // indices.
    const size_t indexTotal = allStrips ? stripTotal : listTotal;
    target.m_SubMeshes.assign(mergeSubMeshes ? 1 : meshCount, SubMesh());
    target.m_Vertices.resize(vertexTotal);
    target.m_CollisionTriangles.reserve(collisionTotal);
    target.m_IndexBuffer.reserve(indexTotal * 2);
    if (normals)
        target.m_Normals.resize(vertexTotal);
    if (tangents)
        target.m_Tangents.resize(vertexTotal);
    if (uv)
        target.m_UV.resize(vertexTotal);
    if (uv1)
        target.m_UV1.resize(vertexTotal);
    if (colors)
        target.m_Colors.resize(vertexTotal);
    if (skin)
    {
        // Vertices from sources without skin keep this default influence.
        target.m_Skin.assign(vertexTotal, BoneInfluence());
        target.m_BindPose.clear();
        target.m_BindPose.reserve(bindPoseTotal);
    }

    std::vector<UInt16> indices;
    indices.reserve(indexTotal);
    // The channel positions advance by the same n as base for each source, so base can also
    // address the normals and tangents just copied.
    size_t base = 0, normalAt = 0, tangentAt = 0, uvAt = 0, uv1At = 0, colorAt = 0;
    int bindPosesBefore = 0, listIndex = 0, record = 0;
    UInt32 largestCollisionIndex = 0;
    bool anyCollision = false;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = instances[i].mesh;
        if (mesh == nullptr)
            continue;
        const Matrix4x4f& matrix = instances[i].transform;
        const size_t n = mesh->GetVertexCount();
        const std::vector<Vector3f>& vertices = mesh->GetVertices();
        if (useMatrices)
            matrix.TransformPoints3x4(vertices.data(), target.m_Vertices.data() + base, static_cast<int>(n));
        else
            std::copy(vertices.begin(), vertices.end(), target.m_Vertices.begin() + base);

        const Matrix4x4f rotation = useMatrices ? ColumnNormalised(matrix) : Matrix4x4f();
        if (normals)
        {
            FillChannel(target.m_Normals, normalAt, mesh->GetNormals(), n, Vector3f(0, 1, 0));
            // Only copied normals are rotated. The fill value is written as it is, already in the
            // target's space.
            if (useMatrices && !mesh->GetNormals().empty())
                rotation.TransformDirections(mesh->GetNormals().data(), target.m_Normals.data() + base,
                                             static_cast<int>(n));
        }
        if (tangents)
        {
            FillChannel(target.m_Tangents, tangentAt, mesh->GetTangents(), n, Vector4f(1, 0, 0, 1));
            if (useMatrices && !mesh->GetTangents().empty())
                for (size_t v = 0; v < n; ++v)
                {
                    Vector4f& tangent = target.m_Tangents[base + v];
                    Vector3f direction;
                    rotation.TransformDirection(Vector3f(tangent.x, tangent.y, tangent.z), direction);
                    // Only the direction is rotated; w is carried over because it holds a sign,
                    // not part of the direction.
                    tangent = Vector4f(direction.x, direction.y, direction.z, tangent.w);
                }
        }
        if (uv)
            FillChannel(target.m_UV, uvAt, mesh->GetUV(), n, Vector2f(0, 0));
        if (uv1)
            FillChannel(target.m_UV1, uv1At, mesh->GetUV1(), n, Vector2f(0, 0));
        if (colors)
            FillChannel(target.m_Colors, colorAt, mesh->GetColors(), n, ColorRGBA32(255, 255, 255, 255));
        if (skin)
        {
            const std::vector<BoneInfluence>& sourceSkin = mesh->GetSkin();
            for (size_t v = 0; v < sourceSkin.size(); ++v)
            {
                BoneInfluence influence = sourceSkin[v];
                // Bind poses are appended source by source, so bone indices shift by the number
                // before them: after a source with 20 poses, bone 3 becomes 23.
                for (SInt32& bone : influence.boneIndex)
                    bone += bindPosesBefore;
                target.m_Skin[base + v] = influence;
            }
            const std::vector<Matrix4x4f>& poses = mesh->GetBindposes();
            target.m_BindPose.insert(target.m_BindPose.end(), poses.begin(), poses.end());
        }
        // Counted for unskinned sources as well, because their bind poses, if any, are appended
        // too.
        bindPosesBefore += static_cast<int>(mesh->GetBindposes().size());

        const int subMesh = instances[i].subMeshIndex;
        // The lists were gathered without entries for null meshes, so listIndex moves only here
        // and not with i.
        const std::vector<UInt32> source = allStrips ? SubMeshIndices(*mesh, subMesh) : std::move(lists[listIndex++]);
        if (allStrips && mergeSubMeshes && !indices.empty() && !source.empty())
        {
            // Repeating the last index and the next first index makes triangles without area.
            // After 5 indices a third joint index brings the next strip to position 8, after 4
            // indices two bring it to 6; an even start keeps its winding.
            const bool odd = indices.size() % 2 != 0;
            indices.push_back(indices.back());
            indices.push_back(static_cast<UInt16>(source[0] + base));
            if (odd)
                indices.push_back(static_cast<UInt16>(source[0] + base));
        }
        if (!mergeSubMeshes)
        {
            SubMesh& out = target.m_SubMeshes[record++];
            // An offset in bytes: with 6 indices already written, the next sub-mesh starts at byte
            // 12.
            out.firstByte = static_cast<UInt32>(indices.size() * 2);
            out.indexCount = static_cast<UInt32>(source.size());
            out.isTriStrip = allStrips ? 1 : 0;
            out.triangleCount = allStrips ? CountTrianglesInStrip(source.data(), static_cast<int>(source.size()))
                                          : static_cast<UInt32>(source.size() / 3);
            // The stored indices already include base; these two fields record the range of
            // vertices they address.
            out.firstVertex = static_cast<UInt32>(base);
            out.vertexCount = static_cast<UInt32>(n);
        }
        for (UInt32 index : source)
            indices.push_back(static_cast<UInt16>(index + base));

        // Collision triangles come from the whole source mesh, not just the chosen sub-mesh.
        for (UInt32 index : mesh->GetCollisionTriangles())
        {
            const UInt32 rebased = static_cast<UInt32>(index + base);
            target.m_CollisionTriangles.push_back(rebased);
            largestCollisionIndex = std::max(largestCollisionIndex, rebased);
            anyCollision = true;
        }
        base += n;
    }
    // The count is the shortest run of leading vertices that covers the collision indices. If the
    // largest source index is 2 and base is 10, it becomes 13. Without triangles it is 0, which
    // CookCollisionMesh rejects.
    target.m_CollisionVertexCount = anyCollision ? static_cast<SInt32>(largestCollisionIndex + 1) : 0;

    target.m_IndexBuffer.resize(indices.size() * 2);
    std::copy_n(reinterpret_cast<const UInt8*>(indices.data()), indices.size() * 2, target.m_IndexBuffer.begin());
    if (mergeSubMeshes)
    {
        // One record spans everything, including the joining indices between strips.
        SubMesh& merged = target.m_SubMeshes[0];
        merged.firstByte = 0;
        merged.indexCount = static_cast<UInt32>(indices.size());
        merged.isTriStrip = allStrips ? 1 : 0;
        merged.triangleCount = allStrips ? CountTrianglesInStrip(indices.data(), static_cast<int>(indices.size()))
                                         : static_cast<UInt32>(indices.size() / 3);
        merged.firstVertex = 0;
        merged.vertexCount = static_cast<UInt32>(vertexTotal);
    }
    target.MarkDataChanged(true, true);
    target.RecalculateBounds();
}
