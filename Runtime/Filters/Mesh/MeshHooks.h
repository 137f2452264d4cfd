#pragma once
// Installs the mesh subsystem's hooks: the device's mesh drawing and the
// scripting API's mesh calls (all but CombineMeshes and MeshFilter.mesh,
// which come with the mesh combiner and the mesh filter).
void InstallMeshHooks();
