/*
 * Drives the sound kit through its public interface, from loading bytes to the mixed result, and
 * compares what comes out with values worked out by hand. Most tests use the offline output, where
 * no device is involved and time moves only as the test pulls frames of interleaved stereo floats.
 * A system is created, given its output settings and then initialised, in that order; sounds are
 * built from WAV bytes and steered through Channel handles once played. OfflineKit does this
 * set-up for the common case, while tests of the output itself build their own System. A few tests
 * change process-wide state, such as the decoded length cap, the file size limit or the
 * environment, and reset it before they end.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioTestData.h"
#include "Tests/Support/TempFolder.h"

using namespace AudioKit;

namespace
{
// An offline kit at 44.1 kHz with the given channel count.
struct OfflineKit
{
    System* system = nullptr;
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow. A failed set-up is therefore recorded and the test carries on.
    explicit OfflineKit(int channels = 100)
    {
        EXPECT_EQ(CreateSystem(&system), kOk);
        EXPECT_EQ(system->setOutput(kOutputOffline), kOk);
        EXPECT_EQ(system->init(channels, 0, nullptr), kOk);
    }
    // A copy of this struct would release the same system a second time, so each test keeps a
    // single local one.
    ~OfflineKit() { system->release(); }

    // Tests pass temporary vectors, so the bytes are gone once the calling statement ends, though
    // the sound is played later. That relies on createSound not needing them afterwards in the
    // modes used here. A failed creation is recorded and answers null.
    Sound* MakeSound(const std::vector<uint8_t>& bytes, uint32_t mode = kMode2D | kOpenMemory, int type = 0)
    {
        CreateSoundInfo info{};
        info.size = sizeof(info);
        // An in-memory sound arrives as a bare pointer, so its size has to be given here.
        info.length = uint32_t(bytes.size());
        info.suggestedSoundType = type;
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &info, &sound), kOk);
        return sound;
    }
    std::vector<float> Render(uint32_t frames)
    {
        // Two floats a frame: frame f has its left sample at 2 * f and its right one at 2 * f + 1.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->renderOffline(frames, out.data()), kOk);
        return out;
    }
    uint64_t Clock()
    {
        uint32_t high = 0, low = 0;
        system->getDSPClock(&high, &low);
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        return (uint64_t(high) << 32) | low;
    }
};

// Answers a frame, not a sample index: a first sound at index 5, the right side of frame 2, gives
// 2. Complete silence gives -1.
long FirstNonZero(const std::vector<float>& stereo)
{
    for (size_t i = 0; i < stereo.size(); ++i)
        if (stereo[i] != 0.0f)
            return long(i / 2);
    return -1;
}
} // namespace

TEST(AudioKitTiming, ScheduledAndUnpausedStartsAreSampleExact)
{
    OfflineKit kit;
    // With a sound one frame long, the first non-zero output frame is the start frame itself.
    Sound* impulse = kit.MakeSound(MakeWav16({32767}, 1, 44100));
    kit.Render(777); // the clock is somewhere other than 0

    struct Case
    {
        bool delayed;
        long expectedFirst;
    };
    for (const Case& c : {Case{true, 1000}, Case{false, 0}})
    {
        Channel channel;
        // Starting paused leaves room to set the delay before any frame of the sound is mixed.
        ASSERT_EQ(kit.system->playSound(-1, impulse, true, &channel), kOk);
        // The clock is read, the delay set and the pause lifted under one lock, so the start is
        // counted from a clock that cannot move in between.
        kit.system->lockDSP();
        const uint64_t clock = kit.Clock();
        if (c.delayed)
        {
            // The next render begins at the clock just read, so the impulse is due 1000 frames
            // into it. Three blocks cover 768 frames, which puts it at frame 232 of the fourth.
            const uint64_t start = clock + 1000;
            ASSERT_EQ(channel.setDelay(kDelayDspClockStart, uint32_t(start >> 32), uint32_t(start)), kOk);
        }
        ASSERT_EQ(channel.setPaused(false), kOk);
        kit.system->unlockDSP();
        // Blocks of 256 so the start falls inside a block, not on its edge.
        std::vector<float> all;
        for (int block = 0; block < 8; ++block)
        {
            std::vector<float> part = kit.Render(256);
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(FirstNonZero(all), c.expectedFirst) << "delayed " << c.delayed;
        // 16-bit samples are scaled by 1/32768, and a centred mono sound reaches the left side at
        // full gain.
        EXPECT_NEAR(all[size_t(c.expectedFirst) * 2], 32767.0f / 32768.0f, 1e-4f);
    }
}

TEST(AudioKitChannels, BusyKitStealsTheLeastImportantChannel)
{
    OfflineKit kit;
    // One second of sound, and nothing is rendered in this test, so no channel can end by itself
    // and free a place.
    Sound* tone = kit.MakeSound(MakeWav16(std::vector<int16_t>(44100, 1000), 1, 44100));
    std::vector<Channel> channels(100);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(kit.system->playSound(-1, tone, false, &channels[i]), kOk);
        // A larger number means less important: channel 42 at 200 is the one to lose its place,
        // while the others stay at 128.
        channels[i].setPriority(i == 42 ? 200 : 128);
    }
    Channel extra;
    ASSERT_EQ(kit.system->playSound(-1, tone, false, &extra), kOk);

    bool playing = false;
    // The stolen channel's old handle must be refused, both for questions and for changes.
    // Otherwise setVolume through it would alter the sound that took the place.
    EXPECT_EQ(channels[42].isPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(channels[42].setVolume(0.5f), kErrInvalidHandle);
    EXPECT_EQ(channels[41].isPlaying(&playing), kOk);
    EXPECT_EQ(extra.isPlaying(&playing), kOk);
    int count = 0;
    kit.system->getChannelsPlaying(&count);
    // One channel was stolen and one added, so the total stays at the limit given to init.
    EXPECT_EQ(count, 100);
    // A channel that ended answers the same.
    Channel stopped = channels[0];
    // Channel is a handle held by value: stopping through the copy ends the playing sound, and the
    // original handle goes stale too.
    stopped.stop();
    EXPECT_EQ(channels[0].getPaused(&playing), kErrInvalidHandle);
}

TEST(AudioKitMixing, ChannelGroupAndMasterVolumesMultiply)
{
    struct Case
    {
        float channel, group, master, expected;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 0.8f, 0.2f}, Case{1.0f, 1.0f, 1.0f, 1.0f}, Case{1.0f, 0.0f, 1.0f, 0.0f}})
    {
        OfflineKit kit;
        // 16384 / 32768 is 0.5, which is why the expected gain is halved below. In the first case
        // 0.5 * 0.5 * 0.8 = 0.2, giving an output of 0.1.
        const int16_t level = 16384;
        Sound* tone = kit.MakeSound(MakeWav16(std::vector<int16_t>(4096, level), 1, 44100));
        ChannelGroup* master = nullptr;
        ChannelGroup* group = nullptr;
        ASSERT_EQ(kit.system->getMasterChannelGroup(&master), kOk);
        ASSERT_EQ(kit.system->createChannelGroup("dry", &group), kOk);
        // The group is placed under the master, so its channels pass through both volumes.
        ASSERT_EQ(master->addGroup(group), kOk);
        master->setVolume(c.master);
        group->setVolume(c.group);
        Channel channel;
        // Paused until its group and volume are set, so that the first rendered frame already has
        // all three gains.
        ASSERT_EQ(kit.system->playSound(-1, tone, true, &channel), kOk);
        channel.setChannelGroup(group);
        channel.setVolume(c.channel);
        channel.setPaused(false);
        const std::vector<float> out = kit.Render(64);
        // Samples 20 and 21 are the left and right sides of frame 10.
        EXPECT_NEAR(out[20], c.expected * 0.5f, 1e-5f);
        EXPECT_NEAR(out[21], c.expected * 0.5f, 1e-5f);
    }
}

TEST(AudioKitMixing, ManyLoudChannelsSaturateAtFullScale)
{
    // Eight channels at nine tenths of full scale, of either sign, with the
    // master at 1 and turned up: the sum holds at full scale with its sign.
    for (const int16_t level : {int16_t(29491), int16_t(-29491)})
        for (const float masterVolume : {1.0f, 2.0f})
        {
            OfflineKit kit;
            Sound* loud = kit.MakeSound(MakeWav16(std::vector<int16_t>(4096, level), 1, 44100));
            ChannelGroup* master = nullptr;
            ASSERT_EQ(kit.system->getMasterChannelGroup(&master), kOk);
            master->setVolume(masterVolume);
            for (int i = 0; i < 8; ++i)
            {
                Channel channel;
                ASSERT_EQ(kit.system->playSound(-1, loud, false, &channel), kOk);
            }
            // The sound has 4096 frames, so all eight channels last through the 256 rendered and
            // no sample may fall below full scale.
            const std::vector<float> out = kit.Render(256);
            // The limit is exactly 1 or -1, so the samples are compared without a tolerance. At
            // master 1 the sum would otherwise be about 8 * 0.9 = 7.2.
            const float expected = level > 0 ? 1.0f : -1.0f;
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], expected) << "sample " << i << ", level " << level << ", master " << masterVolume;
        }
}

TEST(AudioKitMixing, LoopsResamplesAndEnds)
{
    OfflineKit kit;
    // A ramp of 100 frames at 44.1 kHz.
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = int16_t(i * 100);
    Sound* sound = kit.MakeSound(MakeWav16(ramp, 1, 44100));

    Channel once, twice, looped;
    kit.system->playSound(-1, sound, false, &once);
    kit.system->playSound(-1, sound, false, &twice);
    // Twice the sound's own 44100 Hz, so each output frame moves two source frames on.
    twice.setFrequency(88200.0f);
    kit.system->playSound(-1, sound, false, &looped);
    // Looping is set on this channel and not on the sound, so the other two channels playing the
    // same sound still end.
    looped.setMode(kLoopNormal);
    // Silence does not stop a channel: its position must go on moving at volume 0.
    looped.setVolume(0.0f);
    kit.Render(60);
    bool playing = false;
    EXPECT_EQ(twice.isPlaying(&playing), kErrInvalidHandle); // 100 frames at double speed: 50 output frames
    EXPECT_EQ(once.isPlaying(&playing), kOk);
    // Brings the total to 120 frames, past the 100 that the channel at normal speed has to play.
    kit.Render(60);
    EXPECT_EQ(once.isPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(looped.isPlaying(&playing), kOk);
    uint32_t position = 0;
    looped.getPosition(&position, kTimeUnitPcm);
    // 120 frames played of a 100-frame loop: once round and 20 into the second pass.
    EXPECT_EQ(position, 20u);
}

TEST(AudioKitSounds, DecodesStreamsAndRefusesUnsupportedTypes)
{
    OfflineKit kit;
    // Four interleaved samples over two channels, so two frames.
    const std::vector<uint8_t> wav = MakeWav16({100, 200, 300, 400}, 2, 22050);
    struct Case
    {
        uint32_t mode;
        int type;
        Result expected;
    };
    // The bytes are the same good WAV in every case. A suggested type the kit does not support is
    // refused for itself, without falling back to what the bytes hold.
    const Case cases[] = {
        {kOpenMemory, kTypeWav, kOk},
        {kOpenMemory | kCreateStream, kTypeWav, kOk},
        {kOpenMemory | kCreateCompressedSample, kTypeWav, kOk},
        {kOpenMemory, kTypeAudioQueue, kErrFormat},
        {kOpenMemory, kTypeImpulseTracker, kErrFormat},
        {kOpenMemory, kTypeMod, kErrFormat},
        {kOpenMemory, kTypeScreamTracker, kErrFormat},
        {kOpenMemory, kTypeFastTracker, kErrFormat},
        {kOpenMemory, kTypeXma, kErrFormat},
    };
    for (const Case& c : cases)
    {
        CreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(wav.size());
        info.suggestedSoundType = c.type;
        Sound* sound = nullptr;
        EXPECT_EQ(kit.system->createSound(reinterpret_cast<const char*>(wav.data()), c.mode, &info, &sound),
                  c.expected)
            << "type " << c.type;
        if (sound == nullptr)
            continue;
        // The answers must describe the source, whichever way it was opened: its own 22050 Hz, not
        // the kit's 44.1 kHz output rate.
        int type = 0, format = 0, channels = 0, bits = 0;
        float frequency = 0;
        sound->getFormat(&type, &format, &channels, &bits);
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(type, kTypeWav);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(frequency, 22050.0f);
        sound->release();
    }
    // Bytes that are no sound at all.
    const std::vector<uint8_t> junk(64, 0x5A);
    // The suggested type stays 0 here, so the refusal comes from the bytes and not from a named
    // type.
    CreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = uint32_t(junk.size());
    Sound* sound = nullptr;
    EXPECT_EQ(kit.system->createSound(reinterpret_cast<const char*>(junk.data()), kOpenMemory, &info, &sound),
              kErrFormat);
    EXPECT_EQ(sound, nullptr);
}

TEST(AudioKitSounds, StreamFromAFileWindowPlaysLikeTheDecodedSample)
{
    std::vector<int16_t> samples(10000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::sin(double(i) * 0.05) * 20000);
    const std::vector<uint8_t> wav = MakeWav16(samples, 1, 44100);
    // The sound sits between 37 bytes of something else and a tail.
    TempFolder folder;
    const std::string path = folder.PathOf("window.bin");
    {
        // The inner block closes the file, and so flushes it, before the kit opens it by path.
        std::ofstream file(path, std::ios::binary);
        file << std::string(37, 'x');
        file.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        file << std::string(11, 'y');
    }
    OfflineKit kit;
    Sound* decoded = kit.MakeSound(wav);
    CreateSoundInfo info{};
    info.size = sizeof(info);
    // Offset and length together mark out the WAV: the 37 leading bytes are skipped and the 11 at
    // the end stay outside.
    info.fileOffset = 37;
    info.length = uint32_t(wav.size());
    Sound* stream = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kCreateStream | kMode2D, &info, &stream), kOk);

    Channel a, b;
    kit.system->playSound(-1, decoded, false, &a);
    kit.system->playSound(-1, stream, false, &b);
    // Hard panning keeps the two apart in one render, so comparing left with right compares the
    // decoded sample with the stream frame by frame.
    b.setPan(1.0f); // the stream only on the right, the sample only on the left
    a.setPan(-1.0f);
    const std::vector<float> out = kit.Render(9000);
    // 9000 frames stay within the sound's 10000, so neither channel has ended. Equality is exact:
    // streaming may not change even rounding.
    for (size_t i = 0; i < 9000; i += 97)
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;

    // A window beyond the file's end gives no sound.
    info.fileOffset = 100;
    Sound* beyond = nullptr;
    EXPECT_EQ(kit.system->createSound(path.c_str(), kCreateStream, &info, &beyond), kErrFile);
}

TEST(AudioKitOutput, OfflineOutputWritesWhatItRenders)
{
    TempFolder folder;
    const std::string path = folder.PathOf("out.wav");
    {
        System* system = nullptr;
        CreateSystem(&system);
        system->setOutput(kOutputOffline);
        // The rate matches the sound's, so frames are written one for one and can be compared
        // exactly. Rate and file are both set before init.
        system->setSoftwareFormat(22050);
        system->setOutputFile(path);
        ASSERT_EQ(system->init(8, 0, nullptr), kOk);
        CreateSoundInfo info{};
        info.size = sizeof(info);
        const std::vector<uint8_t> wav = MakeWav16(std::vector<int16_t>(100, 8192), 1, 22050);
        info.length = uint32_t(wav.size());
        Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(wav.data()), kOpenMemory, &info, &sound);
        Channel channel;
        system->playSound(-1, sound, false, &channel);
        // With a null buffer the frames go to the output file alone.
        system->renderOffline(300, nullptr);
        // The system is released before the file is read back, so that the file is finished by
        // then.
        system->release();
    }
    const std::vector<int16_t> written = ReadWav16(path);
    // 300 stereo frames make 600 samples. The sound's 100 mono frames fill both sides of frames 0
    // to 99, samples 0 to 199, and sample 200 is the first of the silence.
    ASSERT_EQ(written.size(), 600u);
    EXPECT_EQ(written[0], 8192);
    EXPECT_EQ(written[199], 8192);
    EXPECT_EQ(written[200], 0);
}

// An output file that cannot be opened fails the start; one that cannot take
// the frames fails the render; either way the file library's reason is kept.
TEST(AudioKitOutput, AnOutputFileThatCannotBeWrittenIsReported)
{
    char pattern[] = "/tmp/zorva-audiokit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    struct Case
    {
        std::string path;
        bool starts;
        rlim_t sizeLimit; // RLIM_INFINITY: none
    };
    std::vector<Case> cases = {
        {folder, false, RLIM_INFINITY},
        {folder + "/missing/out.wav", false, RLIM_INFINITY},
        // The file takes the header and then no more than 16 KB of frames.
        {folder + "/limited.wav", true, 16384},
    };
    // Writes to /dev/full fail for lack of space, so the file opens but its header cannot be
    // stored. The case is left out where the device is absent.
    if (access("/dev/full", W_OK) == 0)
        cases.push_back({"/dev/full", false, RLIM_INFINITY});
    for (const Case& c : cases)
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process; ignored, it leaves the write to return an error
        // that the kit can report.
        void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        rlimit limited = saved;
        // Only the soft limit is lowered, so it can be raised again afterwards. It is kept at or
        // below the hard limit because setrlimit refuses anything higher.
        limited.rlim_cur = std::min(c.sizeLimit, saved.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limited);
        System* system = nullptr;
        CreateSystem(&system);
        system->setOutput(kOutputOffline);
        system->setOutputFile(c.path);
        const Result started = system->init(8, 0, nullptr);
        Result rendered = kOk;
        // At two bytes a sample, one block is 4096 * 2 * 2 = 16384 bytes, which together with the
        // header is over the limit. Up to four are tried, since buffering may delay the failed
        // write.
        for (int i = 0; i < 4 && started == kOk && rendered == kOk; ++i)
            rendered = system->renderOffline(4096, nullptr);
        // Limit and handler go back before the checks, so that neither gtest's own output nor a
        // later test runs under them.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
        EXPECT_EQ(started == kOk, c.starts) << c.path;
        // The failure is looked for where the case expects it: in init's result if the start
        // failed, otherwise in the last render's.
        EXPECT_EQ(started == kOk ? rendered : started, kErrFile) << c.path;
        EXPECT_FALSE(system->GetOutputError().empty()) << c.path;
        system->release();
    }
    // rmdir removes only an empty folder, so the one file that could be created goes first.
    unlink((folder + "/limited.wav").c_str());
    rmdir(folder.c_str());
}

// Auto-detection where the environment names no sound session (ssh, cron, a
// container) opens no device, and the sound servers' client libraries leave
// nothing in the home; a driver the user names is still used.
TEST(AudioKitOutput, NoSoundSessionOpensNoDeviceAndLeavesTheHomeAlone)
{
    const char* const names[] = {"XDG_RUNTIME_DIR", "PULSE_SERVER", "SDL_AUDIODRIVER"};
    // The values are copied into strings, because the pointers from getenv may not outlive the
    // unsetenv calls below.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : names)
        if (const char* value = getenv(name))
            saved.emplace_back(name, value);
    for (const char* name : names)
        unsetenv(name);
    // As a fresh process finds it (an earlier case may have started SDL's audio).
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    struct Case
    {
        const char* driver; // SDL_AUDIODRIVER, or nullptr
        int output;
    };
    // The order matters: the case without a driver comes first, while SDL's audio is still down,
    // because the second one may start it.
    for (const Case& c : {Case{nullptr, kOutputNoSound}, Case{"dummy", kOutputDevice}})
    {
        if (c.driver != nullptr)
            setenv("SDL_AUDIODRIVER", c.driver, 1);
        System* system = nullptr;
        ASSERT_EQ(CreateSystem(&system), kOk);
        // No output is chosen before init, so the kit has to pick one from the environment.
        ASSERT_EQ(system->init(8, 0, nullptr), kOk);
        int output = -1;
        system->getOutput(&output);
        EXPECT_EQ(output, c.output) << (c.driver != nullptr ? c.driver : "no driver named");
        system->release();
        if (c.driver == nullptr)
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no sound session, yet SDL's audio was started";
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Restoring sets only variables that existed before, so the "dummy" driver has to be removed
    // separately.
    unsetenv("SDL_AUDIODRIVER");
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
    // Covers both places for the client's folder: .config/pulse under the home and pulse directly
    // under XDG_CONFIG_HOME. A variable that is not set is skipped.
    for (const char* home : {getenv("HOME"), getenv("XDG_CONFIG_HOME")})
        if (home != nullptr)
            for (const char* under : {"/pulse", "/.config/pulse"})
                EXPECT_NE(access((std::string(home) + under).c_str(), F_OK), 0) << home << under;
}

// A frame that lasted no time renders nothing, into no buffer.
TEST(AudioKitOutput, AnEmptyRenderTouchesNothing)
{
    OfflineKit kit;
    const uint64_t before = kit.Clock();
    EXPECT_EQ(kit.system->renderOffline(0, nullptr), kOk);
    // No frames means no time: scheduled starts are counted on this clock, so an empty render must
    // not move it.
    EXPECT_EQ(kit.Clock(), before);
    EXPECT_TRUE(kit.system->GetOutputError().empty());
}

TEST(AudioKit3D, UpdateHandsTheRolloffCallbacksGainToTheMixer)
{
    // Static, so that the lambda can use them without a capture; a lambda that captures does not
    // convert to a plain function pointer.
    static int calls = 0;
    static float lastDistance = 0;
    OfflineKit kit;
    kit.system->set3DRolloffCallback([](Channel, float distance) {
        ++calls;
        lastDistance = distance;
        return 0.25f;
    });
    Sound* tone = kit.MakeSound(MakeWav16(std::vector<int16_t>(1000, 16384), 1, 44100),
                                kOpenMemory | kMode3D | kCustomRolloff);
    Channel channel;
    kit.system->playSound(-1, tone, false, &channel);
    const Vector position{0, 0, 5}; // straight ahead: no pan
    channel.set3DAttributes(&position, nullptr);
    // Rendered before any update, so the callback's gain is not yet applied and the sound has its
    // full 16384 / 32768 = 0.5.
    const std::vector<float> before = kit.Render(8);
    EXPECT_EQ(calls, 0); // the mixer never calls out
    // update asks the callback once for the one playing 3D channel, and the mixer uses that gain
    // from then on: 0.5 * 0.25 = 0.125.
    ASSERT_EQ(kit.system->update(), kOk);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(lastDistance, 5.0f);
    const std::vector<float> after = kit.Render(8);
    EXPECT_NEAR(before[4], 0.5f, 1e-5f);
    EXPECT_NEAR(after[4], 0.125f, 1e-5f);
}

TEST(AudioKitSounds, DecodedLengthMeetsTheCapButStreamsDoNot)
{
    OfflineKit kit;
    SetMaxDecodedSamples(1000);
    // The cap counts samples over all channels, not frames: these are 600 stereo frames, which
    // would pass a limit of 1000, but 1200 samples do not.
    const std::vector<uint8_t> wav = MakeWav16(std::vector<int16_t>(1200, 1), 2, 44100); // 1200 samples
    struct Case
    {
        uint32_t mode;
        Result expected;
    };
    // Only the sound decoded in full is held to the cap. The stream and the compressed sample open
    // from the same bytes.
    for (const Case& c : {Case{kOpenMemory, kErrTooLong}, Case{kOpenMemory | kCreateStream, kOk},
                          Case{kOpenMemory | kCreateCompressedSample, kOk}})
    {
        CreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(wav.size());
        Sound* sound = nullptr;
        EXPECT_EQ(kit.system->createSound(reinterpret_cast<const char*>(wav.data()), c.mode, &info, &sound),
                  c.expected)
            << c.mode;
        EXPECT_EQ(sound != nullptr, c.expected == kOk);
    }
    // The cap belongs to the process and not to this kit, so it is reset for the tests that
    // follow.
    SetMaxDecodedSamples(0);
}
