// Native bodies of ZorvaEngine.Physics, Collider, the collider shapes and
// RaycastHit. The physics work goes through the hooks of PhysicsScriptingHooks.h.
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

// The table is built on the first call, so it can be used during static initialisation too.
// Callers get a mutable reference: installing a hook means writing its pointer here. The bodies
// below test their own pointer, and a missing one is not reported; the call just gives an empty
// answer or changes nothing.
PhysicsScriptingHooks& GetPhysicsScriptingHooks()
{
    static PhysicsScriptingHooks hooks;
    return hooks;
}

namespace
{
// The colliders live above this library: resolved by class ID, seen as components.
Zorva::Component& ResolveOrRaise(MonoObject* self, int classID)
{
    Object* object = ManagedWrapperToObject(self);
    // The class test has to come before the static_cast below, which checks nothing itself. A dead
    // wrapper and one of the wrong class raise alike.
    if (object == nullptr || !IsObjectDerivedFrom(object, classID))
        RaiseNullExceptionObject(self);
    return *static_cast<Zorva::Component*>(object);
}

// The physics fills a record of our own: its collider word holds a native
// pointer, which must never sit in the script's record, where the collector
// reads it as a managed reference.
void ReturnHit(RaycastHit* hit, const RaycastHit& filled, MonoObject* collider)
{
    *hit = filled;
    hit->m_Collider = collider;
}
} // namespace

ScriptingBool Physics_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction,
                                                     RaycastHit* hitInfo, float distance, SInt32 layermask)
{
    // Cleared before the early returns, so a ray that never reaches the physics leaves no collider
    // from an earlier cast in the record.
    hitInfo->m_Collider = nullptr;
    // Single precision on purpose: a zero or NaN direction never reaches the physics.
    float length = Magnitude(*direction);
    if (!(length > 0.00001f))
        return false;
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.raycast == nullptr)
        return false;
    // Starts from the script's record, so fields the hook does not write keep their values.
    RaycastHit filled = *hitInfo;
    // The hook gets a unit direction: (0, 3, 4) has length 5 and goes in as (0, 0.6, 0.8). The
    // distance is not scaled with it.
    if (!hooks.raycast(*origin, *direction / length, distance, filled, layermask))
    {
        // A miss still copies back whatever the hook wrote, but with a null collider.
        ReturnHit(hitInfo, filled, nullptr);
        return false;
    }
    ReturnHit(hitInfo, filled, ScriptingWrapperFor(static_cast<Object*>(filled.m_Collider)));
    return true;
}

ScriptingBool Collider_INTERNAL_CALL_Internal_Raycast(MonoObject* col, Ray* ray, RaycastHit* hitInfo,
                                                      float distance)
{
    // Done before the lookup, so the field is null even when the lookup raises.
    hitInfo->m_Collider = nullptr;
    Zorva::Component& collider = ResolveOrRaise(col, ClassID_Collider);
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.colliderRaycast == nullptr)
        return false;
    // Infinity becomes the largest finite float, about 3.4e38. Other values pass unchanged.
    if (distance == std::numeric_limits<float>::infinity())
        distance = std::numeric_limits<float>::max();
    RaycastHit filled = *hitInfo;
    // The ray's direction goes on as given, without the length test and scaling of the scene-wide
    // raycast above.
    bool hit = hooks.colliderRaycast(collider, ray->m_Origin, ray->m_Direction, distance, filled);
    // On a hit the record names the very wrapper the script called.
    ReturnHit(hitInfo, filled, hit ? col : nullptr);
    return hit;
}

MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    // Raises on a bad wrapper even without physics; the null below means only that the hook is not
    // installed.
    Zorva::Component& collider = ResolveOrRaise(self, ClassID_Collider);
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.getAttachedRigidbody == nullptr)
        return nullptr;
    return ScriptingWrapperFor(hooks.getAttachedRigidbody(collider));
}

void BoxCollider_INTERNAL_set_size(MonoObject* self, Vector3f* value)
{
    // The test asks for the exact shape class, so the wrapper of another kind of collider raises.
    // The setters below follow the same order: resolve, then test the hook.
    Zorva::Component& collider = ResolveOrRaise(self, ClassID_BoxCollider);
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.setBoxSize != nullptr)
        hooks.setBoxSize(collider, *value);
}

void CapsuleCollider_set_radius(MonoObject* self, float value)
{
    // Radius and height are handed on as given; no range is applied here.
    Zorva::Component& collider = ResolveOrRaise(self, ClassID_CapsuleCollider);
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.setCapsuleRadius != nullptr)
        hooks.setCapsuleRadius(collider, value);
}

