// The mesh's collision data: cooking its collision triangles into kit meshes,
// the two shared unscaled kit meshes, and the cooking ahead on the loading
// thread.
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MemoryStream.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
// Null until SetPhysicsSDKProvider is called. The provider is asked again on each use, so no SDK
// pointer is kept here.
PhysicsKit::SDK* (*gPhysicsSDKProvider)() = nullptr;

// Bits of m_MeshUsageFlags, tested separately in AwakeOnLoadingThread, so a mesh may ask for both
// kinds.
enum MeshUsageFlags
{
    kCookConvexOnLoad = 2,
    kCookTriangleMeshOnLoad = 4,
};

PhysicsKit::ConvexMesh* CreateConvexFrom(const MemoryStream& stream)
{
    PhysicsKit::SDK* sdk = Mesh::GetPhysicsSDK();
    return sdk != nullptr ? sdk->createConvexMesh(stream) : nullptr;
}

PhysicsKit::TriangleMesh* CreateTrianglesFrom(const MemoryStream& stream)
{
    PhysicsKit::SDK* sdk = Mesh::GetPhysicsSDK();
    return sdk != nullptr ? sdk->createTriangleMesh(stream) : nullptr;
}
} // namespace

void Mesh::SetPhysicsSDKProvider(PhysicsKit::SDK* (*provider)())
{
    gPhysicsSDKProvider = provider;
}

PhysicsKit::SDK* Mesh::GetPhysicsSDK()
{
    return gPhysicsSDKProvider != nullptr ? gPhysicsSDKProvider() : nullptr;
}

// Writes the cooked form of the collision triangles into stream. Returns false before writing when
// there is less than one whole triangle, no collision vertices, or a collision vertex count beyond
// the vertex array.
bool Mesh::CookCollisionMesh(bool convex, const Matrix4x4f& scale, int transformKind, MemoryStream& stream) const
{
    if (m_CollisionTriangles.size() <= 2 || m_CollisionVertexCount <= 0 ||
        static_cast<size_t>(m_CollisionVertexCount) > m_Vertices.size())
        return false;
    // Both buffers belong to this call: the loading thread and the main
    // thread may cook the same mesh at once.
    std::vector<Vector3f> scaled;
    // Without scale the kit reads the mesh's own vertices. With scale only the first
    // m_CollisionVertexCount are transformed, because that prefix is all the kit is given; the
    // collision indices must stay below it.
    const Vector3f* points = m_Vertices.data();
    if (transformKind & (Transform::kUniformScaleTransform | Transform::kNonUniformScaleTransform))
    {
        scaled.resize(m_CollisionVertexCount);
        scale.TransformDirections(m_Vertices.data(), scaled.data(), m_CollisionVertexCount);
        points = scaled.data();
    }
    // Declared outside the branch that fills it because desc.triangles may point into it until
    // cooking is done.
    std::vector<UInt32> doubled;
    PhysicsKit::MeshDesc desc;
    desc.numVertices = static_cast<uint32_t>(m_CollisionVertexCount);
    // Whole triangles only: 7 indices give 2, and the last index is ignored.
    desc.numTriangles = static_cast<uint32_t>(m_CollisionTriangles.size() / 3);
    desc.points = points;
    desc.triangles = m_CollisionTriangles.data();
    if (desc.numTriangles == 1)
    {
        // The kit is given a single triangle twice.
        doubled.assign(m_CollisionTriangles.begin(), m_CollisionTriangles.begin() + 3);
        doubled.insert(doubled.end(), m_CollisionTriangles.begin(), m_CollisionTriangles.begin() + 3);
        desc.triangles = doubled.data();
        desc.numTriangles = 2;
    }
    // Scaling by an odd number of negative axes mirrors the mesh and reverses its winding, so the
    // kit is told to flip the normals.
    const bool flip = (transformKind & Transform::kOddNegativeScaleTransform) != 0;
    if (convex)
    {
        desc.flags = PhysicsKit::kMeshComputeConvex | (flip ? uint32_t(PhysicsKit::kMeshFlipNormals) : 0u);
        return PhysicsKit::CookConvexMesh(desc, stream);
    }
    desc.flags = flip ? uint32_t(PhysicsKit::kMeshFlipNormals) : 0u;
    return PhysicsKit::CookTriangleMesh(desc, stream);
}

