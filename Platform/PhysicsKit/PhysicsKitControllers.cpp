// Capsule character controllers: Bullet's kinematic character with its
// ghost object keeps the controller's position; a kinematic actor with one
// capsule shape stands for it in contacts, triggers and ray casts.
#include <algorithm>
#include <cmath>
#include <new>

#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

namespace PhysicsKit
{
// The character keeps plain pointers to the ghost and the capsule. Members are destroyed in
// reverse order, so it must stay declared last to go first.
struct Controller::Impl
{
    std::unique_ptr<btPairCachingGhostObject> ghost;
    std::unique_ptr<btCapsuleShapeZ> shape; // Bullet's character turns +Z to its up axis
    std::unique_ptr<btKinematicCharacterController> character;
};

namespace
{
bool Finite(double v)
{
    return std::isfinite(v);
}
btVector3 ToBt(const ExtendedVec3& v)
{
    return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z));
}
// Only the translation is filled in; the rotation stays as Mat34's constructor leaves it.
Mat34 PoseAt(const ExtendedVec3& v)
{
    Mat34 pose;
    pose.t = Vec3{float(v.x), float(v.y), float(v.z)};
    return pose;
}
} // namespace

// Finiteness is checked first, so the comparisons never meet a NaN. The up direction must be 1
// because RebuildCharacter builds every character with +Y up; slopeLimit need only be finite,
// since it is clamped there.
bool CapsuleControllerDesc::isValid() const
{
    const double values[] = {position.x, position.y, position.z, radius, height, slopeLimit, skinWidth, stepOffset};
    for (double v : values)
        if (!Finite(v))
            return false;
    return radius > 0.0f && height > 0.0f && skinWidth >= 0.0f && stepOffset >= 0.0f && upDirection == 1;
}

// The order matters: RebuildCharacter takes the position from the ghost's transform, and the ghost
// needs its capsule before the world can compute a box for it.
Controller::Controller(Scene& scene, const CapsuleControllerDesc& desc, Actor& actor)
    : m_Scene(&scene), m_Desc(desc), m_Actor(&actor), m_Position(desc.position), m_Filtered(desc.position),
      m_Impl(std::make_unique<Impl>())
{
    m_Impl->ghost = std::make_unique<btPairCachingGhostObject>();
    m_Impl->ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    m_Impl->ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(desc.position)));
    RebuildCharacter();
    // The mask leaves out CharacterFilter, so by Bullet's usual group and mask test two
    // controllers' ghosts don't pair with each other.
    m_Scene->impl()->world.addCollisionObject(m_Impl->ghost.get(), btBroadphaseProxy::CharacterFilter,
                                             btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
}

// The ghost leaves the world before m_Impl frees it. The controller owns its actor and gives it
// back to the scene here.
Controller::~Controller()
{
    m_Scene->impl()->world.removeCollisionObject(m_Impl->ghost.get());
    m_Scene->releaseActor(*m_Actor);
}

// Builds the capsule and character anew from m_Desc at the ghost's present position. The old
// character goes first, as it points at the capsule about to be replaced.
void Controller::RebuildCharacter()
{
    Impl& c = *m_Impl;
    const btTransform pose = c.ghost->getWorldTransform();
    c.character.reset();
    c.shape = std::make_unique<btCapsuleShapeZ>(m_Desc.radius, m_Desc.height);
    c.ghost->setCollisionShape(c.shape.get());
    c.character = std::make_unique<btKinematicCharacterController>(c.ghost.get(), c.shape.get(), m_Desc.stepOffset,
                                                                   btVector3(0, 1, 0));
    // slopeLimit is the cosine of the steepest slope: 0.707 gives about 45 degrees. The clamp
    // keeps acos from returning NaN.
    c.character->setMaxSlope(std::acos(std::clamp(m_Desc.slopeLimit, -1.0f, 1.0f)));
    c.character->warp(pose.getOrigin());
    // The handle is null while the constructor runs; after a later resize the world needs the new
    // capsule's box.
    if (c.ghost->getBroadphaseHandle() != nullptr)
        m_Scene->impl()->world.updateSingleAabb(c.ghost.get());
}

