// Mutated serialized files through the whole read path: open, whole-file load
// (with and without a preallocated range), integration, on-demand loads and
// reference resolution. Each mutant either loads or fails with a logged
// message; nothing may crash or trip the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Fixed seed and count: the same mutants every run, a few seconds at most.
const unsigned kSeed = 20261217;
const int kIterations = 4000;

// Words that steer counts, sizes and path IDs into their corners.
const SInt32 kInterestingWords[] = {0, 1, 2, -1, -2, 4, 255, 129, 0x7fffffff, INT32_MIN, 1073741824,
                                    0x10000, 0x00ffffff, 20};

std::vector<UInt8> SeedObjectBytes(Object& object)
{
    std::vector<UInt8> bytes;
    WriteObjectToVector(object, bytes, 0);
    return bytes;
}

template<class T>
T* Scratch()
{
    return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, nullptr, kCreateObjectDefaultNoLock));
}

// A few objects of every field kind, referring to each other and to an
// external file (references written as they are stored: file ID, path ID).
std::vector<UInt8> MakeSampleFile(UInt32 version)
{
    SerializedFileWriter writer;
    auto* fields = Scratch<TestFieldsObject>();
    fields->SetName("fuzzed object");
    fields->m_Int = 7;
    fields->m_Flag = true;
    fields->m_Bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    fields->m_Numbers = {10, 20, 30};
    fields->m_Strong = PPtr<Object>::FromInstanceID(0); // (0, 0) until patched below
    std::vector<UInt8> bytes = SeedObjectBytes(*fields);
    // The references sit at the end: m_Strong, m_Weak, m_Holder (m_Target,
    // m_Count), then the list's count and elements.
    fields->m_List.assign(2, PPtr<Object>());
    std::vector<UInt8> withList = SeedObjectBytes(*fields);
    const size_t listStart = bytes.size() - 4;
    const SInt32 references[] = {0, 2, 1, 1};
    memcpy(&withList[listStart - 28], references, sizeof(references));
    const SInt32 target[] = {0, 5};
    memcpy(&withList[listStart - 12], target, sizeof(target));
    const SInt32 listed[] = {0, 7, 1, 3};
    memcpy(&withList[listStart + 4], listed, sizeof(listed));
    writer.AddObject({1, SInt16(ClassID_TestFieldsObject), withList});
    DestroyObject(fields);

    auto* asset = Scratch<TestBaseAsset>();
    asset->SetName("asset");
    asset->m_Value = 3;
    writer.AddObject({2, SInt16(ClassID_TestBaseAsset), SeedObjectBytes(*asset)});
    DestroyObject(asset);
    auto* derived = Scratch<TestLateDerived>();
    derived->m_Extra = 1.5f;
    writer.AddObject({5, SInt16(ClassID_TestLateDerived), SeedObjectBytes(*derived)});
    writer.AddObject({7, SInt16(ClassID_TestFieldsObject), bytes});
    DestroyObject(derived);

    SerializedFile::FileIdentifier external;
    external.pathName = "other.assets";
    writer.AddExternal(external);
    SerializedFileWriter::Options options;
    options.version = version;
    return writer.Write(options);
}

std::vector<UInt8> Mutate(std::vector<UInt8> bytes, std::mt19937& random)
{
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations && !bytes.empty(); ++m)
    {
        const size_t at = random() % bytes.size();
        switch (random() % 7)
        {
        case 0:
            bytes[at] ^= UInt8(1u << (random() % 8));
            break;
        case 1:
            bytes[at] = UInt8(random());
            break;
        case 2:
        {
            const SInt32 word = kInterestingWords[random() % (sizeof(kInterestingWords) / sizeof(SInt32))];
            const size_t aligned = at & ~size_t(3);
            if (aligned + 4 <= bytes.size())
                memcpy(&bytes[aligned], &word, 4);
            break;
        }
        case 3:
            bytes.resize(at);
            break;
        case 4:
        {
            const size_t count = 1 + random() % 16;
            for (size_t i = 0; i < count; ++i)
                bytes.insert(bytes.begin() + at, UInt8(random()));
            break;
        }
        case 5:
            bytes.erase(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 1 + random() % 16));
            break;
        default:
        {
            // A big-endian header word, where sizes and the version live.
            const UInt32 word = UInt32(kInterestingWords[random() % (sizeof(kInterestingWords) / sizeof(SInt32))]);
            const size_t field = (random() % 4) * 4;
            if (field + 4 <= bytes.size())
            {
                const UInt8 bigEndian[4] = {UInt8(word >> 24), UInt8(word >> 16), UInt8(word >> 8), UInt8(word)};
                memcpy(&bytes[field], bigEndian, 4);
            }
            break;
        }
        }
    }
    return bytes;
}

class LoaderFuzzTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterTestClasses();
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        DestroyAllLive();
        m_Manager.reset();
        TempFolderTest::TearDown();
    }
    void DestroyAllLive()
    {
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            DestroyObject(object);
    }
    // Touches what a loaded object holds, as the engine would use it.
    static void Use(Object& object)
    {
        std::string name = object.GetName();
        if (auto* fields = dynamic_zorva_cast<TestFieldsObject>(&object))
        {
            size_t sum = fields->m_Flag ? 1 : 0;
            for (UInt8 byte : fields->m_Bytes)
                sum += byte;
            for (SInt32 number : fields->m_Numbers)
                sum += size_t(number);
            PPtr<Object>(fields->m_Strong).Resolve();
            PPtr<Object>(fields->m_Weak).Resolve();
            for (const PPtr<Object>& listed : fields->m_List)
                PPtr<Object>(listed).Resolve();
            (void)sum;
        }
    }
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};
} // namespace

TEST_F(LoaderFuzzTest, MutatedFilesLoadOrFailWithAMessage)
{
    const std::vector<UInt8> samples[] = {MakeSampleFile(9), MakeSampleFile(8)};
    // Unmutated, each sample loads whole, its references resolved in the file.
    for (const std::vector<UInt8>& sample : samples)
    {
        const std::string path = WriteFile("sample.assets", sample);
        SInt32 ids[4] = {};
        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path, nullptr, ids, -1, true), 0);
        m_Manager->IntegrateAllThreadedObjects();
        auto* fields = dynamic_zorva_cast<TestFieldsObject>(InstanceIDToObject(ids[0]));
        ASSERT_NE(fields, nullptr);
        EXPECT_EQ(fields->m_Strong.GetInstanceID(), ids[1]);
        EXPECT_EQ(fields->m_Holder.m_Target.GetInstanceID(), ids[2]);
        ASSERT_EQ(fields->m_List.size(), 2u);
        EXPECT_EQ(fields->m_List[0].GetInstanceID(), ids[3]);
        EXPECT_EQ(fields->m_Bytes.size(), 9u);
        DestroyAllLive();
        m_Manager->UnloadStream(path);
    }
    std::mt19937 random(kSeed);
    int opened = 0, refused = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        const std::vector<UInt8> mutant = Mutate(samples[i % 2], random);
        const std::string name = "mutant" + std::to_string(i) + ".assets";
        const std::string path = WriteFile(name, mutant);
        LogCapture log;
        const bool preallocate = (i / 2) % 2 == 1;
        const int result = m_Manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, preallocate);
        if (result != 0)
        {
            ++refused;
            EXPECT_GT(log.Count(), 0u) << "mutant " << i << " was refused without a message";
        }
        else
            ++opened;
        m_Manager->IntegrateAllThreadedObjects();
        // On demand too: path IDs of the sample and a few beyond it.
        for (SInt32 pathID : {1, 2, 5, 7, 8, 1073741824})
            PPtr<Object>::FromInstanceID(m_Manager->GetInstanceIDFromPathAndFileID(path, pathID)).Resolve();
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            Use(*object);
        DestroyAllLive();
        m_Manager->UnloadStream(path);
        DeleteFileOrDirectory(path);
    }
    // The mutants reach both sides of the header checks.
    EXPECT_GT(opened, kIterations / 10);
    EXPECT_GT(refused, kIterations / 10);
}
