/*
 * Connects the particle code to the player and the scripting API through function pointers; the
 * scripting table is a static local, so the address handed out stays valid after the call.
 */
#include "Runtime/Filters/Particles/ParticleHooks.h"

#include "Runtime/Export/RendererScriptingHooks.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

void InstallParticleHooks()
{
    ResetParticleRandomToStartUpSeeds();
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    hooks.updateParticleSystems = &ParticleEmitter::UpdateAllParticleSystems;
    hooks.seedParticleRandom = &SeedParticleRandom;
    static ParticleEmitterScriptingHooks scripting;
    scripting.setEmit = [](Zorva::Component& emitter, bool emit) { static_cast<ParticleEmitter&>(emitter).SetEmit(emit); };
    SetParticleEmitterScriptingHooks(&scripting);
}
