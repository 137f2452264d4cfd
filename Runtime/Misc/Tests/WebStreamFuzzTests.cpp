// Mutated web-stream containers: each stream settles, ready or with its error,
// and nothing it registers takes the process down.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Misc/Tests/WebStreamTestSupport.h"
#include "Runtime/Misc/WebStream.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Mutation.h"
#include "Tests/Support/TempFolder.h"

using namespace webstream_test;

namespace
{
const unsigned kSeed = 20261217;
// Each stream has a thread of its own and a 128 KB chunk: far slower under the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
const int kIterations = 80;
#else
const int kIterations = 400;
#endif

class WebStreamFuzz : public TempFolderTest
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
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            DestroyObject(object);
        m_Manager.reset();
        TempFolderTest::TearDown();
    }
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

TEST_F(WebStreamFuzz, MutatedContainersSettleWithAnErrorOrTheirLevels)
{
    WebStreamPackOptions twoLevels;
    twoLevels.levelEnds = {1, 2};
    WebStreamPackOptions oldFormat;
    oldFormat.formatVersion = 1;
    const std::vector<std::vector<UInt8>> corpus = {
        Pack({{"CAB-one", AssetFile(m_Folder, 7)}, {"CAB-two", AssetFile(m_Folder, 8)}}, twoLevels),
        Pack({{"CAB-one", AssetFile(m_Folder, 9)}}, oldFormat),
        ContainerFromPayload(Payload({{"a", 32, 3}, {"b", 48, 2}}, std::vector<UInt8>(40, 1)), {20, 50}, 1),
    };
    const std::vector<std::string> dictionary = {"ZorvaWeb", std::string("\0", 1), "CAB-one", "../x", "/abs"};
    // The uncompressed payload (directory and files), for mutants that reach
    // the directory and the registered files instead of the LZMA decoder.
    const std::vector<UInt8> one = AssetFile(m_Folder, 5), two = AssetFile(m_Folder, 6);
    const UInt32 oneAt = (DirectorySize({"CAB-one", "CAB-two"}) + 15) & ~15u;
    const UInt32 twoAt = (oneAt + UInt32(one.size()) + 15) & ~15u;
    std::vector<UInt8> body(twoAt + two.size() - DirectorySize({"CAB-one", "CAB-two"}), 0);
    std::copy(one.begin(), one.end(), body.begin() + (oneAt - DirectorySize({"CAB-one", "CAB-two"})));
    std::copy(two.begin(), two.end(), body.begin() + (twoAt - DirectorySize({"CAB-one", "CAB-two"})));
    const std::vector<UInt8> payload =
        Payload({{"CAB-one", oneAt, UInt32(one.size())}, {"CAB-two", twoAt, UInt32(two.size())}}, body);

    std::mt19937 random(kSeed);
    int errors = 0;
    LogCapture log; // loading mutated files logs their problems
    for (int i = 0; i < kIterations; ++i)
    {
        std::vector<UInt8> bytes;
        if (random() % 2 == 0)
            bytes = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
        else
        {
            const std::vector<UInt8> mutated = mutation::Mutate(payload, random, dictionary);
            bytes = ContainerFromPayload(mutated, {UInt32(mutated.size())}, 1);
        }
        const size_t piece = 1 + random() % 3000;
        StreamHandle stream;
        stream->SetRegisterFiles(true);
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            const size_t count = std::min(piece, bytes.size() - at);
            stream->FeedData(bytes.data() + at, count, at + count == bytes.size());
        }
        if (bytes.empty())
            stream->FeedData(nullptr, 0, true);
        // A whole download settles: ready, or failed with its reason.
        ASSERT_TRUE(UpdateUntil([&] { return stream->IsReady() || stream->GetError() != nullptr; }))
            << "iteration " << i << " neither ready nor failed";
        stream->WaitAndUpdate();
        if (stream->GetError() != nullptr)
        {
            ++errors;
            ASSERT_GT(strlen(stream->GetError()), 0u);
            continue;
        }
        // What was registered loads, or fails through the log; it goes with its stream.
        for (const char* name : {"CAB-one", "CAB-two"})
            if (m_Manager->IsMemoryStream(name))
                if (Object* object = PPtr<Object>::FromInstanceID(m_Manager->GetInstanceIDFromPathAndFileID(name, 1)).Resolve())
                    DestroyObject(object);
    }
    EXPECT_GT(errors, kIterations / 10);
    EXPECT_LT(errors, kIterations * 9 / 10);
}
} // namespace
