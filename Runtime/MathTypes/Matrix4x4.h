#pragma once
// 4x4 float matrix stored column by column: element (row r, column c) at index
// c * 4 + r, the translation at 12, 13, 14 (64 packed bytes, as scripts and the
// graphics device take it). A product a * b applies b first. Projections follow
// the OpenGL convention (camera looks down -z, clip depth -w..w).
//
// Every product goes through MultiplyMatrices4x4_VFP so that all matrix chains
// of the engine round identically.
#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"

class Matrix4x4f
{
public:
    float m_Data[16];

    // Identity.
    constexpr Matrix4x4f() : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Elements in storage order (column by column).
    explicit Matrix4x4f(const float data[16]);
    // Upper-left 3x3 from the matrix, the rest identity.
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    Matrix4x4f& SetIdentity();
    void CopyTo(Matrix4x4f& destination) const;

    // Translation position, rotation matrix of the quaternion, bottom row (0, 0, 0, 1).
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // As SetTR with rotation column i scaled by scale[i].
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The exact inverse of SetTR(position, rotation).
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetScale(const Vector3f& scale);
    // this = this * translation(v)
    Matrix4x4f& PostTranslate(const Vector3f& v);
    // this = this * diag(v, 1)
    Matrix4x4f& PostScale(const Vector3f& v);
    // this = this * other
    Matrix4x4f& operator*=(const Matrix4x4f& other);

    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveFromCotangent(float cotangent, float zNear, float zFar);

    // Rows 0 to 2 times (x, y, z, 1); row 3 is never read.
    void TransformPoint3x4(const Vector3f& point, Vector3f& out) const;
    // The upper-left 3x3 times (x, y, z).
    void TransformDirection(const Vector3f& direction, Vector3f& out) const;
    void TransformPoints3x4(const Vector3f* source, Vector3f* destination, int count) const;
    void TransformDirections(const Vector3f* source, Vector3f* destination, int count) const;

    // True when every element differs from other's by less than epsilon.
    bool NearlyEqual(const Matrix4x4f& other, float epsilon) const;

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{};

static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is sixteen packed floats");

// out = a * b, each element summed over k = 0..3 in that order in single
// precision. out may be the same matrix as a or as b, but must not partially
// overlap either.
void MultiplyMatrices4x4_VFP(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out[i] = a[i] * b[i] for i < count.
void MultiplyMatrixArray4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// destination[i] = (base * a[i]) * b[i] for i < count.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* destination, int count);

// General inverse by Gauss-Jordan elimination with partial pivoting. A pivot of
// exactly 0 (a singular matrix) makes destination all zeros and answers false;
// nearly singular matrices are inverted as they are. source and destination
// may be the same matrix.
bool InvertMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);

// The rotation matrix of a unit quaternion, no translation.
Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q);
