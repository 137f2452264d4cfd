#pragma once
// The concrete renderers whose subsystems come later (skinning, particles): registered with their class IDs and the renderer settings they
// inherit, but with nothing to draw, so they never join the scene.
#include "Runtime/Camera/Renderer.h"

// clang-format off
#define ZORVA_LATER_RENDERER(klass, kind)                                          \
    class klass : public Renderer                                                  \
    {                                                                              \
        REGISTER_DERIVED_CLASS(klass, Renderer)                                    \
    public:                                                                        \
        klass(BaseAllocator* allocator, ObjectCreationMode mode)                   \
            : Renderer(allocator, mode, kind) { SetVisible(false); }               \
        void Render(int, const Tintlore::Pass*) override {}                        \
        void GetLocalAABB(AABB& box) override { box = AABB(); }                    \
    };
// clang-format on

ZORVA_LATER_RENDERER(SkinnedMeshRenderer, kRendererSkinnedMesh)

#undef ZORVA_LATER_RENDERER
