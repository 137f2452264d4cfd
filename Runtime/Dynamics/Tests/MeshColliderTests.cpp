// MeshCollider: shapes from shared or private kit meshes, the rules of mesh
// assignment, scale changes, convex switching, mesh deletion, and what a ray
// reports on a mesh (face, normal, texture coordinate).
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsHooks.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"

namespace
{
// A 2 x 2 quad facing +z, UV (x + 1) / 2, (y + 1) / 2.
const std::vector<Vector3f> kQuadVertices = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(-1, 1, 0),
                                             Vector3f(1, 1, 0)};
const std::vector<Vector2f> kQuadUV = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
// The triangles share the edge from vertex 1 to vertex 2, the line x + y = 0. A point with x + y
// below 0 lies on face 0, one above 0 on face 1: (0.5, -0.25) sums to 0.25, so face 1.
const std::vector<UInt32> kQuadTriangles = {0, 1, 2, 2, 1, 3};

// Keeps the meshes a test makes so that they can be destroyed after the game objects. Tests finish
// with MESH_TEST_END, which deletes the objects first, then the meshes, and then expects the SDK
// to hold no kit mesh.
class MeshColliderTest : public PhysicsTest
{
protected:
    // Clearing the list keeps a second call from destroying the same pointers again, which matters
    // where MESH_TEST_END runs once per loop pass.
    void DestroyMeshes()
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObject(mesh);
        m_Meshes.clear();
    }
    // Resets and awakes the mesh as a newly created object before giving it data. With filled
    // false it has no vertices or triangles, so a collider has nothing to cook from it.
    Mesh& NewMesh(bool filled = true)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
        m_Meshes.push_back(mesh);
        if (filled)
            FillQuad(*mesh);
        return *mesh;
    }
    // Vertices go in first because the texture coordinates and triangle indices refer to them. The
    // method returns void because ASSERT macros need that; a failure leaves this method only, and
    // the calling test goes on.
    static void FillQuad(Mesh& mesh)
    {
        ASSERT_TRUE(mesh.SetVertices(kQuadVertices.data(), 4));
        ASSERT_TRUE(mesh.SetUV(kQuadUV.data(), 4));
        ASSERT_TRUE(mesh.SetTriangles(kQuadTriangles.data(), 6, 0, false));
    }
    // The order is the point here: position first, then the enabled state, then the mesh. A
    // collider asked for as disabled is therefore already disabled when the mesh assignment
    // reaches it.
    MeshCollider& NewCollider(Mesh& mesh, const Vector3f& position = Vector3f(0, 0, 5), bool enabled = true)
    {
        Zorva::GameObject& object = NewGameObject("mesh", position);
        MeshCollider& collider = Attach<MeshCollider>(object);
        if (!enabled)
            collider.SetEnabled(false);
        collider.SetSharedMesh(mesh.GetInstanceID());
        return collider;
    }
    // Casts through the manager with a length of 100 and all mask bits set. With the default
    // direction, a ray from z = 0 meets a quad placed at z = 5 after a distance of 5.
    bool Cast(const Vector3f& origin, RaycastHit& hit, const Vector3f& direction = Vector3f(0, 0, 1))
    {
        return m_Manager->Raycast(Ray(origin, direction), 100.0f, hit, -1);
    }
    static PhysicsKit::SDK& SDK() { return *GetPhysicsSDK(); }
    // Raw pointers to live meshes. A test that destroys a mesh itself must take it out of here
    // first, or DestroyMeshes would destroy it twice.
    std::vector<Mesh*> m_Meshes;
};

// Meshes outlive their colliders' game objects here, as in a scene.
#define MESH_TEST_END() \
    do \
    { \
        for (SInt32 id : m_GameObjects) \
            if (auto* go = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(id))) \
                DeleteGameObjectAndComponents(*go); \
        m_GameObjects.clear(); \
        DestroyMeshes(); \
        EXPECT_EQ(SDK().getNbTriangleMeshes() + SDK().getNbConvexMeshes(), 0); \
    } while (0)

