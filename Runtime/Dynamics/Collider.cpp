/*
 * Manages the life of the one kit shape behind a collider, from creation through moves to release.
 * A shape lives either in the actor of the nearest rigid body or, when there is none, in a static
 * actor of its own; the actor's user data tells the two apart. Subclasses fill a descriptor in
 * Create and pass it to FinalizeCreate, which picks the home. Moves of static shapes are queued in
 * gDeferredPoses and reach the kit in SyncDeferredPoses, or earlier through SyncOwnPose when a
 * query needs the current pose. A null m_Shape is a normal state, for instance while the collider
 * is disabled.
 */
#include "Runtime/Dynamics/Collider.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* kColliderSource = "Runtime/Dynamics/Collider";
const char* kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

void OnLayersChangedMessage(Object* receiver, int, const MessageData&)
{
    static_cast<Collider*>(receiver)->LayersChanged();
}
// Whether or not the collider is enabled or active.
void OnForceRecreateMessage(Object* receiver, int, const MessageData&)
{
    static_cast<Collider*>(receiver)->Create(nullptr);
}
void OnTransformChangedMessage(Object* receiver, int, const MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetInt());
}

// Static colliders moved since the kit last had their pose, in the order moved.
std::vector<Collider*> gDeferredPoses;

// Stay support outranks enter and exit: a mask with both gives 2, enter and exit alone give 1, and
// neither gives 0.
UInt16 ActorGroupForMask(UInt32 mask)
{
    return (mask & kSupportsCollisionStay) != 0 ? 2 : ((mask & kSupportsCollisionEnterExit) != 0 ? 1 : 0);
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(Collider, &Collider::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

void Collider::InitializeClass()
{
    RegisterMessageCallback(ClassID_Collider, kLayersChanged, &OnLayersChangedMessage);
    RegisterMessageCallback(ClassID_Collider, kForceRecreateCollider, &OnForceRecreateMessage);
    RegisterMessageCallback(ClassID_Collider, kTransformChanged, &OnTransformChangedMessage, ClassID_int);
}

Collider::Collider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Zorva::Component(allocator, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true)
{
}

Collider::~Collider()
{
    // The derived part is already gone here, so the call is bound to this class. It also takes the
    // collider off the deferred list, which would otherwise keep a pointer to a dead object.
    Collider::Cleanup();
}

Transform& Collider::GetTransform() const
{
    // Needs a game object with a Transform; neither is checked.
    return *GetGameObject()->QueryComponent<Transform>();
}

void Collider::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // An inactive or disabled collider holds no shape at all, so loading such a state also removes
    // a shape made earlier.
    if (!IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    if (m_Shape != nullptr)
    {
        // The setters store the same values again; the point is to push loaded values into a shape
        // that already exists. A missing shape is built below with these values in its descriptor.
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfNeeded();
}

void Collider::Deactivate(int mode)
{
    Super::Deactivate(mode);
    Cleanup();
}

// Turns a filled descriptor into a live shape. The failures checked here leave m_Shape as it was,
// so callers run Cleanup first and treat a null shape as not created. Passing ignore keeps the
// shape from being attached to that body.
void Collider::FinalizeCreate(PhysicsKit::ShapeDesc& desc, bool setMaterial, const Rigidbody* ignore)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_IsTrigger)
    {
        desc.flags |= PhysicsKit::kShapeTrigger;
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= PhysicsKit::kShapeDisableRaycasting;
    }
    Rigidbody* body = FindNewAttachedRigidbody(ignore);
    desc.userData = this;
    if (setMaterial)
        desc.materialIndex = GetMaterialIndex();
    desc.group = UInt16(GetGameObject()->GetLayer() & 0xFFFF);
    // Checked before the kit is touched, so bad sizes end in a message and no actor is made.
    if (!desc.isValid())
    {
        LogMessage("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.",
                   0, kColliderSource, 220, kError, GetInstanceID(), 0);
        return;
    }
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    if (body == nullptr)
    {
        PhysicsKit::ActorDesc actorDesc;
        actorDesc.shapes.push_back(&desc);
        PhysicsKit::Actor* actor = scene->createActor(actorDesc);
        if (actor == nullptr)
        {
            LogMessage(kCouldNotCreateActor, 0, kColliderSource, 271, kError, GetInstanceID(), 0);
            return;
        }
        // m_Shape has to be set before the next two calls, because both do nothing without it. The
        // actor was created without a pose, and SetGlobalPoseFromTransform puts it in place.
        m_Shape = actor->getShapes()[0];
        SetGlobalPoseFromTransform();
        OnMessageMaskChanged(GetGameObject()->GetSupportedMessageMask());
        return;
    }
    // Mode 0 needs no skeleton. Other modes get one at half size, and mode 2 also sets the flag
    // for dynamic against dynamic.
    if (body->GetCollisionDetectionMode() != 0)
    {
        if (body->GetCollisionDetectionMode() == 2)
            desc.flags |= PhysicsKit::kShapeDynamicDynamicCCD;
        desc.ccdSkeleton = CreateCCDSkeleton(0.5f);
    }
    // The actor is fetched only after this call, since the body may not have had one before.
    body->Create(true);
    PhysicsKit::Actor* actor = body->GetActor();
    Matrix4x4f relative;
    Transform* bodyTransform = body->GetGameObject()->QueryComponent<Transform>();
    if (actor == nullptr)
        LogMessage(kCouldNotCreateActor, 0, kColliderSource, 247, kError, GetInstanceID(), 0);
    else if (bodyTransform != nullptr && GetRelativeMatrix(GetTransform(), *bodyTransform, relative))
    {
        // The shape is placed relative to the body, and the matrix is free of scale because the
        // scale is already part of the shape's dimensions.
        desc.localPose = MatrixToNxMat34(relative);
        m_Shape = actor->createShape(desc);
        // A trigger adds no mass, so the body's mass is recomputed only for solid shapes.
        if (m_Shape != nullptr && !m_IsTrigger)
            actor->updateMassFromShapes(0.0f, body->GetMass());
    }
    // The skeleton was made before the shape. If no shape took it over, it has to be released
    // here; otherwise Cleanup does so together with the shape.
    if (m_Shape == nullptr && desc.ccdSkeleton != nullptr)
        GetPhysicsSDK()->releaseCCDSkeleton(*desc.ccdSkeleton);
}

// Looks on the collider's own object first and then up the parents, so the nearest body wins.
// Bodies on inactive objects and the ignored one are passed over, and the search goes on above
// them. Null means that the collider is static.
Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignore)
{
    Zorva::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody* own = gameObject->QueryComponent<Rigidbody>();
    if (own != nullptr && gameObject->IsActive() && own != ignore)
        return own;
    Transform* transform = gameObject->QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        Zorva::GameObject* parentObject = parent->GetGameObject();
        if (parentObject == nullptr)
            continue;
        Rigidbody* body = parentObject->QueryComponent<Rigidbody>();
        if (body != nullptr && parentObject->IsActive() && body != ignore)
            return body;
    }
    return nullptr;
}

