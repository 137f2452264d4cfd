// The Transform's matrices and the local-to-world cache.
#include "Runtime/Graphics/Transform.h"

namespace
{
// The transform and 30 ancestors are rebuilt without recursion.
const int kMaxStaleChain = 31;

void CopyMatrix(const Matrix4x4f& source, Matrix4x4f& destination)
{
    source.CopyTo(destination);
}
} // namespace

int Transform::ResolveTransformBits(int bits) const
{
    // The OR of a chain can hold both scale bits; non-uniform outranks uniform, so 2 | 4 = 6
    // becomes 4.
    if (bits & kNonUniformScaleTransform)
        bits &= ~kUniformScaleTransform;
    // Mirrors on different levels can cancel out, which an OR cannot show, so the signs of the
    // world scale decide. A scale of (-1, -2, 3) has two negatives and loses the bit, while (-1,
    // 2, 3) keeps it.
    if (bits & kOddNegativeScaleTransform)
    {
        const Vector3f scale = GetWorldScaleLossy();
        const int negatives = (scale.x < 0.0f) + (scale.y < 0.0f) + (scale.z < 0.0f);
        if (negatives % 2 == 0)
            bits &= ~kOddNegativeScaleTransform;
    }
    return bits;
}

int Transform::GetLocalMatrix(Matrix4x4f& out) const
{
    // Class 1 leaves m_LocalScale out altogether, so the class must be current: after writing
    // through GetLocalScaleAddress, call UpdateScaleType before asking for a matrix.
    if (m_InternalTransformType == kNoScaleTransform)
        out.SetTR(m_LocalPosition, m_LocalRotation);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_InternalTransformType;
}

int Transform::CalculateTransformMatrix(Matrix4x4f& out)
{
    if (m_HasCachedTransformMatrix)
    {
        CopyMatrix(m_CachedTransformMatrix, out);
        return m_CachedTransformType;
    }

    Transform* chain[kMaxStaleChain];
    int count = 0;
    Transform* next = this;
    // Collects stale transforms upward, with this one at chain[0], and stops at a cached ancestor,
    // past the root, or when the array is full.
    while (next != nullptr && !next->m_HasCachedTransformMatrix && count < kMaxStaleChain)
    {
        chain[count++] = next;
        next = next->GetParent();
    }
    // The loop below reads the cached matrix of the topmost entry's parent, so with a full array
    // that parent must be cached first. The call is made for this effect and base is not used; if
    // the parent is already cached it returns at once.
    if (count == kMaxStaleChain && next != nullptr)
    {
        Matrix4x4f base;
        next->CalculateTransformMatrixRecursive(base);
    }

    int runningBits = 0;
    // Runs from the topmost ancestor down to this transform, so each parent's matrix is ready
    // before its child multiplies by it.
    for (int i = count - 1; i >= 0; --i)
    {
        Transform& level = *chain[i];
        Matrix4x4f local;
        const int scaleClass = level.GetLocalMatrix(local);
        if (const Transform* parent = level.GetParent())
        {
            MultiplyMatrices4x4_VFP(parent->m_CachedTransformMatrix, local, level.m_CachedTransformMatrix);
            // Keeps the unresolved bits from level to level, and each level resolves a copy
            // against its own world scale. A parent of type 2 over a child of class 4 gives 6,
            // which is stored as 4.
            runningBits |= parent->m_CachedTransformType | scaleClass;
        }
        else
        {
            CopyMatrix(local, level.m_CachedTransformMatrix);
            runningBits |= scaleClass;
        }
        level.m_CachedTransformType = level.ResolveTransformBits(runningBits);
        // Set only once both the matrix and the type are stored, as the flag vouches for the two
        // together.
        level.m_HasCachedTransformMatrix = true;
    }
    CopyMatrix(m_CachedTransformMatrix, out);
    return m_CachedTransformType;
}

