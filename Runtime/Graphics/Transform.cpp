/*
 * Keeps a position, rotation and scale relative to the parent and derives world values by walking
 * up the parent chain on each request. World setters convert into the parent's space, store the
 * local value and then notify. SendTransformChanged clears the cached-matrix flag, messages the
 * object's components and goes down to the children. The scale class is derived from the local
 * scale and lets the inverse conversions skip unscaled levels, so it must be refreshed whenever
 * the scale is written.
 */
#include "Runtime/Graphics/Transform.h"

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(Transform)
IMPLEMENT_OBJECT_SERIALIZE(Transform)

namespace
{
const float kScaleEpsilon = 0.0001f;         // 9.99999975e-5
const float kInverseScaleEpsilon = 0.00001f; // 9.99999975e-6

// An axis scaled to almost nothing inverts to 0 instead of a huge or infinite factor, so points on
// it map to 0.
float InverseSafe(float s)
{
    return std::fabs(s) > kInverseScaleEpsilon ? 1.0f / s : 0.0f;
}

Vector3f InverseSafe(const Vector3f& s)
{
    return Vector3f(InverseSafe(s.x), InverseSafe(s.y), InverseSafe(s.z));
}

Matrix3x3f ScaleMatrix3x3(const Vector3f& scale)
{
    Matrix3x3f m;
    m.SetScale(scale);
    return m;
}

Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result = a;
    result *= b;
    return result;
}
} // namespace

// Sorts a scale by its axes, within 0.0001: (1, 1, 1) is no scale, (2, 2, 2) uniform and (1, 2, 1)
// non-uniform. Equal axes at or below zero, such as (-1, -1, -1), count as non-uniform with the
// negative flag; a zero axis gets that flag too.
int ComputeScaleClass(const Vector3f& s)
{
    if (std::fabs(s.x - s.y) < kScaleEpsilon && std::fabs(s.y - s.z) < kScaleEpsilon)
    {
        if (std::fabs(s.x - 1.0f) < kScaleEpsilon)
            return Transform::kNoScaleTransform;
        if (s.x > 0.0f)
            return Transform::kUniformScaleTransform;
        return Transform::kNonUniformScaleTransform | Transform::kOddNegativeScaleTransform;
    }
    int scaleClass = Transform::kNonUniformScaleTransform;
    if (s.x <= 0.0f || s.y <= 0.0f || s.z <= 0.0f)
        scaleClass |= Transform::kOddNegativeScaleTransform;
    return scaleClass;
}

Transform::Transform(BaseAllocator* allocator, ObjectCreationMode mode)
    : Zorva::Component(allocator, mode), m_LocalScale(1.0f, 1.0f, 1.0f),
      m_InternalTransformType(kNoScaleTransform), m_CachedTransformType(kNoScaleTransform),
      m_HasCachedTransformMatrix(false)
{
}

Transform::~Transform() = default;

// Must follow each write to the scale: a stale kNoScaleTransform would make InverseTransformPoint
// and GetWorldToLocalMatrix ignore the new one.
void Transform::RecalculateScaleClass()
{
    m_InternalTransformType = ComputeScaleClass(m_LocalScale);
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateScaleClass();
}

void Transform::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Loaded values can differ from those behind a cached matrix, here and in every child, so the
    // flags are cleared whatever the mode.
    InvalidateMatrixCacheRecursive();
    if ((mode & kDidLoadFromDisk) == 0)
    {
        SendTransformChanged(kTRSChanged);
        RecalculateScaleClass();
    }
}

// Reports interest only while some component handles the message; SendTransformChanged tests the
// same bit in the object's mask before sending.
UInt32 Transform::GetMessageMask()
{
    Zorva::GameObject* gameObject = GetGameObject();
    const bool listens = gameObject != nullptr && gameObject->AnyComponentHandles(kTransformChanged);
    return listens ? static_cast<UInt32>(kSupportsTransformChanged) : 0u;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    // The inverse conversions use the conjugate, which undoes a rotation only when the quaternion
    // has unit length.
    m_LocalRotation = NormalizeSafe(rotation);
    SendTransformChanged(kRotationChanged);
}

