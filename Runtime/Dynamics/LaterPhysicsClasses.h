#pragma once
// Registered stand-ins for the colliders whose work comes later (the mesh
// collider and the character controller): real colliders in the class tree
// that never make a shape.
#include "Runtime/Dynamics/Collider.h"

class MeshCollider : public Collider
{
    REGISTER_DERIVED_CLASS(MeshCollider, Collider)
public:
    MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode) {}
    void Create(const Rigidbody*) override {}
    void ScaleChanged() override {}
};

class CharacterController : public Collider
{
    REGISTER_DERIVED_CLASS(CharacterController, Collider)
public:
    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode) {}
    void Create(const Rigidbody*) override {}
    void ScaleChanged() override {}
};
