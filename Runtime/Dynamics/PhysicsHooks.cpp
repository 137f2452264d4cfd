#include "Runtime/Dynamics/PhysicsHooks.h"

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"

// The UV of a hit on a mesh collider, from the hit triangle's corners;
// (0, 0) for other colliders, without a mesh, UVs or such a triangle.
// Channel 1 falls back to the first UV set when the mesh has no second one.
Vector2f CalculateRaycastTexCoord(Zorva::Component* collider, const Vector2f& barycentric, int faceIndex, int channel)
{
    auto* meshCollider = dynamic_zorva_cast<MeshCollider>(collider);
    if (meshCollider == nullptr)
        return Vector2f(0.0f, 0.0f);
    Mesh* mesh = meshCollider->GetSharedMesh();
    UInt32 corners[3];
    if (mesh == nullptr || faceIndex < 0 || !mesh->GetTriangle(faceIndex, corners))
        return Vector2f(0.0f, 0.0f);
    const std::vector<Vector2f>& uv = channel == 1 && !mesh->GetUV1().empty() ? mesh->GetUV1() : mesh->GetUV();
    if (uv.empty() || corners[0] >= uv.size() || corners[1] >= uv.size() || corners[2] >= uv.size())
        return Vector2f(0.0f, 0.0f);
    const float u = barycentric.x, v = barycentric.y;
    return (1.0f - u - v) * uv[corners[0]] + u * uv[corners[1]] + v * uv[corners[2]];
}

void InstallPhysicsHooks()
{
    // The bindings resolved each wrapper with the class test of the call's class.
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    // Meshes make and release their kit meshes with the physics manager's SDK.
    Mesh::SetPhysicsSDKProvider(&GetPhysicsSDK);
    SetRigidbodyVelocityFunction([](Zorva::Component& body) { return static_cast<Rigidbody&>(body).GetVelocity(); });
    hooks.raycast = [](const Vector3f& origin, const Vector3f& direction, float distance, RaycastHit& hit,
                       int layerMask)
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr && manager->Raycast(Ray(origin, direction), distance, hit, layerMask);
    };
    hooks.colliderRaycast = [](Zorva::Component& collider, const Vector3f& origin, const Vector3f& direction,
                               float distance, RaycastHit& hit)
    { return static_cast<Collider&>(collider).Raycast(Ray(origin, direction), distance, hit); };
    hooks.getAttachedRigidbody = [](Zorva::Component& collider) -> Object*
    { return static_cast<Collider&>(collider).GetRigidbody(); };
    hooks.setBoxSize = [](Zorva::Component& box, const Vector3f& size) { static_cast<BoxCollider&>(box).SetSize(size); };
    hooks.setCapsuleRadius = [](Zorva::Component& capsule, float radius)
    { static_cast<CapsuleCollider&>(capsule).SetRadius(radius); };
    hooks.setCapsuleHeight = [](Zorva::Component& capsule, float height)
    { static_cast<CapsuleCollider&>(capsule).SetHeight(height); };
    hooks.setMeshColliderMesh = [](Zorva::Component& collider, SInt32 meshInstanceID)
    { static_cast<MeshCollider&>(collider).SetSharedMesh(meshInstanceID); };
    // Collision messages reach scripts as the managed view of their receiver.
    GetMonoBehaviourSubsystemHooks().collisionToManaged = [](intptr_t data) -> MonoObject*
    { return data != 0 ? CollisionToManaged(*reinterpret_cast<const CollisionRecord*>(data)) : nullptr; };
    hooks.calculateRaycastTexCoord = [](Zorva::Component* collider, const Vector2f& barycentric, const Vector3f&,
                                        int faceIndex, int channel)
    { return CalculateRaycastTexCoord(collider, barycentric, faceIndex, channel); };
}
