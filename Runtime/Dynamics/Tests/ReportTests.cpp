/*
 * Checks how contacts and trigger overlaps become messages: who receives them, in what order, and
 * what they hold when an object has gone in between. The fixture builds boxes with a recorder on
 * them, steps run the simulation, and the shared log is then read as a whole or by receiver.
 * Collision messages depend on the masks, while the trigger cases work with a mask of 0. A
 * zero-time step leaves its records queued and the next fixed step delivers them, which gives a
 * test the chance to destroy or disable things first.
 */
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Dynamics/CollisionReports.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

namespace
{
class ReportTest : public PhysicsTest
{
protected:
    // A unit box with a body (gravity as asked) and a recorder asking with the mask.
    Rigidbody& Body(const char* name, const Vector3f& position, UInt32 mask, bool gravity = false)
    {
        Zorva::GameObject& gameObject = NewGameObject(name, position);
        Rigidbody& body = Attach<Rigidbody>(gameObject);
        body.SetUseGravity(gravity);
        Attach<BoxCollider>(gameObject);
        // The mask must be in place before the refresh below, which is when the object takes it
        // up.
        Attach<ReportRecorder>(gameObject).mask = mask;
        gameObject.RefreshSupportedMessages();
        return body;
    }
    // A static box of the size with a recorder.
    BoxCollider& Static(const char* name, const Vector3f& position, const Vector3f& size, UInt32 mask,
                        bool trigger = false)
    {
        Zorva::GameObject& gameObject = NewGameObject(name, position);
        BoxCollider& box = Attach<BoxCollider>(gameObject);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        Attach<ReportRecorder>(gameObject).mask = mask;
        gameObject.RefreshSupportedMessages();
        return box;
    }
    static SInt32 ID(Zorva::Component& component) { return component.GetGameObject()->GetInstanceID(); }
    // Keeps the order of arrival, so a caller can check the first or last message of one receiver
    // by its place.
    static std::vector<std::string> Messages(SInt32 receiver)
    {
        std::vector<std::string> names;
        for (const ReceivedReport& report : ReportRecorder::log)
            if (report.receiver == receiver)
                names.push_back(report.message);
        return names;
    }
};

int Count(const std::vector<std::string>& names, const char* name)
{
    int count = 0;
    for (const std::string& n : names)
        count += n == name;
    return count;
}
} // namespace

TEST_F(ReportTest, TouchingAndSeparatingInOneStepGivesEnterThenExitFromOneRecordToBothSides)
{
    // The unit boxes start 0.9 apart and so overlap by 0.1. Moving apart at 5 each they gain 10 *
    // 0.02 = 0.2 in one step and end 1.1 apart, so touching and separating fall into the same
    // step.
    Rigidbody& left = Body("left", Vector3f(-0.45f, 5, 0), kSupportsCollisionEnterExit);
    Rigidbody& right = Body("right", Vector3f(0.45f, 5, 0), kSupportsCollisionEnterExit);
    left.SetVelocity(Vector3f(-5, 0, 0));
    right.SetVelocity(Vector3f(5, 0, 0));
    FixedSteps(1);

    // A reference to the shared log, not a copy, so the size check after the later steps sees
    // anything that was added.
    const auto& log = ReportRecorder::log;
    ASSERT_EQ(log.size(), 4u);
    // Both sides hear of the enter before either hears of the exit.
    const char* expected[] = {"OnCollisionEnter", "OnCollisionEnter", "OnCollisionExit", "OnCollisionExit"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(log[i].message, expected[i]) << i;
        // One record: the same pair order for every message, the sides alternating.
        EXPECT_EQ(log[i].collision.firstRigidbody, log[0].collision.firstRigidbody) << i;
        EXPECT_EQ(log[i].collision.secondBodyReceives, i % 2 == 1) << i;
    }
    EXPECT_NE(log[0].receiver, log[1].receiver);
    EXPECT_EQ(log[0].receiver, log[2].receiver);
    // The receiver is the first side's body while the record is on side 0.
    EXPECT_EQ(log[0].receiver, log[0].collision.firstRigidbody->GetGameObject()->GetInstanceID());

    // The first side's velocity minus the second's, as the step left them.
    const Vector3f relative = static_cast<Rigidbody*>(log[0].collision.firstRigidbody)->GetVelocity() -
                              static_cast<Rigidbody*>(log[0].collision.secondRigidbody)->GetVelocity();
    EXPECT_NEAR(Magnitude(log[0].collision.relativeVelocity - relative), 0.0f, 1e-4f);
    // The boxes part at about 10, so this limit makes sure that the comparison above did not just
    // match two velocities near zero.
    EXPECT_GT(Magnitude(relative), 9.0f);

    FixedSteps(2);
    EXPECT_EQ(log.size(), 4u) << "apart: nothing more";
    (void)ID(left);
}

