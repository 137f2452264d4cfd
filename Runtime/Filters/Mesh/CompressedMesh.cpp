/*
 * Packs a mesh's arrays into quantised bit vectors and expands them back into a mesh. Compress
 * flattens each channel into a stream of numbers, keeping only x, y and a sign for directions and
 * whole steps for skin weights. Decompress first compares the item counts with the vertex count,
 * then unpacks the indices and checks them, and only then fills the other channels. The skin
 * streams carry no per-vertex counts, so both directions must agree on the rule that ends a
 * vertex: a weight sum of 31 or a third stored weight. The target mesh's index width must be set
 * before Decompress, which reads it from the mesh.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The bit sizes are used only when packing, but kWeightSteps is part of the stored form: both
// directions measure weights against it, so changing it would make existing records decode
// wrongly.
enum
{
    kPositionBits = 20,
    kTexCoordBits = 16,
    kNormalBits = 8,
    kTangentBits = 8,
    kWeightSteps = 31,
    // A vector without data bits can claim any item count; expanding one
    // allocates per item, so such claims are held to this.
    kMaxItemsWithoutData = 1 << 22,
};

// Rounds down, so 0.5 gives 15 of 31 steps and the caller has to make up the remainder. Negative
// and NaN weights fail the comparison and become 0. The cap is the largest float below 2^32, which
// keeps the cast defined for huge values.
UInt32 WeightSteps(float weight)
{
    const float steps = weight * float(kWeightSteps);
    return steps > 0.0f ? static_cast<UInt32>(std::min(steps, 4294967040.0f)) : 0u;
}

// The largest of count indices, in four independent runs.
template <class T> UInt32 LargestIndex(const T* indices, size_t count)
{
    // Four separate maxima do not wait on one another, so the processor can overlap them. With 10
    // indices the first loop takes 8 and the second the last 2. An empty array gives 0, so the
    // caller has to test the count as well.
    UInt32 a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        a = std::max<UInt32>(a, indices[i]);
        b = std::max<UInt32>(b, indices[i + 1]);
        c = std::max<UInt32>(c, indices[i + 2]);
        d = std::max<UInt32>(d, indices[i + 3]);
    }
    for (; i < count; ++i)
        a = std::max<UInt32>(a, indices[i]);
    return std::max(std::max(a, b), std::max(c, d));
}

// With a bit size above 0 the item count is bounded by the data that has to back it. With a bit
// size of 0 nothing bounds it, hence the separate limit.
template <class Vector> bool IsWhole(const Vector& vector)
{
    return vector.HasConsistentData() && (vector.GetBitSize() != 0 || vector.GetNumItems() <= kMaxItemsWithoutData);
}

// x, y from the stream, z from the unit length (or the pair scaled to unit
// length when it lies outside the circle), z's sign apart.
Vector3f ExpandDirection(float x, float y, bool positive)
{
    Vector3f direction(x, y, 0.0f);
    // For x = 0.6 and y = 0 this is 0.64, so z is 0.8. Quantising can push a pair slightly outside
    // the unit circle, where s is negative and has no real root; then z stays 0 and the pair is
    // scaled instead.
    const float s = (1.0f - x * x) - y * y;
    if (s >= 0.0f)
        direction.z = std::sqrt(s);
    else
        direction = Normalize(direction);
    if (!positive)
        direction.z = -direction.z;
    return direction;
}
} // namespace

void CompressedMesh::Compress(const Mesh& mesh, int compression)
{
    // Every level uses the same bit sizes; levels past 3 are read as 3.
    (void)compression;
    const int n = mesh.GetVertexCount();

    const std::vector<Vector3f>& vertices = mesh.GetVertices();
    // Passes the vertices as 3 * n consecutive floats. An empty array has no element 0 to take the
    // address of, hence the null.
    m_Vertices.PackFloats(n ? &vertices[0].x : nullptr, 3 * n, kPositionBits, false);

    // The index buffer is raw bytes, so it is copied into an array of its real element type before
    // packing. The width is not recorded here.
    const std::vector<UInt8>& indexBuffer = mesh.GetIndexBuffer();
    if (mesh.Uses16BitIndices())
    {
        std::vector<UInt16> indices(indexBuffer.size() / 2);
        std::memcpy(indices.data(), indexBuffer.data(), indices.size() * 2);
        m_Triangles.PackInts(indices.data(), static_cast<int>(indices.size()));
    }
    else
    {
        std::vector<UInt32> indices(indexBuffer.size() / 4);
        std::memcpy(indices.data(), indexBuffer.data(), indices.size() * 4);
        m_Triangles.PackInts(indices.data(), static_cast<int>(indices.size()));
    }

    const std::vector<Vector2f>& uv = mesh.GetUV();
    const std::vector<Vector2f>& uv1 = mesh.GetUV1();
    if (!uv.empty())
    {
        // All UV pairs come first, then all UV1 pairs, in one stream. The item count alone tells
        // the reader what is there: 2 per vertex means UV only, 4 means both. UV1 on its own would
        // be read back as UV, so it cannot be stored.
        std::vector<float> coordinates;
        coordinates.reserve(4 * size_t(n));
        for (const Vector2f& c : uv)
            coordinates.insert(coordinates.end(), {c.x, c.y});
        for (const Vector2f& c : uv1)
            coordinates.insert(coordinates.end(), {c.x, c.y});
        m_UV.PackFloats(coordinates.data(), static_cast<int>(coordinates.size()), kTexCoordBits, true);
    }
    else if (!uv1.empty())
    {
        ErrorString("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs "
                    "will be dropped.");
    }

    const std::vector<Vector3f>& normals = mesh.GetNormals();
    if (!normals.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        for (const Vector3f& normal : normals)
        {
            xy.insert(xy.end(), {normal.x, normal.y});
            // z is dropped because the unit length gives its size back; only its sign must be
            // kept. A z of exactly 0 counts as not positive.
            signs.push_back(normal.z > 0.0f ? 1u : 0u);
        }
        m_Normals.PackFloats(xy.data(), static_cast<int>(xy.size()), kNormalBits, false);
        m_NormalSigns.PackInts(signs.data(), static_cast<int>(signs.size()));
    }

    const std::vector<Vector4f>& tangents = mesh.GetTangents();
    if (!tangents.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        for (const Vector4f& tangent : tangents)
        {
            xy.insert(xy.end(), {tangent.x, tangent.y});
            // Two signs per tangent, z before w, in the order Decompress reads them. Of w only the
            // sign survives: it comes back as 1 or -1, and 0 comes back as -1.
            signs.insert(signs.end(), {tangent.z > 0.0f ? 1u : 0u, tangent.w > 0.0f ? 1u : 0u});
        }
        m_Tangents.PackFloats(xy.data(), static_cast<int>(xy.size()), kTangentBits, false);
        m_TangentSigns.PackInts(signs.data(), static_cast<int>(signs.size()));
    }

    const std::vector<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        std::vector<UInt32> weights, bones;
        for (const BoneInfluence& influence : skin)
        {
            // Finds the last slot with a weight. Zero weights before it are still stored, because
            // the stream has no slot numbers: (0.5, 0, 0.5, 0) stores three entries. A vertex
            // without weights still stores slot 0, so the reader's walk keeps step with the
            // vertices.
            int last = 0;
            for (int i = 1; i < 4; ++i)
                if (influence.weight[i] != 0.0f)
                    last = i;
            UInt32 sum = 0;
            int j = 0;
            // Stores at most three weights and stops early once they reach 31. For (0.5, 0.5, 0,
            // 0) the steps are 15 and 15, and the 1 left over is added to the last, giving 15 and
            // 16. For four weights of 0.25 they are 7, 7 and 7, and the fourth bone is stored with
            // an implied 10. The reader takes a fourth bone after any three weights below 31, so
            // one is pushed even if weight[3] is 0.
            while (j <= last && j <= 2 && sum <= kWeightSteps - 1)
            {
                const UInt32 q = WeightSteps(influence.weight[j]);
                weights.push_back(q);
                bones.push_back(static_cast<UInt32>(influence.boneIndex[j]));
                sum += q;
                ++j;
            }
            // The stored weights add up to 31; with three stored, the fourth
            // bone carries what is left and its weight is implied.
            if (j <= 2 && sum <= kWeightSteps - 1)
                weights.back() += kWeightSteps - sum;
            else if (j == 3 && sum <= kWeightSteps - 1)
                bones.push_back(static_cast<UInt32>(influence.boneIndex[3]));
        }
        // The two streams can differ in length, since a vertex with an implied fourth weight
        // stores three weights and four bones.
        m_Weights.PackInts(weights.data(), static_cast<int>(weights.size()));
        m_BoneIndices.PackInts(bones.data(), static_cast<int>(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh, std::string& reason) const
{
    // Comes first because the checks below and the allocations further down rely on the item
    // counts.
    if (!IsWhole(m_Vertices) || !IsWhole(m_UV) || !IsWhole(m_BindPoses) || !IsWhole(m_Normals) ||
        !IsWhole(m_Tangents) || !IsWhole(m_Weights) || !IsWhole(m_NormalSigns) || !IsWhole(m_TangentSigns) ||
        !IsWhole(m_BoneIndices) || !IsWhole(m_Triangles))
    {
        reason = "a vector of its compressed form is shorter than its items need";
        return false;
    }
    if (m_Vertices.GetNumItems() % 3 != 0)
    {
        reason = "its compressed positions are not whole vertices";
        return false;
    }
    const UInt32 n = m_Vertices.GetNumItems() / 3;
    const UInt32 uvItems = m_UV.GetNumItems();
    if (uvItems != 0 && uvItems != 2 * n && uvItems != 4 * n)
    {
        reason = "its compressed texture coordinates do not fit its vertices";
        return false;
    }
    // Two floats and one sign per vertex. Because the count is nonzero and equal to 2 * n, n is at
    // least 1 wherever normals are unpacked, so taking the address of element 0 is valid there.
    if (m_Normals.GetNumItems() != 0 &&
        (m_Normals.GetNumItems() != 2 * n || m_NormalSigns.GetNumItems() != n))
    {
        reason = "its compressed normals do not fit its vertices";
        return false;
    }
    if (m_Tangents.GetNumItems() != 0 &&
        (m_Tangents.GetNumItems() != 2 * n || m_TangentSigns.GetNumItems() != 2 * n))
    {
        reason = "its compressed tangents do not fit its vertices";
        return false;
    }
    if (m_BindPoses.GetNumItems() % 16 != 0)
    {
        reason = "its compressed bind poses are not whole matrices";
        return false;
    }

    // Indices are checked against the vertex count before they are narrowed.
    const bool use16Bit = mesh.Uses16BitIndices();
    const size_t indexCount = m_Triangles.GetNumItems();
    // The mesh's own arrays are filled in place: reading into a mesh again
    // reuses their storage.
    std::vector<UInt8>& indexBuffer = mesh.m_IndexBuffer;
    indexBuffer.resize(indexCount * (use16Bit ? 2 : 4));
    UInt32 largest = 0;
    // With at most 16 bits per item no value can be cut off, so the indices go straight into the
    // buffer.
    if (use16Bit && m_Triangles.GetBitSize() <= 16)
    {
        UInt16* indices = reinterpret_cast<UInt16*>(indexBuffer.data());
        m_Triangles.UnpackInts(indices);
        largest = LargestIndex(indices, indexCount);
    }
    else if (!use16Bit)
    {
        UInt32* indices = reinterpret_cast<UInt32*>(indexBuffer.data());
        m_Triangles.UnpackInts(indices);
        largest = LargestIndex(indices, indexCount);
    }
    else
    {
        // The packed items are wider than the mesh's indices, so the largest is taken from the
        // full values. After narrowing, 65538 would have become 2 and passed the check below.
        std::vector<UInt32> indices(indexCount);
        m_Triangles.UnpackInts(indices.data());
        for (size_t i = 0; i < indexCount; ++i)
        {
            largest = std::max(largest, indices[i]);
            reinterpret_cast<UInt16*>(indexBuffer.data())[i] = static_cast<UInt16>(indices[i]);
        }
    }
    // The count is tested too, because an empty list also reports a largest index of 0, which
    // would fail for a mesh without vertices.
    if (indexCount != 0 && largest >= n)
    {
        reason = "a compressed triangle index is not below the vertex count";
        return false;
    }

    std::vector<Vector3f>& vertices = mesh.m_Vertices;
    vertices.resize(n);
    m_Vertices.UnpackFloats(n ? &vertices[0].x : nullptr, 0, -1);

    std::vector<Vector2f>& uv = mesh.m_UV;
    std::vector<Vector2f>& uv1 = mesh.m_UV1;
    uv.clear();
    uv1.clear();
    if (uvItems != 0)
    {
        uv.resize(n);
        // Takes the first 2 * n items; UV1 starts right after them, matching the order in which
        // Compress wrote the stream.
        m_UV.UnpackFloats(&uv[0].x, 0, static_cast<int>(2 * n));
        if (uvItems == 4 * n)
        {
            uv1.resize(n);
            m_UV.UnpackFloats(&uv1[0].x, static_cast<int>(2 * n), static_cast<int>(2 * n));
        }
    }

    std::vector<Matrix4x4f>& bindPoses = mesh.m_BindPose;
    if (m_BindPoses.GetNumItems() != 0)
    {
        // Unpacked as one flat run of floats, then copied into the matrices 16 at a time.
        std::vector<float> elements(m_BindPoses.GetNumItems());
        m_BindPoses.UnpackFloats(elements.data(), 0, -1);
        bindPoses.resize(elements.size() / 16);
        for (size_t i = 0; i < bindPoses.size(); ++i)
            std::memcpy(bindPoses[i].m_Data, &elements[16 * i], 16 * sizeof(float));
    }

    // Normals and tangents are unpacked into their own storage, x and y
    // packed at the front, and spread from the last vertex backwards (vertex
    // i's pair sits at or before where its own element starts).
    std::vector<Vector3f>& normals = mesh.m_Normals;
    normals.clear();
    if (m_Normals.GetNumItems() != 0)
    {
        std::vector<UInt32> signs(n);
        m_NormalSigns.UnpackInts(signs.data());
        normals.resize(n);
        float* xy = &normals[0].x;
        m_Normals.UnpackFloats(xy, 0, -1);
        // Vertex 2's pair is in floats 4 and 5, while vertex 1 is written to floats 3 to 5. Going
        // forwards would overwrite that pair before it was read. Where a vertex overlaps its own
        // pair, the values have already been passed by value.
        for (UInt32 i = n; i-- > 0;)
            normals[i] = ExpandDirection(xy[2 * i], xy[2 * i + 1], signs[i] != 0);
    }

    std::vector<Vector4f>& tangents = mesh.m_Tangents;
    tangents.clear();
    if (m_Tangents.GetNumItems() != 0)
    {
        std::vector<UInt32> signs(2 * size_t(n));
        m_TangentSigns.UnpackInts(signs.data());
        tangents.resize(n);
        float* xy = &tangents[0].x;
        m_Tangents.UnpackFloats(xy, 0, -1);
        // The same backward walk with four floats per element: vertex 1 is written to floats 4 to
        // 7, where the pairs of vertices 2 and 3 were.
        for (UInt32 i = n; i-- > 0;)
        {
            const Vector3f direction = ExpandDirection(xy[2 * i], xy[2 * i + 1], signs[2 * i] != 0);
            tangents[i] = Vector4f(direction.x, direction.y, direction.z, signs[2 * i + 1] != 0 ? 1.0f : -1.0f);
        }
    }

    std::vector<BoneInfluence>& skin = mesh.m_Skin;
    skin.clear();
    if (m_Weights.GetNumItems() != 0)
    {
        std::vector<UInt32> weights(m_Weights.GetNumItems()), bones(m_BoneIndices.GetNumItems());
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        // Vertices that the walk below does not reach keep the influences they are created with
        // here.
        skin.resize(n);
        // The walk stops at the last vertex and at the last bone index, whichever comes first.
        size_t bone = 0;
        UInt32 vertex = 0, sum = 0;
        int i = 0;
        // Rebuilds the vertex boundaries from the running sum. The steps 15, 16 reach 31 and close
        // a vertex with weights 15/31 and 16/31. The steps 7, 7, 7 reach only 21, so the fourth
        // weight is (31 - 21) / 31 and takes one more bone index but no further item from the
        // weight stream. Both ways of closing reset i, so i is at most 2 when a stored weight is
        // written.
        for (size_t w = 0; w < weights.size() && vertex < n && bone < bones.size(); ++w)
        {
            BoneInfluence& influence = skin[vertex];
            influence.weight[i] = static_cast<float>(double(weights[w]) / double(kWeightSteps));
            influence.boneIndex[i] = static_cast<SInt32>(bones[bone++]);
            ++i;
            sum += weights[w];
            if (sum > kWeightSteps - 1)
            {
                ++vertex;
                i = 0;
                sum = 0;
            }
            else if (i == 3)
            {
                // The bone stream can end just before an implied fourth bone; this vertex then
                // keeps its three stored influences and the walk ends.
                if (bone >= bones.size())
                    break;
                influence.weight[3] = static_cast<float>(double(kWeightSteps - sum) / double(kWeightSteps));
                influence.boneIndex[3] = static_cast<SInt32>(bones[bone++]);
                ++vertex;
                i = 0;
                sum = 0;
            }
        }
    }

    return true;
}
