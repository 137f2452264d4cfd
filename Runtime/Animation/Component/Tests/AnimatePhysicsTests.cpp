// An animation that animates physics carries a kinematic rigid body below it
// as a motion (the kit's step gives the body the velocity of the way it went);
// one animated in the frame phase places the body (a jump, no velocity). Over
// the physics tests' world.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/Animation/Component/AnimationManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
class AnimatePhysicsTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        m_Animations = static_cast<AnimationManager*>(CreateDefaultGameManager(ClassID_AnimationManager));
        SetGameManager(kAnimationManager, m_Animations);
        m_Clip = static_cast<AnimationClip*>(CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
        m_Clip->SetName("slide");
        m_Clip->SetWrapMode(kWrapOnce);
        // x from 0 to 10 over one second.
        Vector3Curve record;
        const Vector3f slope(10, 0, 0);
        const KeyframeTpl<Vector3f> keys[] = {{0.0f, Vector3f(0, 0, 0), slope, slope},
                                              {1.0f, Vector3f(10, 0, 0), slope, slope}};
        record.curve.SetKeys(keys, 2);
        m_Clip->GetPositionCurves().push_back(record);
        m_Clip->AwakeAfterLoad(0);
    }
    void TearDown() override
    {
        PhysicsTest::TearDown();
        DestroyObject(m_Clip);
        SetGameManager(kAnimationManager, nullptr);
        DestroyObject(m_Animations);
    }

    AnimationManager* m_Animations = nullptr;
    AnimationClip* m_Clip = nullptr;
};

TEST_F(AnimatePhysicsTest, AKinematicBodyUnderThePhysicsAnimationMovesRatherThanJumps)
{
    for (bool animatePhysics : {true, false})
    {
        m_Time->ResetTime();
        Zorva::GameObject& mover = NewGameObject("Mover");
        Animation& animation = Attach<Animation>(mover);
        animation.AddClip(m_Clip);
        animation.SetAnimatePhysics(animatePhysics);
        ASSERT_TRUE(animation.Play("slide", Animation::kPlayStopAll));
        Zorva::GameObject& bodyObject = NewGameObject("Body", Vector3f(0, 0, 0), mover.QueryComponent<Transform>());
        Rigidbody& body = Attach<Rigidbody>(bodyObject);
        body.SetIsKinematic(true);
        Attach<BoxCollider>(bodyObject).Reset();

        // Three fixed steps of 0.02 s in one frame, then the frame phase and one more kit step.
        m_Time->SetTime(0.05);
        int steps = 0;
        while (m_Time->StepFixedTime())
        {
            m_Animations->Update();
            m_Manager->FixedStep();
            const float expected = animatePhysics ? 10.0f * float(m_Time->GetCurTime()) : 0.0f;
            EXPECT_NEAR(TransformOf(body).GetPosition().x, expected, 1e-4f) << animatePhysics << " step " << steps;
            EXPECT_NEAR(body.GetPosition().x, expected, 1e-4f) << animatePhysics << " step " << steps;
            // The kit took the way of the step as the body's motion.
            if (steps > 0)
                EXPECT_NEAR(body.GetVelocity().x, animatePhysics ? 10.0f : 0.0f, 1e-3f) << animatePhysics << " step " << steps;
            ++steps;
        }
        EXPECT_EQ(steps, 3);
        // The frame phase: only the animation that does not animate physics
        // moves, and its body is placed there, so the next step sees no motion.
        m_Animations->Update();
        const float expected = animatePhysics ? 0.4f : 0.5f;
        EXPECT_NEAR(TransformOf(body).GetPosition().x, expected, 1e-4f) << animatePhysics;
        m_Manager->FixedStep();
        EXPECT_NEAR(body.GetPosition().x, expected, 1e-4f) << animatePhysics;
        if (!animatePhysics)
            EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-3f) << "a jump, not a motion";
        DeleteGameObjectAndComponents(bodyObject);
        DeleteGameObjectAndComponents(mover);
    }
}
} // namespace