// A body resting on a floor for some steps: which messages each side gets.
TEST_F(ReportTest, ActorGroupsFollowTheMessageMasksAndOneAskingSideMakesBothReceive)
{
    struct Case
    {
        UInt32 bodyMask, floorMask;
        int bodyGroup;
        bool enter, stay;
    };
    // A request from either side brings the enter message to both. Asking for stay alone brings
    // enter as well. The body's group follows its own mask only: in the fourth case the floor
    // asks, the body stays in group 0, and both still receive.
    const Case cases[] = {
        {0, 0, 0, false, false},
        {kSupportsCollisionStay, 0, 2, true, true},
        {kSupportsCollisionEnterExit, 0, 1, true, false},
        {0, kSupportsCollisionEnterExit, 0, true, false},
        {kSupportsCollisionStay | kSupportsCollisionEnterExit, 0, 2, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "body " << c.bodyMask << " floor " << c.floorMask);
        ReportRecorder::log.clear();
        BoxCollider& floor = Static("floor", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10), c.floorMask);
        // The underside of the body starts at 0.49 - 0.5 = -0.01, just inside the floor, so
        // contact begins with the first step.
        Rigidbody& body = Body("body", Vector3f(0, 0.49f, 0), c.bodyMask, true);
        ASSERT_NE(body.GetActor(), nullptr);
        EXPECT_EQ(body.GetActor()->getGroup(), c.bodyGroup);
        FixedSteps(10);
        // A zero-time step keeps its records queued until the next fixed step.
        m_Manager->StepZeroTime();
        // The enter was delivered during the ten steps, so this long after first contact a record
        // is queued only where stay was asked for.
        const size_t queued = m_Manager->GetReportQueues().collisionCount;
        EXPECT_EQ(queued != 0, c.stay) << "queued after a zero-time step";

        for (SInt32 receiver : {ID(body), ID(floor)})
        {
            const std::vector<std::string> names = Messages(receiver);
            EXPECT_EQ(Count(names, "OnCollisionEnter"), c.enter ? 1 : 0);
            // Ten steps give one enter and then a stay in each of the nine that follow. The record
            // of the zero-time step is still waiting and need not be counted.
            EXPECT_EQ(Count(names, "OnCollisionStay") >= 9, c.stay) << Count(names, "OnCollisionStay");
            EXPECT_EQ(Count(names, "OnCollisionExit"), 0);
        }
        if (!c.enter)
            EXPECT_TRUE(ReportRecorder::log.empty());
        DestroyObjectAndComponents(body.GetGameObject(), true);
        DestroyObjectAndComponents(floor.GetGameObject(), true);
        // One more step works off the records left by the zero-time step, whose objects are gone
        // by now, before the next case begins.
        FixedSteps(1);
    }
}

TEST_F(ReportTest, EachSideSeesTheOtherAndNormalsPointAtTheReceiver)
{
    BoxCollider& floor = Static("floor", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10), 0);
    Rigidbody& body = Body("body", Vector3f(0, 0.45f, 0), kSupportsCollisionEnterExit, true);
    FixedSteps(1);
    const auto& log = ReportRecorder::log;
    ASSERT_EQ(log.size(), 2u);
    for (const ReceivedReport& report : log)
    {
        const CollisionRecord& record = report.collision;
        ASSERT_FALSE(record.contacts.empty());
        // The test does not rely on which side of the pair the body takes, so the checks below
        // pick their side by this flag.
        const bool bodyIsFirst = record.firstRigidbody == &body;
        EXPECT_EQ(bodyIsFirst ? record.firstCollider : record.secondCollider, body.GetGameObject()->QueryComponent<BoxCollider>());
        EXPECT_EQ(bodyIsFirst ? record.secondCollider : record.firstCollider, &floor);
        EXPECT_EQ(bodyIsFirst ? record.secondRigidbody : record.firstRigidbody, nullptr) << "the floor has no body";
        // As stored, each contact's first collider is the first side's, its normal points at the first side.
        for (const CollisionContact& contact : record.contacts)
        {
            EXPECT_EQ(contact.firstCollider, record.firstCollider);
            // The body lies above the floor, so a normal that points at the first side goes up if
            // that is the body and down if it is the floor.
            EXPECT_NEAR(contact.normal.y, bodyIsFirst ? 1.0f : -1.0f, 1e-3f);
        }
    }
    EXPECT_NE(log[0].receiver, log[1].receiver);
}