// Feeds the face and m_UV of a real hit back into CalculateRaycastTexCoord and compares the result
// with the quad's UV formula. The ray at (0.5, -0.25) must report face 1 and give ((0.5 + 1) / 2,
// (-0.25 + 1) / 2) = (0.75, 0.375).
TEST_F(MeshColliderTest, RayReportsTheTriangleAndItsTextureCoordinate)
{
    Mesh& mesh = NewMesh();
    MeshCollider& collider = NewCollider(mesh);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getType(), PhysicsKit::kShapeMesh);
    const struct
    {
        // The expected face follows from the sign of x + y: (-0.9, 0.2) sums to -0.7 and gives
        // face 0, (0.9, 0.9) sums to 1.8 and gives face 1.
        float x, y;
        int triangle;
    } cases[] = {{0.5f, -0.25f, 1}, {-0.5f, -0.25f, 0}, {0.9f, 0.9f, 1}, {-0.9f, 0.2f, 0}};
    for (const auto& c : cases)
    {
        RaycastHit hit{};
        ASSERT_TRUE(Cast(Vector3f(c.x, c.y, 0), hit)) << c.x << "," << c.y;
        EXPECT_EQ(hit.m_Collider, &collider);
        EXPECT_NEAR(hit.m_Distance, 5.0f, 1e-4f);
        EXPECT_NEAR(hit.m_Point.x, c.x, 1e-4f);
        EXPECT_NEAR(hit.m_Point.y, c.y, 1e-4f);
        EXPECT_NEAR(hit.m_Point.z, 5.0f, 1e-4f);
        EXPECT_EQ(hit.m_FaceID, c.triangle) << c.x << "," << c.y;
        for (int channel = 0; channel < 2; ++channel) // no second UV set: channel 1 reads the first
        {
            const Vector2f uv = CalculateRaycastTexCoord(&collider, hit.m_UV, hit.m_FaceID, channel);
            EXPECT_NEAR(uv.x, (c.x + 1) / 2, 1e-4f) << c.x << "," << c.y << " channel " << channel;
            EXPECT_NEAR(uv.y, (c.y + 1) / 2, 1e-4f) << c.x << "," << c.y << " channel " << channel;
        }
    }
    // A second UV set is read by channel 1.
    const std::vector<Vector2f> uv1(4, Vector2f(0.25f, 0.5f));
    // All four vertices get the same coordinate, so interpolation gives (0.25, 0.5) wherever the
    // ray lands. This differs from the first set's (0.75, 0.375) at the same point, so reading the
    // wrong set would show.
    ASSERT_TRUE(mesh.SetUV1(uv1.data(), 4));
    RaycastHit hit{};
    ASSERT_TRUE(Cast(Vector3f(0.5f, -0.25f, 0), hit));
    const Vector2f second = CalculateRaycastTexCoord(&collider, hit.m_UV, hit.m_FaceID, 1);
    EXPECT_NEAR(second.x, 0.25f, 1e-5f);
    EXPECT_NEAR(second.y, 0.5f, 1e-5f);
    // Other colliders, and faces the mesh does not have, give zero.
    BoxCollider& box = Attach<BoxCollider>(NewGameObject("box", Vector3f(10, 0, 5)));
    ASSERT_TRUE(Cast(Vector3f(10, 0, 0), hit));
    EXPECT_EQ(hit.m_Collider, &box);
    const Vector2f none = CalculateRaycastTexCoord(&box, hit.m_UV, hit.m_FaceID, 0);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    // The quad has faces 0 and 1, so 2 is the first index past the end.
    const Vector2f missing = CalculateRaycastTexCoord(&collider, Vector2f(0.2f, 0.2f), 2, 0);
    EXPECT_EQ(missing.x, 0.0f);
    EXPECT_EQ(missing.y, 0.0f);
    MESH_TEST_END();
}

