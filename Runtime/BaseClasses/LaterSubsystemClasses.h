#pragma once
// Registered stand-ins for component classes whose subsystems come later
// (none are left: the network view is in Runtime/Network); the camera and the
// renderers are in Runtime/Camera, the mesh filter in Runtime/Filters/Mesh, the
// colliders and rigid bodies in Runtime/Dynamics, the Animation component in
// Runtime/Animation/Component.
// They carry each class's ID, base and abstract flag, so that the component
// requirements, the uniqueness rules and the removal checks work now; they have
// no fields and no behaviour. Each subsystem replaces its classes here with the
// real ones when it lands.
#include "Runtime/BaseClasses/Behaviour.h"

// clang-format off
#define ZORVA_LATER_COMPONENT(klass, base, registerMacro)                          \
    class klass : public base                                                      \
    {                                                                              \
        registerMacro(klass, base)                                                 \
    public:                                                                        \
        klass(BaseAllocator* allocator, ObjectCreationMode mode)                   \
            : base(allocator, mode) {}                                             \
    };

// The behaviours join no manager until their subsystems give them one.
#define ZORVA_LATER_BEHAVIOUR(klass, base, registerMacro)                          \
    class klass : public base                                                      \
    {                                                                              \
        registerMacro(klass, base)                                                 \
    public:                                                                        \
        klass(BaseAllocator* allocator, ObjectCreationMode mode)                   \
            : base(allocator, mode) {}                                             \
        void RegisterWithManager() override {}                                     \
        void UnregisterFromManager() override {}                                   \
    };
// clang-format on

#undef ZORVA_LATER_COMPONENT
#undef ZORVA_LATER_BEHAVIOUR
