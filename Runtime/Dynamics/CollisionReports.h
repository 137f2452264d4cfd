#pragma once
// The kit's trigger, contact and joint-break reports, queued in the physics
// manager during a step and delivered to scripts at the end of the next fixed
// step. Records name their objects by instance ID: a script may destroy an
// object at once between a zero-time step and the delivery, so delivery looks
// every object up again and skips records whose objects are gone.
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

struct TriggerRecord
{
    UInt32 status = 0; // 1 enter, 2 leave, 4 stay
    SInt32 triggerCollider = 0;
    SInt32 otherCollider = 0;
};

struct BrokenJointRecord
{
    float impulse = 0.0f;
    SInt32 joint = 0;
};

struct QueuedContactPoint
{
    SInt32 colliders[2] = {0, 0}; // 0: the shape had no collider
    Vector3f point;
    Vector3f normal; // towards the first side
};

// One touching pair as reported, for both sides.
struct Collision
{
    UInt32 events = 0; // 2 start, 4 end, 8 continue
    SInt32 rigidbodies[2] = {0, 0};
    SInt32 colliders[2] = {0, 0};
    Vector3f sumNormalForce;
    Vector3f sumFrictionForce;
    Vector3f relativeVelocity; // first side's minus second side's
    std::vector<QueuedContactPoint> contacts;
};

// The records of one queue filling; they keep their storage from step to step.
struct ReportRecords
{
    std::vector<TriggerRecord> triggers;
    std::vector<Collision> collisions;
    size_t collisionCount = 0;
    std::vector<BrokenJointRecord> brokenJoints;

    Collision& AppendCollision();
    void Clear();
};

// What the kit reports fills the queue; delivery swaps it with the second
// set first, so reports made while scripts run (a shape released leaves its
// triggers) wait for the next delivery.
struct ReportQueues : ReportRecords
{
    ReportRecords delivering;
};

class TriggerMessage : public PhysicsKit::UserTriggerReport
{
public:
    explicit TriggerMessage(ReportQueues& queues) : m_Queues(&queues) {}
    void onTrigger(PhysicsKit::Shape& triggerShape, PhysicsKit::Shape* otherShape, uint32_t status) override;

private:
    ReportQueues* m_Queues;
};

class ContactMessage : public PhysicsKit::UserContactReport
{
public:
    explicit ContactMessage(ReportQueues& queues) : m_Queues(&queues) {}
    void onContactNotify(const PhysicsKit::ContactPair& pair, uint32_t events) override;

private:
    ReportQueues* m_Queues;
};

class BrokenJointMessage : public PhysicsKit::UserNotify
{
public:
    explicit BrokenJointMessage(ReportQueues& queues) : m_Queues(&queues) {}
    bool onJointBreak(float breakingImpulse, PhysicsKit::Joint& joint) override;

private:
    ReportQueues* m_Queues;
};

// Sends the queued messages with immediate destruction refused (the broken
// joints' own destruction excepted), then empties the queues.
void DeliverReports(ReportQueues& queues);
