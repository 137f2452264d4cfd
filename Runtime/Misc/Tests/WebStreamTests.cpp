/*
 * Feeds packed and hand-made containers to web streams and checks what comes out: readiness, error
 * text, registered files and the objects loaded from them. The usual path is to build bytes in the
 * temporary folder, hand them to FeedData, run updates until the stream is ready or failed, then
 * ask the persistent manager what it holds. The bytes of a registered file belong to its stream,
 * so objects are loaded while a reference to the stream is held. Header parsing and the block
 * storage are also tested directly, without a stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/Tests/WebStreamTestSupport.h"
#include "Runtime/Misc/WebStream.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

using namespace webstream_test;

namespace
{
// Gives each test a fresh persistent manager and the temporary folder. The manager is a member, so
// it outlives the StreamHandle locals of a test body, which take their registered files with them
// when they go.
class WebStreamTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterTestClasses();
        ResetRuntimeInstanceIDCounterForTests();
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        // The objects are gathered first and destroyed afterwards, so that none is destroyed while
        // the walk over the live objects is still running.
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            DestroyObject(object);
        // The teardown order is the reverse of the setup: objects, then the manager they were
        // loaded through, then the folder.
        m_Manager.reset();
        TempFolderTest::TearDown();
    }

    // Cuts the bytes into calls of at most piece bytes and marks only the final one as the end:
    // 2500 bytes in pieces of 1000 go as 1000, 1000 and 500, and the third is last because 2000 +
    // 500 == 2500. With last false the download stays open. An empty vector makes no call at all,
    // so the stream is not told of an end; piece must not be 0, or the loop does not advance.
    static void FeedInPieces(ZorvaWebStream* stream, const std::vector<UInt8>& bytes, size_t piece,
                             bool last = true)
    {
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            const size_t count = std::min(piece, bytes.size() - at);
            stream->FeedData(bytes.data() + at, count, last && at + count == bytes.size());
        }
    }
    // True means ready or failed, so callers still have to look at GetError. False means that
    // neither came within the ten seconds UpdateUntil allows by default.
    static bool Settled(const StreamHandle& stream)
    {
        return UpdateUntil([&] { return stream->IsReady() || stream->GetError() != nullptr; });
    }
    // The value the registered file holds now. The object is read afresh and
    // destroyed again: a load on demand expects no live object of its ID, and
    // one left live would be taken over (and lost) by the next load of a file
    // registered under the same name.
    int LoadedValue(const std::string& file, SInt32 pathID)
    {
        Object* object = LoadPersistentObject(m_Manager->GetInstanceIDFromPathAndFileID(file, pathID));
        auto* asset = dynamic_zorva_cast<TestBaseAsset>(object);
        // -1 covers both an object that did not load and one of another class, so test values must
        // differ from -1.
        const int value = asset != nullptr ? asset->m_Value : -1;
        // Tests the object rather than the asset, so an object of an unexpected class is destroyed
        // too.
        if (object != nullptr)
            DestroyObject(object);
        return value;
    }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// The length is given because the text may hold a NUL that counts: "<html>\0" with 7 keeps its
// terminator, while "ZorvaWe" with 7 ends without one.
std::vector<UInt8> Bytes(const char* text, size_t length)
{
    return std::vector<UInt8>(text, text + length);
}
} // namespace

TEST(WebStreamHeader, AnswersByWhatTheBytesHold)
{
    std::vector<UInt8> whole = Pack({{"f", {1, 2, 3}}});
    WebStreamHeader header;
    ASSERT_EQ(ReadWebStreamHeader(header, whole.data(), whole.data() + whole.size()), kWebStreamHeaderParsed);
    EXPECT_EQ(header.formatVersion, 2u);
    EXPECT_EQ(header.levels.size(), 1u);
    // The complete size covers header and compressed data together, so it equals the length of the
    // whole container.
    EXPECT_EQ(header.completeSize, whole.size());

    // Every cut inside the header needs more bytes; none is refused.
    for (size_t cut = 0; cut < header.headerSize; ++cut)
    {
        // A new header for each cut keeps values of an earlier parse out of the result. The cuts
        // run from 0, an empty range, to one byte short of the header.
        WebStreamHeader partial;
        EXPECT_EQ(ReadWebStreamHeader(partial, whole.data(), whole.data() + cut),
                  kWebStreamHeaderNeedsMoreBytes)
            << cut;
    }

    // In the last case the payload is just the 4-byte entry count, so both levels end at 4 and the
    // only fault is that 3 levels are asked for where 2 exist.
    const struct
    {
        std::vector<UInt8> bytes;
        int expected;
    } cases[] = {
        {Bytes("ZorvaWe", 7), kWebStreamHeaderNeedsMoreBytes}, // no NUL yet: undecided
        {Bytes("<html>\0", 7), kWebStreamHeaderInvalid},       // another string: a plain download
        {Bytes("ZorvaWebX\0", 10), kWebStreamHeaderInvalid},
        {ContainerFromPayload(Payload({}, {}), {4, 4}, 3),
         kWebStreamHeaderInvalid}, // 3 of 2 levels for ready
    };
    for (const auto& c : cases)
    {
        WebStreamHeader parsed;
        EXPECT_EQ(ReadWebStreamHeader(parsed, c.bytes.data(), c.bytes.data() + c.bytes.size()), c.expected);
    }
}

TEST(WebStreamHeader, OldFormatHasNoCompleteSizeAndHugeLevelCountsWaitForTheirBytes)
{
    WebStreamPackOptions options;
    options.formatVersion = 1;
    std::vector<UInt8> old = Pack({{"f", {1}}}, options);
    WebStreamHeader header;
    ASSERT_EQ(ReadWebStreamHeader(header, old.data(), old.data() + old.size()), kWebStreamHeaderParsed);
    EXPECT_EQ(header.completeSize, 0u);

    // A level count of 2^32 - 1 and a header size that claims it all: no table is made for it.
    std::vector<UInt8> bytes = {'Z', 'o', 'r', 'v', 'a', 'W', 'e', 'b', 0, 0, 0, 0,    2,    0,    0,
                                0,   0,   0,   0,   0,   0,   40,  0,   0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    bytes.resize(40, 0);
    EXPECT_EQ(ReadWebStreamHeader(header, bytes.data(), bytes.data() + bytes.size()),
              kWebStreamHeaderNeedsMoreBytes);
}

TEST_F(WebStreamTest, ContainerBecomesReadyRegistersItsFilesAndObjectsLoad)
{
    // The count is shared by the whole process, so the test compares against its starting value.
    // It follows streams that still need updates: below it is back at this value while the handle
    // still holds its reference.
    const int liveBefore = GetLiveWebStreamCount();
    const std::vector<UInt8> container =
        Pack({{"CAB-one", AssetFile(m_Folder, 7)}, {"CAB-two-longer-name", AssetFile(m_Folder, 8)}});
    {
        // The inner block ends the handle's life, and with it the only reference the test holds,
        // before the checks that the files are gone.
        StreamHandle stream;
        stream->SetRegisterFiles(true);
        FeedInPieces(stream.stream, container, 1000);
        ASSERT_TRUE(Settled(stream));
        EXPECT_EQ(stream->GetError(), nullptr);
        EXPECT_EQ(stream->GetLevelsDone(), 1);
        EXPECT_TRUE(m_Manager->IsMemoryStream("CAB-one"));
        EXPECT_EQ(LoadedValue("CAB-one", 1), 7);
        EXPECT_EQ(LoadedValue("CAB-two-longer-name", 1), 8);
        EXPECT_EQ(GetLiveWebStreamCount(), liveBefore); // all levels done: no more updates
    }
    // The last release takes the files whose bytes it held.
    EXPECT_FALSE(m_Manager->IsMemoryStream("CAB-one"));
    EXPECT_FALSE(m_Manager->IsMemoryStream("CAB-two-longer-name"));
}

TEST_F(WebStreamTest, WithoutTheSwitchNothingIsRegistered)
{
    // SetRegisterFiles is deliberately not called: a stream registers nothing by default, yet
    // still becomes ready.
    StreamHandle stream;
    FeedInPieces(stream.stream, Pack({{"CAB-quiet", AssetFile(m_Folder, 1)}}), 1 << 20);
    ASSERT_TRUE(Settled(stream));
    EXPECT_TRUE(stream->IsReady());
    EXPECT_FALSE(m_Manager->IsMemoryStream("CAB-quiet"));
}

TEST_F(WebStreamTest, FirstLevelIsPublishedBeforeTheDownloadEnds)
{
    // The last file does not compress, so the first chunks decompress well past the first level.
    WebStreamPackOptions options;
    // Level ends count files: the first level holds CAB-first alone, the second adds CAB-second
    // and the noise. With one level needed for ready, the stream is ready while the second is
    // still downloading.
    options.levelEnds = {1, 3};
    options.levelsForReady = 1;
    options.compressionLevel = 0;
    const std::vector<UInt8> container = Pack({{"CAB-first", AssetFile(m_Folder, 5)},
                                               {"CAB-second", AssetFile(m_Folder, 6)},
                                               {"noise", NoiseBytes(600000, 3)}},
                                              options);
    LogCapture log; // the noise is no serialized file: its registration is refused
    StreamHandle stream;
    stream->SetRegisterFiles(true);
    // Must stay below the container's size, because the second call feeds container.size() - early
    // bytes and that unsigned difference would wrap. The 600000 bytes of noise are there to make
    // the container long enough.
    const size_t early = 2 * ZorvaWebStream::kChunkSize;
    stream->FeedData(container.data(), early, false);
    ASSERT_TRUE(Settled(stream));
    EXPECT_EQ(stream->GetError(), nullptr);
    EXPECT_EQ(stream->GetLevelsDone(), 1);
    EXPECT_TRUE(m_Manager->IsMemoryStream("CAB-first"));
    EXPECT_EQ(LoadedValue("CAB-first", 1), 5);
    // The storage lists a file as soon as its own bytes are decompressed, whatever its level:
    // CAB-second is already listed although only one level is done.
    EXPECT_EQ(stream->GetStorage().GetFiles().size(), 2u); // the noise's end is not decompressed yet

    stream->FeedData(container.data() + early, container.size() - early, true);
    // Settled would return at once here, since the stream has been ready since the first level, so
    // the wait is for the second level itself.
    ASSERT_TRUE(UpdateUntil([&] { return stream->GetLevelsDone() == 2 || stream->GetError() != nullptr; }));
    EXPECT_EQ(stream->GetError(), nullptr);
    EXPECT_EQ(LoadedValue("CAB-second", 1), 6);
    EXPECT_EQ(stream->GetStorage().GetFiles().size(), 3u);
    // Consumed bytes include the header, not just the compressed data.
    EXPECT_EQ(stream->GetBytesConsumed(), container.size());
}

TEST_F(WebStreamTest, FailuresAreKeptAsTheStreamsError)
{
    const std::vector<UInt8> good = Pack({{"CAB-x", AssetFile(m_Folder, 1)}});
    WebStreamHeader header;
    // The parsed header is needed for headerSize, the offset where the compressed data starts; two
    // of the damaged copies below are made from it.
    ASSERT_EQ(ReadWebStreamHeader(header, good.data(), good.data() + good.size()), kWebStreamHeaderParsed);

    std::vector<UInt8> truncated(good.begin(), good.end() - 20);
    std::vector<UInt8> wrongMagic = good;
    wrongMagic[0] = 'X';
    std::vector<UInt8> badProperties = good;
    // The first compressed byte packs the three values as (pb * 5 + lp) * 9 + lc. Its largest
    // valid value is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first one out of range.
    badProperties[header.headerSize] = 225; // lc/lp/pb beyond the format's range
    std::vector<UInt8> headerOnly(good.begin(), good.begin() + header.headerSize);
    // A directory count far beyond the payload.
    const std::vector<UInt8> hugeDirectory =
        ContainerFromPayload({0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, {8}, 1);
    // A file whose offset and size wrap around 32 bits.
    std::vector<UInt8> wrapping = ContainerFromPayload(Payload({{"w", 0xFFFFFFF0u, 0x20}}, {}), {13}, 1);
    // A level that ends past the payload can never complete.
    std::vector<UInt8> levelPastEnd = ContainerFromPayload(Payload({}, {1, 2}), {1000}, 1);

    // In the hand-made cases the numbers disagree with the payload: 0x7FFFFFFF entries are claimed
    // in 8 bytes, 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, and a level ends at 1000 in a
    // payload of 4 + 2 = 6 bytes.
    const struct
    {
        const char* name;
        // A reference, not a copy: the vectors above must live as long as the table.
        const std::vector<UInt8>& bytes;
        const char* error;
    } cases[] = {
        {"truncated", truncated, ZorvaWebStream::kBadFileLengthError},
        {"header only", headerOnly, ZorvaWebStream::kBadFileLengthError},
        {"wrong magic", wrongMagic, ZorvaWebStream::kInvalidHeaderError},
        {"bad properties", badProperties, CompressedFileStream::kPropertiesError},
        {"huge directory", hugeDirectory, CompressedFileStream::kDirectoryError},
        {"wrapping entry", wrapping, CompressedFileStream::kDirectoryError},
        {"level past the end", levelPastEnd, ZorvaWebStream::kBadFileLengthError},
    };
    for (const auto& c : cases)
    {
        StreamHandle stream;
        stream->SetRegisterFiles(true);
        FeedInPieces(stream.stream, c.bytes, 4096);
        ASSERT_TRUE(Settled(stream)) << c.name;
        ASSERT_NE(stream->GetError(), nullptr) << c.name;
        EXPECT_STREQ(stream->GetError(), c.error) << c.name;
        EXPECT_FALSE(stream->IsReady()) << c.name;
    }
    // Checked once the handles of the loop are gone, so it shows that no failed download left its
    // file behind in the manager.
    EXPECT_FALSE(m_Manager->IsMemoryStream("CAB-x"));
}

TEST_F(WebStreamTest, BytesAfterThePayloadAreIgnored)
{
    std::vector<UInt8> container = Pack({{"CAB-tail", AssetFile(m_Folder, 2)}});
    container.resize(container.size() + 3000, 0xAB);
    StreamHandle stream;
    FeedInPieces(stream.stream, container, 700);
    // Waits for the end of the stream rather than for ready, because ready can come before the
    // 3000 extra bytes have been dealt with.
    ASSERT_TRUE(UpdateUntil([&] { return stream->IsFinished(); }));
    // The stream may finish between the update and the condition inside UpdateUntil. One more
    // update takes up what the finish left before the result is read.
    UpdateWebStreams();
    EXPECT_EQ(stream->GetError(), nullptr);
    EXPECT_TRUE(stream->IsReady());
}

// Inconsistencies the container's format leaves to others: the complete size
// only estimates the download, a version below 2 is the older header, and a
// directory entry that names no loadable file is refused when it would be
// registered (through the log), not by the stream. Each stream is ready.
TEST_F(WebStreamTest, ContainersWhoseSizeVersionOrEntriesDisagreeAreReadyWhatTheyHoldChecked)
{
    const std::vector<UInt8> file = AssetFile(m_Folder, 3);
    const std::vector<UInt8> good = Pack({{"CAB-a", file}});
    WebStreamHeader header;
    ASSERT_EQ(ReadWebStreamHeader(header, good.data(), good.data() + good.size()), kWebStreamHeaderParsed);
    // Returns a copy of the good container with four bytes at the offset replaced, highest byte
    // first as the format stores numbers: 5 becomes 0, 0, 0, 5. The offset is not checked, so at +
    // 3 must lie inside the container.
    auto withNumber = [&good](size_t at, UInt32 value) {
        std::vector<UInt8> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = UInt8(value >> (24 - 8 * i));
        return bytes;
    };
    // A payload of one directory entry for the file at its aligned offset.
    auto withEntry = [&file](const std::string& name, UInt32 size) {
        // Rounds the directory's size up to a multiple of 16. For "CAB-a" it is 4 + 5 + 1 + 8 =
        // 18, so the file goes at 32 after 14 zero bytes; for the empty name it is 13, so the file
        // goes at 16 after 3.
        const UInt32 at = (DirectorySize({name}) + 15) & ~15u;
        std::vector<UInt8> body(at - DirectorySize({name}), 0);
        body.insert(body.end(), file.begin(), file.end());
        // Only the entry carries the size passed in. The body holds the whole file and the level
        // ends at the payload's real end, so a size of 1 is wrong for the file but consistent for
        // the container.
        return ContainerFromPayload(Payload({{name, at, size}}, body), {UInt32(DirectorySize({name}) + body.size())},
                                    1);
    };
    // The complete size is the header's last number, hence headerSize - 4. The format version
    // follows the eight letters and their NUL, hence offset 9.
    const struct
    {
        const char* name;
        std::vector<UInt8> bytes;
        bool loads;
        // Null means the case must log nothing; otherwise exactly one message is expected, and it
        // must contain this text.
        const char* logged;
    } cases[] = {
        {"complete size below the data", withNumber(header.headerSize - 4, 5), true, nullptr},
        {"complete size beyond the data", withNumber(header.headerSize - 4, UInt32(good.size() + 1000)), true, nullptr},
        {"format version 0", withNumber(9, 0), true, nullptr},
        {"an entry of one byte", withEntry("CAB-a", 1), false, "cannot be opened: it is shorter than its header"},
        {"an empty name", withEntry("", UInt32(file.size())), false, "The downloaded file '' has a name that may not"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the message count to that case alone. Declared before
        // the stream, it is also destroyed after it.
        LogCapture log;
        StreamHandle stream;
        stream->SetRegisterFiles(true);
        FeedInPieces(stream.stream, c.bytes, 4096);
        ASSERT_TRUE(Settled(stream)) << c.name;
        stream->WaitAndUpdate();
        EXPECT_EQ(stream->GetError(), nullptr) << c.name;
        EXPECT_TRUE(stream->IsReady()) << c.name;
        EXPECT_EQ(m_Manager->IsMemoryStream("CAB-a"), c.loads) << c.name;
        if (c.loads)
            EXPECT_EQ(LoadedValue("CAB-a", 1), 3) << c.name;
        EXPECT_EQ(log.Count(), c.logged != nullptr ? 1u : 0u) << c.name;
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(c.logged)) << c.name;
    }
}

TEST_F(WebStreamTest, FileNamesThatReachElsewhereAreNotRegistered)
{
    const std::vector<UInt8> file = AssetFile(m_Folder, 4);
    // The same valid file goes under four names, so only the name can decide what is registered:
    // one climbs out of its folder, one has a folder part, one belongs to the player, one is
    // plain.
    const std::vector<UInt8> container =
        Pack({{"../CAB-up", file}, {"dir/CAB", file}, {"mainData", file}, {"CAB-fine", file}});
    LogCapture log;
    StreamHandle stream;
    stream->SetRegisterFiles(true);
    FeedInPieces(stream.stream, container, 1 << 20);
    ASSERT_TRUE(Settled(stream));
    // A refused name is reported in the log and does not fail the stream; the other files are
    // still registered.
    EXPECT_EQ(stream->GetError(), nullptr);
    EXPECT_FALSE(m_Manager->IsMemoryStream("../CAB-up"));
    EXPECT_FALSE(m_Manager->IsMemoryStream("dir/CAB"));
    EXPECT_FALSE(m_Manager->IsMemoryStream("mainData"));
    EXPECT_TRUE(m_Manager->IsMemoryStream("CAB-fine"));
    EXPECT_TRUE(log.Contains("'../CAB-up' has a name that may not be used"));
    EXPECT_TRUE(log.Contains("would take the place of a file of the player"));
}

TEST_F(WebStreamTest, ReleasingWhileTheDownloadRunsStopsTheThread)
{
    WebStreamPackOptions fast;
    fast.compressionLevel = 0;
    // FeedData below is told to read kChunkSize + 100 bytes, so the container must be at least
    // that long. Noise keeps it from shrinking under compression.
    const std::vector<UInt8> container = Pack({{"noise", NoiseBytes(300000, 9)}}, fast);
    const int liveBefore = GetLiveWebStreamCount();
    // A plain pointer instead of StreamHandle, because the test decides when each reference goes.
    // A new stream has no reference to give up, so two Retain calls pair with the two Release
    // calls.
    auto* stream = new ZorvaWebStream(nullptr, 0);
    stream->Retain();
    stream->Retain();
    stream->FeedData(container.data(), ZorvaWebStream::kChunkSize + 100,
                     false); // one full chunk, one partial
    // These checks are EXPECT and not ASSERT: leaving the test early would skip the releases, and
    // the stream would stay behind with its thread.
    EXPECT_EQ(GetLiveWebStreamCount(), liveBefore + 1);
    stream->Release();
    EXPECT_EQ(GetLiveWebStreamCount(), liveBefore + 1);
    stream->Release(); // joins the waiting thread
    EXPECT_EQ(GetLiveWebStreamCount(), liveBefore);
}

TEST(CompressedFileStreamMemory, ReadsTheDirectoryOnlyFromWhatIsDecompressed)
{
    const std::vector<UInt8> body = NoiseBytes(300000, 1);
    // Offsets count from the start of the payload, directory included. The directory takes 4 + 2 *
    // (1 + 1 + 8) = 24 bytes, so "a" covers 24 to 33 and "b" runs from 34 to the end at 300024.
    const std::vector<UInt8> payload =
        Payload({{"a", DirectorySize({"a", "b"}), 10},
                 {"b", DirectorySize({"a", "b"}) + 10, UInt32(body.size() - 10)}},
                body);
    std::vector<UInt8> compressed;
    ASSERT_TRUE(LzmaEncodeStandalone(payload.data(), payload.size(), 1, compressed));

    CompressedFileStreamMemory storage;
    storage.Feed(compressed.data(), 13 + 2000); // part of the stream only
    ASSERT_EQ(storage.GetError(), nullptr);
    // The next two checks make sure the cut falls where the test needs it: past the end of "a" at
    // 34 but before the end of the payload. Without them the file count below would prove little.
    ASSERT_GT(storage.GetDecompressedCount(), DirectorySize({"a", "b"}) + 10);
    ASSERT_LT(storage.GetDecompressedCount(), payload.size());
    // Succeeds although a listed file is still incomplete; such a file is left out until a later
    // read finds its bytes.
    ASSERT_TRUE(storage.ReadDirectoryFromBlocks());
    ASSERT_EQ(storage.GetFiles().size(), 1u); // "b" is not complete yet
    EXPECT_EQ(storage.GetFiles()[0].name, "a");

    storage.Feed(compressed.data() + 13 + 2000, compressed.size() - 13 - 2000);
    EXPECT_EQ(storage.GetDecompressedCount(), payload.size());
    ASSERT_TRUE(storage.ReadDirectoryFromBlocks());
    ASSERT_EQ(storage.GetFiles().size(), 2u);
    // The bytes sit in 102400-byte blocks at their payload offsets.
    const UInt32 last = UInt32(payload.size() - 1);
    // With 300024 payload bytes the last index is 300023, which lies in block 2 at 300023 - 204800
    // = 95223.
    EXPECT_EQ(storage.GetBlocks()[last / 102400][last % 102400], payload.back());
    // Compares the whole second block, payload bytes 102400 to 204799, so a shift at the block
    // boundary would show.
    EXPECT_EQ(memcmp(storage.GetBlocks()[1], payload.data() + 102400, 102400), 0);
}

namespace
{
// The whole build's classes, a script manager of the game's assemblies and no
// script runtime, as tools and readers of downloads have it.
class ScriptDataTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetUpObjectModel();
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        m_Scripts = static_cast<MonoManager*>(
            CreateObjectFromClassID(ClassID_MonoManager, 0, nullptr, kCreateObjectDefault));
        // Of the assemblies named in the test's table, only Assembly-CSharp.dll is in this list.
        m_Scripts->SetAssemblyNames({"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Assembly-CSharp.dll"});
    }
    void TearDown() override
    {
        // Objects go first, while the manager and the object model they depend on still exist;
        // this includes the script manager made in SetUp.
        DestroyAllLiveObjectsForTests();
        m_Persistent.reset();
        TearDownObjectModel();
        TempFolderTest::TearDown();
    }
    // A file of one script (path ID 1) of the assembly.
    std::vector<UInt8> ScriptFile(const std::string& assembly)
    {
        // Each call writes script.assets in the test's folder anew, so the file on disk is the one
        // of the latest call. The undownloaded cases load that file, while the downloaded ones use
        // the returned bytes.
        const nlohmann::json description = {
            {"files",
             {{{"name", "script.assets"},
               {"objects",
                {{{"class", "MonoScript"},
                  {"pathID", 1},
                  {"fields",
                   {{"m_Name", "Boot"}, {"m_ClassName", "Boot"}, {"m_AssemblyName", assembly}}}}}}}}}};
        std::string error, bytes;
        EXPECT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
        EXPECT_TRUE(ReadWholeFile(bytes, m_Folder + "/script.assets"));
        return std::vector<UInt8>(bytes.begin(), bytes.end());
    }

    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    // Not owned: the object is created as a live object and destroyed with the others in TearDown.
    MonoManager* m_Scripts = nullptr;
};
} // namespace

// A script object naming an assembly the game does not have, from a data file
// or a download, is refused with the name (the runtime, not started here,
// was asked for it and aborted); one of the game's assemblies loads as a
// script whose class is not there.
TEST_F(ScriptDataTest, AScriptOfAnUnknownAssemblyIsRefusedWithItsName)
{
    const struct
    {
        const char* assembly;
        bool downloaded;
        const char* error; // null: none
    } cases[] = {
        {"Nowhere.dll", false, "The script 'Boot' names the assembly 'Nowhere.dll', which is not one of the game's"},
        {"Nowhere.dll", true, "The script 'Boot' names the assembly 'Nowhere.dll', which is not one of the game's"},
        {"Other, Version=1.0.0.0", true,
         "The script 'Boot' names the assembly 'Other, Version=1.0.0.0', which is not one of the game's"},
        {"Assembly-CSharp.dll", false, nullptr},
        {"Assembly-CSharp.dll", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.assembly) + (c.downloaded ? ", downloaded" : ""));
        const std::vector<UInt8> file = ScriptFile(c.assembly);
        // Declared outside the branch because a downloaded file lasts only as long as its stream,
        // and the script is loaded further down. In the cases read from disk it is never fed.
        StreamHandle stream;
        std::string path = m_Folder + "/script.assets";
        if (c.downloaded)
        {
            stream->SetRegisterFiles(true);
            const std::vector<UInt8> container = Pack({{"CAB-script", file}});
            stream->FeedData(container.data(), container.size(), true);
            ASSERT_TRUE(UpdateUntil([&] { return stream->IsReady() || stream->GetError() != nullptr; }));
            ASSERT_EQ(stream->GetError(), nullptr);
            path = "CAB-script";
        }
        // Starts after the download has settled, so only messages from loading the script are
        // counted.
        LogCapture log;
        auto* script = dynamic_zorva_cast<MonoScript>(
            LoadPersistentObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1)));
        // Refused does not mean missing: the script object still loads, without a class, and the
        // refusal is found in the log.
        ASSERT_NE(script, nullptr);
        // Null for the game's own assembly as well, since no script runtime is there to supply the
        // class. The log is what tells the two outcomes apart.
        EXPECT_EQ(script->GetClass(), nullptr);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << log.ConsoleText();
        }
        else
        {
            EXPECT_EQ(log.Count(), 0u) << log.ConsoleText();
        }
        DestroyObject(script);
        // The next case writes another file to the same path, so the manager must let go of this
        // one first or it could go on using the earlier contents.
        m_Persistent->UnloadStream(m_Folder + "/script.assets");
    }
}
