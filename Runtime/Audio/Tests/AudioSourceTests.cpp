// Audio sources on an offline kit: what they store, what their channels play
// and how their one-shots come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioTestData.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSourceRules.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"

namespace
{
// Runs a real audio manager on an offline output. Sound advances only when a test calls Render,
// and scheduled plays start in the manager's Update, so each test decides exactly what happens
// between two stretches of output.
class AudioSourceTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // Set before the manager wakes, since that is when it brings up its audio system.
        AudioKit::SetDefaultOutput(AudioKit::kOutputOffline, 44100, "");
        m_Manager = CreateForTests<AudioManager>();
        SetGameManager(kAudioManager, m_Manager);
        m_Manager->AwakeAfterLoad(0);
        ASSERT_NE(m_Manager->GetAudioSystem(), nullptr);
    }
    void TearDown() override
    {
        // Sources, clips and the manager go while the object model still exists. The default
        // output is then put back, because it is shared state that would otherwise carry over to
        // later tests.
        DestroyAllLiveObjectsForTests();
        AudioKit::SetDefaultOutput(AudioKit::kOutputAutoDetect, 44100, "");
        ObjectModelTest::TearDown();
    }

    // A 2D clip of `frames` samples of the given level.
    AudioClip* MakeClip(int frames, int16_t level)
    {
        AudioClip* clip = CreateForTests<AudioClip>();
        clip->SetData(AudioKit::kFormatPcm16, AudioKit::kTypeWav, false, false, 0,
                      MakeWav16(std::vector<int16_t>(size_t(frames), level), 1, 44100));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(clip->LoadSound());
        return clip;
    }
    // Play on awake is turned off so that a source makes no sound until the test asks for it.
    AudioSource& MakeSource()
    {
        Zorva::GameObject& gameObject = NewGameObject("source", false);
        AudioSource& source = Attach<AudioSource>(gameObject);
        source.m_PlayOnAwake = false;
        return source;
    }
    // Left channel of the next frames.
    std::vector<float> Render(uint32_t frames)
    {
        // The kit writes interleaved stereo, two floats per frame; the left side is at the even
        // indexes. Each call continues where the previous one stopped, so even a discarded result
        // moves playback on.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(m_Manager->GetAudioSystem()->renderOffline(frames, out.data()), AudioKit::kOk);
        std::vector<float> left(frames);
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = out[size_t(i) * 2];
        return left;
    }

    AudioManager* m_Manager = nullptr;
};

const float kQuietNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Volume is held to 0..1 and pitch to -3..3, so a NaN pitch is stored as -3, which is not a
// neutral value.
TEST_F(AudioSourceTest, SettersStoreClampedValuesAndNaNTakesTheLowerBound)
{
    AudioSource& source = MakeSource();
    struct Case
    {
        float volume, pitch, expectedVolume, expectedPitch;
    };
    for (const Case& c : {Case{1.5f, 1.0f, 1.0f, 1.0f}, Case{-1.0f, 2.0f, 0.0f, 2.0f}, Case{kQuietNaN, kQuietNaN, 0.0f, -3.0f}})
    {
        source.SetVolume(c.volume);
        source.SetPitch(c.pitch);
        EXPECT_EQ(source.GetVolume(), c.expectedVolume) << c.volume;
        EXPECT_EQ(source.GetPitch(), c.expectedPitch) << c.pitch;
    }
    source.SetMinDistance(kQuietNaN);
    EXPECT_EQ(source.GetMinDistance(), 0.0f);
    source.SetMaxDistance(kQuietNaN);
    EXPECT_EQ(source.GetMaxDistance(), 0.0f);
}

// Writes the fields directly, past the clamping setters, and lets CheckConsistency repair them as
// after a load. The minimum distance goes from -2 to 0 and the maximum from -5 to 0, no lower than
// the minimum. Empty curves get different defaults: 1 for pan level, 0 for spread.
TEST_F(AudioSourceTest, LoadedCurvesAndFieldsAreMadeConsistent)
{
    AudioSource& source = MakeSource();
    source.m_PanLevelCustomCurve = AnimationCurve();
    source.m_SpreadCustomCurve = AnimationCurve();
    source.m_Volume = 1.5f;
    source.m_Pitch = kQuietNaN;
    source.m_Priority = 400;
    source.m_MinDistance = -2.0f;
    source.m_MaxDistance = -5.0f;
    source.CheckConsistency();
    ASSERT_EQ(source.m_PanLevelCustomCurve.GetKeyCount(), 1);
    EXPECT_EQ(source.m_PanLevelCustomCurve.GetKey(0).value, 1.0f);
    ASSERT_EQ(source.m_SpreadCustomCurve.GetKeyCount(), 1);
    EXPECT_EQ(source.m_SpreadCustomCurve.GetKey(0).value, 0.0f);
    EXPECT_EQ(source.m_Volume, 1.0f);
    EXPECT_EQ(source.m_Pitch, -3.0f);
    EXPECT_EQ(source.m_Priority, 255);
    EXPECT_EQ(source.m_MinDistance, 0.0f);
    EXPECT_EQ(source.m_MaxDistance, 0.0f);
}

