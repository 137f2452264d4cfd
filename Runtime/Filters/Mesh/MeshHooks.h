#pragma once
// Installs the mesh subsystem's hooks: the device's mesh drawing and the
// scripting API's mesh calls (all but MeshFilter.mesh, which comes with the
// mesh filter).
void InstallMeshHooks();
