/*
 * Ties one kit actor to the component's stored settings and to its transform. AwakeAfterLoad makes
 * the actor through Create, pushes the stored settings into it, takes the pose from the transform
 * and joins the manager's depth list. Create and ReleaseActor are where m_Actor changes; both then
 * refresh the interpolation node, which is kept only beside an actor in the main scene. Later
 * transform changes arrive as a message in TransformChanged. Settings such as mass and drag are
 * stored even without an actor, so a later Create can use them.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Bits of the change mask that TransformChanged receives; they combine, so 3 means position and
// rotation together.
enum
{
    kTransformPosition = 1,
    kTransformRotation = 2,
    kTransformScale = 8,
    kTransformFromPhysicsAnimation = 16,
};

void OnTransformChangedMessage(Object* receiver, int, const MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.GetInt());
}

// Null when the component has no game object or the object has no Transform, so callers test the
// result.
Transform* TransformOf(const Zorva::Component& component)
{
    Zorva::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Depth first: a game object gets the message before its children do, and null children are
// skipped.
void SendToHierarchy(Transform& transform, const MessageIdentifier& message)
{
    if (Zorva::GameObject* gameObject = transform.GetGameObject())
        gameObject->SendMessageToComponents(message, MessageData());
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            SendToHierarchy(*child, message);
}

PhysicsKit::Vec3 Zero()
{
    return PhysicsKit::Vec3{};
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(Rigidbody, &Rigidbody::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

void Rigidbody::InitializeClass()
{
    RegisterMessageCallback(ClassID_Rigidbody, kTransformChanged, &OnTransformChangedMessage, ClassID_int);
}

// No actor exists until AwakeAfterLoad calls Create. The stored and applied detection modes start
// equal, so a mode loaded later shows up as a difference.
Rigidbody::Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode)
    : Zorva::Component(allocator, mode), m_DepthNode(this), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f),
      m_AngularDrag(0.05f), m_InMainScene(true), m_UseGravity(true), m_IsKinematic(false), m_Constraints(0),
      m_CollisionDetection(0), m_AppliedCollisionDetection(0), m_Interpolate(0), m_TransformDriven(0),
      m_InterpolationNode(nullptr)
{
}

// Colliders drop their shapes but are not rebuilt, since the body they would attach to is going
// away.
Rigidbody::~Rigidbody()
{
    ReleaseActor(false);
    if (m_DepthNode.IsInList())
        m_DepthNode.RemoveFromList();
}

// Does nothing when the wanted scene is missing or already holds the actor. Otherwise it builds a
// new actor there, from the old actor's state if there is one, else from the stored fields and the
// transform.
void Rigidbody::Create(bool active)
{
    PhysicsKit::Scene* scene = active ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene == nullptr)
        return;
    if (m_Actor != nullptr && m_InMainScene == active)
        return;
    PhysicsKit::BodyDesc body;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    body.solverIterationCount = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    PhysicsKit::ActorDesc desc;
    desc.body = &body;
    desc.userData = this;
    if (m_Actor != nullptr)
    {
        // Moving between scenes: velocities, mass and flags go along.
        m_Actor->saveBodyToDesc(body);
        // Set again because saving the old body fills the same description and may replace the
        // count chosen above.
        body.solverIterationCount = manager != nullptr ? manager->GetSolverIterationCount() : 6;
        // The pose must be read before the release below. That release also relies on
        // m_InMainScene still naming the old scene, which is why the flag changes only after the
        // new actor is made.
        desc.globalPose = m_Actor->getGlobalPose();
        ReleaseActor(true);
    }
    else
    {
        // Unit inertia is a starting value; UpdateMassDistribution replaces it once there are
        // solid shapes to compute from.
        body.massSpaceInertia = PhysicsKit::Vec3{1.0f, 1.0f, 1.0f};
        body.mass = m_Mass;
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        // The gravity flag is inverted: it is raised when gravity is off. Constraint bits are the
        // kit's own flag bits and go in unshifted, so a kinematic body without gravity and with
        // constraints 0x10 gets both flags plus 0x10.
        body.flags = (m_UseGravity ? 0u : UInt32(PhysicsKit::kBodyDisableGravity)) |
                     (m_IsKinematic ? UInt32(PhysicsKit::kBodyKinematic) : 0u) | UInt32(m_Constraints);
        if (Transform* transform = TransformOf(*this))
            desc.globalPose = PoseFromPositionRotation(transform->GetPosition(), transform->GetRotation());
    }
    m_Actor = scene->createActor(desc);
    m_InMainScene = active;
    // A new actor does not know which collision messages the game object handles, so its group is
    // derived again from the current mask.
    if (active && m_Actor != nullptr)
        if (Zorva::GameObject* gameObject = GetGameObject())
            OnMessageMaskChanged(gameObject->GetSupportedMessageMask());
    UpdateInterpolationNode();
}

// Detaches the colliders, frees the actor in the scene that holds it and takes the body off the
// manager's lists. With recreateColliders the same colliders are then asked to rebuild.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor == nullptr)
    {
        if (m_DepthNode.IsInList())
            m_DepthNode.RemoveFromList();
        return;
    }
    // Up to 499 colliders on the stack; more on the heap.
    Collider* onStack[499];
    std::vector<Collider*> onHeap;
    const std::vector<PhysicsKit::Shape*>& shapes = m_Actor->getShapes();
    const size_t count = shapes.size();
    Collider** colliders = onStack;
    if (count > 499)
    {
        onHeap.resize(count);
        colliders = onHeap.data();
    }
    // Pointers are copied out before any Cleanup, because the shape list is the actor's own and
    // may change as colliders remove their shapes.
    for (size_t i = 0; i < count; ++i)
        colliders[i] = static_cast<Collider*>(shapes[i]->userData);
    for (size_t i = 0; i < count; ++i)
        if (colliders[i] != nullptr)
            colliders[i]->Cleanup();
    PhysicsKit::Scene* scene = m_InMainScene ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene != nullptr)
        scene->releaseActor(*m_Actor);
    // Cleared before colliders are rebuilt, so none can reach the released actor through this
    // body.
    m_Actor = nullptr;
    if (recreateColliders)
        for (size_t i = 0; i < count; ++i)
            if (colliders[i] != nullptr)
                colliders[i]->RecreateIfEnabled(this);
    UpdateInterpolationNode();
    // With the old shapes gone, the stored mode counts as applied, and setting that same mode
    // again rebuilds nothing.
    m_AppliedCollisionDetection = m_CollisionDetection;
    if (m_DepthNode.IsInList())
        m_DepthNode.RemoveFromList();
}

void Rigidbody::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    const bool active = IsActive();
    Create(active);
    // Create leaves an actor already in the right scene alone and copies a moved one from its old
    // state. Freshly loaded fields therefore reach the actor through these setters.
    if ((mode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationNode();
    // An actor moved between scenes keeps its old pose, so the transform's pose is applied on
    // activation. This follows SetIsKinematic, which clears m_TransformDriven, so that a kinematic
    // body ends up marked as driven.
    if (active)
        UpdatePoseFromTransform();
    if (m_Actor != nullptr && !IsKinematic())
        m_TransformDriven = 0;
    // Sent after Create, so colliders on this object and below it find an actor when they rebuild.
    if ((mode & 8) != 0)
        if (Transform* transform = TransformOf(*this))
            SendToHierarchy(*transform, kForceRecreateCollider);
    UpdateDepthOrder();
}

// With an actor the defaults go through the setters so that the kit sees them too; without one the
// fields alone are set.
void Rigidbody::Reset()
{
    Super::Reset();
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
    }
    m_Interpolate = 0;
}

void Rigidbody::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // For destruction the actor is not moved to the inactive scene; the destructor releases it
    // where it is.
    if (mode != kDeactivateForDestruction)
        Create(false);
    // Create unlinks the node only when it releases an actor, so the destruction path needs this.
    if (m_DepthNode.IsInList())
        m_DepthNode.RemoveFromList();
}

void Rigidbody::OnMessageMaskChanged(UInt32 mask)
{
    if (m_Actor == nullptr)
        return;
    // Stay outranks enter and exit: a mask with both gives group 2, enter or exit alone gives 1,
    // neither gives 0.
    m_Actor->setGroup((mask & kSupportsCollisionStay) != 0 ? 2 : ((mask & kSupportsCollisionEnterExit) != 0 ? 1 : 0));
}

// Carries a transform change to the actor, touching just the parts that changed. Kinematic and
// sleeping bodies accept changes even while the manager has transform messages disabled.
void Rigidbody::TransformChanged(int changeMask)
{
    if (m_Actor == nullptr)
        return;
    const bool kinematic = IsKinematic();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The manager's own write-back and interpolation: an awake dynamic body ignores them.
    if (manager != nullptr && !manager->GetColliderTransformMessagesEnabled() && !kinematic && !m_Actor->isSleeping())
        return;
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    // Picks one of three updates. Mask 3 or any mask with 8 sets the whole pose, 2 sets rotation
    // alone, 1 sets position alone, and 16 by itself returns without touching the actor.
    const bool whole = (changeMask & (kTransformPosition | kTransformRotation)) ==
                           (kTransformPosition | kTransformRotation) ||
                       (changeMask & kTransformScale) != 0;
    const bool rotate = !whole && (changeMask & kTransformRotation) != 0;
    const bool move = !whole && !rotate && (changeMask & kTransformPosition) != 0;
    if (!whole && !rotate && !move)
        return;
    const PhysicsKit::Mat34 pose = PoseFromPositionRotation(position, rotation);
    auto teleport = [&]
    {
        if (whole)
            m_Actor->setGlobalPose(pose);
        else if (rotate)
            m_Actor->setGlobalOrientationQuat(ToKit(rotation));
        else
            m_Actor->setGlobalPosition(ToKit(position));
    };
    if (kinematic)
    {
        // A change from physics animation skips the direct set and issues only the move: mask 19
        // moves the whole pose, while mask 3 sets it first and then moves.
        if ((changeMask & kTransformFromPhysicsAnimation) == 0)
            teleport();
        if (whole)
            m_Actor->moveGlobalPose(pose);
        else if (rotate)
            m_Actor->moveGlobalOrientationQuat(ToKit(rotation));
        else
            m_Actor->moveGlobalPosition(ToKit(position));
        m_TransformDriven = 1;
        return;
    }
    teleport();
    // Tells the manager that the pose was placed from outside, so the node's previous pose is no
    // longer a valid start for blending.
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
}

void Rigidbody::UpdatePoseFromTransform()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PhysicsKit::Mat34 pose = PoseFromPositionRotation(transform->GetPosition(), transform->GetRotation());
    m_Actor->setGlobalPose(pose);
    if (IsKinematic())
    {
        // The move target is set to the same pose, so that no earlier target remains in force.
        m_Actor->moveGlobalPose(pose);
        m_TransformDriven = 1;
    }
}

// One solid shape is enough for the kit to work out centre and inertia, scaled to m_Mass. With no
// shapes or only triggers, the mass is set directly, with the centre at the origin and unit
// inertia.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    for (const PhysicsKit::Shape* shape : m_Actor->getShapes())
        if (!shape->isTrigger())
        {
            m_Actor->updateMassFromShapes(0.0f, m_Mass);
            return;
        }
    m_Actor->setMass(m_Mass);
    m_Actor->setCMassOffsetLocalPosition(Zero());
    m_Actor->setMassSpaceInertiaTensor(PhysicsKit::Vec3{1.0f, 1.0f, 1.0f});
}

// Makes or deletes the node to match the current state, so call it after changing m_Interpolate,
// m_Actor or m_InMainScene. Repeated calls change nothing.
void Rigidbody::UpdateInterpolationNode()
{
    const bool needed = m_Interpolate != 0 && m_Actor != nullptr && m_InMainScene;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (needed && m_InterpolationNode == nullptr && manager != nullptr)
    {
        m_InterpolationNode = new InterpolationNode();
        m_InterpolationNode->body = this;
        manager->AddInterpolationNode(*m_InterpolationNode);
    }
    else if (!needed && m_InterpolationNode != nullptr)
    {
        // Unlinked before the delete, so the manager's list keeps no pointer to freed memory.
        if (m_InterpolationNode->node.IsInList())
            m_InterpolationNode->node.RemoveFromList();
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
    }
}

// The node is taken out first because the transform's depth may have changed since it was filed.
// Bodies in the inactive scene stay unlisted.
void Rigidbody::UpdateDepthOrder()
{
    if (m_DepthNode.IsInList())
        m_DepthNode.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    Transform* transform = TransformOf(*this);
    if (m_Actor != nullptr && m_InMainScene && manager != nullptr && transform != nullptr)
        manager->AddToDepthList(transform->GetDepth(), m_DepthNode);
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    UpdateMassDistribution();
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    if (m_Actor == nullptr)
        return;
    if (use)
    {
        m_Actor->clearBodyFlag(PhysicsKit::kBodyDisableGravity);
        // Woken so that a sleeping body responds to the gravity it has just regained.
        m_Actor->wakeUp(0.4f);
    }
    else
        m_Actor->raiseBodyFlag(PhysicsKit::kBodyDisableGravity);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    if (kinematic)
        m_Actor->raiseBodyFlag(PhysicsKit::kBodyKinematic);
    else
        m_Actor->clearBodyFlag(PhysicsKit::kBodyKinematic);
    UpdateInterpolationNode();
    // Cleared for either value; TransformChanged or UpdatePoseFromTransform marks a kinematic body
    // as driven again.
    m_TransformDriven = 0;
}

void Rigidbody::SetConstraints(int constraints)
{
    // Keeps bits 1 to 6, so 0xFF is stored as 0x7E and cannot disturb other body flags. All six
    // are cleared before raising, so dropped constraints do not linger.
    m_Constraints = constraints & 0x7E;
    if (m_Actor == nullptr)
        return;
    m_Actor->clearBodyFlag(0x7E);
    m_Actor->raiseBodyFlag(UInt32(m_Constraints));
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the applied mode, not the stored one: after loading mode 1 the field already
    // holds 1, but the applied 0 still triggers the rebuild.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // Collected first, since ReCreate may alter the shape list being walked.
    std::vector<Collider*> colliders;
    for (const PhysicsKit::Shape* shape : m_Actor->getShapes())
        colliders.push_back(static_cast<Collider*>(shape->userData));
    for (Collider* collider : colliders)
        if (collider != nullptr)
            collider->ReCreate();
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = UInt8(interpolation);
    UpdateInterpolationNode();
}

// Reads the actor's flag, so it is false without an actor even when m_IsKinematic is true.
bool Rigidbody::IsKinematic() const
{
    return m_Actor != nullptr && m_Actor->readBodyFlag(PhysicsKit::kBodyKinematic);
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->isSleeping();
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPosition()) : Vector3f(0, 0, 0);
}

// Without an actor the result is all zeros, which is not the identity rotation.
Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalOrientationQuat()) : Quaternionf(0, 0, 0, 0);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : 0.0f;
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToKit(velocity));
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ToKit(velocity));
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body gets pose and move target together and stops counting as transform driven;
    // a dynamic one flags its interpolation node instead.
    if (IsKinematic())
    {
        m_Actor->setGlobalPosition(ToKit(position));
        m_Actor->moveGlobalPosition(ToKit(position));
        m_TransformDriven = 0;
        return;
    }
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
    m_Actor->setGlobalPosition(ToKit(position));
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    if (IsKinematic())
    {
        m_Actor->setGlobalOrientationQuat(ToKit(rotation));
        m_Actor->moveGlobalOrientationQuat(ToKit(rotation));
        m_TransformDriven = 0;
        return;
    }
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
    m_Actor->setGlobalOrientationQuat(ToKit(rotation));
}

// Ignored for kinematic bodies. The mode is cast unchecked, so callers must pass a valid ForceMode
// value; the same holds for the three methods below.
void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->addForce(ToKit(force), PhysicsKit::ForceMode(mode), true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->addLocalForce(ToKit(force), PhysicsKit::ForceMode(mode), true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->addTorque(ToKit(torque), PhysicsKit::ForceMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->addLocalTorque(ToKit(torque), PhysicsKit::ForceMode(mode), true);
}
