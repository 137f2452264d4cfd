#pragma once
// The seams between the renderer and particle-emitter bindings
// (RenderingBindings.cpp) and the render and particle subsystems, which come
// later: the renderer classes registered now carry no state. The bindings do
// their own part (resolving the wrappers with the class test, raising, making
// the renderer's own material instances, the wrappers and arrays) and reach
// the components only through these functions, installed at start-up by the
// subsystems that own them. Renderers sit above this library: the functions
// see one as its Component.
//
// Until a function is installed, the call that needs it reports once per call
// name that the subsystem is missing; getters answer false, null or an empty
// array and setters change nothing. Main thread only.
#include "Runtime/Utilities/BaseTypes.h"

namespace Zorva
{
class Component;
}

struct RendererScriptingHooks
{
    bool (*getEnabled)(Zorva::Component& renderer) = nullptr;
    // Renderer::SetEnabled: stores the flag and updates the scene registration.
    void (*setEnabled)(Zorva::Component& renderer, bool enabled) = nullptr;
    int (*getMaterialCount)(Zorva::Component& renderer) = nullptr;
    // Resizes the material list (new slots empty).
    void (*setMaterialCount)(Zorva::Component& renderer, int count) = nullptr;
    // The instance ID held by a slot within the count (0 for an empty slot).
    SInt32 (*getMaterial)(Zorva::Component& renderer, int index) = nullptr;
    // Stores an instance ID (0 for none) in a slot within the count.
    void (*setMaterial)(Zorva::Component& renderer, SInt32 materialInstanceID, int index) = nullptr;
};

struct ParticleEmitterScriptingHooks
{
    // ParticleEmitter::SetEmit on a component derived from ParticleEmitter (the
    // particle classes sit above this library): nothing when unchanged, else
    // starts or stops emitting.
    void (*setEmit)(Zorva::Component& emitter, bool emit) = nullptr;
};

// Null restores the defaults (nothing installed).
void SetRendererScriptingHooks(const RendererScriptingHooks* hooks);
const RendererScriptingHooks& GetRendererScriptingHooks();
void SetParticleEmitterScriptingHooks(const ParticleEmitterScriptingHooks* hooks);
const ParticleEmitterScriptingHooks& GetParticleEmitterScriptingHooks();