// A position that isn't finite is ignored. m_Position keeps the value asked for, while m_Filtered
// is read back from the ghost by Update.
void Controller::setPosition(const ExtendedVec3& position)
{
    if (!Finite(position.x) || !Finite(position.y) || !Finite(position.z))
        return;
    m_Position = position;
    m_Impl->character->warp(ToBt(position));
    m_Scene->impl()->world.updateSingleAabb(m_Impl->ghost.get());
    Update();
}

// The ghost leads and the actor follows: anything that moves the ghost must be followed by this
// call before the actor shows it.
void Controller::Update()
{
    const btVector3 at = m_Impl->ghost->getWorldTransform().getOrigin();
    m_Filtered = ExtendedVec3{at.x(), at.y(), at.z()};
    m_Actor->setGlobalPose(PoseAt(m_Filtered));
}

// Changes one bit of the actor's flags and keeps the rest: kinematic 2 becomes 6 when disabled and
// 2 again when enabled. The ghost's flags are untouched.
void Controller::setCollision(bool enabled)
{
    m_Collision = enabled;
    btCollisionObject& object = *m_Actor->impl()->object;
    const int flags = object.getCollisionFlags();
    object.setCollisionFlags(enabled ? (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE)
                                     : (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE));
}

// The actor's shape and the ghost's capsule are separate objects, so both are resized. Index 0
// exists because createController accepts only an actor with exactly one shape.
void Controller::setRadius(float radius)
{
    if (!std::isfinite(radius) || radius <= 0.0f)
        return;
    m_Desc.radius = radius;
    m_Actor->getShapes()[0]->setRadius(radius);
    RebuildCharacter();
}

void Controller::setHeight(float height)
{
    if (!std::isfinite(height) || height <= 0.0f)
        return;
    m_Desc.height = height;
    m_Actor->getShapes()[0]->setHeight(height);
    RebuildCharacter();
}

Controller* ControllerManager::createController(Scene* scene, const CapsuleControllerDesc& desc)
{
    if (scene == nullptr || !desc.isValid())
        return nullptr;
    BodyDesc body;
    body.flags = kBodyKinematic | kBodyDisableGravity;
    ShapeDesc shape;
    shape.type = kShapeCapsule;
    shape.radius = desc.radius;
    shape.height = desc.height;
    ActorDesc actorDesc;
    actorDesc.body = &body;
    actorDesc.globalPose = PoseAt(desc.position);
    actorDesc.shapes.push_back(&shape);
    Actor* actor = scene->createActor(actorDesc);
    if (actor == nullptr || actor->getShapes().size() != 1)
    {
        if (actor != nullptr)
            scene->releaseActor(*actor);
        return nullptr;
    }
    // The memory comes from the user's allocator, hence the placement new here and the explicit
    // destructor call and free in releaseController. Until a controller exists to own the actor,
    // each failure must release it.
    void* memory = m_Allocator->malloc(sizeof(Controller));
    if (memory == nullptr)
    {
        scene->releaseActor(*actor);
        return nullptr;
    }
    Controller* controller = new (memory) Controller(*scene, desc, *actor);
    m_Controllers.push_back(controller);
    return controller;
}

// A controller that isn't in this manager's list is left alone.
void ControllerManager::releaseController(Controller& controller)
{
    auto it = std::find(m_Controllers.begin(), m_Controllers.end(), &controller);
    if (it == m_Controllers.end())
        return;
    m_Controllers.erase(it);
    controller.~Controller();
    m_Allocator->free(&controller);
}

void ControllerManager::updateControllers()
{
    for (Controller* controller : m_Controllers)
        controller->Update();
}

// releaseController erases from the list, so the loop takes the last one until none remain. Each
// controller's destructor uses its scene, which must therefore outlive the manager.
ControllerManager::~ControllerManager()
{
    while (!m_Controllers.empty())
        releaseController(*m_Controllers.back());
}

ControllerManager* CreateControllerManager(UserAllocator* allocator)
{
    return allocator != nullptr ? new ControllerManager(*allocator) : nullptr;
}

void ReleaseControllerManager(ControllerManager* manager)
{
    delete manager;
}
} // namespace PhysicsKit
