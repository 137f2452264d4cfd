// Trigger and contact reports of a scene, made after each step from Bullet's
// narrow phase.
#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

namespace PhysicsKit
{
using internal::FromBt;
using internal::ToBt;

namespace
{
// The kit shape behind a collision wrapper: a compound's child or a mesh's
// triangle leads up to the shape that carries the kit shape.
Shape* ShapeOf(const btCollisionObjectWrapper* wrapper)
{
    // Starts at the innermost wrapper and stops at the first shape with a user pointer; null if
    // the chain has none.
    for (; wrapper != nullptr; wrapper = wrapper->m_parent)
        if (void* shape = wrapper->getCollisionShape()->getUserPointer())
            return static_cast<Shape*>(shape);
    return nullptr;
}

// The kit shape of a manifold point's side: a body's child by its index, a
// static actor's only shape.
Shape* ShapeOf(const btCollisionObject* object, int childIndex)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape->isCompound())
    {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        // An index outside the compound gives null, so a contact's shape may be null.
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
            return nullptr;
        return static_cast<Shape*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return static_cast<Shape*>(shape->getUserPointer());
}

// Gathers the shapes that touch one trigger during a contactTest call. The caller sets the four
// fields first; the result goes to the caller's list.
struct TriggerOverlaps : btCollisionWorld::ContactResultCallback
{
    const btCollisionObject* query = nullptr;
    const btCollisionObject* own = nullptr; // the trigger's own actor
    // A static trigger looks at dynamic actors only, so static actors do not set it off.
    bool queryStatic = false;
    std::vector<Shape*>* found = nullptr;

    // Replaces Bullet's test by collision groups: what counts is whether the object belongs to
    // another actor of a fitting kind. Ghost objects and objects without an actor are passed over.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == own || object == query || btGhostObject::upcast(object) != nullptr)
            return false;
        const Actor* actor = static_cast<const Actor*>(object->getUserPointer());
        return actor != nullptr && (!queryStatic || actor->isDynamic());
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                             const btCollisionObjectWrapper* wrap1, int, int) override
    {
        // Bullet also hands over points where the surfaces are still a little apart. A distance of
        // zero or below is touching.
        if (point.getDistance() > 0.0f)
            return 0;
        // The probe may come on either side, so the other side is picked by comparing with it.
        const btCollisionObjectWrapper* other = wrap0->getCollisionObject() == query ? wrap1 : wrap0;
        Shape* shape = ShapeOf(other);
        // One shape can give several contact points, but it is listed once. Other triggers are
        // left out.
        if (shape != nullptr && !shape->isTrigger() && std::find(found->begin(), found->end(), shape) == found->end())
            found->push_back(shape);
        return 0;
    }
};
} // namespace

// Tests each trigger shape against the world, compares the result with the record of the last
// step, and reports what entered, stayed or left.
void Scene::ReportTriggers()
{
    auto& previous = m_Impl->triggerOverlaps;
    // With no triggers left but an old record remaining, the pass still goes on, and the swap
    // below empties the record.
    if (m_Impl->triggerShapes == 0 && previous.empty())
        return;
    std::vector<const Shape*> triggers;
    for (Actor* actor : m_Actors)
        if (actor != nullptr)
            for (Shape* shape : actor->getShapes())
                if (shape->isTrigger())
                    triggers.push_back(shape);
    if (triggers.empty() && previous.empty())
        return;

    std::unordered_map<const Shape*, std::vector<Shape*>> current;
    for (const Shape* trigger : triggers)
    {
        // Makes an entry even for a trigger that touches nothing, so the record holds every
        // trigger tested.
        std::vector<Shape*>& found = current[trigger];
        // A passing object that is not added to the world: it lends the trigger's shape and global
        // pose to the query.
        btCollisionObject probe;
        probe.setCollisionShape(trigger->impl()->shape.get());
        const Mat34 pose = trigger->getGlobalPose();
        btMatrix3x3 basis(pose.m[0][0], pose.m[0][1], pose.m[0][2], pose.m[1][0], pose.m[1][1], pose.m[1][2],
                          pose.m[2][0], pose.m[2][1], pose.m[2][2]);
        probe.setWorldTransform(btTransform(basis, ToBt(pose.t)));
        TriggerOverlaps overlaps;
        overlaps.query = &probe;
        overlaps.own = trigger->getActor().impl()->object.get();
        overlaps.queryStatic = !trigger->getActor().isDynamic();
        overlaps.found = &found;
        // The filter reads this global while the pairs are tested, so it is set just around the
        // call and cleared at once.
        internal::gTriggerQuery = trigger;
        m_Impl->world.contactTest(&probe, overlaps);
        internal::gTriggerQuery = nullptr;
    }

    // Reports may release shapes: compare first, then tell.
    struct Report
    {
        Shape* trigger;
        Shape* other;
        uint32_t status;
    };
    std::vector<Report> reports;
    for (const Shape* trigger : triggers)
    {
        const std::vector<Shape*>& now = current[trigger];
        auto it = previous.find(trigger);
        for (Shape* other : now)
        {
            // If a trigger held A and B and now holds B and C, then B is reported as staying and C
            // as entering here, and A as leaving in the loop below.
            const bool kept = it != previous.end() &&
                              std::find(it->second.begin(), it->second.end(), other) != it->second.end();
            reports.push_back({const_cast<Shape*>(trigger), other, kept ? kTriggerOnStay : kTriggerOnEnter});
        }
        if (it != previous.end())
            for (Shape* other : it->second)
                if (std::find(now.begin(), now.end(), other) == now.end())
                    reports.push_back({const_cast<Shape*>(trigger), other, kTriggerOnLeave});
    }
    // The new record is in place before anyone is told, so a report that ends in ForgetShape works
    // on the current overlaps and not on the old ones.
    previous.swap(current);
    if (m_TriggerReport != nullptr)
        for (const Report& report : reports)
            m_TriggerReport->onTrigger(*report.trigger, report.other, report.status);
}