void CapsuleCollider_set_height(MonoObject* self, float value)
{
    Zorva::Component& collider = ResolveOrRaise(self, ClassID_CapsuleCollider);
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.setCapsuleHeight != nullptr)
        hooks.setCapsuleHeight(collider, value);
}

// The mesh is named by its instance ID only; the collider loads it when it rebuilds.
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    Zorva::Component& collider = ResolveOrRaise(self, ClassID_MeshCollider);
    // The ID is read from the wrapper without resolving the mesh. Null is allowed and becomes ID
    // 0, while a dead collider has already raised above.
    SInt32 meshInstanceID = value != nullptr ? GetManagedInstanceID(value) : 0;
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.setMeshColliderMesh != nullptr)
        hooks.setMeshColliderMesh(collider, meshInstanceID);
}

Vector2f RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(MonoObject* col, Vector2f* uv, Vector3f* point,
                                                           SInt32 face, SInt32 textureChannel)
{
    Object* object = ManagedWrapperToObject(col);
    // A missing or wrong collider does not raise here. The hook is called with null instead and
    // must accept it.
    Zorva::Component* collider =
        object != nullptr && IsObjectDerivedFrom(object, ClassID_Collider) ? static_cast<Zorva::Component*>(object) : nullptr;
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (hooks.calculateRaycastTexCoord == nullptr)
        return Vector2f(0.0f, 0.0f);
    return hooks.calculateRaycastTexCoord(collider, *uv, *point, face, textureChannel);
}

// Builds the managed Collision for one of the two bodies in the record. To describe a contact to
// both, it is called twice with secondBodyReceives switched.
MonoObject* CollisionToManaged(const CollisionRecord& record)
{
    MonoImage* image = GetScriptingEngineImage();
    MonoClass* collisionClass = image ? mono_class_from_name(image, "ZorvaEngine", "Collision") : nullptr;
    MonoClass* contactClass = image ? mono_class_from_name(image, "ZorvaEngine", "ContactPoint") : nullptr;
    // Both classes are checked before anything is created, so a failure gives null and never a
    // half-filled object.
    if (collisionClass == nullptr || contactClass == nullptr)
        return nullptr;
    MonoDomain* domain = mono_domain_get();
    // mono_object_new runs no constructor; the fields start as zero and are set one by one below.
    MonoObject* collision = mono_object_new(domain, collisionClass);

    // The receiver sees the other body, and the velocity of that body relative to itself.
    const bool second = record.secondBodyReceives;
    // With a recorded velocity of (0, -5, 0) the second body gets that value and the first gets
    // (0, 5, 0).
    Vector3f velocity = second ? record.relativeVelocity : -record.relativeVelocity;
    MonoObject* rigidbody = ScriptingWrapperFor(second ? record.firstRigidbody : record.secondRigidbody);
    MonoObject* collider = ScriptingWrapperFor(second ? record.firstCollider : record.secondCollider);
    // Fields are found by name, so renaming one in the managed class needs the same change here.
    // Mono takes the address of a value type, but the object pointer itself for the references
    // below.
    mono_field_set_value(collision, mono_class_get_field_from_name(collisionClass, "m_RelativeVelocity"),
                         &velocity);
    mono_field_set_value(collision, mono_class_get_field_from_name(collisionClass, "m_Rigidbody"), rigidbody);
    mono_field_set_value(collision, mono_class_get_field_from_name(collisionClass, "m_Collider"), collider);

    // No contacts gives an array of length 0, not null.
    MonoArray* contacts = mono_array_new(domain, contactClass, record.contacts.size());
    for (size_t i = 0; i < record.contacts.size(); ++i)
    {
        const CollisionContact& contact = record.contacts[i];
        ScriptingContactPoint point;
        point.m_Point = contact.point;
        // The normal turns with the receiver: (0, 1, 0) stays for the first body and becomes (0,
        // -1, 0) for the second.
        point.m_Normal = second ? -contact.normal : contact.normal;
        // This is the receiver's own collider, so the choice runs opposite to that of m_Collider
        // above, which names the other body's.
        point.m_ThisCollider = ScriptingWrapperFor(second ? contact.secondCollider : contact.firstCollider);
        point.m_OtherCollider = ScriptingWrapperFor(second ? contact.firstCollider : contact.secondCollider);
        // The element contains managed references, so it is copied with Mono's write barrier; a
        // plain memory copy could hide them from the collector.
        mono_gc_wbarrier_value_copy(mono_array_addr_with_size(contacts, sizeof(ScriptingContactPoint), i),
                                    &point, 1, contactClass);
    }
    mono_field_set_value(collision, mono_class_get_field_from_name(collisionClass, "m_Contacts"), contacts);
    return collision;
}
