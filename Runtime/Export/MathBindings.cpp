// Native bodies of the rotation and matrix calls of ZorvaEngine.Quaternion and
// ZorvaEngine.Matrix4x4. They run in single precision and in radians; the
// managed side converts degrees.
#include <cmath>

#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A zero or NaN axis gives the identity rather than NaN components.
Quaternionf AxisAngleToQuaternionSafe(const Vector3f& axis, float angle)
{
    float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(length > 0.000001f))
        return Quaternionf::identity();
    float half = angle * 0.5f;
    float s = std::sin(half) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}
} // namespace

Quaternionf Quaternion_INTERNAL_CALL_Inverse(Quaternionf* rotation)
{
    // Only the conjugate: a non-unit quaternion is not rescaled.
    return Quaternionf(-rotation->x, -rotation->y, -rotation->z, rotation->w);
}

Quaternionf Quaternion_INTERNAL_CALL_AngleAxis(float angle, Vector3f* axis)
{
    float radians = angle / 360.0f * 2.0f * 3.14159274f;
    return AxisAngleToQuaternionSafe(*axis, radians);
}

Quaternionf Quaternion_INTERNAL_CALL_Slerp(Quaternionf* from, Quaternionf* to, float t)
{
    // Written so that a NaN t passes through unclamped.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return QuaternionSlerp(*from, *to, t);
}

Quaternionf Quaternion_INTERNAL_CALL_FromToRotation(Vector3f* fromDirection, Vector3f* toDirection)
{
    return QuaternionFromTo(*fromDirection, *toDirection);
}

Quaternionf Quaternion_INTERNAL_CALL_LookRotation(Vector3f* forward, Vector3f* upwards)
{
    Quaternionf result = Quaternionf::identity();
    if (Quaternion::LookRotation(*forward, *upwards, result))
        return result;
    float length = Magnitude(*forward);
    if (length > 0.00001f)
    {
        // Forward parallel to up: any rotation taking +z onto forward will do.
        return QuaternionFromToUnit(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
    }
    LogMessage("Look rotation viewing vector is zero", 0, "Runtime/ExportGenerated/iPhonePlayer-armv6/Math", 38,
               kLog, 0, 0);
    return Quaternionf::identity();
}

Quaternionf Quaternion_INTERNAL_CALL_Internal_FromEulerRad(Vector3f* euler)
{
    return QuaternionFromEuler(*euler);
}

Vector3f Quaternion_INTERNAL_CALL_Internal_ToEulerRad(Quaternionf* rotation)
{
    return EulerFromQuaternion(NormalizeSafe(*rotation));
}

Matrix4x4f Matrix4x4_INTERNAL_CALL_Inverse(Matrix4x4f* m)
{
    Matrix4x4f copy = *m;
    Matrix4x4f inverse;
    if (!InvertMatrix4x4(copy, inverse))
    {
        for (int i = 0; i < 16; ++i)
            inverse.m_Data[i] = 0.0f;
    }
    return inverse;
}

Matrix4x4f Matrix4x4_INTERNAL_CALL_TRS(Vector3f* pos, Quaternionf* q, Vector3f* s)
{
    Matrix4x4f result;
    result.SetTRS(*pos, *q, *s);
    return result;
}
