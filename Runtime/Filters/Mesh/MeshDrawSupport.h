#pragma once
// The device's draw helpers reach meshes through MeshDrawHooks; this fills them.
void InstallMeshDrawHooks();
