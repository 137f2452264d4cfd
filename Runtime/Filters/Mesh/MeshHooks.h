#pragma once
// Installs the mesh subsystem's hooks: the device's mesh drawing and the mesh
// renderer's merged draw of queued objects, the scripting API's mesh calls
// (CombineMeshes through the mesh combiner) and MeshFilter.mesh, and the
// primitives' mesh assignment.
void InstallMeshHooks();