void Collider::Cleanup()
{
    // Comes before the null test, so the collider leaves the deferred list even when it has no
    // shape.
    ForgetDeferredPose();
    if (m_Shape == nullptr)
        return;
    // Read while the shape still exists, and released only after the shape that uses it has gone.
    PhysicsKit::CCDSkeleton* skeleton = m_Shape->getCCDSkeleton();
    PhysicsKit::Actor& actor = m_Shape->getActor();
    // User data marks a rigid body's actor, which must survive with its other shapes. A static
    // actor exists just for this shape and goes as a whole.
    if (actor.userData != nullptr)
        actor.releaseShape(*m_Shape);
    else
        actor.getScene().releaseActor(actor);
    if (skeleton != nullptr && GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->releaseCCDSkeleton(*skeleton);
    m_Shape = nullptr;
}

// Rebuilds only what is already there, so a disabled or inactive collider does not gain a shape
// this way.
void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

Rigidbody* Collider::GetRigidbody() const
{
    // Static actors carry no user data, so they give null like a missing shape does.
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor().userData) : nullptr;
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

PhysicsKit::Shape* Collider::CreateShapeIfNeeded()
{
    if (m_Shape == nullptr && IsActive() && m_Enabled)
        Create(nullptr);
    // Can still be null after an attempt, for example when there is no scene or the descriptor was
    // invalid.
    return m_Shape;
}

void Collider::RecreateIfEnabled(const Rigidbody* ignore)
{
    if (IsActive() && m_Enabled)
        Create(ignore);
}

bool Collider::GetRelativeMatrix(Transform& transform, Transform& bodyTransform, Matrix4x4f& out)
{
    // The collider sits on the body's own object, so the identity is exact and spares the matrix
    // product.
    if (&transform == &bodyTransform)
    {
        out.SetIdentity();
        return true;
    }
    Matrix4x4f world;
    world.SetTR(transform.GetPosition(), transform.GetRotation());
    // Taking the collider's world pose into the body's space: with no rotation, a body at (1, 0,
    // 0) and a collider at (3, 0, 0) give an offset of (2, 0, 0).
    MultiplyMatrices4x4_VFP(bodyTransform.GetWorldToLocalMatrixNoScale(), world, out);
    if (!IsFiniteMatrix(out))
    {
        LogMessage("Invalid parameter because it was infinity or nan.", 0, kColliderSource, 134, kError, 0, 0);
        return false;
    }
    return true;
}

// Differs from GetRelativeMatrix in that the centre is moved to world space with the transform's
// scale, and it has no shortcut for the same transform because a centre can still offset the
// shape. The line argument is used only in the log message.
bool Collider::GetRelativeMatrixWithCenter(Transform& transform, Transform& bodyTransform, const Vector3f& center,
                                           Matrix4x4f& out, int line)
{
    Matrix4x4f world;
    world.SetTR(transform.TransformPoint(center), transform.GetRotation());
    MultiplyMatrices4x4_VFP(bodyTransform.GetWorldToLocalMatrixNoScale(), world, out);
    if (!IsFiniteMatrix(out))
    {
        LogMessage("Invalid parameter because it was infinity or nan.", 0, kColliderSource, line, kError, 0, 0);
        return false;
    }
    return true;
}

void Collider::SetGlobalPoseFromTransform()
{
    if (m_Shape == nullptr)
        return;
    Transform& transform = GetTransform();
    m_Shape->setGlobalPose(PoseFromPositionRotation(transform.GetPosition(), transform.GetRotation()));
}

void Collider::SetGlobalPoseWithCenter(const Vector3f& center)
{
    if (m_Shape == nullptr)
        return;
    Transform& transform = GetTransform();
    m_Shape->setGlobalPose(PoseFromPositionRotation(transform.TransformPoint(center), transform.GetRotation()));
}

void Collider::DeferPose()
{
    // The flag keeps a collider in the list at most once, however often it moves between two
    // syncs.
    if (m_PoseDeferred)
        return;
    m_PoseDeferred = true;
    gDeferredPoses.push_back(this);
}

void Collider::ForgetDeferredPose()
{
    if (!m_PoseDeferred)
        return;
    m_PoseDeferred = false;
    // The erase relies on the flag: a set flag means the collider is in the list, so find does not
    // return the end, which must not be erased.
    gDeferredPoses.erase(std::find(gDeferredPoses.begin(), gDeferredPoses.end(), this));
}

void Collider::SyncOwnPose()
{
    if (!m_PoseDeferred)
        return;
    // Taken off the list first, so the next sync does not set the same pose again.
    ForgetDeferredPose();
    SetGlobalPoseFromTransform();
}

void Collider::SyncDeferredPoses()
{
    // Taken out first: a pose set never defers another, but the list is left whole whatever it does.
    std::vector<Collider*> moved;
    moved.swap(gDeferredPoses);
    for (Collider* collider : moved)
    {
        collider->m_PoseDeferred = false;
        collider->SetGlobalPoseFromTransform();
    }
    // Clearing keeps the capacity, which is what makes the swap below worth doing.
    moved.clear();
    if (gDeferredPoses.empty())
        gDeferredPoses.swap(moved); // keeps the list's storage from one frame to the next
}

void Collider::TransformChanged(int changeMask)
{
    // Only a new parent can change which body the upward search finds, so other moves skip the
    // search.
    if (m_Shape == nullptr || (changeMask & Transform::kParentChanged) == 0)
        return;
    // Compares the body the shape is in now with the one it would get if built afresh, and
    // rebuilds only when they differ.
    if (GetRigidbody() != FindNewAttachedRigidbody(nullptr))
        ReCreate();
}

void Collider::CommonTransformChanged(int changeMask, bool massOnColliderBit)
{
    // May rebuild the collider, so the shape and the body are read only after it.
    Collider::TransformChanged(changeMask);
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        // A new scale re-sizes the shape now, around the pose it is given now.
        if ((changeMask & Transform::kScaleChanged) == 0)
            DeferPose();
        else
        {
            ForgetDeferredPose();
            SetGlobalPoseFromTransform();
        }
    }
    else
    {
        Transform* bodyTransform = body->GetGameObject()->QueryComponent<Transform>();
        Matrix4x4f relative;
        // When the relative matrix is not finite, the shape keeps its last local pose.
        if (bodyTransform != nullptr && GetRelativeMatrix(GetTransform(), *bodyTransform, relative))
            m_Shape->setLocalPose(MatrixToNxMat34(relative));
        const bool colliderBit = massOnColliderBit && (changeMask & kColliderChangedBit) != 0;
        // On the body's own object a plain move carries body and shape together and the mass
        // distribution stays the same. A collider on a child object, a new scale or a changed
        // collider can shift it.
        if (body->GetGameObject() != GetGameObject() || (changeMask & Transform::kScaleChanged) != 0 || colliderBit)
            UpdateRigidbodyMass();
    }
    if ((changeMask & Transform::kScaleChanged) != 0)
        ScaleChanged();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    // The flag is set first because CreateShapeIfNeeded reads it. Disabling therefore ends with
    // the old shape released and no new one built.
    Cleanup();
    CreateShapeIfNeeded();
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    m_Material = material;
    if (m_Shape != nullptr)
        m_Shape->setMaterial(GetMaterialIndex());
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager, rays are taken to hit triggers, the same choice as in FinalizeCreate.
    const bool hitTriggers = manager == nullptr || manager->GetRaycastsHitTriggers();
    m_Shape->setFlag(PhysicsKit::kShapeTrigger, trigger);
    // Written in both directions, so a collider that stops being a trigger can be hit by rays
    // again.
    m_Shape->setFlag(PhysicsKit::kShapeDisableRaycasting, trigger && !hitTriggers);
    UpdateRigidbodyMass();
}