// A released shape leaves every trigger it was in, and a released trigger
// is left by everything in it.
void Scene::ForgetShape(const Shape& shape)
{
    // Works in two passes: the record is cleaned first and the reports go out afterwards, so a
    // report cannot disturb the loop over the map.
    auto& overlaps = m_Impl->triggerOverlaps;
    std::vector<std::pair<Shape*, Shape*>> left;
    auto own = overlaps.find(&shape);
    if (own != overlaps.end())
    {
        for (Shape* other : own->second)
            left.emplace_back(const_cast<Shape*>(&shape), other);
        // The entry is erased only after its shapes are copied to the list of reports.
        overlaps.erase(own);
    }
    for (auto& [trigger, others] : overlaps)
    {
        auto it = std::find(others.begin(), others.end(), &shape);
        if (it == others.end())
            continue;
        others.erase(it);
        left.emplace_back(const_cast<Shape*>(trigger), const_cast<Shape*>(&shape));
    }
    if (m_TriggerReport != nullptr)
        for (const auto& [trigger, other] : left)
            m_TriggerReport->onTrigger(*trigger, other, kTriggerOnLeave);
}

namespace
{
// What all manifolds of one pair of actors add up to. A single point near enough sets touching,
// and a single point still near after the step clears apartAfterStep.
struct PairEntry
{
    ContactPair pair;
    bool touching = false;
    bool apartAfterStep = true;
};
} // namespace