// The quad lies in z = 0, so mirroring z leaves its points in place and the reversed winding turns
// the normal to -1. Mirroring x reverses the points' order as well, and the two reversals cancel
// to give +1. The ray comes from the side the unscaled normal points away from, so the normal is
// not turned to face the ray.
TEST_F(MeshColliderTest, MirroringFlipsTheReportedNormal)
{
    const struct
    {
        Vector3f scale;
        float normalZ;
    } cases[] = {
        {Vector3f(1, 1, 1), 1}, {Vector3f(2, 2, 2), 1}, {Vector3f(1, 1, -1), -1}, {Vector3f(-1, 1, 1), 1},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = NewMesh();
        Zorva::GameObject& object = NewGameObject("mirrored", Vector3f(0, 0, 5));
        // The scale is set while the collider has no mesh, so the assignment below is the first
        // cook and already meets the mirrored transform.
        TransformOf(Attach<MeshCollider>(object)).SetLocalScale(c.scale);
        MeshCollider& collider = *object.QueryComponent<MeshCollider>();
        collider.SetSharedMesh(mesh.GetInstanceID());
        RaycastHit hit{};
        // (0.3, 0.3) stays inside the quad under each of the four scales; the smallest extent is
        // still -1 to 1.
        ASSERT_TRUE(Cast(Vector3f(0.3f, 0.3f, 0), hit)) << c.scale.x << c.scale.z;
        EXPECT_NEAR(hit.m_Normal.z, c.normalZ, 1e-4f) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        // Runs in each pass, since a quad left over from the previous scale would stand in the way
        // of the next ray.
        MESH_TEST_END();
    }
}

// Two colliders at different positions but without scale can use one kit mesh, because position
// belongs to the shape and not to the cooked points.
TEST_F(MeshColliderTest, UnscaledCollidersShareOneKitMesh)
{
    Mesh& mesh = NewMesh();
    MeshCollider& first = NewCollider(mesh, Vector3f(0, 0, 5));
    MeshCollider& second = NewCollider(mesh, Vector3f(10, 0, 5));
    ASSERT_NE(first.GetShape(), nullptr);
    ASSERT_NE(second.GetShape(), nullptr);
    EXPECT_TRUE(first.UsesSharedCookedMesh());
    EXPECT_EQ(first.GetShape()->getTriangleMesh(), second.GetShape()->getTriangleMesh());
    // The mesh hands out the same pointer the colliders use, so the count of 1 below covers all
    // three.
    EXPECT_EQ(first.GetShape()->getTriangleMesh(), mesh.GetSharedNxTriangleMesh());
    EXPECT_EQ(SDK().getNbTriangleMeshes(), 1);

    // MESH_TEST_END looks objects up by instance ID, so the object deleted here is simply skipped
    // there.
    DeleteGameObjectAndComponents(*first.GetGameObject());
    // The shared kit mesh belongs to the mesh, not to the collider that went away; releasing it
    // here would leave the second collider's shape without its data.
    EXPECT_EQ(SDK().getNbTriangleMeshes(), 1);
    ASSERT_NE(second.GetShape(), nullptr);
    RaycastHit hit{};
    // The second quad spans x from 9 to 11, so 10.5 hits it, while 0.5 lies where the first one
    // stood.
    ASSERT_TRUE(Cast(Vector3f(10.5f, 0, 0), hit));
    EXPECT_EQ(hit.m_Collider, &second);
    EXPECT_FALSE(Cast(Vector3f(0.5f, 0, 0), hit));
    MESH_TEST_END();
}

// Walks one collider through scales 2, 3, 1 and 2, so a private mesh is made, replaced, given up
// for the shared one and made again. The expected kit mesh counts are 2, 2, 1 and 2: no older
// private mesh stays behind.
TEST_F(MeshColliderTest, ScaledCollidersCookTheirOwnMesh)
{
    Mesh& mesh = NewMesh();
    MeshCollider& collider = NewCollider(mesh);
    Transform& transform = TransformOf(collider);
    const struct
    {
        float scale;
        bool shared;
    } steps[] = {{2, false}, {3, false}, {1, true}, {2, false}};
    for (const auto& step : steps)
    {
        transform.SetLocalScale(Vector3f(step.scale, step.scale, step.scale));
        ASSERT_NE(collider.GetShape(), nullptr) << step.scale;
        EXPECT_EQ(collider.UsesSharedCookedMesh(), step.shared) << step.scale;
        const PhysicsKit::TriangleMesh* kit = collider.GetShape()->getTriangleMesh();
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit == mesh.GetSharedNxTriangleMesh(), step.shared) << step.scale;
        // A private mesh has the scale worked into its points: x = -1 becomes -3 at scale 3. The
        // shared mesh keeps the mesh's own values.
        for (size_t i = 0; i < kit->points.size(); ++i)
            EXPECT_FLOAT_EQ(kit->points[i].x, kQuadVertices[i].x * (step.shared ? 1 : step.scale)) << step.scale;
        // The shared mesh plus at most one private one.
        EXPECT_EQ(SDK().getNbTriangleMeshes(), step.shared ? 1 : 2) << step.scale;
        RaycastHit hit{};
        // The quad's edge is at x = scale. At scale 3 the ray at 2.7 hits and the one at 3.3
        // misses; at scale 1 the miss at 1.1 also shows that the larger shape is gone.
        ASSERT_TRUE(Cast(Vector3f(step.scale * 0.9f, 0, 0), hit)) << step.scale;
        EXPECT_FALSE(Cast(Vector3f(step.scale * 1.1f, 0, 0), hit)) << step.scale;
    }
    MESH_TEST_END();
}

