#pragma once
// Drawing one sub-mesh with the channels a pass reads, and the fixed-size
// matrix stack the immediate-mode drawing calls of the scripting API keep.
#include "Runtime/GfxDevice/opengles/MeshDrawHooks.h"
#include "Runtime/GfxDevice/opengles/VertexChannels.h"
#include "Runtime/MathTypes/Matrix4x4.h"

// Gets the mesh's buffer for the pass's channels and draws the sub-mesh; a
// mesh without a buffer draws nothing.
void DrawMesh(const VertexChannelAssigns& channels, Mesh& mesh, int subMeshIndex);
// An index past the end draws the last sub-mesh; a mesh without sub-meshes draws nothing.
void DrawVBOSubMesh(VBO& vbo, const Mesh& mesh, const VertexChannelAssigns& channels, int subMeshIndex,
                    UInt32 missingChannels);

struct MatrixStack
{
    enum
    {
        kCapacity = 16
    };

    Matrix4x4f matrices[kCapacity];
    int depth = 1;

    // A new stack holds one identity matrix.
    MatrixStack() = default;
};
