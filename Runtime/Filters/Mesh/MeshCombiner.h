#pragma once
// Builds one mesh out of one chosen sub-mesh of each of several meshes, each
// optionally placed by its own matrix: the vertex channels are concatenated
// (a channel exists when any source has it; sources without it get a fill
// value for exactly their vertices), the chosen sub-meshes' indices are
// rebased onto the combined vertices, and the result is either one merged
// sub-mesh or one sub-mesh per source, in the sources' order.
//
// Strips stay strips (joined by degenerate triangles when merged) as long as
// every chosen sub-mesh is one; otherwise every source becomes a triangle
// list. The result always has 16-bit indices, so a combination of 65536
// vertices or more is refused.
//
// Errors (the target among the sources, a sub-mesh index out of range, too
// many vertices) are logged and leave the target as it was. Null meshes are
// skipped. Main thread only.
#include "Runtime/MathTypes/Matrix4x4.h"

class Mesh;

struct MeshCombineInstance
{
    Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform;
};

void CombineMeshes(const MeshCombineInstance* instances, int count, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices);
