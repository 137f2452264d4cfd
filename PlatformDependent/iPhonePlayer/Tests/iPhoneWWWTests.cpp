/*
 * Runs downloads against a local HTTP server and checks what iPhoneWWW reports about its bytes,
 * error, progress and web stream. A test shapes the reply in the server's handler, holds the
 * download by one reference, and turns the run loop and the web streams itself through RunUntil
 * until the state it wants appears. Piece sizes and delays in the replies open the time windows in
 * which half-finished states can be seen. The fixture provides the object runtime and the
 * persistent manager through which the container test loads its asset. Handlers capture by
 * reference, so the data they send is declared before the server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "Platform/RunLoop.h"
#include "Platform/Tests/LocalHttpServer.h"
#include "Platform/URLConnection.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Misc/Tests/WebStreamTestSupport.h"
#include "Runtime/Misc/WebStream.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

using namespace webstream_test;

namespace
{
// One reference on a new download for the test's scope.
struct Download
{
    // An empty post becomes a null pointer with length -1, which makes the request a GET;
    // otherwise the bytes go in with their exact size.
    explicit Download(const std::string& url, const std::string& post = std::string(),
                      const std::map<std::string, std::string>& headers = {})
    {
        www = new iPhoneWWW(url.c_str(), post.empty() ? nullptr : reinterpret_cast<const UInt8*>(post.data()),
                            post.empty() ? -1 : int(post.size()), headers, false, 0);
        // Paired with the Release in the destructor. Copying is deleted because a second Download
        // would give up the same reference again.
        www->Retain();
    }
    ~Download()
    {
        if (www != nullptr)
            www->Release();
    }
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;
    iPhoneWWW* operator->() const { return www; }
    ZorvaWebStream* Stream() const { return static_cast<ZorvaWebStream*>(www->GetWebStream()); }
    // Built from pointer and length, so zero bytes inside a container do not end the string early.
    std::string Bytes() const
    {
        return std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize());
    }

    iPhoneWWW* www;
};

// The run loop and the web streams, as the shell and the player loop run them, until the condition holds.
bool RunUntil(const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is asked first, so one that already holds returns without turning the loop.
    while (!condition() && std::chrono::steady_clock::now() < deadline)
    {
        RunMainRunLoopOnce();
        UpdateWebStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so a condition that came true in the last turn still counts after the
    // deadline, and a timeout returns false. The condition runs at least twice and must not change
    // its answer by being asked.
    return condition();
}

// With both numbers left at 0 no pacing is requested; tests that must catch a download halfway
// pass a piece size and a delay.
HttpTestResponse Serve(const std::string& body, size_t chunkSize = 0, int delayMs = 0)
{
    HttpTestResponse response;
    response.body = body;
    response.chunkSize = chunkSize;
    response.chunkDelayMs = delayMs;
    return response;
}

std::string AsText(const std::vector<UInt8>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class iPhoneWWWTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterTestClasses();
        ResetRuntimeInstanceIDCounterForTests();
        InstallWebStreamHooks();
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        // Gathered first and destroyed afterwards, because destroying during the walk would change
        // the set being walked. The manager is reset only when the objects are gone.
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            DestroyObject(object);
        m_Manager.reset();
        TempFolderTest::TearDown();
    }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
};
} // namespace

TEST_F(iPhoneWWWTest, ServedContainerBecomesReadyAndItsObjectLoads)
{
    // A piece size of size() - 10 puts all but ten bytes in the first piece, and the last ten
    // follow about 100 ms later.
    const std::string container = AsText(Pack({{"CAB-served", AssetFile(m_Folder, 11)}}));
    // The last piece comes late, so that the switch is on before anything is decompressed.
    LocalHttpServer server([&](const HttpTestRequest&)
                           { return Serve(container, container.size() - 10, 100); });
    Download download(server.Url("/level.zorvaweb"));
    // Also stops when the download ends without a stream, so an unrecognised container fails at
    // the assert below and does not use up the ten seconds.
    ASSERT_TRUE(
        RunUntil([&] { return download->GetWebStream() != nullptr || download->IsDownloadingDone(); }));
    ASSERT_NE(download->GetWebStream(), nullptr);
    download.Stream()->SetRegisterFiles(true);

    ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
    EXPECT_EQ(download->GetError(), nullptr);
    EXPECT_TRUE(download->GetWebStream()->IsReady());
    EXPECT_EQ(download->GetEstimatedSize(), container.size());
    // The lookup goes by the name given to Pack and file ID 1; 11 is the value AssetFile was
    // given, so it must come back unchanged.
    auto* asset = dynamic_zorva_cast<TestBaseAsset>(
        LoadPersistentObject(m_Manager->GetInstanceIDFromPathAndFileID("CAB-served", 1)));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Value, 11);
}

TEST_F(iPhoneWWWTest, StreamFailuresAndPlainDataAreTold)
{
    const std::vector<UInt8> good = Pack({{"CAB-t", AssetFile(m_Folder, 1)}});
    // Only the last 16 bytes are gone. The start is intact, so a stream is still created and the
    // missing end has to surface as its error.
    const std::string truncated = AsText(std::vector<UInt8>(good.begin(), good.end() - 16));
    std::string otherMagic = AsText(good);
    // One changed byte near the start is enough for the detection to turn the data down.
    otherMagic[5] = 'X';
    const struct
    {
        std::string body;
        bool stream;
        const char* error;
    } cases[] = {
        {truncated, true, ZorvaWebStream::kBadFileLengthError}, // a failed stream is no good download
        {otherMagic, false, nullptr},                           // not a container: plain bytes
        {"<html>hello</html>", false, nullptr},
    };
    for (const auto& c : cases)
    {
        LocalHttpServer server([&](const HttpTestRequest&) { return Serve(c.body); });
        Download download(server.Url("/data"));
        ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
        EXPECT_EQ(download->GetWebStream() != nullptr, c.stream);
        if (c.error == nullptr)
            EXPECT_EQ(download->GetError(), nullptr);
        else
            EXPECT_STREQ(download->GetError(), c.error);
        // The raw bytes stay readable in all three cases, even after the stream has failed.
        EXPECT_EQ(download.Bytes(), c.body);
    }
}

TEST_F(iPhoneWWWTest, ConnectionFailureFinishesTheDownloadAndItsStream)
{
    // Noise hardly compresses, so the container stays near 300000 bytes and half of it is still a
    // long partial body.
    const std::string container = AsText(Pack({{"noise", NoiseBytes(300000, 4)}},
                                              []
                                              {
                                                  WebStreamPackOptions options;
                                                  options.compressionLevel = 0;
                                                  return options;
                                              }()));
    // Announces the whole container, sends a part, then closes.
    LocalHttpServer server(
        [&](const HttpTestRequest&)
        {
            HttpTestResponse response;
            // The server's own length is switched off because it would describe the half that is
            // sent; the header below announces the full size.
            response.sendLength = false;
            response.headers = {{"Content-Length", std::to_string(container.size())}};
            response.body = container.substr(0, container.size() / 2);
            return response;
        });
    Download download(server.Url("/cut"));
    ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
    ASSERT_NE(download->GetError(), nullptr);
    ASSERT_NE(download->GetWebStream(), nullptr);
    // The download and its stream finish separately: the stream may still be working on what it
    // was fed when IsDone turns true, so it gets a wait of its own.
    EXPECT_TRUE(RunUntil([&] { return download.Stream()->IsFinished(); }));
    EXPECT_STREQ(download->GetWebStream()->GetError(), ZorvaWebStream::kBadFileLengthError);

    int closedPort;
    {
        // Lives just long enough to be given a port. Once the block ends nothing listens there,
        // and the next connection is refused.
        LocalHttpServer gone([](const HttpTestRequest&) { return HttpTestResponse(); });
        closedPort = gone.Port();
    }
    Download refused("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    ASSERT_TRUE(RunUntil([&] { return refused->IsDone(); }));
    EXPECT_NE(refused->GetError(), nullptr);
    // After a failure there is nothing left to wait for, so the estimate is 0 and not infinite.
    EXPECT_EQ(refused->GetETA(), 0.0);
}

TEST_F(iPhoneWWWTest, HeadersAreSentOnlyWithABody)
{
    LocalHttpServer server([](const HttpTestRequest& request) { return Serve("ok"); });
    // A std::map iterates in key order, so Content-Type comes before X-Alpha and X-Zeta although
    // it is not listed that way here. The expected order below relies on this.
    const std::map<std::string, std::string> headers = {
        {"X-Zeta", "z"}, {"Content-Type", "text/plain"}, {"X-Alpha", "a"}};
    const struct
    {
        std::string post;
        const char* method;
        std::vector<std::string> sent; // the given headers, in the order they arrived
    } cases[] = {
        {"", "GET", {}},
        {"abc", "POST", {"Content-Length", "Content-Type", "X-Alpha", "X-Zeta"}},
    };
    for (const auto& c : cases)
    {
        // The server keeps the requests of earlier cases, so the count taken before the download
        // is the index of its own request.
        const size_t before = server.Requests().size();
        Download download(server.Url("/form"), c.post, headers);
        ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
        EXPECT_EQ(download.Bytes(), "ok");
        const HttpTestRequest request = server.Requests().at(before);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.body, c.post);
        std::vector<std::string> sent;
        // Headers the connection adds by itself, such as Host, are left out, so the comparison
        // covers the given names and the length only.
        for (const auto& [name, value] : request.headers)
            if (name == "Content-Length" || name == "Content-Type" || name.rfind("X-", 0) == 0)
                sent.push_back(name);
        EXPECT_EQ(sent, c.sent) << c.method;
        if (!c.post.empty())
        {
            EXPECT_EQ(request.Header("Content-Length"), "3");
        }
    }
    // A given Content-Length replaces the computed one.
    const size_t before = server.Requests().size();
    // The name is given in lower case, so replacing must ignore case. The count below ignores it
    // too: a computed header left beside the given one would make it 2.
    Download replaced(server.Url("/form"), "abcd", {{"content-length", "4"}});
    ASSERT_TRUE(RunUntil([&] { return replaced->IsDone(); }));
    int lengths = 0;
    const HttpTestRequest received = server.Requests().at(before);
    for (const auto& [name, value] : received.headers)
        lengths += strcasecmp(name.c_str(), "Content-Length") == 0;
    EXPECT_EQ(lengths, 1);
}

TEST_F(iPhoneWWWTest, CredentialsLeaveTheUrlAndGoOnlyToTheChallenge)
{
    LocalHttpServer server(
        [](const HttpTestRequest& request)
        {
            HttpTestResponse response;
            // The first request lacks this header and gets the 401; its challenge makes the
            // connection ask again with the credentials taken from the URL.
            if (request.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") // user:secret
                response.body = "welcome";
            else
            {
                response.status = 401;
                response.headers = {{"WWW-Authenticate", "Basic realm=\"t\""}};
            }
            return response;
        });
    const std::string authority = "127.0.0.1:" + std::to_string(server.Port());
    Download download("http://user:secret@" + authority + "/private?mail=a@b.example");
    EXPECT_EQ(std::string(download->GetUrl()), "http://" + authority + "/private?mail=a@b.example");
    ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
    EXPECT_EQ(download->GetError(), nullptr);
    EXPECT_EQ(download.Bytes(), "welcome");
    const std::vector<HttpTestRequest> requests = server.Requests();
    EXPECT_FALSE(requests.front().HasHeader("Authorization")); // only when challenged
    EXPECT_EQ(requests.front().target, "/private?mail=a@b.example");

    // An "@" outside the authority moves nothing; a refused credential ends the download.
    Download query("http://" + authority + "/x?to=evil.example@" + authority);
    EXPECT_EQ(std::string(query->GetUrl()), "http://" + authority + "/x?to=evil.example@" + authority);
    Download refused("http://user:wrong@" + authority + "/private");
    // The query download carries no credentials and meets the same 401; it only has to end, and
    // its error is not compared.
    ASSERT_TRUE(RunUntil([&] { return refused->IsDone() && query->IsDone(); }));
    EXPECT_STREQ(refused->GetError(), URLConnection::kCredentialRefusedError);
}

TEST_F(iPhoneWWWTest, ProgressAndTimeLeft)
{
    const std::string body(50000, 'p');
    for (bool announced : {false, true})
    {
        LocalHttpServer server(
            [&](const HttpTestRequest&)
            {
                // Five pieces of 10000 bytes, 40 ms apart, leave time to look after the first one,
                // when an announced total puts progress near 10000 / 50000 = 0.2.
                HttpTestResponse response = Serve(body, 10000, 40);
                response.sendLength = announced;
                return response;
            });
        Download download(server.Url("/p"));
        // Before the first byte there is no rate to estimate from, so the time left is infinite.
        EXPECT_TRUE(std::isinf(download->GetETA()));
        EXPECT_EQ(download->GetUploadProgress(), 0.0f);
        ASSERT_TRUE(RunUntil([&] { return download->GetSize() > 0; }));
        EXPECT_EQ(download->GetUploadProgress(), 1.0f);
        if (announced)
        {
            EXPECT_GT(download->GetProgress(), 0.0f);
            EXPECT_LT(download->GetProgress(), 1.0f);
        }
        else
            EXPECT_EQ(download->GetProgress(), 0.0f);
        ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
        EXPECT_EQ(download->GetETA(), 0.0);
        // Without an announced length there is no total to divide by, so progress stays 0 even
        // when all 50000 bytes have arrived.
        EXPECT_EQ(download->GetProgress(), announced ? 1.0f : 0.0f);
        EXPECT_EQ(download.Bytes(), body);
    }
}

TEST_F(iPhoneWWWTest, ReleasingOrCancellingStopsTheConnectionAtTheNextArrival)
{
    // A hundred pieces of 2000 bytes, 3 ms apart, take roughly 300 ms, so the connection is still
    // busy when the first bytes are noticed.
    LocalHttpServer server([](const HttpTestRequest&) { return Serve(std::string(200000, 'r'), 2000, 3); });
    const int before = GetRunningURLConnectionCount();
    for (bool release : {true, false})
    {
        // Held by a raw pointer because the test itself chooses when the reference is given up.
        auto* www = new iPhoneWWW(server.Url("/slow").c_str(), nullptr, -1, {}, false, 0);
        www->Retain();
        ASSERT_TRUE(RunUntil([&] { return www->GetSize() > 0; }));
        if (release)
            www->Release();
        else
            www->Cancel();
        // After the release www must not be touched, so the wait goes by the global connection
        // count. Only the cancelled download can still be asked about its state.
        EXPECT_TRUE(RunUntil([&] { return GetRunningURLConnectionCount() == before; }));
        if (!release)
        {
            EXPECT_LT(www->GetSize(), 200000u);
            EXPECT_FALSE(www->IsDownloadingDone());
            www->Release();
        }
    }
}

TEST_F(iPhoneWWWTest, ABufferThatCannotGrowEndsTheDownloadWithAnError)
{
    // Two pieces of 500 bytes fill the limit of 1000 set below; the data after them no longer
    // fits.
    LocalHttpServer server([](const HttpTestRequest&) { return Serve(std::string(5000, 'm'), 500, 2); });
    iPhoneWWW::SetMaximumReceiveSize(1000);
    LogCapture log;
    {
        Download download(server.Url("/big"));
        ASSERT_TRUE(RunUntil([&] { return download->IsDone(); }));
        EXPECT_STREQ(download->GetError(), iPhoneWWW::kOutOfMemoryError);
        EXPECT_LE(download->GetSize(), 1000u);
    }
    // The limit is shared by all downloads, so 512 MiB is put back for the tests that run later.
    iPhoneWWW::SetMaximumReceiveSize(size_t(512) << 20);
    EXPECT_TRUE(log.Contains("WWW: out of memory"));
}