// The source itself is set to loop, which must not carry over to its one-shots. After the first
// reference play, the one-shots run for 50 + 100 = 150 frames: enough to end the 100-frame clip,
// while the 1000-frame ones play on.
TEST_F(AudioSourceTest, OneShotPlaysAtItsScaleNeverLoopsAndIsFreedInOrder)
{
    AudioSource& source = MakeSource();
    AudioClip* clip = MakeClip(100, 16384);
    AudioClip* longer = MakeClip(1000, 16384);
    source.m_AudioClip = clip;
    source.m_Loop = true;
    source.Play(0);
    EXPECT_TRUE(source.IsPlaying()); // before the manager's update starts it
    m_Manager->Update();
    // The reference level of a play at full volume. The source is stopped afterwards so that its
    // own channel does not add to the one-shot mix.
    const std::vector<float> full = Render(50);
    source.Stop();

    // One-shots sound in the next render without a manager update in between, unlike Play.
    source.PlayOneShot(*clip, 0.5f);
    source.PlayOneShot(*longer, 1.0f);
    source.PlayOneShot(*longer, 0.25f);
    ASSERT_EQ(source.GetOneShots().size(), 3u);
    std::vector<float> mixed = Render(50);
    // Three one-shots together: 0.5 + 1 + 0.25 times the clip's level.
    EXPECT_NEAR(mixed[10], full[10] * 1.75f, 1e-5f);
    ASSERT_NE(full[10], 0.0f);

    Render(100); // the first one-shot (100 frames) ends; it never loops
    // The finished one-shot is expected to be gone from the list after this update.
    m_Manager->Update();
    ASSERT_EQ(source.GetOneShots().size(), 2u);
    // The two that remain share a clip, so their scales tell them apart: 1 still comes before
    // 0.25.
    EXPECT_EQ(source.GetOneShots().front()->volumeScale, 1.0f);
    EXPECT_EQ(source.GetOneShots().back()->volumeScale, 0.25f);
    mixed = Render(10);
    // Only 1 + 0.25 of the clip's level is left; a looping first one-shot would bring it back to
    // 1.75.
    EXPECT_NEAR(mixed[5], full[5] * 1.25f, 1e-5f);
}

// Both renders start at the clip's first sample, and halving a float of this size is exact, so the
// samples are compared without a tolerance.
TEST_F(AudioSourceTest, HalfScaleOneShotIsHalfThePlay)
{
    AudioSource& source = MakeSource();
    AudioClip* clip = MakeClip(200, 16384);
    source.m_AudioClip = clip;
    source.Play(0);
    m_Manager->Update();
    const std::vector<float> played = Render(20);
    source.Stop();
    source.PlayOneShot(*clip, 0.5f);
    const std::vector<float> oneShot = Render(20);
    // Without this check two silent renders would pass, since 0 equals 0 * 0.5.
    ASSERT_NE(played[5], 0.0f);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(oneShot[i], played[i] * 0.5f) << i;
}

TEST_F(AudioSourceTest, PlayRestartsAtTheFirstSampleAndStopsOneShots)
{
    AudioSource& source = MakeSource();
    // Every sample of the ramp differs from the next, so the output shows which position is
    // playing. The highest value, 399 * 50 = 19950, still fits in 16 bits.
    std::vector<int16_t> ramp(400);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i * 50);
    AudioClip* clip = CreateForTests<AudioClip>();
    clip->SetData(AudioKit::kFormatPcm16, AudioKit::kTypeWav, false, false, 0, MakeWav16(ramp, 1, 44100));
    ASSERT_TRUE(clip->LoadSound());
    source.m_AudioClip = clip;
    source.Play(0);
    m_Manager->Update();
    const std::vector<float> first = Render(100);
    source.PlayOneShot(*clip, 1.0f);
    // The source is 100 frames into the clip here. Play drops the one-shot at once, before any
    // update, and the next render must begin at sample 0 again, not go on from 100.
    source.Play(0);
    EXPECT_TRUE(source.GetOneShots().empty());
    m_Manager->Update();
    const std::vector<float> again = Render(100);
    // Shows that the ramp really reached the output; a flat or silent render would match itself at
    // any position.
    ASSERT_NE(first[51], first[50]);
    for (int i = 0; i < 100; i += 17)
        EXPECT_EQ(again[i], first[i]) << i;
}