void Collider::LayersChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGroup(UInt16(GetGameObject()->GetLayer()));
}

void Collider::OnMessageMaskChanged(UInt32 mask)
{
    // Limited to static colliders, since a body's actor is shared and its group is not for one
    // collider to decide.
    if (m_Shape != nullptr && GetRigidbody() == nullptr)
        m_Shape->getActor().setGroup(ActorGroupForMask(mask));
}

AABB Collider::GetBounds()
{
    // Without a shape the result is a box of zero size at the transform's position.
    if (m_Shape == nullptr)
        return AABB(GetTransform().GetPosition(), Vector3f(0, 0, 0));
    // A move may still be waiting in the deferred list, and the kit would measure the old place.
    SyncOwnPose();
    PhysicsKit::Vec3 min, max;
    m_Shape->getWorldBounds(min, max);
    const Vector3f lo = FromKit(min), hi = FromKit(max);
    // Corners (0, 0, 0) and (2, 4, 6) give centre (1, 2, 3) and half size (1, 2, 3).
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

bool Collider::Raycast(const Ray& ray, float distance, RaycastHit& hit)
{
    if (m_Shape == nullptr)
        return false;
    // The kit is given the largest finite distance in place of infinity.
    if (distance == std::numeric_limits<float>::infinity())
        distance = std::numeric_limits<float>::max();
    SyncOwnPose();
    PhysicsKit::RaycastHit kitHit;
    // On a miss the caller's hit is left untouched.
    if (!m_Shape->raycast(ToKit(ray), distance, kitHit))
        return false;
    ConvertRaycastHit(kitHit, hit);
    return true;
}