// The caller must pass a unit quaternion, as nothing here corrects its length.
void Transform::SetLocalRotationUnnormalized(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    // Done before the message, so a listener that converts into local space already gets the new
    // scale class.
    RecalculateScaleClass();
    SendTransformChanged(kTRSChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalRotation = NormalizeSafe(rotation);
    m_LocalPosition = position;
    m_LocalScale = scale;
    RecalculateScaleClass();
    SendTransformChanged(kTRSChanged);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    const float toDegrees = RadiansToDegrees(1.0f);
    return EulerFromQuaternion(NormalizeSafe(m_LocalRotation)) * toDegrees;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    const float toRadians = DegreesToRadians(1.0f);
    SetLocalRotation(QuaternionFromEuler(degrees * toRadians));
}

// Each ancestor applies its scale, then rotation, then position. A local (1, 0, 0) under an
// unrotated parent at (0, 5, 0) with scale 2 ends at (2, 5, 0). This transform's own rotation and
// scale play no part.
Vector3f Transform::GetPosition() const
{
    Vector3f position = m_LocalPosition;
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        position = RotateVectorByQuat(parent->m_LocalRotation, Scale(position, parent->m_LocalScale)) +
                   parent->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    // Parents multiply from the left, so the innermost rotation acts first. Scale is left out, so
    // a mirroring parent does not show in the result.
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        rotation = parent->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        // Uses the parent's local rotation, not the accumulated one, because the position is
        // already in that parent's space.
        position = RotateVectorByQuat(parent->m_LocalRotation, Scale(position, parent->m_LocalScale)) +
                   parent->m_LocalPosition;
        rotation = parent->m_LocalRotation * rotation;
    }
}

// Takes a world position despite its name and stores it relative to the parent. The caller must
// send the change message.
void Transform::SetLocalPositionNoNotify(const Vector3f& worldPosition)
{
    const Transform* parent = GetParent();
    m_LocalPosition = parent ? parent->InverseTransformPoint(worldPosition) : worldPosition;
}

void Transform::SetLocalRotationNoNotify(const Quaternionf& worldRotation)
{
    const Transform* parent = GetParent();
    // The conjugate of the parent's world rotation cancels it, leaving the part this transform
    // must add.
    const Quaternionf local =
        parent ? QuaternionConjugate(parent->GetRotation()) * worldRotation : worldRotation;
    m_LocalRotation = NormalizeSafe(local);
}

void Transform::SetPosition(const Vector3f& position)
{
    const Transform* parent = GetParent();
    SetLocalPosition(parent ? parent->InverseTransformPoint(position) : position);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotationNoNotify(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetLocalPositionNoNotify(position);
    SetLocalRotationNoNotify(rotation);
    // Sent once, after both values are stored, so listeners never see the new position with the
    // old rotation.
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// Leaves the message to the caller; SendTransformChanged is also what clears the cached-matrix
// flags here and in the children.
void Transform::SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
{
    SetLocalPositionNoNotify(position);
    SetLocalRotationNoNotify(rotation);
}

// A matrix is used because a rotated child under a non-uniformly scaled parent is sheared, which a
// rotation and a scale vector cannot express.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f rotationAndScale =
        Multiply(QuaternionToMatrix3x3(m_LocalRotation), ScaleMatrix3x3(m_LocalScale));
    if (const Transform* parent = GetParent())
        return Multiply(parent->GetWorldRotationAndScale(), rotationAndScale);
    return rotationAndScale;
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    // With its own scale at 1, the world matrix holds just the parents and this rotation. Its
    // inverse times the target leaves the local scale: under a parent scaled by 2, a target of 6
    // gives 3, rotations aside. Only the diagonal is kept, so shear is dropped.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    const Matrix3x3f local = Multiply(inverse, worldRotationAndScale);
    m_LocalScale = Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
    RecalculateScaleClass();
    SendTransformChanged(kTRSChanged);
}

// Cancels the world rotation and returns the diagonal of what remains; any shear off the diagonal
// is lost.
Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f scale =
        Multiply(QuaternionToMatrix3x3(QuaternionConjugate(GetRotation())), GetWorldRotationAndScale());
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// Starts at this transform, unlike GetPosition, so its own scale, rotation and position apply
// first.
Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    for (const Transform* level = this; level != nullptr; level = level->GetParent())
        p = RotateVectorByQuat(level->m_LocalRotation, Scale(p, level->m_LocalScale)) +
            level->m_LocalPosition;
    return p;
}

