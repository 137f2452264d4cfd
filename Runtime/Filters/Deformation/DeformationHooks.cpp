/*
 * Connects the player's per-frame skinning hook to the renderer's batch update through a function
 * pointer.
 */
#include "Runtime/Filters/Deformation/DeformationHooks.h"

#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

void InstallDeformationHooks()
{
    GetPlayerSubsystemHooks().updateSkinnedMeshes = &SkinnedMeshRenderer::UpdateAllSkinnedMeshes;
}
