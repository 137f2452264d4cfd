/*
 * Kit callbacks become records of instance IDs and plain values, and the records later become
 * messages to colliders, rigidbodies and joints. The three report classes append to the filling
 * set they share through m_Queues; DeliverReports swaps that set with the delivering one and sends
 * triggers, then collisions, then joint breaks. No object pointer is kept from callback to
 * delivery. Immediate destruction is refused while messages go out, so the loops can go on using
 * objects they have just looked up.
 */
#include "Runtime/Dynamics/CollisionReports.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"

namespace
{
SInt32 InstanceIDOf(const void* object)
{
    // The pointer arrives as void*, so the cast adjusts no address: it holds only for classes
    // whose Object base lies at the very start.
    return object != nullptr ? static_cast<const Object*>(object)->GetInstanceID() : 0;
}
SInt32 ColliderIDOf(const PhysicsKit::Shape* shape)
{
    return shape != nullptr ? InstanceIDOf(static_cast<Collider*>(shape->userData)) : 0;
}
Vector3f LinearVelocity(const PhysicsKit::Actor& actor)
{
    // An actor that is not dynamic counts as standing still.
    return actor.isDynamic() ? FromKit(actor.getLinearVelocity()) : Vector3f(0, 0, 0);
}

template <class T> T* Find(SInt32 instanceID)
{
    return instanceID != 0 ? dynamic_zorva_cast<T>(InstanceIDToObject(instanceID)) : nullptr;
}

// An object named in a record is there, or the record never named one.
template <class T> bool Present(SInt32 instanceID, T*& out)
{
    // With ID 0 the result is true and out is null, so callers must still test out before using
    // it.
    out = Find<T>(instanceID);
    return instanceID == 0 || out != nullptr;
}
} // namespace

Collision& ReportRecords::AppendCollision()
{
    // collisionCount, not collisions.size(), is the live length. With 5 stored elements and a
    // count of 2, element 2 is reused along with its contact storage. The returned reference holds
    // only until the next append, which may reallocate.
    if (collisionCount == collisions.size())
        collisions.emplace_back();
    Collision& collision = collisions[collisionCount++];
    // Events, rigidbodies and colliders keep the values of an earlier step here; the caller has to
    // overwrite them.
    collision.contacts.clear();
    collision.sumNormalForce = collision.sumFrictionForce = collision.relativeVelocity = Vector3f(0, 0, 0);
    return collision;
}

void ReportRecords::Clear()
{
    triggers.clear();
    // The elements stay in the vector so that their contact lists keep their capacity.
    collisionCount = 0;
    brokenJoints.clear();
}

void TriggerMessage::onTrigger(PhysicsKit::Shape& triggerShape, PhysicsKit::Shape* otherShape, uint32_t status)
{
    m_Queues->triggers.push_back(TriggerRecord{status, ColliderIDOf(&triggerShape), ColliderIDOf(otherShape)});
}

void ContactMessage::onContactNotify(const PhysicsKit::ContactPair& pair, uint32_t events)
{
    Collision& collision = m_Queues->AppendCollision();
    collision.events = events;
    for (int i = 0; i < 2; ++i)
    {
        const PhysicsKit::Actor& actor = *pair.actors[i];
        collision.rigidbodies[i] = InstanceIDOf(static_cast<Rigidbody*>(actor.userData));
        // The actor's first shape stands for the whole side, even if another shape touched; the
        // contact points below name the shapes concerned.
        collision.colliders[i] = actor.getShapes().empty() ? 0 : ColliderIDOf(actor.getShapes()[0]);
    }
    collision.sumNormalForce = FromKit(pair.sumNormalForce);
    collision.sumFrictionForce = FromKit(pair.sumFrictionForce);
    // Taken at report time: a body moving at (3, 0, 0) against a static actor gives (3, 0, 0), and
    // with the sides exchanged (-3, 0, 0).
    collision.relativeVelocity = LinearVelocity(*pair.actors[0]) - LinearVelocity(*pair.actors[1]);
    collision.contacts.reserve(pair.points.size());
    for (const PhysicsKit::ContactPoint& point : pair.points)
    {
        QueuedContactPoint contact;
        contact.colliders[0] = ColliderIDOf(point.shapes[0]);
        contact.colliders[1] = ColliderIDOf(point.shapes[1]);
        contact.point = FromKit(point.position);
        contact.normal = FromKit(point.normal);
        collision.contacts.push_back(contact);
    }
}

bool BrokenJointMessage::onJointBreak(float breakingImpulse, PhysicsKit::Joint& joint)
{
    auto* component = static_cast<Zorva::Joint*>(joint.userData);
    // The user data is the component that SetupDesc stored in the joint's description; without one
    // there is nobody to tell, so nothing is queued.
    if (component == nullptr)
        return true;
    component->ForgetKitJoint();
    m_Queues->brokenJoints.push_back(BrokenJointRecord{breakingImpulse, component->GetInstanceID()});
    return true;
}

