/*
 * Builds small serialized files in memory with SerializedFileWriter, opens them with
 * SerializedFile and checks what is listed, read, refused and logged. A typical test turns assets
 * into bytes, writes a file around them, opens it through FileInMemory and calls ReadObject. Bad
 * input is made by changing the writer's options or entries, or by patching the finished bytes
 * before the open. Objects that a test reads go into m_Objects, which TearDown destroys. A
 * LogCapture has to exist before the call whose messages it is to catch.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// A file held in memory: the bytes outlive the SerializedFile opened over them.
struct FileInMemory
{
    explicit FileInMemory(std::vector<UInt8> data) : bytes(std::move(data)) {}
    // Members are destroyed in reverse order of declaration, so this has to stay declared before
    // file.
    std::vector<UInt8> bytes;
    SerializedFile file;
    // Not owned. It is null until Open, which hands the cache itself to file; the read-run test
    // uses it to ask for the lock count.
    MemoryCacher* cache = nullptr;
    // The cache is built over bytes at the time of the call, so a test has to finish its patching
    // first.
    bool Open(int options = 0)
    {
        auto made = std::make_unique<MemoryCacher>(bytes);
        // The raw pointer is taken before the move below, which leaves made null.
        cache = made.get();
        return file.InitializeFromCache(std::move(made), 0, options);
    }
};

// Gives the bytes that an entry of a file holds for the object. The flag makes references go out
// as (file ID, path ID) pairs, the form a serialized file stores.
std::vector<UInt8> ObjectBytes(Object& object)
{
    std::vector<UInt8> data;
    WriteObjectToVector(object, data, kReadWriteFromSerializedFile);
    return data;
}

class SerializedFileTest : public testing::Test
{
protected:
    void SetUp() override { RegisterTestClasses(); }
    void TearDown() override
    {
        // Destroys whatever is still listed, so a test that destroys an object itself must also
        // take it out of m_Objects, or it would be destroyed twice.
        for (Object* object : m_Objects)
            DestroyObject(object);
    }
    // The fixture keeps ownership of the result. Only the value differs between assets; the name
    // is the fixed "asset" that the read-back checks compare with.
    TestBaseAsset* MakeAsset(int value)
    {
        auto* asset = static_cast<TestBaseAsset*>(
            CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault));
        asset->m_Value = value;
        asset->SetName("asset");
        m_Objects.push_back(asset);
        return asset;
    }
    // Three assets at path IDs 1, 2, 7.
    SerializedFileWriter ThreeAssets()
    {
        // The IDs are added in ascending order because a file with an unsorted table is refused on
        // open. Each value is ten times its path ID, so reading 70 proves that entry 7 was found
        // and not a neighbour.
        SerializedFileWriter writer;
        for (auto [pathID, value] : {std::pair{1, 10}, {2, 20}, {7, 70}})
            writer.AddObject({pathID, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(value))});
        return writer;
    }
    std::vector<Object*> m_Objects;
};

// Overwrites four bytes starting at the given position, highest byte first: the value 20 becomes
// 0, 0, 0, 20. The caller must make sure that those four bytes exist.
void PutBigEndian(std::vector<UInt8>& bytes, size_t at, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = UInt8(value >> (24 - 8 * i));
}
} // namespace

// Runs the same three assets through three format versions, since the header and tables differ
// between them while the objects read back must not.
TEST_F(SerializedFileTest, WrittenObjectsReadBack)
{
    for (UInt32 version : {9u, 8u, 7u})
    {
        SerializedFileWriter::Options options;
        options.version = version;
        FileInMemory memory{ThreeAssets().Write(options)};
        ASSERT_TRUE(memory.Open()) << version;
        std::vector<SInt32> ids;
        memory.file.GetAllFileIDs(ids);
        EXPECT_EQ(ids, (std::vector<SInt32>{1, 2, 7}));
        EXPECT_EQ(memory.file.GetHighestID(), 7);
        // The platform depends on the version: 9 and 8 report 9, while 7 reports -2 and still
        // opens.
        EXPECT_EQ(memory.file.GetTargetPlatform(), version >= 8 ? 9 : -2);

        Object* object = nullptr;
        // Starts as true so that the false expected below can only come from ReadObject.
        bool changed = true;
        memory.file.ReadObject(7, 1000, SerializedFile::kReadOnMainThread, true, object, changed);
        ASSERT_NE(object, nullptr);
        m_Objects.push_back(object);
        auto* asset = static_cast<TestBaseAsset*>(object);
        EXPECT_EQ(asset->m_Value, 70);
        EXPECT_STREQ(asset->GetName(), "asset");
        EXPECT_TRUE(asset->IsPersistent());
        EXPECT_FALSE(changed);
        EXPECT_EQ(InstanceIDToObject(1000), object);
        // Destroyed inside the loop because the next version reads its object under the same
        // instance ID, 1000. The pop keeps TearDown from destroying it again.
        DestroyObject(object);
        m_Objects.pop_back();
    }
}

TEST_F(SerializedFileTest, ObjectsOfTheBuiltinResourcesGetAllFlagBits)
{
    FileInMemory memory{ThreeAssets().Write({})};
    ASSERT_TRUE(memory.Open(SerializedFile::kBuiltinResourcesOption));
    Object* object = nullptr;
    bool changed;
    // The fourth argument is false here, unlike in the other tests, and the object accordingly
    // comes out as not persistent.
    memory.file.ReadObject(1, 0, SerializedFile::kReadOnLoadingThread, false, object, changed);
    ASSERT_NE(object, nullptr);
    m_Objects.push_back(object);
    // 15 is 1 + 2 + 4 + 8, so the four lowest bits are all set.
    EXPECT_EQ(object->GetFlagBits(), 15);
    EXPECT_FALSE(object->IsPersistent());
}

// Each case damages a fresh copy of one good file in a single way, so a refusal can be put down to
// that change. The patches show the header layout: metadata size at byte 0, file size at 4,
// version at 8, data offset at 12 and byte order at 16. A file of 19 bytes is one short of the
// 20-byte header. A metadata size of 0xFFFFFFFF tests for overflow: added to 20 in 32 bits it
// would wrap to 19 and seem to fit.
TEST_F(SerializedFileTest, OpenRefusesMalformedHeadersAndTables)
{
    const std::vector<UInt8> good = ThreeAssets().Write({});
    struct Case
    {
        const char* name;
        std::function<void(std::vector<UInt8>&)> damage;
    } cases[] = {
        {"19 bytes", [](std::vector<UInt8>& b) { b.resize(19); }},
        {"version 1", [](std::vector<UInt8>& b) { PutBigEndian(b, 8, 1); }},
        {"version 10", [](std::vector<UInt8>& b) { PutBigEndian(b, 8, 10); }},
        {"data offset past the end", [](std::vector<UInt8>& b) { PutBigEndian(b, 12, UInt32(b.size() + 1)); }},
        {"size differs from the cache", [](std::vector<UInt8>& b) { b.push_back(0); }},
        {"metadata past the end", [](std::vector<UInt8>& b) { PutBigEndian(b, 0, UInt32(b.size())); }},
        {"byte order 2", [](std::vector<UInt8>& b) { b[16] = 2; }},
        {"metadata size all ones", [](std::vector<UInt8>& b) { PutBigEndian(b, 0, 0xFFFFFFFFu); }},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so a message from one cannot satisfy the count of the next.
        LogCapture log;
        FileInMemory memory{good};
        c.damage(memory.bytes);
        EXPECT_FALSE(memory.Open()) << c.name;
        // A refusal must not be silent, but the wording is left open here; MetadataRefusals checks
        // the messages.
        EXPECT_GE(log.Count(), 1u) << c.name;
    }
    // 20 bytes: zero metadata size, version 5.
    FileInMemory tiny{std::vector<UInt8>(20, 0)};
    // The size word matches the real length of 20, so a size mismatch cannot be what refuses this
    // file.
    PutBigEndian(tiny.bytes, 4, 20);
    PutBigEndian(tiny.bytes, 8, 5);
    LogCapture log;
    EXPECT_FALSE(tiny.Open());
}

// A level or data file at whose path lies something other than a regular file
// is refused by its path and reason, at once: a FIFO is not waited on, a
// device not read as an empty file or without end.
TEST_F(SerializedFileTest, OpeningRefusesWhatIsNotARegularFile)
{
    // INT_MAX is 2147483647, one byte short of the 2 GB named in the reason.
    for (const OddFile& odd : OddFilesOver(size_t(INT_MAX), "is 2 GB or larger"))
    {
        // A new folder for each case leaves the name "level1" free for the next odd file.
        const TempFolder folder;
        const std::string path = folder.PathOf("level1");
        ASSERT_TRUE(odd.make(path)) << odd.what;
        // The open runs in a child because one that waited on a FIFO would otherwise hang the
        // whole test program. Whether the child ended is therefore checked before its output.
        const ChildRun run = RunInChild(
            [&]
            {
                LogCapture log;
                SerializedFile file;
                const bool opened = file.InitializeRead(path, 4096, 2, nullptr, 0);
                // The verdict and the log come back from the child as one string, with the verdict
                // first so that it can be tested at position 0.
                return std::string(opened ? "opened " : "refused ") + log.ConsoleText();
            });
        EXPECT_TRUE(run.ended) << odd.what << ": " << run.output;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(run.output.rfind("refused ", 0), 0u) << odd.what << ": " << run.output;
        EXPECT_NE(run.output.find("'" + path + "' cannot be opened: it cannot be read (" + odd.reason + ")"),
                  std::string::npos)
            << odd.what << ": " << run.output;
    }
}

TEST_F(SerializedFileTest, AnEntryMayEndExactlyAtTheDataEnd)
{
    SerializedFileWriter writer = ThreeAssets();
    FileInMemory exact{writer.Write({})};
    ASSERT_TRUE(exact.Open());
    // The last entry ends at the file end; one byte more must fail the whole open.
    const SerializedFile::ObjectInfo* last = exact.file.FindObject(7);
    // The second half rests on this: if padding followed the last entry, dropping one byte would
    // not cut into it.
    ASSERT_EQ(size_t(last->byteStart + last->byteSize), exact.bytes.size());

    // Drop the file's last byte: the last entry now ends one byte past the data end.
    FileInMemory over{exact.bytes};
    over.bytes.pop_back();
    // The size word is lowered along with the data. Otherwise the open would fail on the size
    // mismatch and never show that the entry's range is checked.
    PutBigEndian(over.bytes, 4, UInt32(over.bytes.size()));
    LogCapture log;
    EXPECT_FALSE(over.Open());
    EXPECT_TRUE(log.Contains("lies outside its data"));
}

// Here the files are written whole but with content that must be refused. Each case alters the
// writer or its options, and the expected message shows that the open failed for that reason and
// not for another.
TEST_F(SerializedFileTest, MetadataRefusals)
{
    struct Case
    {
        const char* name;
        std::function<void(SerializedFileWriter&, SerializedFileWriter::Options&)> setup;
        const char* message;
    } cases[] = {
        {"other platform", [](SerializedFileWriter&, SerializedFileWriter::Options& o) { o.targetPlatform = 5; },
         "File's Build target is: 5"},
        {"other engine version",
         [](SerializedFileWriter&, SerializedFileWriter::Options& o) { o.engineVersion = "3.5.0f1"; },
         "Invalid serialized file version. File: \"MemoryStream\". Expected version: 3.4.0f5. Actual version: 3.5.0f1."},
        {"unsorted table",
         [](SerializedFileWriter& w, SerializedFileWriter::Options&) {
             // Path 3 lands behind 7, which gives the order 1, 2, 7, 3; the writer keeps the order
             // of the calls.
             w.AddObject({3, SInt16(ClassID_TestBaseAsset), {}});
         },
         "not sorted"},
        {"external climbing out",
         [](SerializedFileWriter& w, SerializedFileWriter::Options&) {
             SerializedFile::FileIdentifier external;
             // The first ".." only cancels "library"; the second climbs above the starting folder.
             // A check for a leading ".." alone would miss it.
             external.pathName = "library/../../etc/passwd";
             w.AddExternal(external);
         },
         "outside the data folder"},
        {"absolute external",
         [](SerializedFileWriter& w, SerializedFileWriter::Options&) {
             SerializedFile::FileIdentifier external;
             // Leaves the folder without using any "..", so it needs a case of its own.
             external.pathName = "/etc/passwd";
             w.AddExternal(external);
         },
         "outside the data folder"},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriter writer = ThreeAssets();
        SerializedFileWriter::Options options;
        c.setup(writer, options);
        FileInMemory memory{writer.Write(options)};
        LogCapture log;
        EXPECT_FALSE(memory.Open()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
    }
}

// The same version 6 content is opened twice, first without and then with the builtin option, so
// only the option can explain the different outcome. A file without objects needs no option.
TEST_F(SerializedFileTest, OldFilesWithoutEngineVersionNeedAnEmptyTableOrTheBuiltinOption)
{
    SerializedFileWriter writer = ThreeAssets();
    SerializedFile::FileIdentifier external;
    external.pathName = "library/zorva default resources";
    external.assetPath = "Library/asset";
    external.type = 3;
    // A nonzero word, so that the comparison below would notice a guid that was never read.
    external.guid.m_Data[0] = 0x12345678;
    writer.AddExternal(external);
    SerializedFileWriter::Options options;
    options.version = 6;
    options.userInformation = "made by a test";

    {
        LogCapture log;
        FileInMemory memory{writer.Write(options)};
        EXPECT_FALSE(memory.Open());
        EXPECT_TRUE(log.Contains("Invalid serialized file version"));
    }
    FileInMemory builtin{writer.Write(options)};
    ASSERT_TRUE(builtin.Open(SerializedFile::kBuiltinResourcesOption));
    ASSERT_EQ(builtin.file.GetExternalRefs().size(), 1u);
    // Refers into the file's own list, so builtin has to stay alive and open while it is used.
    const SerializedFile::FileIdentifier& read = builtin.file.GetExternalRefs()[0];
    EXPECT_EQ(read.pathName, external.pathName);
    EXPECT_EQ(read.assetPath, external.assetPath);
    EXPECT_EQ(read.type, 3);
    EXPECT_EQ(read.guid, external.guid);
    EXPECT_EQ(builtin.file.GetUserInformation(), "made by a test");

    SerializedFileWriter empty;
    FileInMemory emptyFile{empty.Write(options)};
    EXPECT_TRUE(emptyFile.Open());
}

TEST_F(SerializedFileTest, DestroyedEntriesAreAbsent)
{
    SerializedFileWriter writer;
    writer.AddObject({1, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(1))});
    SerializedFileWriter::Entry destroyed{4, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(4))};
    // The entry still carries its full object data, so only this mark can make it absent.
    destroyed.isDestroyed = 1;
    writer.AddObject(destroyed);
    writer.AddObject({9, SInt16(ClassID_NamedObject), {}}); // abstract: no factory
    FileInMemory memory{writer.Write({})};
    ASSERT_TRUE(memory.Open());

    std::vector<SInt32> ids;
    memory.file.GetAllFileIDs(ids);
    // An abstract class has a factory that makes nothing: listed, but not produced.
    EXPECT_EQ(ids, (std::vector<SInt32>{1, 9}));
    EXPECT_FALSE(memory.file.IsAvailable(4));
    EXPECT_TRUE(memory.file.IsAvailable(9));
    Object* object = nullptr;
    // Starts as true, and the read of the destroyed entry must not turn it to false.
    bool changed = true;
    memory.file.ReadObject(4, 0, 0, true, object, changed);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(changed);

    LogCapture log;
    memory.file.ReadObject(9, 0, 0, true, object, changed);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(log.Contains("Could not produce class with ID 130"));

    // Marking an unknown ID inserts a destroyed entry at its sorted place.
    EXPECT_FALSE(memory.file.MarkDestroyed(5));
    // The result tells whether the ID was already in the table: true for 1, false for 5 above.
    EXPECT_TRUE(memory.file.MarkDestroyed(1));
    EXPECT_TRUE(memory.file.HasChanged());
    std::vector<SInt32> order;
    for (const SerializedFile::ObjectInfo& info : memory.file.GetObjects())
        order.push_back(info.pathID);
    // Destroyed entries stay in the table and are only hidden from lookups: 1 was marked just now,
    // 4 was written that way and 5 was inserted. GetObjects shows them all, whereas GetAllFileIDs
    // left out 4.
    EXPECT_EQ(order, (std::vector<SInt32>{1, 4, 5, 9}));
    EXPECT_FALSE(memory.file.IsAvailable(5));
    // Entry 9 moved back one place when 5 was inserted and must still be found.
    EXPECT_TRUE(memory.file.IsAvailable(9));
}

// The tables of a file in the other byte order are read correctly, but the object data is not
// taken in: the object is created, keeps its default value and the mismatch is logged.
TEST_F(SerializedFileTest, SwappedFilesOpenButTheirObjectsStayUnfilled)
{
    SerializedFileWriter::Options options;
    options.byteOrder = 1;
    options.longPathIDs = true;
    FileInMemory memory{ThreeAssets().Write(options)};
    ASSERT_TRUE(memory.Open());
    EXPECT_TRUE(memory.file.IsSwapped());
    std::vector<SInt32> ids;
    memory.file.GetAllFileIDs(ids);
    EXPECT_EQ(ids, (std::vector<SInt32>{1, 2, 7}));

    LogCapture log;
    Object* object = nullptr;
    bool changed;
    memory.file.ReadObject(2, 0, 0, true, object, changed);
    ASSERT_NE(object, nullptr);
    m_Objects.push_back(object);
    // The file stores 20 for path 2; 0 shows that nothing was filled in.
    EXPECT_EQ(static_cast<TestBaseAsset*>(object)->m_Value, 0);
    EXPECT_TRUE(log.Contains("Mismatched serialization in the builtin class 'TestBaseAsset'. (Read 0 bytes"));
}

TEST_F(SerializedFileTest, WidePathIDsFoldToTheirLowHalf)
{
    SerializedFileWriter writer;
    writer.AddObject({-5, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(3))}); // written as 0xFFFFFFFFFFFFFFFB
    SerializedFileWriter::Options options;
    options.longPathIDs = true;
    FileInMemory memory{writer.Write(options)};
    ASSERT_TRUE(memory.Open());
    // The low 32 bits, 0xFFFFFFFB, are -5 when taken as an SInt32.
    EXPECT_TRUE(memory.file.IsAvailable(-5));
}

TEST_F(SerializedFileTest, ShortObjectDataReportsCorruptionOnceThenTheMismatch)
{
    TestBaseAsset* asset = MakeAsset(5);
    std::vector<UInt8> bytes = ObjectBytes(*asset);
    bytes.resize(bytes.size() - 2); // the last field is cut
    SerializedFileWriter writer;
    writer.AddObject({1, SInt16(ClassID_TestBaseAsset), bytes});
    FileInMemory memory{writer.Write({})};
    ASSERT_TRUE(memory.Open());

    LogCapture log;
    Object* object = nullptr;
    bool changed;
    memory.file.ReadObject(1, 0, 0, true, object, changed);
    ASSERT_NE(object, nullptr);
    m_Objects.push_back(object);
    // An ASSERT, because the lines below index the first two messages. The order counts too: the
    // corruption is reported before the mismatch.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_NE(log.Messages()[0].message.find("is corrupted!"), std::string::npos);
    EXPECT_NE(log.Messages()[1].message.find("Mismatched serialization in the builtin class 'TestBaseAsset'"),
              std::string::npos);
    // The cut field reads as 0, not as whatever the remaining bytes of the 5 would give.
    EXPECT_EQ(static_cast<TestBaseAsset*>(object)->m_Value, 0);
}

// Goes through the same reads twice, first singly and then within a run, and expects equal values
// and message counts both ways. Only the number of locks held on the cache may differ.
TEST_F(SerializedFileTest, ARunOfReadsReadsEachObjectAsASingleReadWouldAndUnlocksAtItsEnd)
{
    // Path 3 is cut short: its corruption must not carry over to the objects
    // read after it from the same block.
    std::vector<UInt8> cut = ObjectBytes(*MakeAsset(30));
    cut.resize(cut.size() - 2);
    SerializedFileWriter writer;
    writer.AddObject({1, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(10))});
    writer.AddObject({2, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(20))});
    writer.AddObject({3, SInt16(ClassID_TestBaseAsset), cut});
    writer.AddObject({4, SInt16(ClassID_TestBaseAsset), ObjectBytes(*MakeAsset(40))});
    const std::vector<UInt8> bytes = writer.Write({});

    // (path ID, value read, messages logged by its read)
    const struct
    {
        SInt32 pathID;
        int value;
        // Path 3 expects the two messages of a cut object, and path 4 none, which shows that the
        // corruption did not spread. The last case returns to path 2, so a run must also allow
        // going backwards.
        size_t messages;
    } cases[] = {{1, 10, 0}, {2, 20, 0}, {3, 0, 2}, {4, 40, 0}, {2, 20, 0}};
    for (bool run : {false, true})
    {
        SCOPED_TRACE(run ? "run" : "single reads");
        // Opened afresh for each mode, so no lock or cached state carries over from the other.
        FileInMemory memory{bytes};
        ASSERT_TRUE(memory.Open());
        if (run)
            memory.file.BeginReadRun();
        for (const auto& c : cases)
        {
            // One capture per read, so the count belongs to a single object.
            LogCapture log;
            Object* object = nullptr;
            bool changed;
            memory.file.ReadObject(c.pathID, 0, SerializedFile::kReadOnLoadingThread, true, object, changed);
            ASSERT_NE(object, nullptr);
            m_Objects.push_back(object);
            EXPECT_EQ(static_cast<TestBaseAsset*>(object)->m_Value, c.value) << c.pathID;
            if (c.messages == 0)
            {
                EXPECT_STREQ(object->GetName(), "asset") << c.pathID;
            }
            EXPECT_EQ(log.Count(), c.messages) << c.pathID;
            // A run holds the block it read last; single reads hold none.
            EXPECT_EQ(memory.cache->GetLockCount(), run ? 1 : 0);
        }
        // Also called when no run was begun, where it must leave the lock count at 0.
        memory.file.EndReadRun();
        EXPECT_EQ(memory.cache->GetLockCount(), 0);
    }
}
