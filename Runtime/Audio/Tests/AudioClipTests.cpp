// Audio clips built by the data tool, loaded through the persistent manager
// over the recording kit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OddFiles.h"
#include "Tools/ZorvaData/DataBuilder.h"

using namespace AudioKit;
using nlohmann::json;

namespace
{
// Gives each test its own folder holding tone.wav. BuildAndLoad writes clips.assets under out from
// that tone, and Load then brings the clips in through a new persistent manager, so a test can
// also load the same built file again.
class AudioClipTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zorva-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // Half a second of 440 Hz, mono, 16-bit, 44.1 kHz.
        std::vector<int16_t> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(12000 * std::sin(double(i) * 2 * 3.14159265 * 440 / 44100));
        const std::vector<uint8_t> wav = MakeWav16(samples, 1, 44100);
        WriteBytesToFile(wav.data(), int(wav.size()), m_Folder + "/tone.wav");
    }
    void TearDown() override
    {
        // Objects go first, while the persistent manager and the base fixture still stand. The
        // current directory is left before its folder is deleted.
        DestroyAllLiveObjectsForTests();
        m_Persistent.reset();
        SetCurrentDirectory("");
        DeleteFileOrDirectory(m_Folder);
        AudioTest::TearDown();
    }

    // Builds one file of clips (name -> fields) and loads them all.
    std::map<std::string, AudioClip*> BuildAndLoad(const std::map<std::string, json>& clips)
    {
        // Path IDs count from 1 in the map's sorted key order. Load counts over the same map in
        // the same way, so both sides agree without a stored table: "decoded" is 1 and "stream" is
        // 2, whatever order the test wrote them in.
        json objects = json::array();
        int pathID = 1;
        for (const auto& [name, fields] : clips)
        {
            json described = fields;
            described["m_Name"] = name;
            // The folder's name is known only after SetUp, so the path in the caller's description
            // is replaced here. A clip described without audio data stays without it.
            if (described.contains("m_AudioData"))
                described["m_AudioData"]["audio"] = m_Folder + "/tone.wav";
            objects.push_back({{"name", name}, {"class", "AudioClip"}, {"pathID", pathID++}, {"fields", described}});
        }
        const json description = {{"files", json::array({{{"name", "clips.assets"}, {"objects", objects}}})}};
        std::string error;
        EXPECT_TRUE(BuildDataFiles(description, m_Folder + "/out", error)) << error;
        return Load(clips);
    }
    // Uses only the names and their order, not the fields, so a caller that loads a file built
    // earlier may pass empty fields.
    std::map<std::string, AudioClip*> Load(const std::map<std::string, json>& clips)
    {
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        // The file is asked for by its bare name below, so the build's output folder has to be the
        // current one.
        SetCurrentDirectory(m_Folder + "/out");
        std::map<std::string, AudioClip*> loaded;
        int pathID = 1;
        for (const auto& entry : clips)
        {
            const SInt32 id = m_Persistent->GetInstanceIDFromPathAndFileID("clips.assets", pathID++);
            // An object of another class gives null from the cast and fails the check that
            // follows.
            loaded[entry.first] = dynamic_cast<AudioClip*>(PPtr<Object>::FromInstanceID(id).Resolve());
            EXPECT_NE(loaded[entry.first], nullptr) << entry.first;
        }
        return loaded;
    }

    std::string m_Folder;
    // A clip whose sound is made again may read its bytes back from the file, so this has to stay
    // alive while such clips are in use.
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
};

// Without an argument the "encode" key is left out altogether instead of being set to null.
json Data(const char* encode = nullptr)
{
    json data = {{"audio", ""}};
    if (encode != nullptr)
        data["encode"] = encode;
    return data;
}
} // namespace

