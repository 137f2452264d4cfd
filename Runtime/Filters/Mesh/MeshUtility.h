#pragma once
// Vertex normals from triangles, and the zero-tolerant reciprocal square root
// and normalisation they rest on.
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

// 1 / sqrt(x); x itself when x is zero (either sign).
inline float InvSqrtOrZero(float x)
{
    return x == 0.0f ? x : 1.0f / std::sqrt(x);
}

// The zero vector stays zero.
inline Vector3f NormalizeFast(const Vector3f& v)
{
    return v * InvSqrtOrZero(v.x * v.x + v.y * v.y + v.z * v.z);
}

// (b - a) x (c - a), not normalised: its length is twice the triangle's area.
inline Vector3f CalculateFaceNormal(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Cross(b - a, c - a);
}

// Each vertex gets the normalised sum of the face normals of the triangles
// that use it, so larger triangles weigh more; unused vertices, degenerate
// and cancelling triangles leave (0, 0, 0). Every index must be below vertexCount.
void CalculateVertexNormals(const Vector3f* positions, const SInt32* triangles, int vertexCount,
                            int triangleCount, Vector3f* normals);
