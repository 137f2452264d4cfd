/*
 * Sums the unnormalised face normal of each triangle into its three corners, then scales the sums
 * to unit length.
 */
#include "Runtime/Filters/Mesh/MeshUtility.h"

void CalculateVertexNormals(const Vector3f* positions, const SInt32* triangles, int vertexCount,
                            int triangleCount, Vector3f* normals)
{
    // Cleared first because the triangle loop only adds, so the caller's old contents don't
    // matter.
    for (int v = 0; v < vertexCount; ++v)
        normals[v] = Vector3f(0, 0, 0);
    for (int t = 0; t < triangleCount; ++t)
    {
        const SInt32 i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
        const Vector3f face = CalculateFaceNormal(positions[i0], positions[i1], positions[i2]);
        normals[i0] += face;
        normals[i1] += face;
        normals[i2] += face;
    }
    for (int v = 0; v < vertexCount; ++v)
        normals[v] = NormalizeFast(normals[v]);
}
