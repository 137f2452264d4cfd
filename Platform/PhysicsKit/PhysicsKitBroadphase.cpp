// The kit's broadphase: Bullet's tree broadphase with static actors' proxies
// kept apart (PhysicsKitInternal.h says why).
#include <algorithm>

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

btDbvtNode* NewNode()
{
    auto* node = static_cast<btDbvtNode*>(btAlignedAlloc(sizeof(btDbvtNode), 16));
    *node = btDbvtNode();
    return node;
}

// A balanced tree over the leaves, split at the median along the longest axis
// of their centres (halves where they all share one centre). Its nodes are
// made as the tree makes its own, so that the tree frees them alike.
btDbvtNode* BuildBalanced(btDbvtNode** first, btDbvtNode** last, btDbvtNode* parent)
{
    if (last - first == 1)
    {
        (*first)->parent = parent;
        return *first;
    }
    btVector3 lo = (*first)->volume.Center(), hi = lo;
    for (btDbvtNode** leaf = first; leaf != last; ++leaf)
    {
        lo.setMin((*leaf)->volume.Center());
        hi.setMax((*leaf)->volume.Center());
    }
    const int axis = (hi - lo).maxAxis();
    btDbvtNode** middle = first + (last - first) / 2;
    std::nth_element(first, middle, last, [axis](const btDbvtNode* a, const btDbvtNode* b)
                     { return a->volume.Center()[axis] < b->volume.Center()[axis]; });
    btDbvtNode* node = NewNode();
    node->parent = parent;
    node->childs[0] = BuildBalanced(first, middle, node);
    node->childs[1] = BuildBalanced(middle, last, node);
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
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
    btDbvtNode* node = NewNode();
    node->volume = volume;
    node->data = proxy;
    proxy->leaf = node;
    AddToMovedList(proxy);
}

void Broadphase::AddToMovedList(btDbvtProxy* proxy)
{
    proxy->stage = kMovedStaticStage;
    m_movedIndex[proxy] = MovedEntry{m_moved.size(), m_steps};
    m_moved.push_back(proxy);
    GrowMovedBounds(proxy->leaf->volume);
}

void Broadphase::RemoveFromMovedList(btDbvtProxy* proxy)
{
    const std::size_t index = m_movedIndex[proxy].index;
    btDbvtProxy* last = m_moved.back();
    m_moved[index] = last;
    m_movedIndex[last].index = index;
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
    // A new static proxy starts in the moved list and joins the tree when it
    // has stayed put, with the others made about then: a long wave's figures,
    // made one by one at one spot, would chain a tree grown one leaf at a time.
    auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->m_uniqueId = ++m_gid;
    btDbvtNode* node = NewNode();
    node->volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
    node->data = proxy;
    proxy->leaf = node;
    AddToMovedList(proxy);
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
    else
        m_movedIndex[proxy].lastChange = m_steps;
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

// Proxies whose volumes stayed put go back into the tree with the volume they
// have: their pairs stand as they are, since nothing of their box changed.
void Broadphase::SettleMovedStatics()
{
    std::vector<btDbvtNode*> settled;
    for (btDbvtProxy* proxy : m_moved)
        if (m_steps - m_movedIndex[proxy].lastChange >= kStepsToSettle)
            settled.push_back(proxy->leaf);
    if (settled.empty())
        return;
    for (btDbvtNode*& node : settled)
    {
        auto* proxy = static_cast<btDbvtProxy*>(node->data);
        const btDbvtVolume volume = node->volume;
        RemoveFromMovedList(proxy);
        proxy->stage = kStaticStage;
        if (settled.size() < kSettledRebuild)
        {
            proxy->leaf = m_statics.insert(volume, proxy);
            continue;
        }
        // Kept as a leaf of the subtree built below.
        btDbvtNode* leaf = NewNode();
        leaf->volume = volume;
        leaf->data = proxy;
        proxy->leaf = leaf;
        node = leaf;
    }
    if (settled.size() < kSettledRebuild)
        return;
    btDbvtNode* subtree = BuildBalanced(settled.data(), settled.data() + settled.size(), nullptr);
    if (m_statics.m_root == nullptr)
        m_statics.m_root = subtree;
    else
    {
        btDbvtNode* root = NewNode();
        root->childs[0] = m_statics.m_root;
        root->childs[1] = subtree;
        Merge(root->childs[0]->volume, subtree->volume, root->volume);
        m_statics.m_root->parent = root;
        subtree->parent = root;
        m_statics.m_root = root;
    }
    m_statics.m_leaves += int(settled.size());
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
    ++m_steps;
    // The static tree is not re-sorted step by step as Bullet's sets are: a
    // leaf taken out and put back from the root among many boxes at one spot
    // goes to the bottom of one side, so each pass made the tree deeper by
    // one, and each pass and every ray walked that depth. Its leaves come in
    // balanced batches or one by one as few, and leave it as they move.
    SettleMovedStatics();
    // The moved list's bounds shrink back to what its volumes hold now.
    m_movedBoundsValid = false;
    for (btDbvtProxy* proxy : m_moved)
        GrowMovedBounds(proxy->leaf->volume);
}
} // namespace internal
} // namespace PhysicsKit
