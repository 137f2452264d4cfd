/*
 * Lets a test start an audio manager without a sound device, make chosen kit calls fail and check
 * which calls were made and with what arguments. The fixture owns a KitScript, which the test
 * fills in before MakeManager; Factory then hands out a RecordingKit that reads its answers from
 * that script and writes its calls back into it. Most overrides note the call first, then return
 * the scripted failure or pass the call on to the real system. The script has to outlive the kit,
 * which holds a reference to it, so TearDown destroys the live objects before it lets go of the
 * script.
 */
#pragma once
// The audio tests' fixture: a registry with the audio classes, and a kit that
// records the manager's set-up calls (and fails those it is told to) while an
// offline kit does the real work underneath.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioTestData.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/ZorvaData/TypeTreeCodec.h"
#include "Tests/Support/TempFolder.h"

void RegisterClass_AudioManager();
void RegisterClass_AudioClip();
void RegisterClass_PlayerSettings();

// Shared by the test and the kit: the upper fields are instructions to the kit, the lower ones
// what it reports back.
struct KitScript
{
    int drivers = 1;
    int driverSpeakerMode = AudioKit::kSpeakerStereo;
    // Keyed by the bare method name, without arguments: an entry for "init" fails every init,
    // whatever its channels and flags.
    std::map<std::string, AudioKit::Result> failures;
    // Fails in Factory, before a kit exists, so nothing is recorded.
    bool failCreate = false;
    // When not 0, the clock the kit reports.
    uint64_t clock = 0;
    // One text per call: the method name, then its arguments separated by spaces, as in
    // "setDSPBufferSize 1024 4".
    std::vector<std::string> calls;
    std::mutex callsLock;
    std::string initRecordHex;
    // Set by Factory and null until then; the script does not own it.
    AudioKit::System* system = nullptr;

    // Matches the whole name, with or without arguments: "init" finds "init 32 0" but not a longer
    // method name that starts with "init". The rfind from position 0 is a prefix test.
    std::vector<std::string> Calls(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call == name || call.rfind(name + " ", 0) == 0)
                found.push_back(call);
        return found;
    }
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes before the
    // shift because shifting a 32-bit value by 32 is undefined.
    uint64_t StartClock(AudioKit::Channel channel) const
    {
        uint32_t high = 0, low = 0;
        channel.getDelay(AudioKit::kDelayDspClockStart, &high, &low);
        return (uint64_t(high) << 32) | low;
    }
};

class RecordingKit : public AudioKit::System
{
public:
    explicit RecordingKit(KitScript& script) : m_Script(script) {}

    using Result = AudioKit::Result;
    // Notes the call even when it is about to fail, so a test can see the attempt. The overrides
    // use the result as a condition, which relies on kOk being zero.
    Result Record(const std::string& call, const std::string& name)
    {
        m_Script.calls.push_back(call);
        auto it = m_Script.failures.find(name);
        return it != m_Script.failures.end() ? it->second : AudioKit::kOk;
    }

