// Cooking: geometry into a stream of our own format, and the kit meshes the
// SDK creates from it.
//
// Stream layout (raw machine-order values):
//   dword tag ('TRIM' triangle mesh, 'CVXM' convex mesh), dword version 1,
//   dword point count, dword triangle count (0 for a convex mesh),
//   points (three floats each), triangles (three dwords each), dword end
//   tag 'DONE'. A short stream reads zeros, so the end tag tells it apart.
// A convex mesh stores the points of its hull.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitBullet.h"

#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <LinearMath/btConvexHullComputer.h>

namespace PhysicsKit
{
namespace
{
constexpr uint32_t kTriangleTag = 0x4D495254; // "TRIM"
constexpr uint32_t kConvexTag = 0x4D585643;   // "CVXM"
constexpr uint32_t kEndTag = 0x454E4F44;      // "DONE"
constexpr uint32_t kVersion = 1;
// Counts beyond this are taken as damaged data, not as a request for memory.
constexpr uint32_t kMaxCount = 1u << 22;

// The stride is in bytes. Widening i first keeps the offset from wrapping at 32 bits on a 64-bit
// build.
Vec3 PointAt(const MeshDesc& desc, uint32_t i)
{
    const float* p = reinterpret_cast<const float*>(static_cast<const char*>(desc.points) + size_t(i) * desc.pointStrideBytes);
    return Vec3{p[0], p[1], p[2]};
}

// Returns a pointer into the caller's array without a bounds check: i must be below numTriangles,
// and the pointer and stride already checked.
const uint32_t* TriangleAt(const MeshDesc& desc, uint32_t i)
{
    return reinterpret_cast<const uint32_t*>(static_cast<const char*>(desc.triangles) + size_t(i) * desc.triangleStrideBytes);
}

// Four dwords, 16 bytes. By the layout above, a mesh of 3 points and 1 triangle takes 16 + 36 + 12
// + 4 = 68 bytes in all.
void StoreHeader(Stream& stream, uint32_t tag, uint32_t points, uint32_t triangles)
{
    stream.storeDword(tag).storeDword(kVersion).storeDword(points).storeDword(triangles);
}

bool ReadHeader(const Stream& stream, uint32_t tag, uint32_t& points, uint32_t& triangles)
{
    if (stream.readDword() != tag || stream.readDword() != kVersion)
        return false;
    points = stream.readDword();
    triangles = stream.readDword();
    // The limit is checked before anything is allocated. At most 4194304 points of 12 bytes make
    // 50331648 bytes, so the 32-bit sizes passed to the stream cannot overflow. Zero triangles
    // pass here; the callers decide whether that fits their kind of mesh.
    return points > 0 && points <= kMaxCount && triangles <= kMaxCount;
}

// A short stream reads nothing, leaving the end tag unmatched later on.
bool ReadPoints(const Stream& stream, uint32_t count, std::vector<Vec3>& points)
{
    points.resize(count);
    stream.readBuffer(points.data(), uint32_t(count * sizeof(Vec3)));
    for (const Vec3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    return true;
}
} // namespace

// The shape points at vertexArray, which points into the mesh's own points and triangles. So the
// shape is declared after the array, to be destroyed before it, and the two vectors must not be
// resized once it exists. nodeBounds holds node i's minimum at 2i and its maximum at 2i + 1.
struct TriangleMesh::Impl
{
    btTriangleIndexVertexArray vertexArray;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    // Each tree node's box, as Bullet's ray walk unpacks it at every visit.
    std::vector<btVector3> nodeBounds;
};

namespace
{
// The tree's node count, kept where Bullet's walk reads it.
struct TreeNodeCount : btQuantizedBvh
{
    // m_curNodeIndex is protected. Naming it through the derived struct is allowed and yields a
    // pointer to a member of the base, which then works on any btQuantizedBvh without a cast.
    static int Of(const btQuantizedBvh& tree) { return tree.*(&TreeNodeCount::m_curNodeIndex); }
};

// Without a quantized tree nodeBounds stays empty, which sends RayTriangleMeshTree to Bullet's own
// ray cast.
void UnpackNodeBounds(TriangleMesh::Impl& impl)
{
    btOptimizedBvh* tree = impl.shape->getOptimizedBvh();
    if (tree == nullptr || !tree->isQuantized())
        return;
    const QuantizedNodeArray& nodes = tree->getQuantizedNodeArray();
    // The node array can be longer than the part in use: a binary tree over 3 leaves has 5 nodes.
    // Only the used ones are unpacked.
    const int count = TreeNodeCount::Of(*tree);
    impl.nodeBounds.resize(size_t(count) * 2);
    for (int i = 0; i < count; ++i)
    {
        impl.nodeBounds[size_t(i) * 2] = tree->unQuantize(nodes[i].m_quantizedAabbMin);
        impl.nodeBounds[size_t(i) * 2 + 1] = tree->unQuantize(nodes[i].m_quantizedAabbMax);
    }
}
} // namespace

// Bullet's stackless walk of a quantized tree against a ray, step for step,
// with the node boxes unpacked once rather than at every visit; each leaf's
// triangle is read as Bullet's mesh shape reads it.
void RayTriangleMeshTree(const TriangleMesh& mesh, const btVector3& from, const btVector3& to,
                         btTriangleCallback& callback)
{
    btBvhTriangleMeshShape& shape = *mesh.impl->shape;
    const std::vector<btVector3>& bounds = mesh.impl->nodeBounds;
    if (bounds.empty())
    {
        shape.performRaycast(&callback, from, to);
        return;
    }
    const btOptimizedBvh& tree = *shape.getOptimizedBvh();
    const btQuantizedBvhNode* nodes = &const_cast<btOptimizedBvh&>(tree).getQuantizedNodeArray()[0];
    const int count = int(bounds.size() / 2);

    btVector3 direction = to - from;
    direction.safeNormalize();
    // This is the segment's length: from (0,0,0) to (0,3,4) the direction is (0, 0.6, 0.8) and
    // lambdaMax is 1.8 + 3.2 = 5.
    const btScalar lambdaMax = direction.dot(to - from);
    // From here on direction holds reciprocals, as btRayAabb2 expects. A zero component becomes a
    // large finite number, since an infinity times zero would put NaN into the box test.
    for (int i = 0; i < 3; ++i)
        direction[i] = direction[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / direction[i];
    const unsigned int sign[3] = {direction[0] < 0.0, direction[1] < 0.0, direction[2] < 0.0};
    btVector3 low = from, high = from;
    low.setMin(to);
    high.setMax(to);
    unsigned short queryLow[3], queryHigh[3];
    // The low corner is rounded down and the high one up, so the integer box never cuts off part
    // of the segment that lies within the tree's bounds. Clamping can let a segment outside them
    // pass; the ray test below settles that.
    tree.quantizeWithClamp(queryLow, low, 0);
    tree.quantizeWithClamp(queryHigh, high, 1);

    const btVector3& scale = mesh.impl->vertexArray.getScaling();
    int index = 0;
    while (index < count)
    {
        const btQuantizedBvhNode& node = nodes[index];
        const bool leaf = node.isLeafNode();
        bool crossed = false;
        // The integer overlap test is cheap and rejects most distant nodes before the
        // floating-point ray test.
        if (testQuantizedAabbAgainstQuantizedAabb(queryLow, queryHigh, node.m_quantizedAabbMin, node.m_quantizedAabbMax))
        {
            btScalar param = 1.0;
            crossed = btRayAabb2(from, direction, sign, &bounds[size_t(index) * 2], param, 0.0f, lambdaMax);
        }
        if (leaf && crossed)
        {
            const int triangle = node.getTriangleIndex();
            const uint32_t* corners = &mesh.triangles[size_t(triangle) * 3];
            btVector3 points[3];
            for (int j = 2; j >= 0; --j)
            {
                const Vec3& p = mesh.points[corners[j]];
                points[j] = btVector3(p.x * scale.getX(), p.y * scale.getY(), p.z * scale.getZ());
            }
            callback.processTriangle(points, node.getPartId(), triangle);
        }
        // Nodes lie depth first, so adding 1 enters a crossed node's first child or steps past a
        // leaf. A missed inner node is skipped with its whole subtree: one at index 1 holding two
        // leaves has escape index 3, and the walk goes on at 4. Leaves hold a triangle index in
        // that field, so they must not take the escape branch.
        index += crossed || leaf ? 1 : node.getEscapeIndex();
    }
}

struct ConvexMesh::Impl
{
    std::unique_ptr<btConvexHullShape> shape;
};

// Defaulted here, where both Impl types are complete, because deleting them through the mesh's
// owning pointer requires that.
TriangleMesh::~TriangleMesh() = default;
ConvexMesh::~ConvexMesh() = default;

btBvhTriangleMeshShape& BulletShapeOf(TriangleMesh& mesh)
{
    return *mesh.impl->shape;
}

btConvexHullShape& BulletShapeOf(ConvexMesh& mesh)
{
    return *mesh.impl->shape;
}

bool MeshDesc::isValid() const
{
    // A stride of 12 bytes is the least that holds three floats, or three dwords for a triangle;
    // larger strides skip data in between.
    if (points == nullptr || numVertices == 0 || pointStrideBytes < 12 || numVertices > kMaxCount)
        return false;
    // Points alone are enough only when a convex hull is to be computed from them.
    if (numTriangles == 0)
        return (flags & kMeshComputeConvex) != 0;
    if (triangles == nullptr || triangleStrideBytes < 12 || numTriangles > kMaxCount)
        return false;
    for (uint32_t t = 0; t < numTriangles; ++t)
    {
        const uint32_t* tri = TriangleAt(*this, t);
        if (tri[0] >= numVertices || tri[1] >= numVertices || tri[2] >= numVertices)
            return false;
    }
    return true;
}

bool CookTriangleMesh(const MeshDesc& desc, Stream& stream)
{
    // isValid accepts a convex description without triangles, so that case is refused separately.
    if (desc.numTriangles == 0 || !desc.isValid())
        return false;
    StoreHeader(stream, kTriangleTag, desc.numVertices, desc.numTriangles);
    // Whole arrays in one store each: the stream grows once per array.
    std::vector<Vec3> points(desc.numVertices);
    for (uint32_t i = 0; i < desc.numVertices; ++i)
        points[i] = PointAt(desc, i);
    stream.storeBuffer(points.data(), uint32_t(points.size() * sizeof(Vec3)));
    const bool flip = (desc.flags & kMeshFlipNormals) != 0;
    std::vector<uint32_t> triangles(size_t(desc.numTriangles) * 3);
    for (uint32_t t = 0; t < desc.numTriangles; ++t)
    {
        const uint32_t* tri = TriangleAt(desc, t);
        triangles[t * 3] = tri[0];
        // Swapping the last two corners reverses the winding, and with it the normal: (0, 1, 2) is
        // stored as (0, 2, 1).
        triangles[t * 3 + 1] = flip ? tri[2] : tri[1];
        triangles[t * 3 + 2] = flip ? tri[1] : tri[2];
    }
    stream.storeBuffer(triangles.data(), uint32_t(triangles.size() * sizeof(uint32_t)));
    stream.storeDword(kEndTag);
    return true;
}

// Only the points count: triangles in the description are validated but not stored. A cube's eight
// corners plus its centre give a stream of 8 points.
bool CookConvexMesh(const MeshDesc& desc, Stream& stream)
{
    if (!desc.isValid())
        return false;
    btConvexHullComputer hull;
    // The two zeros are the shrink amount and its clamp, so the hull is not pulled inward.
    hull.compute(static_cast<const float*>(desc.points), int(desc.pointStrideBytes), int(desc.numVertices), 0.0f, 0.0f);
    if (hull.vertices.size() == 0)
        return false;
    StoreHeader(stream, kConvexTag, uint32_t(hull.vertices.size()), 0);
    std::vector<Vec3> points(hull.vertices.size());
    for (int i = 0; i < hull.vertices.size(); ++i)
        points[i] = Vec3{hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z()};
    stream.storeBuffer(points.data(), uint32_t(points.size() * sizeof(Vec3)));
    stream.storeDword(kEndTag);
    return true;
}

// Returns null on any mismatch, and the unique_ptr frees the half-made mesh. The count rises only
// on success, when the caller takes ownership and must hand the mesh to releaseTriangleMesh.
TriangleMesh* SDK::createTriangleMesh(const Stream& stream)
{
    uint32_t pointCount = 0, triangleCount = 0;
    if (!ReadHeader(stream, kTriangleTag, pointCount, triangleCount) || triangleCount == 0)
        return nullptr;
    auto mesh = std::make_unique<TriangleMesh>();
    if (!ReadPoints(stream, pointCount, mesh->points))
        return nullptr;
    // If the stream is too short to fill them, the zeros left here are valid indices, as there is
    // at least one point; the end tag check then rejects the mesh.
    mesh->triangles.assign(size_t(triangleCount) * 3, 0);
    stream.readBuffer(mesh->triangles.data(), uint32_t(mesh->triangles.size() * sizeof(uint32_t)));
    for (uint32_t index : mesh->triangles)
        if (index >= pointCount)
            return nullptr;
    if (stream.readDword() != kEndTag)
        return nullptr;
    mesh->impl = std::make_unique<TriangleMesh::Impl>();
    btIndexedMesh part;
    part.m_numTriangles = int(triangleCount);
    // Bullet reads the corners and points in place, so these pointers must stay valid as long as
    // the shape.
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = int(pointCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->points.data());
    part.m_vertexStride = sizeof(Vec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh->impl->vertexArray.addIndexedMesh(part, PHY_INTEGER);
    // The flags ask for quantized boxes and for the tree to be built now, so the vertex array must
    // already hold its part. UnpackNodeBounds relies on both.
    mesh->impl->shape = std::make_unique<btBvhTriangleMeshShape>(&mesh->impl->vertexArray, true, true);
    UnpackNodeBounds(*mesh->impl);
    ++m_TriangleMeshes;
    return mesh.release();
}

ConvexMesh* SDK::createConvexMesh(const Stream& stream)
{
    uint32_t pointCount = 0, triangleCount = 0;
    if (!ReadHeader(stream, kConvexTag, pointCount, triangleCount) || triangleCount != 0)
        return nullptr;
    auto mesh = std::make_unique<ConvexMesh>();
    if (!ReadPoints(stream, pointCount, mesh->points) || stream.readDword() != kEndTag)
        return nullptr;
    mesh->impl = std::make_unique<ConvexMesh::Impl>();
    // Unlike the triangle shape, Bullet's hull shape copies the points. ReadHeader has ensured
    // that points[0] exists.
    mesh->impl->shape = std::make_unique<btConvexHullShape>(&mesh->points[0].x, int(pointCount), int(sizeof(Vec3)));
    ++m_ConvexMeshes;
    return mesh.release();
}

// The mesh must come from createTriangleMesh, and nothing may use its Bullet shape afterwards,
// since that dies with it.
void SDK::releaseTriangleMesh(TriangleMesh& mesh)
{
    --m_TriangleMeshes;
    delete &mesh;
}

void SDK::releaseConvexMesh(ConvexMesh& mesh)
{
    --m_ConvexMeshes;
    delete &mesh;
}
} // namespace PhysicsKit