// Caches only this transform; the stale ancestors it walks stay stale.
int Transform::CalculateTransformMatrixRecursive(Matrix4x4f& out)
{
    if (m_HasCachedTransformMatrix)
    {
        CopyMatrix(m_CachedTransformMatrix, out);
        return m_CachedTransformType;
    }
    int bits = GetLocalMatrix(out);
    // Despite the name this is a loop: each ancestor is multiplied on the left of the product so
    // far. The product is both right operand and destination, so the multiply must allow the two
    // to be the same matrix.
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        // A cached matrix already holds everything above that ancestor, so the walk can end here.
        if (ancestor->m_HasCachedTransformMatrix)
        {
            MultiplyMatrices4x4_VFP(ancestor->m_CachedTransformMatrix, out, out);
            bits |= ancestor->m_CachedTransformType;
            break;
        }
        Matrix4x4f local;
        bits |= ancestor->GetLocalMatrix(local);
        MultiplyMatrices4x4_VFP(local, out, out);
    }
    CopyMatrix(out, m_CachedTransformMatrix);
    m_CachedTransformType = ResolveTransformBits(bits);
    m_HasCachedTransformMatrix = true;
    return m_CachedTransformType;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f matrix;
    CalculateTransformMatrix(matrix);
    return matrix;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    // Built from the pose queries rather than the matrix cache, so it works on a const transform
    // and caches nothing.
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

int Transform::CalculateNoScaleMatrixAndType(Matrix4x4f& out) const
{
    // Gathers the raw scale classes up to the root instead of using the cached type, which may be
    // stale and cannot be rebuilt from a const method.
    int bits = m_InternalTransformType;
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        bits |= ancestor->m_InternalTransformType;
    out = GetLocalToWorldMatrixNoScale();
    return ResolveTransformBits(bits);
}

int Transform::CalculateUniformScaleMatrix(Matrix4x4f& out, float& uniformScale) const
{
    int bits = GetLocalMatrix(out);
    // The x factor stands for all three axes, which holds only while no level scales
    // non-uniformly. Scales of 2 under 3 accumulate to 6.
    float scale = m_LocalScale.x;
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        Matrix4x4f local;
        bits |= ancestor->GetLocalMatrix(local);
        MultiplyMatrices4x4_VFP(local, out, out);
        scale *= ancestor->m_LocalScale.x;
    }
    if ((bits & kNonUniformScaleTransform) == 0)
    {
        uniformScale = scale;
        return bits;
    }
    // One non-uniform level makes the single factor meaningless, so both the product and the
    // factor built above are replaced.
    bits = ResolveTransformBits(bits);
    out = GetLocalToWorldMatrixNoScale();
    uniformScale = 1.0f;
    return bits;
}

int Transform::GetNonUniformScaleMatrix(Matrix4x4f& out)
{
    Matrix4x4f world;
    const int bits = CalculateTransformMatrix(world);
    if (bits & kNonUniformScaleTransform)
    {
        // Multiplying by the inverse of the rotation and translation takes the pose out of the
        // world matrix and leaves its scale and shear.
        MultiplyMatrices4x4_VFP(GetWorldToLocalMatrixNoScale(), world, out);
        // Both matrices share the same world position, so this part should cancel; setting it to
        // zero removes what rounding leaves.
        out[12] = out[13] = out[14] = 0.0f;
    }
    else
        out.SetIdentity();
    return bits;
}

int Transform::GetScaleMatrix(Matrix4x4f& out)
{
    Matrix4x4f world;
    const int bits = CalculateTransformMatrix(world);
    // Either scale bit is enough here, so a chain that is only uniformly scaled gets its real
    // scale matrix instead of the identity.
    if (bits & (kUniformScaleTransform | kNonUniformScaleTransform))
    {
        MultiplyMatrices4x4_VFP(GetWorldToLocalMatrixNoScale(), world, out);
        out[12] = out[13] = out[14] = 0.0f;
    }
    else
        out.SetIdentity();
    return bits;
}