TEST_F(MeshColliderTest, VerticesSetAfterASharedCookMakeCollidersCookPrivately)
{
    Mesh& mesh = NewMesh();
    MeshCollider& before = NewCollider(mesh);
    EXPECT_TRUE(before.UsesSharedCookedMesh());
    // The very same vertices are written again. Setting them is enough to rule out sharing for a
    // new collider; the values are not compared.
    ASSERT_TRUE(mesh.SetVertices(kQuadVertices.data(), 4));
    MeshCollider& after = NewCollider(mesh, Vector3f(10, 0, 5));
    ASSERT_NE(after.GetShape(), nullptr);
    EXPECT_FALSE(after.UsesSharedCookedMesh());
    EXPECT_NE(after.GetShape()->getTriangleMesh(), mesh.GetSharedNxTriangleMesh());
    MESH_TEST_END();
}

// Separates an assignment that does nothing from one that rebuilds. The rule turns on the cooked
// mesh ID: assigning the mesh already cooked is ignored, and assigning null resets the ID to 0, so
// the same mesh then counts as new.
TEST_F(MeshColliderTest, AssignmentRules)
{
    Mesh& mesh = NewMesh();
    MeshCollider& collider = NewCollider(mesh);
    // Kept to compare with later: an unchanged pointer shows that the shape was not rebuilt.
    PhysicsKit::Shape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(collider.GetCookedMeshID(), mesh.GetInstanceID());

    // The same mesh again: nothing, even after its data changed.
    const std::vector<Vector3f> moved = {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(-1, 1, 1),
                                         Vector3f(1, 1, 1)};
    // Moves the quad to local z = 1, or world z = 6 with the object at 5. The ray keeps reporting
    // 5 until the null assignment forces a rebuild, and 6 after it.
    ASSERT_TRUE(mesh.SetVertices(moved.data(), 4));
    collider.SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), shape);
    RaycastHit hit{};
    ASSERT_TRUE(Cast(Vector3f(0.5f, 0.5f, 0), hit));
    EXPECT_NEAR(hit.m_Distance, 5.0f, 1e-4f);

    // Null, then the mesh: rebuilt from its current data.
    collider.SetSharedMesh(0);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetCookedMeshID(), 0);
    collider.SetSharedMesh(mesh.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    ASSERT_TRUE(Cast(Vector3f(0.5f, 0.5f, 0), hit));
    EXPECT_NEAR(hit.m_Distance, 6.0f, 1e-4f);

    // An active but disabled collider builds a shape on assignment.
    MeshCollider& disabled = NewCollider(mesh, Vector3f(10, 0, 5), false);
    EXPECT_FALSE(disabled.GetEnabled());
    EXPECT_NE(disabled.GetShape(), nullptr);
    MESH_TEST_END();
}