TEST_F(ReportTest, TriggersTellTheTriggerFirstThenTheBodyAndAChildColliderHandsItsMessageToItsBody)
{
    BoxCollider& trigger = Static("trigger", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, true);
    Zorva::GameObject& bodyObject = NewGameObject("body", Vector3f(0, 1.5f, 0));
    Rigidbody& body = Attach<Rigidbody>(bodyObject);
    Attach<ReportRecorder>(bodyObject);
    // The child has a collider but no body of its own, so its box counts as part of the parent's
    // body. Its recorder is there to show that it hears nothing.
    Zorva::GameObject& child = NewGameObject("child", Vector3f(0, 1.5f, 0), &TransformOf(body));
    BoxCollider& childBox = Attach<BoxCollider>(child);
    Attach<ReportRecorder>(child);
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0, -10, 0));

    // The box falls 0.2 in each step. Starting at 1.5 it overlaps the trigger from about the third
    // step, when it is at 0.9, and has left it by about the thirteenth, at -1.1. Sixty steps thus
    // cover enter, stay and exit with time to spare.
    FixedSteps(60);
    const auto& log = ReportRecorder::log;
    // Two receivers with at least one enter, one stay and one exit each make six.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0].message, "OnTriggerEnter");
    EXPECT_EQ(log[0].receiver, ID(trigger));
    EXPECT_EQ(log[0].argument, &childBox);
    EXPECT_EQ(log[1].message, "OnTriggerEnter");
    EXPECT_EQ(log[1].receiver, ID(body)) << "the body's object, not the child's";
    EXPECT_EQ(log[1].argument, &trigger);
    EXPECT_TRUE(Messages(child.GetInstanceID()).empty());
    for (SInt32 receiver : {ID(trigger), ID(body)})
    {
        const std::vector<std::string> names = Messages(receiver);
        EXPECT_EQ(Count(names, "OnTriggerEnter"), 1);
        EXPECT_GE(Count(names, "OnTriggerStay"), 1);
        EXPECT_EQ(Count(names, "OnTriggerExit"), 1);
        EXPECT_EQ(names.back(), "OnTriggerExit");
    }
}

// Records wait through a zero-time step; a script may destroy or disable a
// collider at once before the next fixed step delivers them.
TEST_F(ReportTest, RecordsOfObjectsDestroyedBeforeDeliveryAreSkippedAndReleasedShapesShowAsDeleted)
{
    // Two separate pairs: the doomed box overlaps the trigger, and left and right, 0.9 apart,
    // overlap each other. The zero-time step therefore queues one trigger record and one collision
    // record.
    BoxCollider& trigger = Static("trigger", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, true);
    Rigidbody& doomed = Body("doomed", Vector3f(0, 0.2f, 0), 0);
    Rigidbody& left = Body("left", Vector3f(10, 0, 0), kSupportsCollisionEnterExit);
    Rigidbody& right = Body("right", Vector3f(10.9f, 0, 0), kSupportsCollisionEnterExit);
    m_Manager->StepZeroTime();
    ASSERT_EQ(m_Manager->GetReportQueues().triggers.size(), 1u);
    ASSERT_EQ(m_Manager->GetReportQueues().collisionCount, 1u);

    DestroyObjectAndComponents(doomed.GetGameObject(), true);
    BoxCollider* leftBox = left.GetGameObject()->QueryComponent<BoxCollider>();
    // Disabling releases the shape but leaves the collider and its body in place. The record can
    // still be delivered, unlike that of the destroyed object, but the contact can no longer name
    // the left collider.
    leftBox->SetEnabled(false);
    FixedSteps(1);

    EXPECT_TRUE(Messages(ID(trigger)).empty()) << "the destroyed body's trigger record is skipped";
    const std::vector<std::string> rightMessages = Messages(ID(right));
    ASSERT_FALSE(rightMessages.empty());
    EXPECT_EQ(rightMessages[0], "OnCollisionEnter");
    for (const ReceivedReport& report : ReportRecorder::log)
    {
        if (report.message != "OnCollisionEnter")
            continue;
        const CollisionRecord& record = report.collision;
        ASSERT_FALSE(record.contacts.empty());
        for (const CollisionContact& contact : record.contacts)
        {
            // Either body may be the first of the pair, so the released side is found by comparing
            // with left.
            const bool leftFirst = record.firstRigidbody == &left;
            EXPECT_EQ(leftFirst ? contact.firstCollider : contact.secondCollider, nullptr) << "released shape";
            EXPECT_NE(leftFirst ? contact.secondCollider : contact.firstCollider, nullptr);
        }
    }
}

TEST_F(ReportTest, ImmediateDestructionIsRefusedDuringDeliveryAndAllowedAfter)
{
    BoxCollider& trigger = Static("trigger", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, true);
    Rigidbody& body = Body("body", Vector3f(0, 0.2f, 0), 0);
    // The ID is kept and not the object's address, because it can still be looked up after the
    // object is destroyed and then gives null.
    const SInt32 bodyID = ID(body);
    bool refused = false;
    trigger.GetGameObject()->QueryComponent<ReportRecorder>()->onReport =
        [&](ReportRecorder&, const ReceivedReport& report)
    {
        if (report.message != "OnTriggerEnter")
            return;
        // This runs inside the delivery of the trigger message. The object must still be found
        // right after the call, which shows that the request had no effect.
        DestroyObjectAndComponents(InstanceIDToObject(bodyID), true);
        refused = InstanceIDToObject(bodyID) != nullptr;
    };
    FixedSteps(1);
    EXPECT_TRUE(refused);
    // The ban ends with the delivery, so the same call that was refused inside the message
    // succeeds here.
    EXPECT_FALSE(IsImmediateDestructionDisabled());
    DestroyObjectAndComponents(InstanceIDToObject(bodyID), true);
    EXPECT_EQ(InstanceIDToObject(bodyID), nullptr);
}
