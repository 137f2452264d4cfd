#include "Runtime/Dynamics/PhysicsHooks.h"

#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Dynamics/LaterPhysicsClasses.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"

IMPLEMENT_CLASS(MeshCollider)
IMPLEMENT_CLASS(CharacterController)

void InstallPhysicsHooks()
{
    // The bindings resolved each wrapper with the class test of the call's class.
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    // Meshes make and release their kit meshes with the physics manager's SDK.
    Mesh::SetPhysicsSDKProvider(&GetPhysicsSDK);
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
    // A mesh collider has no mesh before its own work lands: every hit answers zero.
    hooks.calculateRaycastTexCoord = [](Zorva::Component*, const Vector2f&, const Vector3f&, int, int)
    { return Vector2f(0.0f, 0.0f); };
}
