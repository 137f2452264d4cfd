/*
 * Draws a sub-mesh through two replaceable tables of callbacks, one for meshes and one for
 * renderers. DrawMesh asks the mesh table for a buffer, and DrawVBOSubMesh looks up the index
 * range and passes it to that buffer. Until real tables are set, defaults that draw nothing stand
 * in, so callers need no null checks on the callbacks.
 */
#include "Runtime/GfxDevice/opengles/DrawUtil.h"

#include <algorithm>

namespace
{
VBO* NoSharedVBO(Mesh&, UInt32, UInt32& missingChannels)
{
    missingChannels = 0;
    return nullptr;
}

int NoSubMeshes(const Mesh&)
{
    return 0;
}

// Static because the caller receives a reference that must outlive the call.
const SubMesh& EmptySubMesh(const Mesh&, int)
{
    static const SubMesh empty;
    return empty;
}

int NotAMeshRenderer(const Renderer&)
{
    return 0;
}

void DrawNothing(Renderer&, int, const Tintlore::Pass*) {}

void DrawNothingMultiple(const BatchInstance*, int, const Tintlore::Pass*) {}

void IgnoreObjectMatrix(const Matrix4x4f&, int) {}

const MeshDrawHooks kDefaultMeshHooks = {&NoSharedVBO, &NoSubMeshes, &EmptySubMesh};
const RendererDrawHooks kDefaultRendererHooks = {&NotAMeshRenderer, &DrawNothing, &DrawNothing,
                                                 &DrawNothingMultiple, &IgnoreObjectMatrix};

MeshDrawHooks gMeshHooks = kDefaultMeshHooks;
RendererDrawHooks gRendererHooks = kDefaultRendererHooks;
} // namespace

void SetMeshDrawHooks(const MeshDrawHooks* hooks)
{
    // The table is copied, so the caller's may go away afterwards. Null restores the defaults.
    gMeshHooks = hooks ? *hooks : kDefaultMeshHooks;
}

const MeshDrawHooks& GetMeshDrawHooks()
{
    return gMeshHooks;
}

void SetRendererDrawHooks(const RendererDrawHooks* hooks)
{
    gRendererHooks = hooks ? *hooks : kDefaultRendererHooks;
}

const RendererDrawHooks& GetRendererDrawHooks()
{
    return gRendererHooks;
}

void DrawMesh(const VertexChannelAssigns& channels, Mesh& mesh, int subMeshIndex)
{
    UInt32 missingChannels = 0;
    VBO* vbo = gMeshHooks.getSharedVBO(mesh, channels.GetSourceMap(), missingChannels);
    if (!vbo)
        return;
    DrawVBOSubMesh(*vbo, mesh, channels, subMeshIndex, missingChannels);
}

void DrawVBOSubMesh(VBO& vbo, const Mesh& mesh, const VertexChannelAssigns& channels, int subMeshIndex,
                    UInt32 missingChannels)
{
    const int count = gMeshHooks.getSubMeshCount(mesh);
    if (count <= 0)
        return;
    // With 3 sub-meshes, index 7 draws number 2 and index -1 draws number 0. The count test above
    // must come first, as std::clamp needs an upper bound not below the lower.
    const SubMesh& subMesh = gMeshHooks.getSubMesh(mesh, std::clamp(subMeshIndex, 0, count - 1));
    vbo.DrawVBO(channels, subMesh.firstByte, subMesh.indexCount, subMesh.isTriStrip != 0, static_cast<int>(subMesh.triangleCount),
                subMesh.firstVertex, subMesh.vertexCount, missingChannels);
}
