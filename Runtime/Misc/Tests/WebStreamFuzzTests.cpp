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
const int kIterations = 400;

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

    std::mt19937 random(kSeed);
    int errors = 0;
    LogCapture log; // loading mutated files logs their problems
    for (int i = 0; i < kIterations; ++i)
    {
        const std::vector<UInt8> bytes = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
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
        // What was registered loads, or fails through the log.
        for (const char* name : {"CAB-one", "CAB-two"})
            if (m_Manager->IsMemoryStream(name))
                LoadPersistentObject(m_Manager->GetInstanceIDFromPathAndFileID(name, 1));
    }
    EXPECT_GT(errors, kIterations / 10);
    EXPECT_LT(errors, kIterations);
}
} // namespace
