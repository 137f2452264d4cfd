/*
 * Tests of the audio manager over a kit that records its calls and can be told to fail. The set-up
 * tests prepare the kit or the player settings first and then call MakeManager, because set-up
 * reads them at that moment. The scheduling, pause and listener tests register fake sources and
 * listeners that write to a shared log, so the order of the manager's calls can be compared as one
 * list. Tests that run a table call SetUp and TearDown by hand in each round, inside the pair the
 * framework runs anyway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Tests/Support/LogCapture.h"

using namespace AudioKit;

namespace
{
// A source that records what the manager asks of it.
struct FakeSource : AudioSourceLink
{
    Channel channel;
    // When set, the manager still gives the channel its start time but leaves it paused.
    bool pauseFlag = false;
    // Read by SetPause, which takes along only sources that say they are playing.
    bool playing = true;
    // Null until a test sets it, and used without a check, so it has to be set before the manager
    // calls a method that logs.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void AudioUpdate() override { log->push_back(name + ".update"); }
    void AudioFixedUpdate() override { log->push_back(name + ".fixed"); }
    bool IsPlaying() override { return playing; }
    void Pause() override { log->push_back(name + ".pause"); }
    void Play(UInt64 delay) override
    {
        log->push_back(name + ".play" + std::to_string(delay));
        // Registers from inside the manager's own call, so SetPause(false) has to cope with its
        // source lists changing while it resumes them.
        GetAudioManager().AddAudioSource(*this);
    }
    void Cleanup() override {}
    Channel GetChannel() override { return channel; }
    bool GetPauseFlag() override { return pauseFlag; }
};

// As with the fake source, log must be set before an update. LastListenerAddedIsActive leaves it
// null because it only adds, removes and asks which one is active.
struct FakeListener : AudioListenerLink
{
    std::vector<std::string>* log = nullptr;
    std::string name;
    void AudioUpdate() override { log->push_back(name + ".update"); }
    void AudioFixedUpdate() override { log->push_back(name + ".fixed"); }
};

class AudioManagerTest : public AudioTest
{
};
} // namespace

TEST_F(AudioManagerTest, NoDriversSelectsTheNoSoundOutputAndGoesOn)
{
    // Has to come before MakeManager, which looks for drivers while it sets the kit up.
    m_Kit.drivers = 0;
    AudioManager* manager = MakeManager();
    ASSERT_NE(manager->GetAudioSystem(), nullptr);
    EXPECT_EQ(m_Kit.Calls("setOutput"), std::vector<std::string>{"setOutput 2"});
    EXPECT_EQ(m_Kit.Calls("init").size(), 1u);
    EXPECT_NE(manager->GetMasterChannelGroup(), nullptr);
}

TEST_F(AudioManagerTest, SpeakerModeFollowsTheDriverExceptProLogic)
{
    struct Case
    {
        int requested, driver, expectedKit, expectedActive;
    };
    // In these rows the kit gets the smaller of request and driver, except that 7 is passed on
    // unchanged. In {6, 2, 2, 6} the driver's 2 goes to the kit while the manager still reports
    // the requested 6 as active; {5, 6, 5, 5} shows that a driver with a higher mode does not
    // raise the request.
    const Case cases[] = {{6, 2, 2, 6}, {7, 2, 7, 7}, {1, 2, 1, 1}, {5, 6, 5, 5}};
    for (const Case& c : cases)
    {
        // Gives each round a new kit record, so that the counts below start from zero. The
        // framework has already run SetUp once and will run TearDown once more at the end, so both
        // must bear being run twice in a row.
        SetUp();
        m_Kit.driverSpeakerMode = c.driver;
        AudioManager* manager = MakeManager(c.requested);
        EXPECT_EQ(m_Kit.Calls("setSpeakerMode"), std::vector<std::string>{"setSpeakerMode " + std::to_string(c.expectedKit)})
            << c.requested;
        EXPECT_EQ(manager->GetActiveSpeakerMode(), c.expectedActive);
        // A later awake with the same request does not set the kit up again.
        manager->AwakeAfterLoad(0);
        EXPECT_EQ(m_Kit.Calls("init").size(), 1u) << c.requested;
        TearDown();
    }
}

TEST_F(AudioManagerTest, DSPBufferSizeZeroMakesNoCall)
{
    for (int size : {0, 512})
    {
        SetUp();
        MakeManager(2, size);
        // The second number passed to the kit is the count of buffers, which the manager supplies
        // itself; the test gives only the size.
        const std::vector<std::string> expected =
            size == 0 ? std::vector<std::string>{} : std::vector<std::string>{"setDSPBufferSize 512 4"};
        EXPECT_EQ(m_Kit.Calls("setDSPBufferSize"), expected);
        TearDown();
    }
}

TEST_F(AudioManagerTest, InitRecordFollowsOverrideMusic)
{
    struct Case
    {
        bool overrideMusic;
        std::string record;
    };
    // The two records differ in their first and sixth bytes. The whole record is compared, so a
    // change to another byte fails too.
    for (const Case& c : {Case{true, "02 00 00 00 00 00 00 00"}, Case{false, "01 00 00 00 00 01 00 00"}})
    {
        SetUp();
        // The settings have to exist before MakeManager, because the init record is built during
        // set-up.
        PlayerSettings* settings = MakePlayerSettings(c.overrideMusic);
        ASSERT_EQ(settings->GetOverrideIPodMusic(), c.overrideMusic);
        MakeManager();
        EXPECT_EQ(m_Kit.initRecordHex, c.record);
        TearDown();
    }
}

TEST_F(AudioManagerTest, EachSetUpFailureLogsItsLineAndKeepsTheHandle)
{
    struct Case
    {
        const char* call;
        const char* message;
        int line;
        bool warning;
    };
    // The message, file and line of each record are compared with fixed values, so changing what a
    // failure reports means changing this table as well. Only the speaker mode's failure is a
    // warning; the others are errors.
    const Case cases[] = {
        {"setOutput", "FMOD failed to initialize nosound device... ", 324, false},
        {"getDriverCaps", "FMOD failed to get driver capabilities ... ", 341, false},
        {"setSpeakerMode", "FMOD failed to set speaker mode ... ", 360, true},
        {"setDSPBufferSize", "FMOD failed to set DSP Buffer size ... ", 382, false},
        {"init", "FMOD failed to initialize ... ", 423, false},
        {"setStreamBufferSize", "FMOD failed to initialize ... ", 167, false},
        {"setCallback", "FMOD failed to setup system callbacks ... ", 178, false},
        {"set3DRolloffCallback", "FMOD failed to setup channel callbacks ... ", 192, false},
        {"getMasterChannelGroup", "FMOD failed to setup channel groups ... ", 203, false},
        {"createChannelGroup", "FMOD failed to setup channel groups ... ", 213, false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        m_Kit.drivers = 0; // so that setOutput is called
        // Makes just the named call return this code; the other calls go on succeeding.
        m_Kit.failures[c.call] = kErrBadParameter;
        LogCapture log;
        // A size other than 0 is needed here, since with 0 setDSPBufferSize would not be called
        // and its row could not fail.
        AudioManager* manager = MakeManager(2, 512);
        EXPECT_NE(manager->GetAudioSystem(), nullptr) << c.call;
        // Asserted and not merely expected, because the first message is read next. A count of
        // exactly one also shows that a failure causes no further complaints from later steps.
        ASSERT_EQ(log.Count(), 1u) << c.call;
        const CapturedMessage& m = log.Messages()[0];
        EXPECT_EQ(m.message, std::string(c.message) + ErrorText(kErrBadParameter));
        EXPECT_EQ(m.file, "Runtime/Audio/AudioManager");
        EXPECT_EQ(m.line, c.line);
        EXPECT_EQ(m.mode, c.warning ? kScriptingWarning : kError);
        EXPECT_EQ(manager->GetLastErrorCode(), kErrBadParameter);
        EXPECT_EQ(manager->GetLastErrorText(), ErrorText(kErrBadParameter));
        // Steps done before the failure stay done: the speaker mode's failure
        // lets set-up go on, and the master group survives its successor's failure.
        const bool masterKept = c.warning || std::string(c.call) == "createChannelGroup";
        EXPECT_EQ(manager->GetMasterChannelGroup() != nullptr, masterKept) << c.call;
        TearDown();
    }
}

TEST_F(AudioManagerTest, PendingStartsGetOneClockReadingWithCarry)
{
    AudioManager* manager = MakeManager();
    std::vector<std::string> log;
    FakeSource a, b, c;
    for (FakeSource* s : {&a, &b, &c})
    {
        s->log = &log;
        s->channel = PlayTone();
    }
    a.name = "a";
    b.name = "b";
    c.name = "c";
    c.pauseFlag = true;
    // For a, 0x1FFFFFF00 + 0x200 = 0x200000100: the low word wraps to 0x100 and the high word has
    // to rise from 1 to 2.
    m_Kit.clock = 0x1FFFFFF00ull; // the low word overflows with a delay of 0x200
    manager->ScheduleAudioSourcePlay(a, 0x200);
    manager->ScheduleAudioSourcePlay(b, 0);
    manager->ScheduleAudioSourcePlay(c, 5);
    manager->ScheduleAudioSourcePlay(a, 0x200); // twice: one node, at the back
    manager->Update();

    // One reading under one lock serves all three sources, so starts scheduled together keep their
    // exact distance from each other.
    EXPECT_EQ(m_Kit.Calls("getDSPClock").size(), 1u);
    EXPECT_EQ(m_Kit.Calls("lockDSP").size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"b.update", "c.update", "a.update"}));
    EXPECT_EQ(m_Kit.StartClock(a.channel), 0x200000100ull);
    // A delay of 0 sets no start time at all, so the channel begins at once.
    EXPECT_EQ(m_Kit.StartClock(b.channel), 0u);
    EXPECT_EQ(m_Kit.StartClock(c.channel), 0x1FFFFFF05ull);
    bool paused = false;
    c.channel.getPaused(&paused);
    // The start time of c was set above, yet its pause flag keeps it from being released.
    EXPECT_TRUE(paused);
    a.channel.getPaused(&paused);
    EXPECT_FALSE(paused);

    // Scheduled, then stopped before the update: not started.
    FakeSource d;
    d.log = &log;
    d.name = "d";
    d.channel = PlayTone();
    manager->ScheduleAudioSourcePlay(d, 0);
    manager->RemoveAudioSource(d);
    log.clear();
    manager->Update();
    d.channel.getPaused(&paused);
    EXPECT_TRUE(paused);
    // The first three now count as playing and are updated again in the same order, while d,
    // removed before its start, does not appear.
    EXPECT_EQ(log, (std::vector<std::string>{"b.update", "c.update", "a.update"}));
}

TEST_F(AudioManagerTest, PauseMovesOnlyPlayingSourcesAndResumesExactlyThose)
{
    AudioManager* manager = MakeManager();
    std::vector<std::string> log;
    FakeSource a, b;
    a.log = b.log = &log;
    a.name = "a";
    b.name = "b";
    // Not playing when the pause comes, so b must be neither paused nor started by the resume.
    b.playing = false;
    manager->AddAudioSource(a);
    manager->AddAudioSource(b);
    manager->SetPause(true);
    manager->SetPause(false);
    // A resume plays with delay 0, whatever delay the source was first scheduled with.
    EXPECT_EQ(log, (std::vector<std::string>{"a.pause", "a.play0"}));
}

TEST_F(AudioManagerTest, LastListenerAddedIsActive)
{
    AudioManager* manager = MakeManager();
    FakeListener first, second;
    EXPECT_EQ(manager->GetActiveAudioListener(), nullptr);
    manager->AddAudioListener(first);
    manager->AddAudioListener(second);
    EXPECT_EQ(manager->GetActiveAudioListener(), &second);
    manager->RemoveAudioListener(second);
    // Removing the active listener falls back to the one added before it, so the earlier ones must
    // be kept and not replaced.
    EXPECT_EQ(manager->GetActiveAudioListener(), &first);
}

TEST_F(AudioManagerTest, WithoutASystemNothingIsUpdatedButPauseStillMoves)
{
    // Makes the creation of the system itself fail, unlike the set-up failures above, after which
    // the handle is kept.
    m_Kit.failCreate = true;
    LogCapture capture;
    AudioManager* manager = MakeManager();
    EXPECT_EQ(manager->GetAudioSystem(), nullptr);
    EXPECT_TRUE(capture.Contains("FMOD failed to initialize ... "));
    std::vector<std::string> log;
    FakeSource a;
    a.log = &log;
    a.name = "a";
    FakeListener l;
    l.log = &log;
    l.name = "l";
    manager->AddAudioListener(l);
    manager->AddAudioSource(a);
    manager->Update();
    manager->FixedUpdate();
    // Both the source and the listener are registered, so an empty log shows that each update
    // stops before reaching either of them.
    EXPECT_TRUE(log.empty());
    manager->SetPause(true);
    manager->SetPause(false);
    EXPECT_EQ(log, (std::vector<std::string>{"a.pause", "a.play0"}));
}

TEST_F(AudioManagerTest, MpegStreamIsTriedAsAudioQueueThenMadeAsMpegWithoutALogLine)
{
    AudioManager* manager = MakeManager();
    LogCapture log;
    const std::vector<uint8_t> mp3 = EncodeTestSound("mpeg");
    ASSERT_FALSE(mp3.empty());
    CreateSoundInfo info{};
    info.size = 124;
    info.length = uint32_t(mp3.size());
    info.suggestedSoundType = kTypeMpeg;
    Sound* sound = manager->CreateSound(reinterpret_cast<const char*>(mp3.data()), info,
                                        kOpenMemory | kCreateStream | kMode2D, false);
    ASSERT_NE(sound, nullptr);
    // The kit is asked twice, first with type 24 and then with type 13, although the caller
    // suggested only the mpeg type.
    EXPECT_EQ(m_Kit.Calls("createSound"),
              (std::vector<std::string>{"createSound type 24 policy 1", "createSound type 13 policy 1"}));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(manager->GetLastErrorCode(), 0); // the retry succeeded: nothing recorded
}

TEST_F(AudioManagerTest, RefusedLengthIsLoggedAndSoundCreationIsThreadSafe)
{
    AudioManager* manager = MakeManager();
    // 2000 samples, twice the limit set below, so that the length alone is what gets this valid
    // wav refused.
    const std::vector<uint8_t> wav = MakeWav16(std::vector<int16_t>(2000, 1), 1, 44100);
    const std::vector<uint8_t> junk(200, 0x33);
    CreateSoundInfo info{};
    info.size = 124;
    {
        SetMaxDecodedSamples(1000);
        LogCapture log;
        info.length = uint32_t(wav.size());
        EXPECT_EQ(manager->CreateSound(reinterpret_cast<const char*>(wav.data()), info, kOpenMemory, false), nullptr);
        EXPECT_TRUE(log.Contains(ErrorText(kErrTooLong)));
        EXPECT_EQ(manager->GetLastErrorCode(), kErrTooLong);
        // The limit outlasts this block, and the threads below need the same 2000-sample wav to be
        // accepted.
        SetMaxDecodedSamples(0);
    }
    // Loading threads make sounds and record failures while the main thread reads the last error.
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
            {
                // Threads 0 and 2 take the wav on 13 of their 25 turns, threads 1 and 3 on 12,
                // which gives the 50 sounds expected at the end.
                const std::vector<uint8_t>& bytes = (i + t) % 2 == 0 ? wav : junk;
                // Each turn fills in its own copy, because the length differs between the two
                // inputs and info is shared by all the threads.
                CreateSoundInfo local = info;
                local.length = uint32_t(bytes.size());
                if (manager->CreateSound(reinterpret_cast<const char*>(bytes.data()), local, kOpenMemory, false))
                    ++made;
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        // Taken as a copy, so the text checked here cannot change when a loading thread records
        // its next failure.
        const std::string text = manager->GetLastErrorText();
        EXPECT_FALSE(text.empty());
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(made.load(), 50);
    // The last call to finish may well be a success, so this also shows that a success does not
    // clear a recorded failure. The earlier kErrTooLong has been replaced by the junk's error.
    EXPECT_EQ(manager->GetLastErrorCode(), kErrFormat);
}