// Cooks into a temporary stream and creates the kit mesh from it. At most one pointer of the
// result is set; both stay null when cooking fails or there is no SDK. The caller owns the result
// and gives it back through ReleaseNxMesh.
CookedKitMesh Mesh::CreateNxMesh(bool convex, const Matrix4x4f& scale, int transformKind) const
{
    CookedKitMesh result;
    MemoryStream stream(nullptr, 0);
    if (!CookCollisionMesh(convex, scale, transformKind, stream))
        return result;
    if (convex)
        result.convex = CreateConvexFrom(stream);
    else
        result.triangles = CreateTrianglesFrom(stream);
    return result;
}

// Either pointer may be null. Without an SDK to take the mesh back, it is deleted directly.
void Mesh::ReleaseNxMesh(const CookedKitMesh& mesh)
{
    PhysicsKit::SDK* sdk = GetPhysicsSDK();
    if (mesh.convex != nullptr)
    {
        if (sdk != nullptr)
            sdk->releaseConvexMesh(*mesh.convex);
        else
            delete mesh.convex;
    }
    if (mesh.triangles != nullptr)
    {
        if (sdk != nullptr)
            sdk->releaseTriangleMesh(*mesh.triangles);
        else
            delete mesh.triangles;
    }
}

// Cooked on the first request and then kept. A failure leaves the pointer null, so the next call
// tries again. The mesh keeps ownership and releases it in ReleaseSharedNxMeshes.
PhysicsKit::ConvexMesh* Mesh::GetSharedNxConvexMesh()
{
    if (m_SharedNxConvexMesh == nullptr)
        m_SharedNxConvexMesh = CreateNxMesh(true, Matrix4x4f(), Transform::kNoScaleTransform).convex;
    return m_SharedNxConvexMesh;
}

PhysicsKit::TriangleMesh* Mesh::GetSharedNxTriangleMesh()
{
    if (m_SharedNxTriangleMesh == nullptr)
        m_SharedNxTriangleMesh = CreateNxMesh(false, Matrix4x4f(), Transform::kNoScaleTransform).triangles;
    return m_SharedNxTriangleMesh;
}

// Only the cooking happens here; creating kit meshes is left to AdoptLoadedCollisionStreams. A
// stream from an earlier load that was never adopted is deleted before it is replaced.
void Mesh::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    if (m_MeshUsageFlags & kCookTriangleMeshOnLoad)
    {
        delete m_LoadedTriangleStream;
        m_LoadedTriangleStream = new MemoryStream(nullptr, 0);
        CookCollisionMesh(false, Matrix4x4f(), Transform::kNoScaleTransform, *m_LoadedTriangleStream);
    }
    if (m_MeshUsageFlags & kCookConvexOnLoad)
    {
        delete m_LoadedConvexStream;
        m_LoadedConvexStream = new MemoryStream(nullptr, 0);
        CookCollisionMesh(true, Matrix4x4f(), Transform::kNoScaleTransform, *m_LoadedConvexStream);
    }
}

// Main thread, after a read on the loading thread: the streams become kit
// meshes (a stream the cooking left empty gives none).
void Mesh::AdoptLoadedCollisionStreams()
{
    if (m_LoadedTriangleStream != nullptr)
    {
        if (m_SharedNxTriangleMesh == nullptr)
            m_SharedNxTriangleMesh = CreateTrianglesFrom(*m_LoadedTriangleStream);
        delete m_LoadedTriangleStream;
        m_LoadedTriangleStream = nullptr;
    }
    if (m_LoadedConvexStream != nullptr)
    {
        if (m_SharedNxConvexMesh == nullptr)
            m_SharedNxConvexMesh = CreateConvexFrom(*m_LoadedConvexStream);
        delete m_LoadedConvexStream;
        m_LoadedConvexStream = nullptr;
    }
}

void Mesh::MarkCollisionMeshDirty()
{
    // With neither shared mesh made, the getters will cook from the current arrays anyway, so the
    // flag is left alone.
    if (m_SharedNxConvexMesh != nullptr || m_SharedNxTriangleMesh != nullptr)
        m_CollisionMeshDirty = true;
}

// The pointers are cleared so that the getters cook afresh. Streams not yet adopted go too, or a
// later adoption would bring back shapes cooked from the earlier data.
void Mesh::ReleaseSharedNxMeshes()
{
    CookedKitMesh shared;
    shared.convex = m_SharedNxConvexMesh;
    shared.triangles = m_SharedNxTriangleMesh;
    ReleaseNxMesh(shared);
    m_SharedNxConvexMesh = nullptr;
    m_SharedNxTriangleMesh = nullptr;
    delete m_LoadedConvexStream;
    delete m_LoadedTriangleStream;
    m_LoadedConvexStream = nullptr;
    m_LoadedTriangleStream = nullptr;
}
