#pragma once
// 3x3 float matrix stored column by column: element (row r, column c) is at
// index c * 3 + r. A product a * b applies b first. Rotations follow the
// engine's Euler convention: angles in radians, applied about z, then x, then y
// (R = Ry * Rx * Rz).
#include "Runtime/MathTypes/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    // Identity.
    constexpr Matrix3x3f() : m_Data{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    // Elements in storage order (column by column).
    explicit Matrix3x3f(const float data[9]);
    // The upper-left 3x3 of the 4x4.
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector3f GetColumn(int column) const { return Vector3f(m_Data + column * 3); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetScale(const Vector3f& scale);
    // The vectors become columns 0, 1 and 2.
    Matrix3x3f& SetColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2);
    Matrix3x3f& TransposeInPlace();
    // this = this * other
    Matrix3x3f& operator*=(const Matrix3x3f& other);

    Vector3f MultiplyVector3(const Vector3f& v) const;

    // Inverse through the 4x4 elimination; a singular matrix becomes all zeros
    // and the answer is false.
    bool Invert();
    // Inverse (whatever Invert answers), then transpose: the normal matrix.
    void InverseTransposeInPlace();

    // The rotation that turns the unit vector from into the unit vector to.
    Matrix3x3f& SetRotationFromTo(const Vector3f& from, const Vector3f& to);

    // Euler angles of a rotation matrix, each wrapped once into [0, 2 pi). At the
    // poles (|m12| >= 0.999) y and z cannot be told apart: z is set to 0, y takes
    // the whole turn and the answer is false.
    bool ExtractEuler(Vector3f& angles) const;
};

static_assert(sizeof(Matrix3x3f) == 36, "Matrix3x3f is nine packed floats");

// Builds the rotation whose z axis is view and whose y axis lies in the plane of
// view and up. False, with out untouched, when view is nearly zero, parallel to
// up, or the basis comes out non-orthonormal.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);

// One wrap step per component: below -0.0001 adds 2 pi, above 2 pi - 0.0001
// subtracts it. Angles further out stay outside the range.
void WrapEulerAnglesPositive(Vector3f& euler);
