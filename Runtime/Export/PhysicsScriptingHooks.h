#pragma once
// What the script bindings of Physics, Collider, the collider shapes and
// RaycastHit need of the physics bridge, which installs these functions when
// it starts. The bindings resolve and check their arguments first (a ray's
// direction arrives normalised, objects arrive alive and of the class the
// call names: the colliders live above the bindings, so they arrive as
// components). A hit's collider word holds the collider as an Object*.
//
// With an entry missing, the bindings behave as a scene without colliders:
// ray casts miss, a collider has no rigid body, a hit's texture coordinate is
// zero, and the shape setters change nothing. Main thread only.
#include <vector>

#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BaseTypes.h"

class Object;
struct RaycastHit;
namespace Zorva
{
class Component;
}

struct PhysicsScriptingHooks
{
    // Closest hit within the distance on the layers of the mask; fills the hit
    // with the native collider (as Object*) in its collider word. Whether something was hit.
    bool (*raycast)(const Vector3f& origin, const Vector3f& direction, float distance, RaycastHit& hit,
                    int layerMask) = nullptr;
    // Against this collider's shape only; false when it has none.
    bool (*colliderRaycast)(Zorva::Component& collider, const Vector3f& origin, const Vector3f& direction,
                            float distance, RaycastHit& hit) = nullptr;
    // The rigid body of the collider's actor, or null.
    Object* (*getAttachedRigidbody)(Zorva::Component& collider) = nullptr;

    // Each stores the value and updates the shape when one exists.
    void (*setBoxSize)(Zorva::Component& collider, const Vector3f& size) = nullptr;
    void (*setCapsuleRadius)(Zorva::Component& collider, float radius) = nullptr;
    void (*setCapsuleHeight)(Zorva::Component& collider, float height) = nullptr;
    // Nothing when unchanged; else stores the mesh (0 for none) and rebuilds an active shape.
    void (*setMeshColliderMesh)(Zorva::Component& collider, SInt32 meshInstanceID) = nullptr;

    // The texture coordinate of a hit on a mesh collider with a mesh and a valid face; else zero.
    Vector2f (*calculateRaycastTexCoord)(Zorva::Component* collider, const Vector2f& barycentric,
                                         const Vector3f& point, int faceID, int textureChannel) = nullptr;
};

PhysicsScriptingHooks& GetPhysicsScriptingHooks();

// One contact of a collision between a first and a second body.
struct CollisionContact
{
    Zorva::Component* firstCollider;
    Zorva::Component* secondCollider;
    Vector3f point;
    Vector3f normal;
};

// A collision as the physics reports it: the same record goes once to each
// body, with secondBodyReceives clear for the first and set for the second.
struct CollisionRecord
{
    bool secondBodyReceives;
    Zorva::Component* firstRigidbody;
    Zorva::Component* secondRigidbody;
    Zorva::Component* firstCollider;
    Zorva::Component* secondCollider;
    Vector3f relativeVelocity;
    std::vector<CollisionContact> contacts;
};

// The managed "ContactPoint" value, in its layout (checked with the internal-call table).
struct ScriptingContactPoint
{
    Vector3f m_Point;
    Vector3f m_Normal;
    MonoObject* m_ThisCollider;
    MonoObject* m_OtherCollider;
};

// The managed "Collision" argument of a collision message, seen from the body
// that receives it: the other body's rigid body and collider, and for the
// second body the relative velocity kept, each contact's colliders swapped
// and its normal negated (for the first body the velocity is negated and the
// contacts kept). Null when the engine assembly has no Collision class. The
// physics bridge installs it as MonoBehaviourSubsystemHooks::collisionToManaged.
MonoObject* CollisionToManaged(const CollisionRecord& record);