TEST_F(AudioClipTest, CreateModesAndLoadedNumbers)
{
    MakeManager();
    struct Case
    {
        std::string name;
        json fields;
        UInt32 mode;
        bool dataKept;
        bool streamFile;
    };
    // Each row changes little from a neighbour, so a wrong mode points at one field. The 2D row
    // swaps bit 0x10 for 0x08, the mp3 row adds 0x200 to the first mode, the ogg stream adds 0x80,
    // and the side file is the ogg stream without 0x800. Only the ogg stream keeps its bytes after
    // loading.
    const std::vector<Case> cases = {
        {"wav 3D", {{"m_AudioData", Data()}}, 0x04008852, false, false},
        {"wav 2D", {{"m_3D", false}, {"m_AudioData", Data()}}, 0x0400884A, false, false},
        {"mp3 compressed", {{"m_Stream", 1}, {"m_AudioData", Data("mp3")}}, 0x04008A52, false, false},
        {"ogg stream", {{"m_Stream", 1}, {"m_AudioData", Data("ogg")}}, 0x040088D2, true, false},
        {"side file", {{"m_Stream", 2}, {"m_AudioData", Data("ogg")}}, 0x040080D2, false, true},
    };
    // The map sorts the clips by name, so they are not loaded in the table's order; the results
    // are looked up by name for that reason.
    std::map<std::string, json> described;
    for (const Case& c : cases)
        described[c.name] = c.fields;
    std::map<std::string, AudioClip*> clips = BuildAndLoad(described);
    for (const Case& c : cases)
    {
        AudioClip* clip = clips[c.name];
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetCreateMode(), c.mode) << c.name;
        EXPECT_NE(clip->GetSound(), nullptr) << c.name;
        EXPECT_EQ(clip->GetFrequency(), 44100) << c.name;
        EXPECT_EQ(clip->GetChannelCount(), 1) << c.name;
        EXPECT_EQ(clip->GetBitsPerSample(), 16) << c.name;
        EXPECT_EQ(!clip->GetAudioData().empty(), c.dataKept) << c.name;
        EXPECT_EQ(!clip->GetStreamFile().empty(), c.streamFile) << c.name;
    }
    const AudioClip& side = *clips["side file"];
    // The expected ending is 35 characters long: 12 for "clips.assets", 1 for the dot and 22 for
    // the rest. Only the ending is compared, so a folder in front does not matter.
    EXPECT_EQ(side.GetStreamFile().substr(side.GetStreamFile().size() - 35), "clips.assets.streamingResourceImage");
    EXPECT_GT(side.GetStreamSize(), 0u);
}

TEST_F(AudioClipTest, ChangedSpeakerModeRecreatesEverySoundFromItsFile)
{
    AudioManager* manager = MakeManager();
    std::map<std::string, AudioClip*> clips =
        BuildAndLoad({{"decoded", {{"m_AudioData", Data()}}}, {"stream", {{"m_Stream", 1}, {"m_AudioData", Data("ogg")}}}});
    // This is what gives the test its point: with the bytes gone from memory, the second sound can
    // only be made by going back to the file.
    ASSERT_TRUE(clips["decoded"]->GetAudioData().empty());
    const size_t before = m_Kit.Calls("createSound").size();
    EXPECT_EQ(before, 2u);

    // An awake sets the kit up again only when the requested mode has changed, so the field is
    // altered first; init then counts 2, one for MakeManager and one for this awake.
    manager->m_DefaultSpeakerMode = 5;
    manager->AwakeAfterLoad(0);
    EXPECT_EQ(m_Kit.Calls("init").size(), 2u);
    EXPECT_EQ(manager->GetActiveSpeakerMode(), 5);
    for (auto& [name, clip] : clips)
    {
        EXPECT_NE(clip->GetSound(), nullptr) << name;
        EXPECT_EQ(clip->GetFrequency(), 44100) << name;
    }
    // The decoded clip read its bytes back from the file and gave them up again.
    EXPECT_TRUE(clips["decoded"]->GetAudioData().empty());
    // A lower bound: two clips with one new sound each make at least 2 + 2 = 4 calls.
    EXPECT_GE(m_Kit.Calls("createSound").size(), before + 2);
}

