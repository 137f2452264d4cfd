// The kit's broadphase: Bullet's tree broadphase with static actors' proxies
// kept apart (PhysicsKitInternal.h says why).
#include <LinearMath/btAabbUtil2.h>

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

namespace PhysicsKit
{
namespace internal
{
namespace
{
bool IsStaticActor(const void* client)
{
    const auto* object = static_cast<const btCollisionObject*>(client);
    if (object == nullptr || btGhostObject::upcast(object) != nullptr)
        return false;
    const auto* actor = static_cast<const Actor*>(object->getUserPointer());
    return actor != nullptr && !actor->isDynamic();
}

bool IsStatic(const btDbvtProxy* proxy)
{
    return proxy->stage == Broadphase::kStaticStage || proxy->stage == Broadphase::kMovedStaticStage;
}

// Hands each leaf met to a function of its proxy.
template <typename Visit>
struct LeafVisitor : btDbvt::ICollide
{
    explicit LeafVisitor(Visit visit) : visit(visit) {}
    void Process(const btDbvtNode* leaf) override { visit(static_cast<btDbvtProxy*>(leaf->data)); }
    Visit visit;
};

template <typename Visit>
LeafVisitor<Visit> Visitor(Visit visit)
{
    return LeafVisitor<Visit>(visit);
}

bool SameVolume(const btDbvtVolume& a, const btDbvtVolume& b)
{
    return a.Mins() == b.Mins() && a.Maxs() == b.Maxs();
}
} // namespace

Broadphase::~Broadphase()
{
    // The world destroys its proxies first; what is left is only their nodes.
    for (btDbvtProxy* proxy : m_moved)
        btAlignedFree(proxy->leaf);
}

void Broadphase::AddPair(btDbvtProxy* a, btDbvtProxy* b)
{
    if (a == b)
        return;
    if (a > b)
        btSwap(a, b);
    m_paircache->addOverlappingPair(a, b);
    ++m_newpairs;
}

void Broadphase::PairWithSets(btDbvtProxy* proxy)
{
    auto pair = Visitor([this, proxy](btDbvtProxy* other) { AddPair(proxy, other); });
    m_sets[0].collideTV(m_sets[0].m_root, proxy->leaf->volume, pair);
    m_sets[1].collideTV(m_sets[1].m_root, proxy->leaf->volume, pair);
}

void Broadphase::PairWithStatics(btDbvtProxy* proxy)
{
    auto pair = Visitor([this, proxy](btDbvtProxy* other) { AddPair(proxy, other); });
    m_statics.collideTV(m_statics.m_root, proxy->leaf->volume, pair);
    for (btDbvtProxy* other : m_moved)
        if (Intersect(other->leaf->volume, proxy->leaf->volume))
            AddPair(proxy, other);
}

void Broadphase::GrowMovedBounds(const btDbvtVolume& volume)
{
    if (m_movedBoundsValid)
        Merge(m_movedBounds, volume, m_movedBounds);
    else
        m_movedBounds = volume;
    m_movedBoundsValid = true;
}

void Broadphase::ToMovedList(btDbvtProxy* proxy)
{
    const btDbvtVolume volume = proxy->leaf->volume;
    m_statics.remove(proxy->leaf);
    auto* node = static_cast<btDbvtNode*>(btAlignedAlloc(sizeof(btDbvtNode), 16));
    *node = btDbvtNode();
    node->volume = volume;
    node->data = proxy;
    proxy->leaf = node;
    proxy->stage = kMovedStaticStage;
    m_movedIndex[proxy] = m_moved.size();
    m_moved.push_back(proxy);
    GrowMovedBounds(volume);
}

void Broadphase::RemoveFromMovedList(btDbvtProxy* proxy)
{
    const std::size_t index = m_movedIndex[proxy];
    btDbvtProxy* last = m_moved.back();
    m_moved[index] = last;
    m_movedIndex[last] = index;
    m_moved.pop_back();
    m_movedIndex.erase(proxy);
    btAlignedFree(proxy->leaf);
    proxy->leaf = nullptr;
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                           btDispatcher* dispatcher)
{
    if (!IsStaticActor(userPtr))
    {
        auto* proxy = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(
            aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher));
        PairWithStatics(proxy);
        return proxy;
    }
    auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->stage = kStaticStage;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_statics.insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    PairWithSets(proxy);
    return proxy;
}

void Broadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher)
{
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    if (!IsStatic(proxy))
    {
        btDbvtBroadphase::destroyProxy(absproxy, dispatcher);
        return;
    }
    if (proxy->stage == kStaticStage)
        m_statics.remove(proxy->leaf);
    else
        RemoveFromMovedList(proxy);
    m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
    btAlignedFree(proxy);
    m_needcleanup = true;
}

