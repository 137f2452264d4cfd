/*
 * Builds the ready-made shapes from a table that names each one's components and mesh.
 * CreatePrimitiveObject creates the game object, then assigns the mesh, resets the collider and
 * sets the material, in that order. Mesh and material go through the installed hooks as instance
 * IDs, and a step whose component or hook is absent is skipped.
 */
#include "Runtime/Misc/Primitives.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"

namespace
{
struct PrimitiveType
{
    const char* name;
    // A null entry closes the list, which leaves room for three names.
    const char* components[4];
    const char* mesh;
};

// The position is the type number callers pass, so a new shape belongs at the end; inserting one
// earlier would renumber those after it.
const PrimitiveType kPrimitives[] = {
    {"Sphere", {"MeshFilter", "SphereCollider", "MeshRenderer", nullptr}, "New-Sphere.fbx"},
    {"Capsule", {"MeshFilter", "CapsuleCollider", "MeshRenderer", nullptr}, "New-Capsule.fbx"},
    {"Cylinder", {"MeshFilter", "CapsuleCollider", "MeshRenderer", nullptr}, "New-Cylinder.fbx"},
    {"Cube", {"MeshFilter", "BoxCollider", "MeshRenderer", nullptr}, "Cube.fbx"},
    {"Plane", {"MeshFilter", "MeshCollider", "MeshRenderer", nullptr}, "New-Plane.fbx"},
};

SInt32 InstanceIDOf(Object* object)
{
    // The hooks take 0 as none, so a missing resource clears the slot.
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

PrimitiveHooks& GetPrimitiveHooks()
{
    static PrimitiveHooks hooks;
    return hooks;
}

Object* GetBuiltinMesh(const std::string& name)
{
    return GetBuiltinResourceManager().GetResource(ClassID_Mesh, name);
}

Object* GetBuiltinMaterial(const std::string& name)
{
    return GetBuiltinResourceManager().GetResource(ClassID_Material, name);
}

void ResetComponentToContext(Zorva::Component& component)
{
    component.Reset();
    component.ResetWithContext();
    component.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

Zorva::GameObject* CreatePrimitiveObject(int type)
{
    // The table has five rows: 4 gives the plane, while 5 and -1 return null.
    if (type < 0 || type >= static_cast<int>(sizeof(kPrimitives) / sizeof(kPrimitives[0])))
        return nullptr;
    const PrimitiveType& primitive = kPrimitives[type];
    Zorva::GameObject* gameObject = CreateGameObjectWithComponents(primitive.name, primitive.components);
    if (gameObject == nullptr)
        return nullptr;
    const PrimitiveHooks& hooks = GetPrimitiveHooks();
    if (Zorva::Component* meshFilter = FindComponentOfClass(*gameObject, ClassID_MeshFilter))
        if (hooks.assignMesh != nullptr)
            hooks.assignMesh(*meshFilter, InstanceIDOf(GetBuiltinMesh(primitive.mesh)));
    // Must follow the mesh assignment, since the collider takes its fit from that mesh. The lookup
    // by the base class covers the sphere, capsule, box and mesh colliders.
    if (Zorva::Component* collider = FindComponentOfClass(*gameObject, ClassID_Collider))
        ResetComponentToContext(*collider);
    if (Zorva::Component* renderer = FindComponentOfClass(*gameObject, ClassID_Renderer))
        if (hooks.setMaterial != nullptr)
            hooks.setMaterial(*renderer, InstanceIDOf(GetBuiltinMaterial("Default-Diffuse.mat")), 0);
    return gameObject;
}