// An empty mesh yields no shape and leaves the cooked mesh ID at 0. That is why assigning the same
// ID again after filling is not ignored, unlike a mesh that was cooked once.
TEST_F(MeshColliderTest, AMeshFilledAfterItsColliderIsTakenWhenAssignedAgain)
{
    Mesh& mesh = NewMesh(false);
    MeshCollider& collider = NewCollider(mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetCookedMeshID(), 0);
    FillQuad(mesh);
    collider.SetSharedMesh(mesh.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    RaycastHit hit{};
    ASSERT_TRUE(Cast(Vector3f(0.5f, -0.25f, 0), hit));
    EXPECT_EQ(hit.m_Collider, &collider);
    MESH_TEST_END();
}

// The steps change the flags in turn, so convex and smooth are each seen on and off with both
// values of the other. Smoothing shows in the mesh flags for either shape type.
TEST_F(MeshColliderTest, ConvexAndSmoothFlagsRebuildTheShape)
{
    Mesh& mesh = NewMesh();
    MeshCollider& collider = NewCollider(mesh);
    const struct
    {
        bool convex, smooth;
        PhysicsKit::ShapeType type;
    } steps[] = {{true, false, PhysicsKit::kShapeConvex},
                 {true, true, PhysicsKit::kShapeConvex},
                 {false, true, PhysicsKit::kShapeMesh},
                 {false, false, PhysicsKit::kShapeMesh}};
    for (const auto& step : steps)
    {
        collider.SetConvex(step.convex);
        collider.SetSmoothSphereCollisions(step.smooth);
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_EQ(collider.GetShape()->getType(), step.type);
        EXPECT_EQ(collider.GetShape()->getMeshFlags(), step.smooth ? 1u : 0u);
        EXPECT_EQ(collider.GetShape()->getConvexMesh() != nullptr, step.convex);
        RaycastHit hit{};
        // The quad is flat, so its convex hull has no thickness; a ray must still hit it.
        EXPECT_TRUE(Cast(Vector3f(0.5f, -0.25f, 0), hit));
    }
    MESH_TEST_END();
}

TEST_F(MeshColliderTest, DeletingTheMeshRemovesTheShape)
{
    // Unscaled, the collider uses the kit mesh shared by the mesh; scaled by 2, it has a private
    // one. Both must go when the mesh is deleted.
    for (bool scaled : {false, true})
    {
        Mesh* mesh = &NewMesh();
        MeshCollider& collider = NewCollider(*mesh);
        if (scaled)
            TransformOf(collider).SetLocalScale(Vector3f(2, 2, 2));
        ASSERT_NE(collider.GetShape(), nullptr);
        // Read now because the mesh pointer is dead after DestroyObject.
        const SInt32 id = mesh->GetInstanceID();
        // Only this mesh is in the list, as the previous pass ended with DestroyMeshes. Emptying
        // it keeps MESH_TEST_END from destroying the mesh a second time.
        m_Meshes.clear();
        DestroyObject(mesh);
        EXPECT_EQ(collider.GetShape(), nullptr) << scaled;
        // Deletion removes the shape but keeps the ID, unlike assigning null, which sets it to 0.
        EXPECT_EQ(collider.GetCookedMeshID(), id) << scaled;
        EXPECT_EQ(SDK().getNbTriangleMeshes(), 0) << scaled;
        RaycastHit hit{};
        EXPECT_FALSE(Cast(Vector3f(0.5f, 0, 0), hit));
        MESH_TEST_END();
    }
}

// The scale of 2 forces a private hull, which the collider must carry over when its shape is made
// anew. Comparing the hull pointer before and after tells reuse from a fresh cook.
TEST_F(MeshColliderTest, ReCreationReusesThePrivateKitMesh)
{
    Mesh& mesh = NewMesh();
    MeshCollider& collider = NewCollider(mesh);
    TransformOf(collider).SetLocalScale(Vector3f(2, 2, 2));
    collider.SetConvex(true);
    Rigidbody& body = Attach<Rigidbody>(*collider.GetGameObject());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), &body);
    const PhysicsKit::ConvexMesh* hull = collider.GetShape()->getConvexMesh();
    ASSERT_NE(hull, nullptr);
    EXPECT_FALSE(collider.UsesSharedCookedMesh());
    // A change of collision detection re-creates the shapes without cooking.
    body.SetCollisionDetectionMode(1);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getConvexMesh(), hull);
    // A count of 1 means no second hull was cooked beside the first, and no shared convex mesh was
    // made either.
    EXPECT_EQ(SDK().getNbConvexMeshes(), 1);
    MESH_TEST_END();
}