// Undoes TransformPoint in reverse, from the root down: position, then rotation, then scale. With
// position (0, 5, 0), no rotation and scale 2, the point (2, 5, 0) becomes (1, 0, 0).
Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    if (const Transform* parent = GetParent())
        p = parent->InverseTransformPoint(p);
    p = RotateVectorByQuat(QuaternionConjugate(m_LocalRotation), p - m_LocalPosition);
    // A scale within 0.0001 of 1 on its axes may be classed as none and is then treated as exactly
    // 1.
    if (m_InternalTransformType != kNoScaleTransform)
        p = Scale(p, InverseSafe(m_LocalScale));
    return p;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f matrix;
    matrix.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_InternalTransformType != kNoScaleTransform)
    {
        Matrix4x4f inverseScale;
        inverseScale.SetScale(InverseSafe(m_LocalScale));
        MultiplyMatrices4x4_VFP(inverseScale, matrix, matrix);
    }
    if (const Transform* parent = GetParent())
    {
        const Matrix4x4f parentMatrix = parent->GetWorldToLocalMatrix();
        // The parent's matrix goes on the right, so a world point passes through the root's
        // inverse first. The result overwrites an operand, so the multiply must allow that.
        MultiplyMatrices4x4_VFP(matrix, parentMatrix, matrix);
    }
    return matrix;
}

// Applies rotation only, so the scale and position of the chain do not affect the direction.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(QuaternionConjugate(GetRotation()), direction);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    const Vector3f axis = InverseTransformDirection(worldAxis);
    // The limit is on the squared length, so an axis of length 0.003 (0.000009 squared) is
    // refused. The negated test also refuses NaN.
    if (!(SqrMagnitude(axis) > kInverseScaleEpsilon))
        return;
    const Quaternionf turn = AxisAngleToQuaternion(Normalize(axis), angle);
    // The axis was brought into this transform's space, so the turn goes on the right. Normalizing
    // stops rounding errors from building up over many small turns.
    m_LocalRotation = Normalize(m_LocalRotation * turn);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundLocal(const Vector3f& localAxis, float angle)
{
    if (!(SqrMagnitude(localAxis) > kInverseScaleEpsilon))
        return;
    const Quaternionf turn = AxisAngleToQuaternion(Normalize(localAxis), angle);
    // On the left, the turn acts after the current rotation, so the axis is taken in the parent's
    // space.
    m_LocalRotation = Normalize(turn * m_LocalRotation);
    SendTransformChanged(kRotationChanged);
}

// Clears the flags down the hierarchy without sending messages; children that do not resolve are
// skipped.
void Transform::InvalidateMatrixCacheRecursive()
{
    m_HasCachedTransformMatrix = false;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i].Resolve())
            child->InvalidateMatrixCacheRecursive();
}

void Transform::SendTransformChanged(int mask)
{
    m_HasCachedTransformMatrix = false;
    Zorva::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && (gameObject->GetSupportedMessageMask() & kSupportsTransformChanged))
        gameObject->SendMessageToComponents(kTransformChanged, MessageData::FromInt(mask));
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i].Resolve())
            child->SendTransformChanged(mask | kPositionChanged);
}