namespace
{
const MessageIdentifier& TriggerMessageFor(UInt32 status)
{
    // Every status other than 1 and 2 counts as stay, including the kit's 4.
    return status == 1 ? kOnTriggerEnter : (status == 2 ? kOnTriggerExit : kOnTriggerStay);
}

void DeliverTriggers(const std::vector<TriggerRecord>& records)
{
    for (const TriggerRecord& record : records)
    {
        Collider* trigger = Find<Collider>(record.triggerCollider);
        Collider* other = Find<Collider>(record.otherCollider);
        // One missing collider drops the record for both sides.
        if (trigger == nullptr || other == nullptr)
            continue;
        const MessageIdentifier& message = TriggerMessageFor(record.status);
        trigger->SendMessage(message, MessageData::FromObject(other, ClassID_Collider));
        // The first receiver may have released shapes, not objects: both are still there.
        Rigidbody* body = other->GetRigidbody();
        // The trigger side is told at its collider, the other side at its rigidbody if it has one.
        // Each is handed the opposite collider.
        Zorva::Component* receiver = body != nullptr ? static_cast<Zorva::Component*>(body) : other;
        receiver->SendMessage(message, MessageData::FromObject(trigger, ClassID_Collider));
    }
}

// A contact's collider: gone, or without its shape since the step, counts as a deleted shape.
Zorva::Component* ContactCollider(SInt32 instanceID)
{
    Collider* collider = Find<Collider>(instanceID);
    return collider != nullptr && collider->GetShape() != nullptr ? collider : nullptr;
}

void DeliverCollisions(const std::vector<Collision>& records, size_t count)
{
    // Runs parallel to flags: bit 2 sends enter, 4 exit and 8 stay. Events of 10 (2 + 8) send
    // enter to both sides, then stay to both.
    static const MessageIdentifier* const messages[3] = {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay};
    static const UInt32 flags[3] = {2, 4, 8};
    // One record serves all pairs, and receivers get its address. It holds good only during the
    // SendMessage call, as the next pair overwrites it.
    CollisionRecord record;
    for (size_t i = 0; i < count; ++i)
    {
        const Collision& collision = records[i];
        Rigidbody* bodies[2];
        Collider* colliders[2];
        // One named object that is gone drops the whole pair, while an ID of 0 passes and leaves a
        // null pointer.
        if (!Present(collision.rigidbodies[0], bodies[0]) || !Present(collision.rigidbodies[1], bodies[1]) ||
            !Present(collision.colliders[0], colliders[0]) || !Present(collision.colliders[1], colliders[1]))
            continue;
        Zorva::Component* receivers[2];
        for (int side = 0; side < 2; ++side)
            receivers[side] = bodies[side] != nullptr ? static_cast<Zorva::Component*>(bodies[side]) : colliders[side];
        record.firstRigidbody = bodies[0];
        record.secondRigidbody = bodies[1];
        record.firstCollider = colliders[0];
        record.secondCollider = colliders[1];
        record.relativeVelocity = collision.relativeVelocity;
        record.contacts.clear();
        // A vanished contact collider becomes null instead of dropping the point or the pair.
        for (const QueuedContactPoint& point : collision.contacts)
            record.contacts.push_back(CollisionContact{ContactCollider(point.colliders[0]),
                                                       ContactCollider(point.colliders[1]), point.point, point.normal});
        for (int m = 0; m < 3; ++m)
        {
            if ((collision.events & flags[m]) == 0)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                if (receivers[side] == nullptr)
                    continue;
                // Both sides get the same record, with contacts and velocity unturned; this flag
                // alone tells the receiver which side it is.
                record.secondBodyReceives = side == 1;
                receivers[side]->SendMessage(*messages[m],
                                             MessageData(ClassID_Collision, reinterpret_cast<intptr_t>(&record)));
            }
        }
    }
}

void DeliverJointBreaks(const std::vector<BrokenJointRecord>& records)
{
    for (const BrokenJointRecord& record : records)
    {
        Zorva::Joint* joint = Find<Zorva::Joint>(record.joint);
        if (joint == nullptr)
            continue;
        // Activity decides only about the message; an inactive broken joint is still destroyed
        // below.
        if (joint->IsActive())
            joint->SendMessage(kOnJointBreak, MessageData::FromFloat(record.impulse));
        // The receivers may have destroyed it meanwhile (deferred destruction only).
        joint = Find<Zorva::Joint>(record.joint);
        if (joint != nullptr && joint->GetGameObject() != nullptr)
        {
            // DeliverReports has refused immediate destruction, so it is allowed for this one call
            // and refused again before the next joint's message.
            SetImmediateDestructionDisabled(false);
            DestroyObjectAndComponents(joint, false);
            SetImmediateDestructionDisabled(true);
        }
    }
}
} // namespace

void DeliverReports(ReportQueues& queues)
{
    ReportRecords& records = queues.delivering;
    // The delivering set was emptied after the last delivery, so the swap hands its storage to the
    // queue. A message handler must not call this function again, since the loops below are
    // walking these vectors.
    records.triggers.swap(queues.triggers);
    records.collisions.swap(queues.collisions);
    // The count has to travel with its vector, which may hold stale elements beyond it.
    std::swap(records.collisionCount, queues.collisionCount);
    records.brokenJoints.swap(queues.brokenJoints);
    // Empties the filling set only; the delivering member is not touched.
    queues.Clear();
    SetImmediateDestructionDisabled(true);
    DeliverTriggers(records.triggers);
    DeliverCollisions(records.collisions, records.collisionCount);
    DeliverJointBreaks(records.brokenJoints);
    SetImmediateDestructionDisabled(false);
    records.Clear();
}