// Merges Bullet's manifolds into one entry per pair of actors, compares the entries with the pairs
// that touched last time, and sends start, touch and end events to those whose groups ask for
// them.
void Scene::ReportContacts(float elapsed)
{
    btDispatcher& dispatcher = *m_Impl->world.getDispatcher();
    // A negative skin width counts as zero.
    const float tolerance = std::max(0.0f, m_SDK->getParameter(kParamSkinWidth));
    const int count = dispatcher.getNumManifolds();
    std::map<std::pair<const Actor*, const Actor*>, PairEntry> pairs;
    for (int i = 0; i < count; ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* body0 = manifold->getBody0();
        const btCollisionObject* body1 = manifold->getBody1();
        if (btGhostObject::upcast(body0) != nullptr || btGhostObject::upcast(body1) != nullptr)
            continue;
        Actor* actor0 = static_cast<Actor*>(body0->getUserPointer());
        Actor* actor1 = static_cast<Actor*>(body1->getUserPointer());
        // A manifold can outlive its contacts, so one without points is no touch.
        if (actor0 == nullptr || actor1 == nullptr || actor0 == actor1 || manifold->getNumContacts() == 0)
            continue;
        // Static triggers make manifolds without response; they report as triggers only.
        if ((!actor0->isDynamic() && actor0->getShapes()[0]->isTrigger()) ||
            (!actor1->isDynamic() && actor1->getShapes()[0]->isTrigger()))
            continue;
        // Bullet may name the two bodies in either order. Sorting the key by address brings both
        // orders to the same entry, while the entry keeps the order of the first manifold met.
        const bool swap = actor1 < actor0;
        const std::pair<const Actor*, const Actor*> key = swap ? std::make_pair(actor1, actor0)
                                                               : std::make_pair(actor0, actor1);
        auto [it, fresh] = pairs.try_emplace(key);
        PairEntry& entry = it->second;
        if (fresh)
        {
            entry.pair.actors[0] = actor0;
            entry.pair.actors[1] = actor1;
        }
        // This manifold's first body is the pair's first actor, or the sides are swapped.
        const bool flip = entry.pair.actors[0] != actor0;
        const btTransform& pose0 = body0->getWorldTransform();
        const btTransform& pose1 = body1->getWorldTransform();
        btVector3 normalForce(0, 0, 0), frictionForce(0, 0, 0);
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // This distance was measured by the narrow phase, before the bodies took their final
            // places. The gap after the step is worked out below.
            if (point.getDistance() > tolerance)
                continue;
            entry.touching = true;
            // Where the step left the two surfaces.
            const btVector3 nowA = pose0 * point.m_localPointA;
            const btVector3 nowB = pose1 * point.m_localPointB;
            // The normal points from the second body to the first, so a positive result is a gap.
            // With a tolerance of 0.02, surfaces now 0.05 apart leave the flag as it is, and 0.01
            // clears it.
            if ((nowA - nowB).dot(point.m_normalWorldOnB) <= tolerance)
                entry.apartAfterStep = false;
            ContactPoint contact;
            Shape* shape0 = ShapeOf(body0, point.m_index0);
            Shape* shape1 = ShapeOf(body1, point.m_index1);
            contact.shapes[0] = flip ? shape1 : shape0;
            contact.shapes[1] = flip ? shape0 : shape1;
            contact.position = FromBt(point.getPositionWorldOnB());
            // Turned round along with the sides, so that it points towards the pair's first actor
            // whichever order the manifold has.
            contact.normal = FromBt(flip ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
            entry.pair.points.push_back(contact);
            // These sums follow the manifold's own order of bodies; the sign is applied once,
            // below.
            normalForce += point.m_normalWorldOnB * point.getAppliedImpulse();
            frictionForce += point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                             point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
        }
        // Impulse divided by time is the mean force over the step: 2 over 0.02 seconds gives 100.
        // A step of no length adds no force and avoids dividing by zero.
        if (elapsed > 0.0f)
        {
            const float sign = flip ? -1.0f : 1.0f;
            const btVector3 n = normalForce * (sign / elapsed), f = frictionForce * (sign / elapsed);
            entry.pair.sumNormalForce = Vec3{entry.pair.sumNormalForce.x + n.x(), entry.pair.sumNormalForce.y + n.y(),
                                             entry.pair.sumNormalForce.z + n.z()};
            entry.pair.sumFrictionForce = Vec3{entry.pair.sumFrictionForce.x + f.x(),
                                               entry.pair.sumFrictionForce.y + f.y(),
                                               entry.pair.sumFrictionForce.z + f.z()};
        }
    }

    // Compare with the last step, then tell (a report may release actors).
    auto& touching = m_Impl->touchingPairs;
    // Points into the map of pairs, whose nodes stay where they are, and which lives until the
    // reports are sent.
    struct Report
    {
        const ContactPair* pair;
        uint32_t events;
    };
    std::vector<Report> reports;
    std::map<std::pair<const Actor*, const Actor*>, bool> now;
    for (auto& [key, entry] : pairs)
    {
        if (!entry.touching)
            continue;
        const bool before = touching.count(key) != 0;
        uint32_t events = before ? kNotifyOnTouch : kNotifyOnStartTouch;
        // A new contact whose surfaces have already parted starts and ends in one report and is
        // not recorded, so touching again next step is a new start. A pair that touched before
        // stays recorded as long as it has a touching point.
        if (!before && entry.apartAfterStep && elapsed > 0.0f)
            events |= kNotifyOnEndTouch;
        else
            now.emplace(key, true);
        // The groups decide only what is told. The pair was recorded above in any case, so a
        // change of flags does not make an old contact look new.
        const uint32_t wanted =
            getActorGroupPairFlags(entry.pair.actors[0]->getGroup(), entry.pair.actors[1]->getGroup());
        if ((events & wanted) != 0)
            reports.push_back({&entry.pair, events & wanted});
    }
    std::vector<ContactPair> ended;
    for (const auto& [key, value] : touching)
    {
        if (now.count(key) != 0)
            continue;
        auto it = pairs.find(key);
        if (it != pairs.end() && it->second.touching)
            continue; // started and ended in this step, reported above
        // An ended contact has no points, and its actors come in address order, which may differ
        // from the order in earlier reports of the pair.
        ContactPair pair;
        pair.actors[0] = const_cast<Actor*>(key.first);
        pair.actors[1] = const_cast<Actor*>(key.second);
        if ((getActorGroupPairFlags(pair.actors[0]->getGroup(), pair.actors[1]->getGroup()) & kNotifyOnEndTouch) != 0)
            ended.push_back(pair);
    }
    // Done even when nobody listens, so a listener set later does not get a start for contacts
    // that were already there. It also comes before the reports, which then find the record up to
    // date.
    touching.swap(now);
    if (m_ContactReport == nullptr)
        return;
    // Starts and touches are told first, then the contacts that ended.
    for (const Report& report : reports)
        m_ContactReport->onContactNotify(*report.pair, report.events);
    for (const ContactPair& pair : ended)
        m_ContactReport->onContactNotify(pair, kNotifyOnEndTouch);
}
} // namespace PhysicsKit
