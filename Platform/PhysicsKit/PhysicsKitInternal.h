#pragma once
// The Bullet side of the kit's objects, shared by the kit's sources only.
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace PhysicsKit
{
namespace internal
{
inline btVector3 ToBt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 FromBt(const btVector3& v)
{
    return Vec3{v.x(), v.y(), v.z()};
}

// The trigger shape whose overlaps are being gathered: its pairs are tested
// though it is a trigger.
extern const Shape* gTriggerQuery;

// Bodies and static actors pair up unless both are static; ghost objects
// (controllers' characters) pair with nothing.
struct OverlapFilter : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};
} // namespace internal

struct Shape::Impl
{
    std::unique_ptr<btCollisionShape> shape;
    btTransform local;
    Vec3 halfExtents;
    float radius = 0.0f;
    float height = 0.0f;
};

struct Actor::Impl
{
    std::unique_ptr<btCollisionObject> object;
    btRigidBody* body = nullptr; // the object, for bodies
    std::unique_ptr<btCompoundShape> compound;
    btTransform massFrame = btTransform::getIdentity(); // centre of mass in the actor's frame
    btTransform pose = btTransform::getIdentity();      // static actors
    bool broadphaseStale = false;                       // moved since the broadphase last saw it
    // A moved static actor's box in the broadphase: its own box stretched
    // along its last moves, so that the moves to come stay inside it.
    bool reachValid = false;
    btVector3 reachMin, reachMax;
    btVector3 lastCentre; // the own box's centre at the last world read
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
};

// A scene's collision configuration: Bullet's pools of contact manifolds and
// pair algorithms, megabytes that are zeroed when made. A released scene hands
// its configuration to the SDK, and the next scene made takes it: by then the
// world that used it is gone and every pooled item is back in its pool. Being
// the first member of the scene's parts it is handed back after the others
// are destroyed.
struct ReusedConfiguration
{
    explicit ReusedConfiguration(std::unique_ptr<btDefaultCollisionConfiguration>& spare)
        : spare(spare), own(spare ? std::move(spare) : std::make_unique<btDefaultCollisionConfiguration>())
    {
    }
    ~ReusedConfiguration()
    {
        if (!spare)
            spare = std::move(own);
    }
    ReusedConfiguration(const ReusedConfiguration&) = delete;
    ReusedConfiguration& operator=(const ReusedConfiguration&) = delete;
    std::unique_ptr<btDefaultCollisionConfiguration>& spare;
    std::unique_ptr<btDefaultCollisionConfiguration> own;
};

struct Scene::Impl
{
    ReusedConfiguration configuration;
    btCollisionDispatcher dispatcher{configuration.own.get()};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, configuration.own.get()};
    internal::OverlapFilter filter;
    btGhostPairCallback ghostPairs;
    // Each trigger shape's overlapping shapes after the last step.
    std::unordered_map<const Shape*, std::vector<Shape*>> triggerOverlaps;
    // Actor pairs (ordered by address) that touched after the last step.
    std::map<std::pair<const Actor*, const Actor*>, bool> touchingPairs;
    // Static actors moved since the last step or world query: their broadphase
    // entries are brought up to date once, before the world is next read.
    std::vector<Actor*> staleActors;
    void (*beforeWorldRead)(void*) = nullptr;
    void* beforeWorldReadContext = nullptr;
    explicit Impl(std::unique_ptr<btDefaultCollisionConfiguration>& spareConfiguration)
        : configuration(spareConfiguration)
    {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    }
};

struct Joint::Impl
{
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    btJointFeedback feedback;
};
} // namespace PhysicsKit
