/*
 * Builds rigid, scaled and projection transforms, applies them to points and directions, and
 * multiplies and inverts them. A quaternion reaches 4x4 form through its 3x3 matrix, and SetTR and
 * SetTRInverse then fill in the translation; SetTRS scales what SetTR made. The multiplication
 * works on whole columns, while the inversion works on whole rows and so gathers its input element
 * by element. Both keep their working values in locals, which is what lets the result replace an
 * operand.
 */
#include "Runtime/MathTypes/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/MathTypes/FloatConversion.h"

namespace
{
// Four lanes of one matrix column. The lanes are independent, so each element
// is still the left-to-right sum over k of the product's definition.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 LoadColumn(const float* p)
{
    Float4 v;
    // A matrix is only aligned for float while Float4 wants 16 bytes, so the copy avoids an
    // aligned load from an address that may not qualify.
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreColumn(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof(v));
}
} // namespace

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = Matrix4x4f::identity;
    return *this;
}

void Matrix4x4f::CopyTo(Matrix4x4f& destination) const
{
    std::memcpy(destination.m_Data, m_Data, sizeof(m_Data));
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    *this = QuaternionToMatrix4x4(rotation);
    // The translation has to come after the assignment, which resets column 3 to (0, 0, 0, 1).
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    // Scaling columns rather than rows makes the scale act before the rotation. Column 3 is left
    // out, so the position is not scaled.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // The conjugate's matrix is the transposed rotation.
    *this = QuaternionToMatrix4x4(QuaternionConjugate(rotation));
    // Undoing p -> R p + t gives R^T p - R^T t, and the rotation part already holds R^T here. This
    // relies on a unit quaternion; with no rotation, position (1, 2, 3) gives translation (-1, -2,
    // -3).
    for (int r = 0; r < 3; ++r)
        Get(r, 3) = -(Get(r, 0) * position.x + Get(r, 1) * position.y + Get(r, 2) * position.z);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    m_Data[12] = translation.x;
    m_Data[13] = translation.y;
    m_Data[14] = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::PostTranslate(const Vector3f& v)
{
    // Column 3 of the product with translation(v), summed in product order.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) = Get(r, 0) * v.x + Get(r, 1) * v.y + Get(r, 2) * v.z + Get(r, 3);
    return *this;
}

Matrix4x4f& Matrix4x4f::PostScale(const Vector3f& v)
{
    // Row 3 is scaled as well, so the result is the true product even when this matrix is a
    // projection.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= v[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    Matrix4x4f product;
    MultiplyMatrices4x4_VFP(*this, other, product);
    product.CopyTo(*this);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    // Each axis maps its bounds to -1 and 1. With left = 0 and right = 800 the scale is 0.0025 and
    // the offset -1, so x = 400 lands on 0. The two bounds of an axis must differ, as their
    // difference is the divisor.
    SetIdentity();
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(right + left) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(top + bottom) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar)
{
    float halfAngle = DegreesToRadians(fovDegrees * 0.5f);
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    std::memset(m_Data, 0, sizeof(m_Data));
    Get(0, 0) = cotangent / aspect;
    Get(1, 1) = cotangent;
    // Depth is meant to be divided by w = -z, which the -1 in row 3 produces. With zNear = 1 and
    // zFar = 3 these two elements are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3
    // = 1.
    Get(2, 2) = (zFar + zNear) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveFromCotangent(float cotangent, float zNear, float zFar)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

void Matrix4x4f::TransformPoint3x4(const Vector3f& point, Vector3f& out) const
{
    // Summation order (y term first, translation last) as the portable skinning expects.
    Vector3f p = point;
    for (int r = 0; r < 3; ++r)
        out[r] = Get(r, 1) * p.y + Get(r, 0) * p.x + Get(r, 2) * p.z + Get(r, 3);
}

void Matrix4x4f::TransformDirection(const Vector3f& direction, Vector3f& out) const
{
    // The copy lets out be the same vector as direction; otherwise writing x would spoil the input
    // of the next two rows. The array versions can therefore run in place.
    Vector3f d = direction;
    for (int r = 0; r < 3; ++r)
        out[r] = Get(r, 1) * d.y + Get(r, 0) * d.x + Get(r, 2) * d.z;
}

void Matrix4x4f::TransformPoints3x4(const Vector3f* source, Vector3f* destination, int count) const
{
    for (int i = 0; i < count; ++i)
        TransformPoint3x4(source[i], destination[i]);
}

void Matrix4x4f::TransformDirections(const Vector3f* source, Vector3f* destination, int count) const
{
    for (int i = 0; i < count; ++i)
        TransformDirection(source[i], destination[i]);
}

bool Matrix4x4f::NearlyEqual(const Matrix4x4f& other, float epsilon) const
{
    for (int i = 0; i < 16; ++i)
    {
        // The negated comparison also rejects NaN differences, which a plain >= test would let
        // through. An epsilon of 0 makes even identical matrices unequal.
        if (!(std::fabs(m_Data[i] - other.m_Data[i]) < epsilon))
            return false;
    }
    return true;
}

void MultiplyMatrices4x4_VFP(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Both operands are read completely before out is written, so out may be a or b.
    const Float4 a0 = LoadColumn(a.m_Data + 0), a1 = LoadColumn(a.m_Data + 4);
    const Float4 a2 = LoadColumn(a.m_Data + 8), a3 = LoadColumn(a.m_Data + 12);
    float bData[16];
    std::memcpy(bData, b.m_Data, sizeof(bData));
    for (int c = 0; c < 4; ++c)
    {
        const float* bc = bData + c * 4;
        // Column c of the product is the sum of a's columns weighted by the four elements of b's
        // column c.
        StoreColumn(out.m_Data + c * 4, a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3]);
    }
}

void MultiplyMatrixArray4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyMatrices4x4_VFP(a[i], b[i], out[i]);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* destination, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The intermediate product has its own storage, so destination[i] may be a[i] or b[i].
        // base is read anew for each element and must not be one of the destination matrices.
        Matrix4x4f temp;
        MultiplyMatrices4x4_VFP(base, a[i], temp);
        MultiplyMatrices4x4_VFP(temp, b[i], destination[i]);
    }
}

