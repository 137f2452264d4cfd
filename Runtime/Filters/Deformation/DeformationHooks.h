#pragma once
// Fills the player's per-frame skinning step.
void InstallDeformationHooks();
