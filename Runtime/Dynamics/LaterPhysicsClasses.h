#pragma once
// A registered stand-in for the collider whose work comes later (the
// character controller): a real collider in the class tree that never makes a
// shape.
#include "Runtime/Dynamics/Collider.h"

class CharacterController : public Collider
{
    REGISTER_DERIVED_CLASS(CharacterController, Collider)
public:
    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode) {}
    void Create(const Rigidbody*) override {}
    void ScaleChanged() override {}
};
