// The listener's and the sources' per-step 3D update over the physics tests'
// world (rigid bodies need the physics manager) and an offline kit.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioTestData.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
// Gives each test a woken audio manager on an offline kit and a loaded clip for its sources to
// play, on top of the physics world the base class sets up.
class AudioSpatialTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The default output belongs to the kit, not to one test, so it is chosen before the
        // manager wakes and TearDown puts auto-detection back.
        AudioKit::SetDefaultOutput(AudioKit::kOutputOffline, 44100, "");
        m_Audio = static_cast<AudioManager*>(CreateDefaultGameManager(ClassID_AudioManager));
        SetGameManager(kAudioManager, m_Audio);
        m_Audio->AwakeAfterLoad(0);
        ASSERT_NE(m_Audio->GetAudioSystem(), nullptr);
        m_Clip = static_cast<AudioClip*>(CreateObjectFromClassID(ClassID_AudioClip, 0, nullptr, kCreateObjectDefault));
        // 44100 samples at 44100 Hz make one second of constant level, far longer than the 0.05 s
        // steps the tests take.
        m_Clip->SetData(AudioKit::kFormatPcm16, AudioKit::kTypeWav, false, false, 0,
                        MakeWav16(std::vector<int16_t>(44100, 8000), 1, 44100));
        ASSERT_TRUE(m_Clip->LoadSound());
    }
    void TearDown() override
    {
        // The base class goes first, while the clip and the manager still exist for whatever it
        // takes down.
        PhysicsTest::TearDown();
        // DestroyObject accepts null, so this also holds when SetUp stopped at its first assertion
        // and never made the clip.
        DestroyObject(m_Clip);
        // The slot is emptied before the manager is destroyed, so it never points at a deleted
        // object.
        SetGameManager(kAudioManager, nullptr);
        DestroyObject(m_Audio);
        AudioKit::SetDefaultOutput(AudioKit::kOutputAutoDetect, 44100, "");
    }

    // Starts the clip only through the explicit Play, then runs one manager update and expects a
    // channel. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    AudioSource& PlayingSource(Zorva::GameObject& gameObject)
    {
        AudioSource& source = Attach<AudioSource>(gameObject);
        source.m_PlayOnAwake = false;
        source.m_AudioClip = m_Clip;
        source.Play(0);
        m_Audio->Update();
        EXPECT_TRUE(source.GetChannel());
        return source;
    }
    static Vector3f Of(const AudioKit::Vector& v) { return Vector3f(v.x, v.y, v.z); }

    AudioManager* m_Audio = nullptr;
    AudioClip* m_Clip = nullptr;
};

// The tolerance is absolute and per axis; it absorbs the rounding of the quarter turns and of the
// 0.05 s step.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-3f) << what << " axis " << axis;
}

TEST_F(AudioSpatialTest, ListenerGivesTheKitVelocityFromItsMoveAndItsAxes)
{
    struct Case
    {
        const char* name;
        Quaternionf rotation;
        Vector3f forward;
        Vector3f up;
    };
    // A turn about y moves forward from z to x and leaves up alone, while a turn about x moves
    // both, so swapped axes would show.
    const Case cases[] = {
        {"unrotated", Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {"a quarter turn about y", AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f), Vector3f(1, 0, 0),
         Vector3f(0, 1, 0)},
        {"a quarter turn about x", AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f), Vector3f(0, -1, 0),
         Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        // Every round goes back to 1.0, so the move to x = 2 by 1.05 gives 2 / 0.05 = 40 each
        // time.
        m_Time->SetTime(1.0);
        Zorva::GameObject& ears = NewGameObject(c.name);
        TransformOf(Attach<AudioListener>(ears)).SetRotation(c.rotation);
        TransformOf(*ears.QueryComponent<AudioListener>()).SetPosition(Vector3f(2, 0, 0));
        m_Time->SetTime(1.05);
        m_Audio->Update();
        AudioKit::Vector position, velocity, forward, up;
        ASSERT_EQ(m_Audio->GetAudioSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up),
                  AudioKit::kOk);
        ExpectNear(Of(position), Vector3f(2, 0, 0), c.name);
        ExpectNear(Of(velocity), Vector3f(40, 0, 0), c.name);
        ExpectNear(Of(forward), c.forward, c.name);
        ExpectNear(Of(up), c.up, c.name);
        // The listener goes before the next round attaches its own, so the rounds do not compete
        // for the kit's listener.
        DestroyObjectAndComponents(ears.QueryComponent<AudioListener>(), true);
    }
}

// A rigid body on the source's game object or any ancestor moves its update
// into the fixed step; the velocity is the body's own only when the body is
// on the source's game object, otherwise the position change per second.
TEST_F(AudioSpatialTest, RigidBodySelectsTheFixedStepAndGivesItsVelocity)
{
    struct Case
    {
        const char* name;
        int bodyLevel; // -1 none, 0 the source's game object, 2 its grandparent
        // The expected velocity update mode: 1 for the fixed step, 2 for the regular update.
        int mode;
    };
    const Case cases[] = {
        {"no rigid body", -1, 2},
        {"rigid body on the source", 0, 1},
        {"rigid body on the grandparent", 2, 1},
    };
    for (const Case& c : cases)
    {
        Zorva::GameObject& top = NewGameObject("top");
        Zorva::GameObject& middle = NewGameObject("middle", Vector3f(0, 0, 0), top.QueryComponent<Transform>());
        Zorva::GameObject& low = NewGameObject("low", Vector3f(0, 0, 0), middle.QueryComponent<Transform>());
        Rigidbody* body = nullptr;
        if (c.bodyLevel >= 0)
        {
            body = &Attach<Rigidbody>(c.bodyLevel == 0 ? low : top);
            body->SetUseGravity(false);
            body->SetVelocity(Vector3f(3, 0, 0));
            ExpectNear(body->GetVelocity(), Vector3f(3, 0, 0), c.name);
        }
        AudioSource& source = PlayingSource(low);
        // Both step functions run, so the source gets its turn whichever one its mode answers to.
        source.FixedUpdate();
        source.Update();
        EXPECT_EQ(source.GetVelocityUpdateMode(), c.mode) << c.name;

        // Two calls fix the step at 0.05 s, whatever the time was before.
        m_Time->SetTime(1.0);
        m_Time->SetTime(1.05);
        // Only the topmost object is moved; the source follows through its parents.
        top.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 1));
        ASSERT_TRUE(source.Update3DAttributes(source.GetChannel()));
        AudioKit::Vector position, velocity;
        source.GetChannel().get3DAttributes(&position, &velocity);
        ExpectNear(Of(position), Vector3f(0, 0, 1), c.name);
        // The move of 1 along z in 0.05 s gives 20, but a body on the source itself reports its
        // own 3 along x and the move does not count.
        ExpectNear(Of(velocity), c.bodyLevel == 0 ? Vector3f(3, 0, 0) : Vector3f(0, 0, 20), c.name);
        // This round's objects live on until TearDown, so the source is stopped before the next
        // one starts.
        source.Stop();
    }
}
} // namespace
