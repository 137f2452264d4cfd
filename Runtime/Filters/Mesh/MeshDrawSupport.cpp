/*
 * Forwards the device's mesh draw hooks to Mesh's own methods, so the draw helpers need not know
 * that class.
 */
#include "Runtime/Filters/Mesh/MeshDrawSupport.h"

#include "Runtime/Filters/Mesh/LodMesh.h"

namespace
{
VBO* GetSharedVBO(Mesh& mesh, UInt32 wantedChannels, UInt32& missingChannels)
{
    return mesh.GetSharedVBO(wantedChannels, missingChannels);
}

int GetSubMeshCount(const Mesh& mesh)
{
    return mesh.GetSubMeshCount();
}

const SubMesh& GetSubMesh(const Mesh& mesh, int index)
{
    return mesh.GetSubMesh(index);
}
} // namespace

void InstallMeshDrawHooks()
{
    // Starts from the current table so that hooks not set here keep their values.
    MeshDrawHooks hooks = GetMeshDrawHooks();
    hooks.getSharedVBO = &GetSharedVBO;
    hooks.getSubMeshCount = &GetSubMeshCount;
    hooks.getSubMesh = &GetSubMesh;
    SetMeshDrawHooks(&hooks);
}