TEST_F(AudioSourceTest, PlayWhilePausedResumesAndSettingTheSameClipDoesNotInterrupt)
{
    AudioSource& source = MakeSource();
    AudioClip* clip = MakeClip(1000, 16384);
    AudioClip* other = MakeClip(1000, 8192);
    source.m_AudioClip = clip;
    source.Play(0);
    m_Manager->Update();
    Render(10);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    const std::vector<float> silent = Render(10);
    EXPECT_EQ(silent[5], 0.0f);
    // A delay of 44100 frames is a full second, so if it were applied the 10 frames rendered below
    // would be silent. No manager update is needed to resume either.
    source.Play(44100); // resumes at once: the delay is not used
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NE(Render(10)[5], 0.0f);

    // Setting the clip already in use leaves playback alone, while a different clip stops it, and
    // the source then waits for a new Play.
    source.SetClip(clip);
    EXPECT_TRUE(source.IsPlaying());
    source.SetClip(other);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.GetClip(), other);
}

// Update3DAttributes succeeds with or without a listener, but the channel's spread is written only
// when the manager has an active one.
TEST_F(AudioSourceTest, SpreadFollowsTheActiveListenerOnly)
{
    AudioSource& source = MakeSource();
    AudioClip* clip = MakeClip(2000, 16384);
    source.m_AudioClip = clip;
    SetSingleKeyCurve(source.m_SpreadCustomCurve, 0.5f);
    source.Play(0);
    m_Manager->Update();
    AudioKit::Channel channel = source.GetChannel();
    ASSERT_TRUE(channel);
    // Starts at a value no spread can have, so the 0 read below must come from the channel.
    float spread = -1.0f;
    ASSERT_TRUE(source.Update3DAttributes(channel));
    channel.get3DSpread(&spread);
    EXPECT_EQ(spread, 0.0f); // no listener: left alone

    // Two listeners are attached in turn, and the most recently attached one becomes active.
    Zorva::GameObject& first = NewGameObject("first ears");
    AudioListener& older = Attach<AudioListener>(first);
    Zorva::GameObject& second = NewGameObject("second ears");
    AudioListener& newer = Attach<AudioListener>(second);
    // The manager deals in AudioListenerLink pointers, so each listener is cast to that base
    // before the addresses are compared.
    EXPECT_EQ(m_Manager->GetActiveAudioListener(), static_cast<AudioListenerLink*>(&newer));
    EXPECT_NE(m_Manager->GetActiveAudioListener(), static_cast<AudioListenerLink*>(&older));
    ASSERT_TRUE(source.Update3DAttributes(channel));
    channel.get3DSpread(&spread);
    EXPECT_FLOAT_EQ(spread, 180.0f);
}

// Where a scheduled play starts in the output. A play is "playing" as soon as
// Play returns; a second Play before the manager's update finds the channel
// paused and resumes it at once, leaving the pending start (so no later update
// delays the running channel); a play stopped before the update never starts.
TEST_F(AudioSourceTest, ScheduledStartsByWhatHappensBeforeTheNextUpdate)
{
    struct Case
    {
        const char* name;
        std::vector<UInt64> plays;
        bool stopAfter;
        int firstSound; // -1: silent
    };
    // Delays count output frames, so 100 puts the first sound at index 100. With plays of 100 and
    // 200 the sound starts at 0, because the second call resumes the waiting channel and neither
    // delay is used.
    const Case cases[] = {
        {"one play, delay 100", {100}, false, 100},
        {"no delay", {0}, false, 0},
        {"scheduled twice", {100, 200}, false, 0},
        {"scheduled then stopped", {100}, true, -1},
    };
    for (const Case& c : cases)
    {
        // Each case adds a source to the same manager, which is why the loop ends by stopping it:
        // a source left running would be heard in the next case. The clip's 4000 frames outlast
        // the 300 rendered.
        AudioSource& source = MakeSource();
        source.m_AudioClip = MakeClip(4000, 16384);
        for (UInt64 delay : c.plays)
            source.Play(delay);
        if (c.stopAfter)
            source.Stop();
        EXPECT_EQ(source.IsPlaying(), !c.stopAfter) << c.name << ": before the update";
        m_Manager->Update();
        const std::vector<float> left = Render(300);
        // Stays -1 when the whole render is silent, which is what the stopped case expects.
        int first = -1;
        for (int i = 0; i < int(left.size()) && first < 0; ++i)
            if (left[i] != 0.0f)
                first = i;
        EXPECT_EQ(first, c.firstSound) << c.name;
        // The clip has one constant level, so from the first sound on every sample must be equal;
        // a late restart would show as a gap. For a silent render the index starts at 0, but the
        // condition on first ends the loop before anything is read.
        for (int i = std::max(first, 0); first >= 0 && i < int(left.size()); ++i)
            ASSERT_EQ(left[i], left[first]) << c.name << ": a gap at " << i;
        source.Stop();
    }
}