    // Answered from the script alone; the count is written even when the call is scripted to fail.
    Result getNumDrivers(int* count) override
    {
        *count = m_Script.drivers;
        return Record("getNumDrivers", "getNumDrivers");
    }
    Result setOutput(int output) override
    {
        if (Result r = Record("setOutput " + std::to_string(output), "setOutput"))
            return r;
        // Whatever is asked, the tests' kit renders offline.
        return System::setOutput(AudioKit::kOutputOffline);
    }
    // Fills in only the speaker mode; the caps and the frequencies keep whatever the caller put
    // there.
    Result getDriverCaps(int driver, int* caps, int* minFrequency, int* maxFrequency, int* speakerMode) override
    {
        if (Result r = Record("getDriverCaps", "getDriverCaps"))
            return r;
        *speakerMode = m_Script.driverSpeakerMode;
        return AudioKit::kOk;
    }
    Result setSpeakerMode(int mode) override
    {
        if (Result r = Record("setSpeakerMode " + std::to_string(mode), "setSpeakerMode"))
            return r;
        return System::setSpeakerMode(mode);
    }
    Result setDSPBufferSize(unsigned int length, int count) override
    {
        if (Result r = Record("setDSPBufferSize " + std::to_string(length) + " " + std::to_string(count),
                              "setDSPBufferSize"))
            return r;
        return System::setDSPBufferSize(length, count);
    }
    Result init(int channels, unsigned int flags, const void* record) override
    {
        if (Result r = Record("init " + std::to_string(channels) + " " + std::to_string(flags), "init"))
            return r;
        // Called on the base class so that it is not recorded. It keeps the kit offline even when
        // setOutput was never called or was scripted to fail before reaching the base.
        System::setOutput(AudioKit::kOutputOffline);
        const Result result = System::init(channels, flags, record);
        std::string hex;
        for (unsigned char byte : GetInitRecord())
        {
            // Room for a space, two hex digits and the terminator; the first byte has no space, so
            // the bytes 10 and 255 become "0A FF".
            char text[4];
            std::snprintf(text, sizeof(text), hex.empty() ? "%02X" : " %02X", byte);
            hex += text;
        }
        m_Script.initRecordHex = hex;
        return result;
    }
    Result setStreamBufferSize(unsigned int size, int unit) override
    {
        if (Result r = Record("setStreamBufferSize " + std::to_string(size) + " " + std::to_string(unit),
                              "setStreamBufferSize"))
            return r;
        return System::setStreamBufferSize(size, unit);
    }
    Result setCallback(AudioKit::SystemCallback callback) override
    {
        if (Result r = Record("setCallback", "setCallback"))
            return r;
        return System::setCallback(callback);
    }
    Result set3DRolloffCallback(AudioKit::RolloffCallback callback) override
    {
        if (Result r = Record("set3DRolloffCallback", "set3DRolloffCallback"))
            return r;
        return System::set3DRolloffCallback(callback);
    }
    Result getMasterChannelGroup(AudioKit::ChannelGroup** group) override
    {
        if (Result r = Record("getMasterChannelGroup", "getMasterChannelGroup"))
            return r;
        return System::getMasterChannelGroup(group);
    }
    Result createChannelGroup(const char* name, AudioKit::ChannelGroup** group) override
    {
        if (Result r = Record("createChannelGroup", "createChannelGroup"))
            return r;
        return System::createChannelGroup(name, group);
    }
    Result createSound(const char* nameOrData, uint32_t mode, AudioKit::CreateSoundInfo* info,
                       AudioKit::Sound** sound) override
    {
        // 99 marks a sound made without a codec policy. The info itself must not be null.
        const uint32_t policy = info->codecPolicy != nullptr ? *info->codecPolicy : 99;
        {
            // Sounds are made from loading threads too.
            std::lock_guard<std::mutex> lock(m_Script.callsLock);
            // Bypasses Record, so an entry for createSound in the failures has no effect; the same
            // goes for lockDSP and getDSPClock.
            m_Script.calls.push_back("createSound type " + std::to_string(info->suggestedSoundType) + " policy " +
                                     std::to_string(policy));
        }
        return System::createSound(nameOrData, mode, info, sound);
    }
    Result lockDSP() override
    {
        m_Script.calls.push_back("lockDSP");
        return System::lockDSP();
    }
    Result getDSPClock(uint32_t* high, uint32_t* low) override
    {
        m_Script.calls.push_back("getDSPClock");
        // 0 means the real clock, so a test cannot script a clock of 0. Other values are split
        // into halves: 4294967301 becomes high 1 and low 5.
        if (m_Script.clock == 0)
            return System::getDSPClock(high, low);
        *high = uint32_t(m_Script.clock >> 32);
        *low = uint32_t(m_Script.clock);
        return AudioKit::kOk;
    }

private:
    KitScript& m_Script;
};

class AudioTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesForTests({&RegisterClass_PlayerSettings, &RegisterClass_AudioManager, &RegisterClass_AudioClip});
        m_Kit.drivers = 1;
        m_Kit.driverSpeakerMode = AudioKit::kSpeakerStereo;
        m_Kit.failures.clear();
        m_Kit.failCreate = false;
        m_Kit.clock = 0;
        m_Kit.calls.clear();
        m_Kit.initRecordHex.clear();
        m_Kit.system = nullptr;
        // Set before the factory is installed, because Factory uses the pointer without a null
        // check.
        Script() = &m_Kit;
        SetAudioSystemFactory(&Factory);
    }
    void TearDown() override
    {
        // Objects destroyed here may still call the kit, which writes into m_Kit, so the script
        // stays in place until they are gone.
        DestroyAllLiveObjectsForTests();
        SetAudioSystemFactory(nullptr);
        Script() = nullptr;
    }

    // Factory is a static function without access to the fixture, so the script is reached through
    // this static pointer. It is returned by reference so that SetUp and TearDown can assign it.
    static KitScript*& Script()
    {
        static KitScript* script = nullptr;
        return script;
    }
    static AudioKit::Result Factory(AudioKit::System** system)
    {
        if (Script()->failCreate)
            return AudioKit::kErrMemory;
        *system = new RecordingKit(*Script());
        Script()->system = *system;
        return AudioKit::kOk;
    }

    // The fields are set and the manager is registered before AwakeAfterLoad, which is where the
    // manager starts the kit. Failures and driver numbers must therefore be in m_Kit before this
    // call.
    AudioManager* MakeManager(int speakerMode = 2, int dspBufferSize = 0)
    {
        AudioManager* manager = CreateForTests<AudioManager>();
        manager->m_DefaultSpeakerMode = speakerMode;
        manager->m_DSPBufferSize = dspBufferSize;
        SetGameManager(kAudioManager, manager);
        manager->AwakeAfterLoad(0);
        return manager;
    }

    // Player settings with "Override IPod Music" set through the stored fields.
    PlayerSettings* MakePlayerSettings(bool overrideMusic)
    {
        // Writes the settings to bytes, decodes those to JSON, changes one field, then encodes and
        // reads them back; the other fields keep their values through the round trip.
        PlayerSettings* settings = CreateForTests<PlayerSettings>();
        struct NoReferences : ReferenceCodec
        {
            // References travel as a plain pair of file ID and path ID, and Encode takes them
            // apart in the same order, so they come back unchanged.
            nlohmann::json Decode(SInt32 fileID, SInt32 pathID) override { return {fileID, pathID}; }
            bool Encode(const nlohmann::json& reference, SInt32& fileID, SInt32& pathID, std::string&) override
            {
                fileID = reference[0];
                pathID = reference[1];
                return true;
            }
        } references;
        TypeTree tree;
        // The tree is generated from the same object that is written below, so it describes the
        // layout of those bytes.
        GenerateTypeTree(*settings, tree, 0, sizeof(PlayerSettings));
        std::vector<UInt8> bytes;
        WriteObjectToVector(*settings, bytes, 0);
        nlohmann::json fields;
        std::string error;
        EXPECT_TRUE(DecodeFields(tree, bytes, references, fields, error)) << error;
        fields["Override IPod Music"] = overrideMusic;
        EXPECT_TRUE(EncodeFields(tree, fields, references, bytes, error)) << error;
        ReadObjectFromVector(*settings, bytes, 0);
        SetGameManager(kPlayerSettings, settings);
        return settings;
    }

    // A paused channel of a short tone on the kit.
    AudioKit::Channel PlayTone()
    {
        // 4410 samples at 44100 Hz last a tenth of a second. A manager must have been made first,
        // since the kit pointer is null until Factory has run.
        const std::vector<uint8_t> wav = MakeWav16(std::vector<int16_t>(4410, 1000), 1, 44100);
        AudioKit::CreateSoundInfo info{};
        info.size = 124;
        // The data comes from memory, so the kit is told its size in bytes.
        info.length = uint32_t(wav.size());
        AudioKit::Sound* sound = nullptr;
        m_Kit.system->createSound(reinterpret_cast<const char*>(wav.data()), AudioKit::kOpenMemory, &info, &sound);
        AudioKit::Channel channel;
        m_Kit.system->playSound(-1, sound, true, &channel);
        return channel;
    }

    // Half a second of a 440 Hz tone, mono 44.1 kHz, encoded as "mpeg" or "ogg".
    static std::vector<uint8_t> EncodeTestSound(const std::string& kind, int seconds10 = 5)
    {
        // seconds10 counts tenths of a second: the default 5 gives 22050 samples, which is half a
        // second.
        std::vector<float> samples(size_t(4410 * seconds10));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * float(std::sin(double(i) * 2 * 3.14159265 * 440 / 44100));
        // Any kind other than "mpeg" is encoded as Ogg Vorbis; the kind also serves as the file
        // extension.
        const int format = kind == "mpeg" ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)
                                          : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        // Lives until the encoded bytes have been returned, so the file is still there while
        // EncodeSound works.
        TempFolder folder;
        return EncodeSound(folder.PathOf("test." + kind), format, samples, 1, 44100);
    }

    KitScript m_Kit;
};
