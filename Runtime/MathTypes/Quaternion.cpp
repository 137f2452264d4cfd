/*
 * Interpolates rotations and converts them between quaternions, Euler angles and matrices. Only
 * Euler angles to quaternion is computed directly; the way back goes through a matrix and
 * ExtractEuler. The from-to and look rotations are likewise built as matrices first and then
 * passed to MatrixToQuaternion, which normalises its result.
 */
#include "Runtime/MathTypes/Quaternion.h"

namespace
{
const float kSlerpLinearLimit = 0.95f;
const float kFromToMinLength = 9.99999975e-6f;
} // namespace

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    // The vector travels as a quaternion with w = 0. The conjugate equals the inverse only at unit
    // length; a q of length 2 would also scale the vector by 4.
    Quaternionf rotated =
        QuaternionProduct(QuaternionProduct(q, Quaternionf(v.x, v.y, v.z, 0.0f)), QuaternionConjugate(q));
    return Vector3f(rotated.x, rotated.y, rotated.z);
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = b;
    float d = Dot(a, b);
    // q and -q are the same rotation, so flipping b when the cosine is negative selects the
    // shorter arc.
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    // Close to 1 the sine used as divisor approaches 0, and rounding may push d above 1, where
    // acos gives NaN. Below the limit, d = 0.5 means theta is 60 degrees, and t = 0.5 weights both
    // ends by about 0.577.
    if (d >= kSlerpLinearLimit)
        return Normalize(a + (target - a) * t);

    float theta = std::acos(d);
    float sinTheta = std::sin(theta);
    return (a * std::sin((1.0f - t) * theta) + target * std::sin(t * theta)) / sinTheta;
}

Quaternionf QuaternionFromEuler(const Vector3f& euler)
{
    float sx = std::sin(euler.x * 0.5f), cx = std::cos(euler.x * 0.5f);
    float sy = std::sin(euler.y * 0.5f), cy = std::cos(euler.y * 0.5f);
    float sz = std::sin(euler.z * 0.5f), cz = std::cos(euler.z * 0.5f);
    // This is qy * qx written out, with the terms that are always zero dropped.
    Quaternionf yx(cy * sx, sy * cx, -sy * sx, cy * cx);
    return QuaternionProduct(yx, Quaternionf(0.0f, 0.0f, sz, cz));
}

Vector3f EulerFromQuaternion(const Quaternionf& q)
{
    Vector3f euler;
    QuaternionToMatrix3x3(q).ExtractEuler(euler);
    return euler;
}

Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix3x3f m;
    m.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m.Get(0, 1) = 2.0f * (x * y - z * w);
    m.Get(0, 2) = 2.0f * (x * z + y * w);
    m.Get(1, 0) = 2.0f * (x * y + z * w);
    m.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m.Get(1, 2) = 2.0f * (y * z - x * w);
    m.Get(2, 0) = 2.0f * (x * z - y * w);
    m.Get(2, 1) = 2.0f * (y * z + x * w);
    m.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation the trace is 4 w^2 - 1, so a positive one means w is large enough to divide
    // by. The identity has trace 3, giving s = 2 and w = 1.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Otherwise the largest diagonal element marks the largest of x, y and z, which keeps s
        // away from 0. A half turn about y, diag(-1, 1, -1), picks i = 1 and gives s = 2 and q.y =
        // 1.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k must follow i cyclically, or the difference used for w would change sign.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return Normalize(q);
}

Quaternionf QuaternionFromToUnit(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetRotationFromTo(from, to);
    return MatrixToQuaternion(m);
}

Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    // Both lengths are checked before the divisions, because the direction of a nearly zero vector
    // is meaningless.
    if (fromLength < kFromToMinLength || toLength < kFromToMinLength)
        return Quaternionf::identity();
    return QuaternionFromToUnit(from / fromLength, to / toLength);
}

namespace Quaternion
{
bool LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = MatrixToQuaternion(m);
    return true;
}
} // namespace Quaternion
