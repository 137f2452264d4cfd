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

struct Scene::Impl
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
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
    Impl()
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