TEST_F(AudioClipTest, MpegStreamWithoutHardwareIsMadeAsMpegWithoutALogLine)
{
    MakeManager();
    LogCapture log;
    std::map<std::string, AudioClip*> clips = BuildAndLoad({{"mpeg", {{"m_Stream", 2}, {"m_AudioData", Data("mp3")}}}});
    EXPECT_NE(clips["mpeg"]->GetSound(), nullptr);
    // The first attempt, as type 24, fails and the second, as type 13, succeeds. Both the order
    // and the absence of a third call are checked.
    EXPECT_EQ(m_Kit.Calls("createSound"),
              (std::vector<std::string>{"createSound type 24 policy 1", "createSound type 13 policy 1"}));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(AudioClipTest, SoftwareStreamPlayedTwiceHasTwoInstances)
{
    MakeManager();
    AudioClip* clip = BuildAndLoad({{"stream", {{"m_Stream", 1}, {"m_AudioData", Data("ogg")}}}})["stream"];
    // Loading alone already makes one instance. The first play takes it, and the second has to
    // make another because the first is still in use.
    ASSERT_EQ(clip->GetStreamInstanceCount(), 1u);
    Channel first = clip->CreateChannel();
    Channel second = clip->CreateChannel();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(clip->GetStreamInstanceCount(), 2u);
    Sound* firstSound = nullptr;
    Sound* secondSound = nullptr;
    first.getCurrentSound(&firstSound);
    second.getCurrentSound(&secondSound);
    // A stream has a single read position, so two plays at once need two separate sounds.
    EXPECT_NE(firstSound, secondSound);
    UInt32 mode = 0;
    first.getMode(&mode);
    EXPECT_TRUE(mode & kMode3D);

    // A later play reuses the first record whose channel neither plays nor waits.
    first.stop();
    Channel third = clip->CreateChannel();
    Sound* thirdSound = nullptr;
    third.getCurrentSound(&thirdSound);
    EXPECT_EQ(thirdSound, firstSound);
    EXPECT_EQ(clip->GetStreamInstanceCount(), 2u);
}

// A side file that does not hold the clip's range, or that is not a regular
// file (never opened: a FIFO would be waited on), gives no sound and names
// the clip and why.
TEST_F(AudioClipTest, AnUnusableSideFileGivesNoSoundAndNamesTheClip)
{
    MakeManager();
    // This sound build supplies clips.assets and an intact side file. The loop replaces only the
    // side file, so each round loads the same clip description.
    BuildAndLoad({{"cut", {{"m_Stream", 2}, {"m_AudioData", Data("ogg")}}}});
    DestroyAllLiveObjectsForTests();
    m_Persistent.reset();
    const std::string image = m_Folder + "/out/clips.assets.streamingResourceImage";
    std::string bytes;
    // The bytes are read before the loop because each round removes the image.
    ASSERT_TRUE(ReadWholeFile(bytes, image));
    std::vector<OddFile> sideFiles = OddFilesOver(size_t(INT_MAX), "is 2 GB or larger");
    sideFiles.insert(sideFiles.begin(), {"cut in half",
                                         [&](const std::string& path)
                                         { return WriteBytesToFile(bytes.data(), int(bytes.size() / 2), path); },
                                         "The audio clip 'cut' streams bytes"});
    for (const OddFile& side : sideFiles)
    {
        SCOPED_TRACE(side.what);
        std::error_code ignored;
        // remove_all copes with whatever kind of entry the previous round left at this path, a
        // directory included; the error code overload keeps it from throwing.
        std::filesystem::remove_all(image, ignored);
        ASSERT_TRUE(side.make(image));
        MakeManager();
        // Cleared after the manager's own set-up, so that a createSound found later can only come
        // from the load.
        m_Kit.calls.clear();
        const ChildRun run = RunInChild(
            [&]
            {
                // The capture is made inside the child, where the load logs; its text travels back
                // as part of the returned string.
                LogCapture log;
                AudioClip* clip = Load({{"cut", {}}})["cut"];
                if (clip == nullptr)
                    return std::string("not loaded");
                // Both findings are folded into one prefix. "no sound: " means a null sound and no
                // createSound call, while a refused attempt would read "no sound created: " and
                // fail the prefix check below.
                return std::string(clip->GetSound() == nullptr ? "no sound" : "a sound") +
                       (m_Kit.Calls("createSound").empty() ? "" : " created") + ": " + log.ConsoleText();
            });
        EXPECT_TRUE(run.ended) << run.output;
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test.
        EXPECT_EQ(run.output.rfind("no sound: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(side.reason), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("'cut'"), std::string::npos) << run.output;
        // The message for the shortened file is held only to the clip's name and the streamed
        // bytes; the other kinds must name the path as well.
        if (side.what != std::string("cut in half"))
            EXPECT_NE(run.output.find(image), std::string::npos) << run.output;
        DestroyAllLiveObjectsForTests();
    }
}

TEST_F(AudioClipTest, NoManagerOrNoDataMakesNoSound)
{
    // Without a manager the clip loads and keeps its bytes.
    AudioClip* clip = BuildAndLoad({{"early", {{"m_AudioData", Data()}}}})["early"];
    // MakeManager has not been called yet, so the clip had nothing to make a sound with. Its
    // frequency stays 0 because that number comes from a created sound.
    EXPECT_EQ(clip->GetSound(), nullptr);
    EXPECT_FALSE(clip->GetAudioData().empty());
    EXPECT_EQ(clip->GetFrequency(), 0);
    // The first create info carries what is known so far: nothing.
    const CreateSoundInfo info = clip->FillCreateInfo();
    EXPECT_EQ(info.size, 124);
    EXPECT_EQ(info.numChannels, 0);
    EXPECT_EQ(info.defaultFrequency, 0);
    EXPECT_EQ(info.suggestedSoundType, kTypeWav);
    EXPECT_EQ(info.length, clip->GetAudioData().size());

    MakeManager();
    // From here a manager exists, so the failure of the empty clip is down to its lack of bytes,
    // and it must show before the kit is called.
    m_Kit.calls.clear();
    AudioClip* empty = CreateForTests<AudioClip>();
    EXPECT_FALSE(empty->LoadSound());
    EXPECT_TRUE(m_Kit.Calls("createSound").empty());
}

TEST_F(AudioClipTest, StoredFormRoundTripsAndRefusesASizeBeyondTheBytesLeft)
{
    AudioClip* clip = CreateForTests<AudioClip>();
    // Two different bools and distinct byte values make a swapped or shifted field show in the
    // comparison below.
    clip->SetData(kFormatPcm16, kTypeWav, false, true, 1, {1, 2, 3, 4, 5});
    std::vector<UInt8> bytes;
    WriteObjectToVector(*clip, bytes, 0);
    // Name (empty), format, type, two bools and their padding, stream, then the 5 bytes padded to 8.
    ManagerBytes expected;
    expected.Int(0).Int(kFormatPcm16).Int(kTypeWav).Byte(0).Byte(1).Align().Int(1).Int(5);
    for (UInt8 b : {1, 2, 3, 4, 5})
        expected.Byte(b);
    expected.Align();
    EXPECT_EQ(bytes, expected.bytes);

    AudioClip* read = CreateForTests<AudioClip>();
    ReadObjectFromVector(*read, bytes, 0);
    std::vector<UInt8> again;
    WriteObjectToVector(*read, again, 0);
    // Comparing the rewritten bytes covers every stored field at once, including those without a
    // getter.
    EXPECT_EQ(again, bytes);

    // A size larger than what is left reads as no data.
    std::vector<UInt8> corrupt = bytes;
    // The size field starts at byte 20: 4 each for name length, format and type, 4 for the two
    // padded bools and 4 for stream. Setting its two low bytes turns 5 into 65535, while only 8
    // bytes follow.
    corrupt[20] = 0xFF;
    corrupt[21] = 0xFF;
    LogCapture log;
    AudioClip* refused = CreateForTests<AudioClip>();
    ReadObjectFromVector(*refused, corrupt, 0);
    EXPECT_TRUE(refused->GetAudioData().empty());
    EXPECT_FALSE(refused->LoadSound());
}
