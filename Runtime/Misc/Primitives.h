#pragma once
// Ready-made shapes for scripts: a game object with a Transform, a mesh filter
// holding a built-in mesh, a fitting collider and a mesh renderer with the
// built-in diffuse material.
//
//   type  name        components (after the Transform)               built-in mesh
//   0     "Sphere"    MeshFilter, SphereCollider, MeshRenderer        "New-Sphere.fbx"
//   1     "Capsule"   MeshFilter, CapsuleCollider, MeshRenderer       "New-Capsule.fbx"
//   2     "Cylinder"  MeshFilter, CapsuleCollider, MeshRenderer       "New-Cylinder.fbx"
//   3     "Cube"      MeshFilter, BoxCollider, MeshRenderer           "Cube.fbx"
//   4     "Plane"     MeshFilter, MeshCollider, MeshRenderer          "New-Plane.fbx"
//
// A component class this build does not register is reported (an error) and
// left out; a missing built-in resource leaves the mesh or material slot
// empty. Main thread only.
#include <string>

#include "Runtime/BaseClasses/GameObject.h"

// Null for a type outside 0 to 4.
Zorva::GameObject* CreatePrimitiveObject(int type);
// The built-in Mesh (class 43) or Material (class 21) of that name, or null.
Object* GetBuiltinMesh(const std::string& name);
Object* GetBuiltinMaterial(const std::string& name);
// Reset, ResetWithContext, then AwakeAfterLoad with mode 0: a collider fits the mesh set before.
void ResetComponentToContext(Zorva::Component& component);

// The Mesh class and the renderers' material slots come with the rendering
// subsystem; until it installs these, primitives get no mesh and no material.
struct PrimitiveHooks
{
    // MeshFilter::AssignMesh: the mesh by instance ID, 0 for none.
    void (*assignMesh)(Zorva::Component& meshFilter, SInt32 meshInstanceID) = nullptr;
    // Renderer::SetMaterial: the material by instance ID (0 for none) at the slot index.
    void (*setMaterial)(Zorva::Component& renderer, SInt32 materialInstanceID, int index) = nullptr;
};
PrimitiveHooks& GetPrimitiveHooks();
