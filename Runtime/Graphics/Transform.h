#pragma once
// Transform: position, rotation and scale of a game object relative to its
// parent, and the tree of transforms (at most one parent, ordered children).
//
// World position and rotation queries walk the parent chain with quaternion
// arithmetic; the local-to-world matrix is cached per transform and rebuilt
// bottom-up only for the stale part of the chain. Every change clears the
// cache of the transform and its descendants and, when a component of the game
// object listens (supported-message bit 8), sends "OnTransformChanged" with a
// change mask (1 position, 2 rotation, 8 scale, 32 parent); descendants get the
// mask with 1 added. Paths ("a/b", "..", "/Root") find transforms by game
// object name. Main thread only.
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"

class Transform : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(Transform, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<LazyPPtr<Transform>> TransformComList;

    // Change-mask bits of "OnTransformChanged".
    enum ChangeMask
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 8,
        kParentChanged = 32,
        kTRSChanged = kPositionChanged | kRotationChanged | kScaleChanged,
    };
    // Scale classes, and the transform bits of a chain (their OR, resolved).
    enum TransformType
    {
        kNoScaleTransform = 1,
        kUniformScaleTransform = 2,
        kNonUniformScaleTransform = 4,
        kOddNegativeScaleTransform = 8,
    };
    // SetParent options.
    enum
    {
        kWorldPositionStays = 1,
    };

    Transform(BaseAllocator* allocator, ObjectCreationMode mode);
    // Frees the children list only: it neither leaves its parent nor touches its children.
    ~Transform() override;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // 8 when some component of the game object handles "OnTransformChanged".
    UInt32 GetMessageMask() override;

    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationUnnormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Degrees.
    Vector3f GetLocalEulerAngles() const;
    void SetLocalEulerAngles(const Vector3f& degrees);

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // No message and no cache invalidation (the physics step writes back through it).
    void SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation);
    Matrix3x3f GetWorldRotationAndScale() const;
    // Exact only when the part left after the parents' rotation and scale is diagonal.
    void SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);
    Vector3f GetWorldScaleLossy() const;

    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    // About a world-space axis through the transform's position; radians.
    void RotateAround(const Vector3f& worldAxis, float angle);
    // About an axis of the parent's space, applied after the local rotation; radians.
    void RotateAroundLocal(const Vector3f& localAxis, float angle);

    // translation * rotation (* scale unless the scale class is 1); returns the scale class.
    int GetLocalMatrix(Matrix4x4f& out) const;
    // The cached local-to-world matrix, rebuilt when stale; returns the transform bits.
    int CalculateTransformMatrix(Matrix4x4f& out);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    int CalculateNoScaleMatrixAndType(Matrix4x4f& out) const;
    // Without a non-uniform scale on the chain: the full matrix and the accumulated
    // uniform scale; with one: the rotation-translation matrix and 1.
    int CalculateUniformScaleMatrix(Matrix4x4f& out, float& uniformScale) const;
    // The scale-and-shear part of the world matrix when the chain scales non-uniformly, else identity.
    int GetNonUniformScaleMatrix(Matrix4x4f& out);
    // The same for any scale.
    int GetScaleMatrix(Matrix4x4f& out);

    // False (nothing changed) when the new parent is this transform or a descendant.
    bool SetParent(Transform* newParent, int options);
    Transform* GetParent() const { return m_Father.Resolve(); }
    Transform& GetRoot();
    int GetDepth() const;
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    Transform* GetChild(int index) { return m_Children[index].Resolve(); }
    // The other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    TransformComList::iterator FindChildIndex(const Transform* child);
    TransformComList::iterator ChildrenEnd() { return m_Children.end(); }
    // Leaves the parent's children list; the parent reference stays.
    void RemoveFromParent();
    // Slash-separated names of descendants, ".." for the parent, "/" first for a root search.
    Transform* Find(const char* path);
    // To this transform's game object, then depth first to every descendant's.
    void BroadcastMessageAny(const MessageIdentifier& message, const MessageData& data);

    // The words as read, nothing resolved (the load check's view).
    SInt32 GetFatherIDNoResolve() const { return m_Father.GetInstanceIDNoResolve(); }
    SInt32 GetChildIDNoResolve(size_t index) const { return m_Children[index].GetInstanceIDNoResolve(); }
    void EraseChildAt(size_t index) { m_Children.erase(m_Children.begin() + ptrdiff_t(index)); }

    void InvalidateMatrixCacheRecursive();
    void SendTransformChanged(int mask);
    int GetScaleClass() const { return m_InternalTransformType; }
    // Animation writes many transforms field by field, then sends one change
    // message per animated hierarchy and re-classifies the scales it wrote.
    Quaternionf* GetLocalRotationAddress() { return &m_LocalRotation; }
    Vector3f* GetLocalPositionAddress() { return &m_LocalPosition; }
    Vector3f* GetLocalScaleAddress() { return &m_LocalScale; }
    void UpdateScaleType() { RecalculateScaleClass(); }
    bool IsMatrixCacheValid() const { return m_HasCachedTransformMatrix; }

private:
    void RecalculateScaleClass();
    int ResolveTransformBits(int bits) const;
    int CalculateTransformMatrixRecursive(Matrix4x4f& out);
    void SetLocalRotationNoNotify(const Quaternionf& worldRotation);
    void SetLocalPositionNoNotify(const Vector3f& worldPosition);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    int m_InternalTransformType;
    TransformComList m_Children;
    mutable LazyPPtr<Transform> m_Father;
    Matrix4x4f m_CachedTransformMatrix;
    int m_CachedTransformType;
    bool m_HasCachedTransformMatrix;
};

// Scale class of a local scale (see Transform::TransformType).
int ComputeScaleClass(const Vector3f& scale);

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0x800);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
    transfer.Transfer(m_LocalScale, "m_LocalScale", 0x800);
    transfer.Transfer(m_Children, "m_Children", 0x10061);
    transfer.Transfer(m_Father, "m_Father", 0x10081);
    RecalculateScaleClass();
}
