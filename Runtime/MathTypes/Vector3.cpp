/*
 * Builds perpendicular unit vectors, with fallbacks for input too short to normalize.
 */
#include "Runtime/MathTypes/Vector3.h"

namespace
{
// 1 / sqrt(2) as a float: beyond it z dominates and (0, -z, y) cannot vanish.
const float kInvSqrt2 = 0.70710677f;
const float kOrthonormalEpsilon = 0.00001f;
} // namespace

Vector3f PerpendicularVector(const Vector3f& n)
{
    if (std::fabs(n.z) > kInvSqrt2)
    {
        float k = std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z / k, n.y / k);
    }
    float k = std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y / k, n.x / k, 0.0f);
}

void MakeOrthonormalPair(Vector3f& normal, Vector3f& tangent)
{
    float normalLength = Magnitude(normal);
    // Tested before dividing, since a zero length would fill the normal with NaNs.
    if (normalLength > kOrthonormalEpsilon)
        normal /= normalLength;
    else
        normal = Vector3f(1.0f, 0.0f, 0.0f);

    // Removes the part along the normal, which must already be unit length: normal (0, 0, 1) turns
    // tangent (1, 0, 1) into (1, 0, 0).
    tangent -= normal * Dot(normal, tangent);

    float tangentLength = Magnitude(tangent);
    if (tangentLength < kOrthonormalEpsilon)
        tangent = PerpendicularVector(normal);
    else
        tangent /= tangentLength;
}
