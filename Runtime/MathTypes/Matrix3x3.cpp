/*
 * Builds 3x3 rotations and scales, multiplies and inverts them, and turns a rotation back into
 * Euler angles. The setters overwrite the matrix and return it, so calls can be chained. Inversion
 * has no elimination of its own: the matrix is widened to 4x4, inverted there and cut down again.
 * ExtractEuler leaves the final range of its angles to WrapEulerAnglesPositive.
 */
#include "Runtime/MathTypes/Matrix3x3.h"

#include <cstring>
#include <utility>

#include "Runtime/MathTypes/Matrix4x4.h"

namespace
{
// Thresholds as the floats that saved rotations were computed with.
const float kEulerPoleLimit = 0.999f;
const float kWrapLow = -9.99999975e-5f;
const float kWrapHigh = 6.2830853f;
const double kFromToEpsilon = 0.000001;
const float kLookEpsilon = 0.00001f;
const float kLookOrthonormalEpsilon = 0.000001f;
} // namespace

Matrix3x3f::Matrix3x3f(const float data[9])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f(1.0f, 1.0f, 1.0f));
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    m_Data[0] = scale.x;
    m_Data[4] = scale.y;
    m_Data[8] = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2)
{
    const Vector3f* columns[3] = {&c0, &c1, &c2};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
    return *this;
}

Matrix3x3f& Matrix3x3f::TransposeInPlace()
{
    std::swap(m_Data[1], m_Data[3]);
    std::swap(m_Data[2], m_Data[6]);
    std::swap(m_Data[5], m_Data[7]);
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    Matrix3x3f product;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            product.Get(r, c) =
                Get(r, 0) * other.Get(0, c) + Get(r, 1) * other.Get(1, c) + Get(r, 2) * other.Get(2, c);
    *this = product;
    return *this;
}

Vector3f Matrix3x3f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                    m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                    m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
}

bool Matrix3x3f::Invert()
{
    // The added row and column are those of the identity, so the upper-left of the 4x4 inverse is
    // the 3x3 inverse. On failure the zeros are copied back too, and the old contents are lost.
    Matrix4x4f m(*this);
    bool success = InvertMatrix4x4(m, m);
    *this = Matrix3x3f(m);
    return success;
}

void Matrix3x3f::InverseTransposeInPlace()
{
    Invert();
    TransposeInPlace();
}

Matrix3x3f& Matrix3x3f::SetRotationFromTo(const Vector3f& from, const Vector3f& to)
{
    float e = Dot(from, to);
    // Near e = 1 the cross product further down shrinks to zero and h would divide by almost
    // nothing, so such a small turn becomes the identity.
    if (static_cast<double>(e) > 1.0 - kFromToEpsilon)
        return SetIdentity();

    if (static_cast<double>(e) < -1.0 + kFromToEpsilon)
    {
        // Nearly opposite: turn by 180 degrees about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // left vanishes when from lies along x. For from = (1, 0, 0) the second choice gives left
        // = (0, 0, 1) and up = (0, 1, 0), so the matrix is diag(-1, 1, -1).
        if (static_cast<double>(Dot(left, left)) < kFromToEpsilon)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        Vector3f up = Cross(left, from);
        // Maps from to -from, up to up and left to -left.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = -from[r] * from[c] + up[r] * up[c] - left[r] * left[c];
        return *this;
    }

    // e I + h v v^T + [v]x, the rotation about v = from x to.
    Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e). Turning x into y gives e =
    // 0, v = (0, 0, 1) and h = 1, and column 0 becomes (0, 1, 0).
    float h = (1.0f - e) / Dot(v, v);
    Get(0, 0) = e + h * v.x * v.x;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(2, 2) = e + h * v.z * v.z;
    return *this;
}

bool Matrix3x3f::ExtractEuler(Vector3f& angles) const
{
    // For R = Ry * Rx * Rz this element is -sin(x). The elements read for y and z in the regular
    // case share the factor cos(x), which cancels in atan2 but fades to zero at the poles.
    float m12 = Get(1, 2);
    bool regular = false;
    if (m12 < kEulerPoleLimit)
    {
        if (m12 > -kEulerPoleLimit)
        {
            angles.x = std::asin(-m12);
            angles.y = std::atan2(Get(0, 2), Get(2, 2));
            angles.z = std::atan2(Get(1, 0), Get(1, 1));
            regular = true;
        }
        else
        {
            // With z taken as 0, row 0 starts with cos(y) and sin(y) at this pole; at the other
            // one the sine has the opposite sign.
            angles.x = kHalfPI;
            angles.y = std::atan2(Get(0, 1), Get(0, 0));
            angles.z = 0.0f;
        }
    }
    else
    {
        angles.x = -kHalfPI;
        angles.y = std::atan2(-Get(0, 1), Get(0, 0));
        angles.z = 0.0f;
    }
    WrapEulerAnglesPositive(angles);
    return regular;
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    float viewLength = Magnitude(view);
    if (viewLength < kLookEpsilon)
        return false;
    Vector3f z = view / viewLength;

    // The length of up drops out when x is normalised, but a zero up, or one along view, leaves no
    // x axis to normalise.
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    if (xLength < kLookEpsilon)
        return false;
    x /= xLength;

    Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) >= kLookOrthonormalEpsilon)
        return false;

    out.SetColumns(x, y, z);
    return true;
}

void WrapEulerAnglesPositive(Vector3f& euler)
{
    // One step is enough for ExtractEuler, whose angles lie within -pi to pi: -0.5 becomes about
    // 5.783. A value such as -0.00005 stays slightly negative, so rounding noise around 0 does not
    // jump to nearly 2 pi.
    for (int i = 0; i < 3; ++i)
    {
        if (euler[i] < kWrapLow)
            euler[i] += kTwoPI;
        else if (euler[i] > kWrapHigh)
            euler[i] -= kTwoPI;
    }
}
