#pragma once
// Fills the player's particle steps (the per-frame update, the level loader's
// reseeding) and the scripting API's emit setter; seeds the generators.
void InstallParticleHooks();
