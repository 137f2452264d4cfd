#pragma once
// The Bullet side of the kit's objects, shared by the kit's sources only.
#include <cstddef>
#include <cstdint>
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
    // Pairs of two static actors the broadphase proposed (and this refused):
    // the broadphase below never should, as they cost the square of the
    // static actors that move together.
    mutable std::size_t staticPairsProposed = 0;
};

// Bullet's tree broadphase files a proxy that moves with the moving ones and
// pairs it with every proxy it overlaps there, so static actors that scripts
// move (walking characters' colliders, moving together along one path) were
// paired with each other, all to be refused, at a cost that grows with the
// square of their number; and a tree re-sorted around many boxes at one spot
// degenerates into a chain that each move walks. So static actors' proxies
// are kept apart: those that stayed put in a tree of their own, new ones and
// those that moved in a plain list, which nothing walks for pairs among
// themselves. A
// static proxy is paired only with the base's moving and resting sets, and a
// proxy of those sets with the static tree and list too. Ray and box queries
// see all of them. Every step and every ray walks the list, so a proxy whose
// volume stayed as it was for a few steps (a collider placed once, as a long
// wave's waiting figures are) goes into the tree.
struct Broadphase : btDbvtBroadphase
{
    ~Broadphase() override;
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    // The stages of static actors' proxies: none of the base's stage lists.
    static constexpr int kStaticStage = STAGECOUNT + 1;
    static constexpr int kMovedStaticStage = STAGECOUNT + 2;
    // Steps a moved static proxy's volume stays put before it is filed in the tree again.
    static constexpr uint64_t kStepsToSettle = 4;
    // Returned together, this many rebuild the tree rather than join it one by
    // one: many boxes at one spot would chain a tree grown one leaf at a time.
    static constexpr std::size_t kSettledRebuild = 64;

    // Static proxies in the moved list: what a step and every ray walk.
    std::size_t MovedStaticCount() const { return m_moved.size(); }
    // The longest path from the static tree's root to a leaf: what a query
    // that reaches one leaf walks.
    int StaticTreeDepth() const { return m_statics.m_root != nullptr ? btDbvt::maxdepth(m_statics.m_root) : 0; }

private:
    void PairWithSets(btDbvtProxy* proxy);
    void PairWithStatics(btDbvtProxy* proxy);
    void AddPair(btDbvtProxy* a, btDbvtProxy* b);
    void ToMovedList(btDbvtProxy* proxy);
    void AddToMovedList(btDbvtProxy* proxy);
    void RemoveFromMovedList(btDbvtProxy* proxy);
    void GrowMovedBounds(const btDbvtVolume& volume);
    void SettleMovedStatics();
    btDbvt m_statics;
    // Moved static proxies; each keeps a node of its own, in no tree, whose
    // volume (its box, fattened along its move) the base's pair clean-up reads.
    std::vector<btDbvtProxy*> m_moved;
    struct MovedEntry
    {
        std::size_t index;
        uint64_t lastChange; // the step count when its volume last changed
    };
    std::unordered_map<const btDbvtProxy*, MovedEntry> m_movedIndex;
    uint64_t m_steps = 0;
    btDbvtVolume m_movedBounds = btDbvtVolume::FromCR(btVector3(0, 0, 0), 0);
    bool m_movedBoundsValid = false;
    btAlignedObjectArray<const btDbvtNode*> m_staticRayStack;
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

// Static actors tell the broadphase of every change themselves (a move once
// before the next world read, with room to move on; a new shape or size at
// once), so a step recomputes the boxes of the other objects only: a scene
// of many static colliders that stay where they are costs a step nothing for
// them, and a moved one keeps the box with room it was given.
//
// Nor are static actors' objects in the world's list of objects, which a
// step walks several times besides the boxes (the island manager's passes
// that group bodies and store their sleep): static objects take no part in
// those but were walked with the rest, so each of a long wave's waiting
// figures cost every step. They are in the broadphase only, where the pairs
// with bodies and every ray and box query find them; a static object that
// is in no island keeps the tags Bullet gives static objects (-1).
class StepWorld : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // As addCollisionObject with the dynamics world's groups for static
    // objects, without the list.
    void AddStaticObject(btCollisionObject& object)
    {
        btVector3 lo, hi;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
        object.setBroadphaseHandle(getBroadphase()->createProxy(
            lo, hi, object.getCollisionShape()->getShapeType(), &object, btBroadphaseProxy::StaticFilter,
            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter, m_dispatcher1));
        ++staticObjects;
    }

    void RemoveStaticObject(btCollisionObject& object)
    {
        if (btBroadphaseProxy* proxy = object.getBroadphaseHandle())
        {
            getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, m_dispatcher1);
            getBroadphase()->destroyProxy(proxy, m_dispatcher1);
            object.setBroadphaseHandle(nullptr);
        }
        --staticObjects;
    }

    void updateAabbs() override
    {
        for (int i = 0; i < m_collisionObjects.size(); ++i)
        {
            btCollisionObject* object = m_collisionObjects[i];
            if (object->getInternalType() == btCollisionObject::CO_COLLISION_OBJECT && object->isStaticObject())
                continue;
            if (m_forceUpdateAllAabbs || object->isActive())
            {
                updateSingleAabb(object);
                ++boxUpdates;
            }
        }
    }

    // Only bodies can be kinematic: the world's loop over every object, the
    // static ones included, asks the bodies alone.
    void saveKinematicState(btScalar timeStep) override
    {
        for (Actor* actor : dynamicActors)
        {
            btRigidBody* body = actor->impl()->body;
            if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->saveKinematicState(timeStep);
        }
    }

    uint64_t boxUpdates = 0;
    // Static objects in the broadphase and not in the list.
    std::size_t staticObjects = 0;
    // The scene's actors with bodies, in the order they were made.
    std::vector<Actor*> dynamicActors;
};

struct Scene::Impl
{
    ReusedConfiguration configuration;
    btCollisionDispatcher dispatcher{configuration.own.get()};
    internal::Broadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld world{&dispatcher, &broadphase, &solver, configuration.own.get()};
    internal::OverlapFilter filter;
    btGhostPairCallback ghostPairs;
    // Each trigger shape's overlapping shapes after the last step.
    std::unordered_map<const Shape*, std::vector<Shape*>> triggerOverlaps;
    // Actor pairs (ordered by address) that touched after the last step.
    std::map<std::pair<const Actor*, const Actor*>, bool> touchingPairs;
    // Static actors moved since the last step or world query: their broadphase
    // entries are brought up to date once, before the world is next read.
    std::vector<Actor*> staleActors;
    // Shapes with the trigger flag: a step without any looks for none.
    size_t triggerShapes = 0;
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