// An endless or huge length finds what a finite ray finds, on each collider and
// through the manager, for a mesh (plain and convex), a box and a capsule.
TEST_F(MeshColliderTest, EndlessAndHugeRaysHitAsFiniteOnesDo)
{
    Mesh& mesh = NewMesh();
    MeshCollider& plain = NewCollider(mesh, Vector3f(0, 0, 5));
    MeshCollider& convex = NewCollider(mesh, Vector3f(20, 0, 5));
    convex.SetConvex(true);
    BoxCollider& box = Attach<BoxCollider>(NewGameObject("box", Vector3f(10, 0, 5)));
    CapsuleCollider& capsule = Attach<CapsuleCollider>(NewGameObject("capsule", Vector3f(-10, 0, 5)));
    // Rays along +z from (x, 0.25, 0); each is measured first with a finite length.
    const struct
    {
        // Each x lies well inside its target and the targets stand 10 apart, so the manager's ray
        // can meet only the collider named here.
        Collider* collider;
        float x;
    } targets[] = {{&plain, 0.5f}, {&convex, 20.5f}, {&box, 10.25f}, {&capsule, -10}};
    // These lengths break plain float arithmetic. Infinity times a zero direction component is
    // NaN, twice the largest float overflows, and the square of 1e30 is beyond the float range of
    // about 3.4e38.
    const float lengths[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), 1e30f};
    for (const auto& t : targets)
    {
        const Ray ray(Vector3f(t.x, 0.25f, 0), Vector3f(0, 0, 1));
        RaycastHit finite{};
        ASSERT_TRUE(t.collider->Raycast(ray, 100.0f, finite)) << t.x;
        // The quads lie at distance 5, while the box and capsule have surfaces nearer than their
        // centres; the range covers both.
        EXPECT_GT(finite.m_Distance, 4.0f);
        EXPECT_LT(finite.m_Distance, 5.1f);
        for (float length : lengths)
            for (bool throughManager : {false, true})
            {
                RaycastHit hit{};
                const bool found = throughManager ? m_Manager->Raycast(ray, length, hit, -1)
                                                  : t.collider->Raycast(ray, length, hit);
                ASSERT_TRUE(found) << t.x << " length " << length << " manager " << throughManager;
                EXPECT_EQ(hit.m_Collider, static_cast<Object*>(t.collider));
                EXPECT_NEAR(hit.m_Distance, finite.m_Distance, 1e-4f) << t.x << " length " << length;
                EXPECT_NEAR(hit.m_Point.x, finite.m_Point.x, 1e-4f);
                EXPECT_NEAR(hit.m_Point.y, finite.m_Point.y, 1e-4f);
                EXPECT_NEAR(hit.m_Point.z, finite.m_Point.z, 1e-4f) << t.x << " length " << length;
                EXPECT_EQ(hit.m_FaceID, finite.m_FaceID);
            }
    }
    // From far away, and away from the mesh, an endless ray finds the same face or nothing.
    RaycastHit hit{};
    // The hit is about 100005 units away, where neighbouring floats are 1/128, or about 0.008,
    // apart. Hence the tolerance of 1e-2 on the point below instead of 1e-4.
    ASSERT_TRUE(plain.Raycast(Ray(Vector3f(0.5f, 0.25f, -1e5f), Vector3f(0, 0, 1)),
                              std::numeric_limits<float>::infinity(), hit));
    EXPECT_NEAR(hit.m_Point.z, 5.0f, 1e-2f);
    EXPECT_EQ(hit.m_FaceID, 1);
    // The origin at z = 6 is already behind the quad at 5 and the ray leads away from it, so an
    // endless length must not turn this into a hit.
    EXPECT_FALSE(plain.Raycast(Ray(Vector3f(0.5f, 0.25f, 6), Vector3f(0, 0, 1)),
                               std::numeric_limits<float>::infinity(), hit));
    // x = 3 passes outside the quad's extent of -1 to 1.
    EXPECT_FALSE(plain.Raycast(Ray(Vector3f(3, 0.25f, 0), Vector3f(0, 0, 1)), std::numeric_limits<float>::infinity(),
                               hit));
    MESH_TEST_END();
}
} // namespace