bool InvertMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    // [source | identity], one row as two halves of four lanes; rows are
    // exchanged by swapping their slots in row[].
    struct Row
    {
        Float4 left, right;
    };
    Row augmented[4];
    Row* row[4];
    for (int r = 0; r < 4; ++r)
    {
        row[r] = &augmented[r];
        augmented[r].left = Float4{source.Get(r, 0), source.Get(r, 1), source.Get(r, 2), source.Get(r, 3)};
        augmented[r].right =
            Float4{r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, r == 3 ? 1.0f : 0.0f};
    }

    for (int c = 0; c < 4; ++c)
    {
        // Taking the largest magnitude left in the column keeps the factors small and limits
        // rounding error. If even that one is 0, no remaining row can supply a pivot.
        int pivot = c;
        float largest = std::fabs(row[c]->left[c]);
        for (int r = c + 1; r < 4; ++r)
        {
            float magnitude = std::fabs(row[r]->left[c]);
            if (magnitude > largest)
            {
                largest = magnitude;
                pivot = r;
            }
        }
        if (row[pivot]->left[c] == 0.0f)
        {
            std::memset(destination.m_Data, 0, sizeof(destination.m_Data));
            return false;
        }
        std::swap(row[c], row[pivot]);

        // The pivot row's entries left of c are exact zeros by now, so whole-row
        // operations leave the columns already eliminated as they are.
        Row& p = *row[c];
        // The pivot is saved because the first division turns p.left[c] into 1 before the right
        // half is divided; factor is saved for the same reason. In two dimensions, [4 2 | 1 0]
        // becomes [1 0.5 | 0.25 0], and with factor 2 the row [2 3 | 0 1] becomes [0 2 | -0.5 1].
        const float pivotValue = p.left[c];
        p.left /= pivotValue;
        p.right /= pivotValue;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; ++r)
        {
            if (r == c)
                continue;
            Row& q = *row[r];
            const float factor = q.left[c];
            q.left -= factor * p.left;
            q.right -= factor * p.right;
        }
    }

    // The left halves now form the identity in slot order. Reading through row[] matters, since
    // exchanges moved only the pointers and augmented[] may be in another order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination.Get(r, c) = row[r]->right[c];
    return true;
}

Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q)
{
    return Matrix4x4f(QuaternionToMatrix3x3(q));
}