// A static proxy's volume follows its box as a moving one's leaf does in
// Bullet's set: fattened along the move, so that small moves change nothing,
// and paired again with the other two sets when it changed. Its first move
// takes it from the static tree to the moved list.
void Broadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* dispatcher)
{
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    if (!IsStatic(proxy))
    {
        // The base pairs it within its own sets when its leaf changes; the
        // static proxies are paired here on the same condition.
        const btDbvtNode* leafBefore = proxy->leaf;
        const btDbvtVolume volumeBefore = proxy->leaf->volume;
        btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
        if (proxy->leaf != leafBefore || !SameVolume(proxy->leaf->volume, volumeBefore))
            PairWithStatics(proxy);
        return;
    }
    btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    btDbvtVolume& volume = proxy->leaf->volume;
    const bool inside = volume.Contain(box);
    const btVector3 delta = aabbMin - proxy->m_aabbMin;
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    if (inside)
        return;
    if (proxy->stage == kStaticStage)
        ToMovedList(proxy);
    btDbvtVolume& moved = proxy->leaf->volume;
    if (Intersect(moved, box))
    {
        btVector3 velocity((aabbMax - aabbMin) / 2 * m_prediction);
        for (int axis = 0; axis < 3; ++axis)
            if (delta[axis] < 0)
                velocity[axis] = -velocity[axis];
        box.Expand(btVector3(gDbvtMargin, gDbvtMargin, gDbvtMargin));
        box.SignedExpand(velocity);
    }
    moved = box;
    GrowMovedBounds(moved);
    m_needcleanup = true;
    PairWithSets(proxy);
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                         const btVector3& aabbMin, const btVector3& aabbMax)
{
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
    auto process = Visitor([&rayCallback](btDbvtProxy* proxy) { rayCallback.process(proxy); });
    m_statics.rayTestInternal(m_statics.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse,
                              rayCallback.m_signs, rayCallback.m_lambda_max, aabbMin, aabbMax, m_staticRayStack,
                              process);
    // The tree's own test for each volume of the list: grown by the ray's box.
    for (btDbvtProxy* proxy : m_moved)
    {
        btVector3 bounds[2] = {proxy->leaf->volume.Mins() - aabbMax, proxy->leaf->volume.Maxs() - aabbMin};
        btScalar tmin = 1;
        if (btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, tmin, 0,
                       rayCallback.m_lambda_max))
            rayCallback.process(proxy);
    }
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback)
{
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
    const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    auto process = Visitor([&callback](btDbvtProxy* proxy) { callback.process(proxy); });
    m_statics.collideTV(m_statics.m_root, box, process);
    for (btDbvtProxy* proxy : m_moved)
        if (Intersect(proxy->leaf->volume, box))
            callback.process(proxy);
}

// The moved list's part is a box that holds every volume it had since the
// last step: rays clipped to it are never too short.
void Broadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const
{
    const btDbvtVolume* parts[] = {m_sets[0].m_root != nullptr ? &m_sets[0].m_root->volume : nullptr,
                                   m_sets[1].m_root != nullptr ? &m_sets[1].m_root->volume : nullptr,
                                   m_statics.m_root != nullptr ? &m_statics.m_root->volume : nullptr,
                                   m_movedBoundsValid ? &m_movedBounds : nullptr};
    bool any = false;
    btDbvtVolume bounds = btDbvtVolume::FromCR(btVector3(0, 0, 0), 0);
    for (const btDbvtVolume* part : parts)
    {
        if (part == nullptr)
            continue;
        if (any)
            Merge(bounds, *part, bounds);
        else
            bounds = *part;
        any = true;
    }
    aabbMin = bounds.Mins();
    aabbMax = bounds.Maxs();
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher)
{
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    m_statics.optimizeIncremental(1 + (m_statics.m_leaves * m_dupdates) / 100);
    // The moved list's bounds shrink back to what its volumes hold now.
    m_movedBoundsValid = false;
    for (btDbvtProxy* proxy : m_moved)
        GrowMovedBounds(proxy->leaf->volume);
}
} // namespace internal
} // namespace PhysicsKit
