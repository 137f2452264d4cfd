/*
 * Runs URL connections against small servers on the local machine and checks what their delegate
 * hears, in which order, and what the servers received. A connection advances while the main run
 * loop is run, so a test starts a request, runs the loop until the recording delegate has ended,
 * and then compares its list of events. Fetches that might block for good are made in a child
 * process. The cookie jar, the list of running connections and the environment are shared by the
 * process, which is why tests clear the jar, compare counts with earlier ones and set variables in
 * the child. The run loop's delayed actions are tested here too, under a fake clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

#include "Platform/Clock.h"
#include "Platform/RunLoop.h"
#include "Platform/Tests/LocalHttpServer.h"
#include "Platform/URLConnection.h"
#include "Platform/WholeFile.h"
#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Records every callback as a line, the bytes apart.
class RecordingDelegate : public URLConnectionDelegate
{
public:
    void WillFollowRedirect(URLConnection&, const std::string& fromURL, const std::string& toURL,
                            int statusCode) override
    {
        events.push_back("redirect " + std::to_string(statusCode) + " " + fromURL + " -> " + toURL);
    }
    void DidReceiveResponse(URLConnection&, int64_t expectedLength, int statusCode) override
    {
        events.push_back("response " + std::to_string(statusCode) + " " + std::to_string(expectedLength));
    }
    // Consecutive pieces are folded into one "data" event, because how the bytes are split depends
    // on the network. A 100000-byte body therefore gives the same list whether it came in four
    // pieces or forty; the bytes themselves are gathered in body.
    void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t count) override
    {
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body.append(reinterpret_cast<const char*>(bytes), count);
        // Cancels from inside the callback, while the connection is still in the middle of
        // delivering, which is the hardest moment for it to stop.
        if (cancelOnData)
            connection.Cancel();
    }
    void DidFinishLoading(URLConnection&) override
    {
        events.push_back("finished");
        ended = true;
    }
    void DidFailWithError(URLConnection&, const std::string& description) override
    {
        events.push_back("failed");
        error = description;
        ended = true;
    }
    // An empty user name stands for having no credential, and the answer is then left untouched.
    // The count goes up either way, so tests can tell how often the connection asked.
    bool CredentialForChallenge(URLConnection&, URLCredential& answer) override
    {
        ++challenges;
        if (credential.user.empty())
            return false;
        answer = credential;
        return true;
    }

    std::vector<std::string> events;
    std::string body;
    std::string error;
    URLCredential credential;
    int challenges = 0;
    // Set by finishing and by failing, but not by a cancel: a test that cancels has to wait on
    // something else.
    bool ended = false;
    bool cancelOnData = false;
};

// Runs the run loop until the delegate has ended or the time is up.
bool RunUntilEnded(const RecordingDelegate& delegate, double seconds = 10.0)
{
    // Uses the real steady clock, not the replaceable time source, because the servers run in real
    // time. The result is false when time runs out, so callers assert on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!delegate.ended && std::chrono::steady_clock::now() < deadline)
    {
        RunMainRunLoopOnce();
        // Yields briefly between runs so that the loop does not spin at full speed while the
        // server's side is working.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return delegate.ended;
}

PlatformString Text(const char* text)
{
    // The result is dereferenced without a check, so this is meant for literals known to be valid
    // UTF-8.
    return *PlatformString::FromUTF8(text);
}

// Answers 401 until it gets the expected Basic credential ("user:secret").
HttpTestResponse Protected(const HttpTestRequest& request)
{
    HttpTestResponse response;
    if (request.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=")
        response.body = "welcome";
    else
    {
        response.status = 401;
        response.headers = {{"WWW-Authenticate", "Basic realm=\"test\""}};
        response.body = "denied";
    }
    return response;
}

// A GET of url run to its end: the delegate's events, each followed by a
// space, then its error; "not started" or "not ended" when it did neither.
std::string FetchEvents(const std::string& url)
{
    // A good answer of two bytes gives "response 200 2 data finished " with the trailing space,
    // since the error is empty; a failure gives "failed " and then the description. One flat
    // string lets a child process hand the outcome back as its output.
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = url;
    if (URLConnection::Start(request, delegate) == nullptr)
        return "not started";
    if (!RunUntilEnded(*delegate))
        return "not ended";
    std::string events;
    for (const std::string& event : delegate->events)
        events += event + " ";
    return events + delegate->error;
}
} // namespace

TEST(URLConnection, GetDeliversResponseBytesAndFinishInOrder)
{
    LocalHttpServer server(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.body = std::string(100000, 'x');
            // 100000 bytes go out as three pieces of 30000 and one of 10000, so the body cannot
            // arrive in a single delivery, yet it must still be recorded as one run of data.
            response.chunkSize = 30000;
            response.chunkDelayMs = 5;
            return response;
        });
    ASSERT_TRUE(server.IsListening());
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = server.Url("/file");
    // The second value contains a line break, which would start a header of its own on the wire.
    // The checks below want the whole header dropped: neither its name nor the text after the
    // break may reach the server.
    request.headers = {{Text("X-First"), Text("1")}, {Text("X-Bad"), Text("a\r\nInjected: yes")}};
    auto connection = URLConnection::Start(request, delegate);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(RunUntilEnded(*delegate));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"response 200 100000", "data", "finished"}));
    EXPECT_EQ(delegate->body.size(), 100000u);
    EXPECT_FALSE(connection->IsRunning());

    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/file");
    EXPECT_EQ(requests[0].Header("X-First"), "1");
    EXPECT_FALSE(requests[0].HasHeader("X-Bad"));
    EXPECT_FALSE(requests[0].HasHeader("Injected"));
}

TEST(URLConnection, PostSendsTheBodyAndTheHeadersInOrder)
{
    LocalHttpServer server(
        [](const HttpTestRequest& request)
        {
            HttpTestResponse response;
            response.body = request.body;
            response.sendLength = false; // the end is the connection's end
            return response;
        });
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = server.Url("/post");
    request.method = "POST";
    request.body = {'a', 'b', 'c'};
    // The caller gives the length itself, and one header has an empty value. The list below has to
    // match exactly, so it also shows that the length is not sent a second time and that the empty
    // header is not lost.
    request.headers = {
        {Text("Content-Length"), Text("3")}, {Text("X-A"), Text("1")}, {Text("X-B"), Text("")}};
    URLConnection::Start(request, delegate);
    ASSERT_TRUE(RunUntilEnded(*delegate));
    // Without a length from the server the expected length is reported as -1, and the closing of
    // the connection counts as a normal finish.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"response 200 -1", "data", "finished"}));
    EXPECT_EQ(delegate->body, "abc");

    const HttpTestRequest received = server.Requests().at(0);
    EXPECT_EQ(received.method, "POST");
    // With an Expect header the client would hold the body back for an interim answer, which this
    // server is not asked to give.
    EXPECT_FALSE(received.HasHeader("Expect"));
    std::vector<std::string> names;
    // Headers the library adds by itself, such as Host, are left out of the comparison.
    for (const auto& [name, value] : received.headers)
        if (name == "Content-Length" || name == "X-A" || name == "X-B")
            names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Length", "X-A", "X-B"}));
}

TEST(URLConnection, FailuresReachTheDelegate)
{
    // A server is opened just to learn a port and then destroyed, leaving a port on which nothing
    // listens, so that the first URL is refused.
    int closedPort = 0;
    {
        LocalHttpServer gone([](const HttpTestRequest&) { return HttpTestResponse(); });
        closedPort = gone.Port();
    }
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(closedPort) + "/", std::string("file:///nonexistent/zorva"),
          std::string("gopher://127.0.0.1/")})
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        URLRequest request;
        request.url = url;
        auto connection = URLConnection::Start(request, delegate);
        // An unusable URL may be turned down in either of two ways: a null result with no
        // callback, or a started connection whose one event is the failure.
        if (connection == nullptr)
            continue; // refused before it started
        ASSERT_TRUE(RunUntilEnded(*delegate)) << url;
        EXPECT_EQ(delegate->events, std::vector<std::string>{"failed"}) << url;
        EXPECT_FALSE(delegate->error.empty()) << url;
    }
}

// A file URL whose path is not a regular file is refused with its path and
// reason: libcurl would wait on a FIFO's open (holding the run loop), read a
// device as a file.
TEST(URLConnection, AFileURLOfWhatIsNotAFileFailsAtOnce)
{
    for (const OddFile& odd : OddFilesOver(kPersonalFileMaxBytes, "is larger than 64 MB"))
    {
        if (odd.reason == "is larger than 64 MB")
            continue; // a file URL of a large file is read as any file is
        const TempFolder folder;
        const std::string path = folder.PathOf("body");
        ASSERT_TRUE(odd.make(path)) << odd.what;
        // Run in a child so that a fetch stuck in an open shows up as a run that did not end,
        // instead of stopping the whole test program.
        const ChildRun run = RunInChild([&] { return FetchEvents("file://" + path); });
        EXPECT_TRUE(run.ended) << odd.what << ": " << run.output;
        EXPECT_EQ(run.output, "failed " + path + " " + odd.reason) << odd.what;
    }
}

// The first request goes out bare, and the server's 401 makes the connection ask its delegate.
// With a credential that 401 is kept from the delegate: "secret" leads straight to the 7 bytes of
// "welcome", and a wrong password ends in failure. With none, the 401 and its 6 bytes of "denied"
// are delivered like an ordinary answer.
TEST(URLConnection, CredentialIsAnsweredToTheChallengeOnceOnly)
{
    LocalHttpServer server(Protected);
    const struct
    {
        const char* user;
        const char* password;
        std::vector<std::string> events;
    } cases[] = {
        {"user", "secret", {"response 200 7", "data", "finished"}},
        {"user", "wrong", {"failed"}},                    // refused: not offered again
        {"", "", {"response 401 6", "data", "finished"}}, // none: the challenge is the answer
    };
    for (const auto& c : cases)
    {
        // One server serves all the cases and keeps its requests, so this index marks where the
        // present case begins.
        const size_t before = server.Requests().size();
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->credential = {c.user, c.password};
        URLRequest request;
        request.url = server.Url("/private");
        URLConnection::Start(request, delegate);
        ASSERT_TRUE(RunUntilEnded(*delegate)) << c.password;
        EXPECT_EQ(delegate->events, c.events) << c.password;
        EXPECT_EQ(delegate->challenges, 1) << c.password;
        const std::vector<HttpTestRequest> requests = server.Requests();
        EXPECT_FALSE(requests.at(before).HasHeader("Authorization"))
            << "the first request carries no credential";
        // An upper bound and not an exact count: what matters is that a refused credential does
        // not lead to an endless series of attempts.
        EXPECT_LE(requests.size() - before, 3u) << c.password;
    }
    auto refused = std::make_shared<RecordingDelegate>();
    refused->credential = {"user", "wrong"};
    URLRequest request;
    request.url = server.Url("/private");
    URLConnection::Start(request, refused);
    ASSERT_TRUE(RunUntilEnded(*refused));
    EXPECT_EQ(refused->error, URLConnection::kCredentialRefusedError);
}

// Both servers are on the local machine and differ in their port, so a different port is enough to
// count as another place. The second server's challenge goes unanswered on the wire even though
// the delegate has the right credential, and the request fails.
TEST(URLConnection, CredentialStaysWithTheRequestedHost)
{
    // Declared first because the other server's handler refers to it, and so it is destroyed last.
    LocalHttpServer elsewhere(Protected);
    LocalHttpServer origin(
        [&](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.status = 302;
            response.headers = {{"Location", elsewhere.Url("/private")}};
            return response;
        });
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->credential = {"user", "secret"};
    URLRequest request;
    request.url = origin.Url("/start");
    URLConnection::Start(request, delegate);
    ASSERT_TRUE(RunUntilEnded(*delegate));
    // The hop is told once, though the request is made again with the credential.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"redirect 302 " + origin.Url("/start") + " -> " +
                                                              elsewhere.Url("/private"),
                                                          "failed"}));
    // Without this the loop below would pass on an empty list, proving nothing.
    ASSERT_FALSE(elsewhere.Requests().empty());
    for (const HttpTestRequest& received : elsewhere.Requests())
        EXPECT_FALSE(received.HasHeader("Authorization"));
}

TEST(URLConnection, EachRedirectHopIsReportedBeforeTheResponse)
{
    LocalHttpServer server(
        [](const HttpTestRequest& request)
        {
            HttpTestResponse response;
            if (request.target == "/a")
                response = {301, {{"Location", "/b?x=1"}}, "moved"};
            else if (request.target == "/b?x=1")
                response = {302, {{"Location", "c"}}, ""};
            else if (request.target == "/store")
                response = {302, {{"Location", "itms://apps/item"}}, ""};
            else
                response.body = "end of " + request.target;
            return response;
        });
    ASSERT_TRUE(server.IsListening());
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = server.Url("/a");
    auto connection = URLConnection::Start(request, delegate);
    ASSERT_TRUE(RunUntilEnded(*delegate));
    // The bodies of the redirect answers are not delivered: "moved" from the first hop appears
    // nowhere, and the one response reported is the final one, with the 9 bytes of "end of /c".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{
                                    "redirect 301 " + server.Url("/a") + " -> " + server.Url("/b?x=1"),
                                    "redirect 302 " + server.Url("/b?x=1") + " -> " + server.Url("/c"),
                                    "response 200 9", "data", "finished"}));
    EXPECT_EQ(delegate->body, "end of /c");
    EXPECT_EQ(connection->GetFinalURL(), server.Url("/c"));

    // A hop to a scheme the connection does not carry is reported, then the request fails.
    auto store = std::make_shared<RecordingDelegate>();
    request.url = server.Url("/store");
    URLConnection::Start(request, store);
    ASSERT_TRUE(RunUntilEnded(*store));
    EXPECT_EQ(store->events, (std::vector<std::string>{"redirect 302 " + server.Url("/store") +
                                                           " -> itms://apps/item",
                                                       "failed"}));

    // Without redirects nothing is reported.
    auto direct = std::make_shared<RecordingDelegate>();
    request.url = server.Url("/c");
    URLConnection::Start(request, direct);
    ASSERT_TRUE(RunUntilEnded(*direct));
    EXPECT_EQ(direct->events, (std::vector<std::string>{"response 200 9", "data", "finished"}));
}

TEST(URLConnection, WaitingSleepsUntilAConnectionHasWorkOnly)
{
    // Nothing running: no wait at all.
    auto start = std::chrono::steady_clock::now();
    // Returning at once depends on no connection being left over from an earlier test, which is
    // why the tests run theirs to the end or cancel them.
    WaitForURLConnections(2.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    LocalHttpServer server(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.body = std::string(3000, 'z');
            response.chunkSize = 1000;
            // Three pieces 150 ms apart make about 300 ms of pauses, hence the lower bound of 250
            // ms with some slack. The upper bound of 4 s is shorter than a single full wait of 5
            // s, so no wait can have slept through arriving bytes.
            response.chunkDelayMs = 150;
            return response;
        });
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = server.Url("/paced");
    URLConnection::Start(request, delegate);
    // Each wait may last 5 s; the bytes end every one of them well before.
    start = std::chrono::steady_clock::now();
    int waits = 0;
    // The cap ends the loop if the waits should return without any progress, so a broken wait
    // fails the checks below instead of hanging.
    while (!delegate->ended && waits < 100)
    {
        RunMainRunLoopOnce();
        WaitForURLConnections(5.0);
        ++waits;
    }
    EXPECT_TRUE(delegate->ended);
    EXPECT_EQ(delegate->body.size(), 3000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "the pacing shows";
}

// The progress count moves with the answer's pieces and stands still while
// the server holds its answer back; the running list has the connection until
// it ends.
TEST(URLConnection, ProgressMovesWithTheBytesOnlyAndTheRunningListEndsWithTheConnection)
{
    // Shared between the test and the server's handler, with the two flags guarded by the mutex.
    // They are declared before the server and so are destroyed after it.
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, release = false;
    LocalHttpServer server(
        [&](const HttpTestRequest&)
        {
            std::unique_lock<std::mutex> lock(mutex);
            asked = true;
            changed.notify_all();
            // Holds the answer back until the test sets the flag. The limit of 30 s lets the
            // handler go on even if the test leaves early without releasing it.
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            HttpTestResponse response;
            response.body = std::string(3000, 'p');
            response.chunkSize = 1000;
            response.chunkDelayMs = 50;
            return response;
        });
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = server.Url("/held");
    const std::shared_ptr<URLConnection> connection = URLConnection::Start(request, delegate);
    const auto running = [&] {
        const std::vector<std::shared_ptr<URLConnection>> all = GetRunningURLConnections();
        return std::find(all.begin(), all.end(), connection) != all.end();
    };
    EXPECT_TRUE(running());
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!asked)
        {
            // The lock is given up while the loop runs, since the handler needs the same mutex to
            // set the flag; holding it here would keep the flag from ever being seen.
            lock.unlock();
            RunMainRunLoopOnce();
            WaitForURLConnections(0.05);
            lock.lock();
        }
    }
    // The request is out and the server holds its answer: nothing moves.
    RunMainRunLoopOnce();
    // Taken after one more run, so that progress from sending the request is already counted and
    // later runs have nothing left to add.
    const int64_t held = connection->GetProgress();
    EXPECT_GT(held, 0) << "connected and the request sent";
    for (int i = 0; i < 5; ++i)
    {
        WaitForURLConnections(0.02);
        RunMainRunLoopOnce();
        EXPECT_EQ(connection->GetProgress(), held);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    std::vector<int64_t> seen{held};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!delegate->ended && std::chrono::steady_clock::now() < deadline)
    {
        WaitForURLConnections(0.05);
        RunMainRunLoopOnce();
        // Records a value just when it differs from the last one, and while the connection still
        // runs. Together with the sorted check below, this means the recorded values strictly
        // rise.
        if (connection->IsRunning() && connection->GetProgress() != seen.back())
            seen.push_back(connection->GetProgress());
    }
    ASSERT_TRUE(delegate->ended);
    EXPECT_EQ(delegate->body.size(), 3000u);
    // The head and at least the first pieces, each a step up (the last may come with the end).
    EXPECT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FALSE(running());
}

TEST(URLConnection, CancelInACallbackEndsTheCallbacks)
{
    LocalHttpServer server(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.body = std::string(300000, 'y');
            response.chunkSize = 1000;
            // 300 pieces 2 ms apart take over half a second, so when the first data cancels the
            // connection, most of the body is still to come.
            response.chunkDelayMs = 2;
            return response;
        });
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->cancelOnData = true;
    URLRequest request;
    request.url = server.Url("/slow");
    const int runningBefore = GetRunningURLConnectionCount();
    auto connection = URLConnection::Start(request, delegate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the first bytes and not for the end, because a cancelled connection reports
    // neither finish nor failure and the usual wait would run out its time.
    while (delegate->body.empty() && std::chrono::steady_clock::now() < deadline)
        RunMainRunLoopOnce();
    EXPECT_FALSE(connection->IsRunning());
    EXPECT_EQ(GetRunningURLConnectionCount(), runningBefore);
    const size_t received = delegate->body.size();
    // Keeps the loop turning for some 40 ms, long enough for further pieces to be delivered if the
    // cancel had not taken hold.
    for (int i = 0; i < 20; ++i)
    {
        RunMainRunLoopOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(delegate->body.size(), received);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"response 200 300000", "data"}));
    EXPECT_EQ(delegate.use_count(), 1); // let go by the connection
}

// The jar a connection's end writes is read back whole: the server's HttpOnly
// cookie (marked "#HttpOnly_" in the file) as much as a plain one, while
// comments and lines that are no cookie of the file form are left out.
TEST(URLCookieJar, TheWrittenJarIsReadBackWithItsHttpOnlyCookies)
{
    // The jar belongs to the process, so cookies from earlier requests would otherwise appear in
    // the exact comparison at the end.
    ClearURLCookies();
    LocalHttpServer server(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.headers = {{"Set-Cookie", "session=s1; Path=/; HttpOnly"}, {"Set-Cookie", "plain=p1; Path=/"}};
            return response;
        });
    ASSERT_TRUE(server.IsListening());
    TempFolder folder;
    const std::string jar = folder.PathOf("cookies.txt");
    SetURLCookieFile(jar);
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = server.Url("/login");
    auto connection = URLConnection::Start(request, delegate);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(RunUntilEnded(*delegate));
    SetURLCookieFile(std::string()); // the jar in memory only: the clear below leaves the file

    std::stringstream written;
    written << std::ifstream(jar).rdbuf();
    // The tab after the host makes sure the marker is part of the domain field of a real cookie
    // line.
    EXPECT_NE(written.str().find("#HttpOnly_127.0.0.1\t"), std::string::npos) << written.str();
    {
        std::ofstream more(jar, std::ios::app);
        more << "\n"
             << "# 127.0.0.1\tFALSE\t/\tFALSE\t0\tcommented\tc\n" // a cookie put out of use
             << "#127.0.0.1\tFALSE\t/\tFALSE\t0\tmarked\tm\n"
             << "ALL\n"; // a command to libcurl, were it passed: all of the above gone
    }
    // Empties the jar in memory, so whatever is found afterwards can have come from the file
    // alone.
    ClearURLCookies();
    ASSERT_TRUE(GetURLCookieLines().empty());

    // Naming the file reads it in; the empty name that follows detaches it again, so that the last
    // clear does not touch it.
    SetURLCookieFile(jar);
    SetURLCookieFile(std::string());
    std::vector<std::string> read = GetURLCookieLines();
    std::sort(read.begin(), read.end());
    // Sorted because the jar's order is not fixed; "#" comes before the digits. The 0 in the fifth
    // field is the expiry and marks a session cookie, and such cookies are kept as well.
    EXPECT_EQ(read, (std::vector<std::string>{"#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts1",
                                              "127.0.0.1\tFALSE\t/\tFALSE\t0\tplain\tp1"}));
    ClearURLCookies();
}

// Actions run by due time and not by the order of scheduling. At time 0 just "now" is due, and it
// cancels the other owner's action before that falls due. At 0.3 "next run" (due at 0) comes
// before "early" (due at 0.2), although it was scheduled later. "late" waits for 0.5 and is
// cancelled first.
TEST(RunLoop, PerformsRunWhenDueAndCanBeCancelled)
{
    FakeTimeSource clock;
    ScopedTimeSource scoped(clock);
    std::vector<std::string> ran;
    int owner = 0, other = 0;
    PerformAfterDelay(&owner, 0.5, [&] { ran.push_back("late"); });
    PerformAfterDelay(&owner, 0.2, [&] { ran.push_back("early"); });
    PerformAfterDelay(&other, 0.2, [&] { ran.push_back("cancelled"); });
    PerformAfterDelay(&owner, 0.0,
                      [&]
                      {
                          ran.push_back("now");
                          CancelPerforms(&other);
                          PerformAfterDelay(&owner, 0.0, [&] { ran.push_back("next run"); });
                      });
    RunMainRunLoopOnce();
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    clock.AdvanceSeconds(0.3);
    RunMainRunLoopOnce();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "next run", "early"}));
    CancelPerforms(&owner);
    clock.AdvanceSeconds(1.0);
    RunMainRunLoopOnce();
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(GetPendingPerformCount(), 0);
}

namespace
{
// openssl's test server with a fresh self-signed certificate, on a free port of
// 127.0.0.1; it serves one connection and ends. Ended at once when destroyed.
class SelfSignedTlsServer
{
public:
    // Every step that fails returns early and leaves the server not ready, so a machine without
    // openssl leads to a skipped test and not a failed one. The destructor copes with whichever
    // stage was reached.
    SelfSignedTlsServer()
    {
        char pattern[] = "/tmp/zorva-tls-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_Folder = pattern;
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -keyout " +
            m_Folder + "/key.pem -out " + m_Folder + "/cert.pem >/dev/null 2>&1";
        if (system(command.c_str()) != 0)
            return;
        m_Port = FreePort();
        int output[2];
        if (m_Port == 0 || pipe(output) != 0)
            return;
        m_Child = fork();
        if (m_Child == 0)
        {
            // The child's standard output goes into the pipe, where the parent looks for the line
            // that says the server is listening; its error output is thrown away.
            dup2(output[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const std::string accept = "127.0.0.1:" + std::to_string(m_Port);
            const std::string cert = m_Folder + "/cert.pem", key = m_Folder + "/key.pem";
            execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key",
                   key.c_str(), "-naccept", "1", "-www", static_cast<char*>(nullptr));
            // Reached just when openssl could not be run. Leaving by _exit keeps the forked copy
            // from running the test program's own exit handlers.
            _exit(127);
        }
        // The parent must close its copy of the writing end, or the pipe would stay open after the
        // child has died and the read below would not see its end.
        close(output[1]);
        m_Ready = WaitForLine(output[0], "ACCEPT");
        close(output[0]);
    }
    ~SelfSignedTlsServer()
    {
        // The id is -1 when no child was started, and kill with -1 would signal every process the
        // user may signal. Waiting afterwards collects the child so that it does not remain as a
        // zombie.
        if (m_Child > 0)
        {
            kill(m_Child, SIGTERM);
            waitpid(m_Child, nullptr, 0);
        }
        if (!m_Folder.empty())
            system(("rm -rf " + m_Folder).c_str());
    }
    bool IsReady() const { return m_Ready; }
    int Port() const { return m_Port; }
    std::string CertificateFile() const { return m_Folder + "/cert.pem"; }

private:
    // Binds to port 0, for which the system picks a free port, reads the choice back and closes
    // the socket so that openssl can take the port. A failure gives 0, which the constructor
    // treats as no server.
    static int FreePort()
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = 0;
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(probe);
        return port;
    }
    // Gathers the output across reads, since the text may arrive split in two. Polling in steps of
    // 100 ms keeps the 10 s limit effective when nothing is written, and an end of the output, as
    // when openssl exits early, gives false at once.
    static bool WaitForLine(int fd, const std::string& text)
    {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                return false;
            seen.append(buffer, size_t(got));
        }
        return seen.find(text) != std::string::npos;
    }

    std::string m_Folder;
    int m_Port = 0;
    pid_t m_Child = -1;
    bool m_Ready = false;
};
} // namespace

// The certificate is signed by itself and by no known authority, so the handshake must fail: there
// is no response event, and the description has to mention the certificate so that the cause can
// be told from a refused connection.
TEST(URLConnection, AnUntrustedCertificateFailsTheRequest)
{
    SelfSignedTlsServer server;
    if (!server.IsReady())
        GTEST_SKIP() << "openssl's test server could not be started";
    auto delegate = std::make_shared<RecordingDelegate>();
    URLRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    URLConnection::Start(request, delegate);
    ASSERT_TRUE(RunUntilEnded(*delegate));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"failed"});
    EXPECT_NE(delegate->error.find("certificate"), std::string::npos) << delegate->error;
}

// The authorities file of ZORVA_CA_FILE is read through the whole-file reader:
// what is not a file of its own at the path fails the request at once with
// the path and the reason (the TLS library would wait on a FIFO's open,
// holding the run loop), and the server's own certificate there is trusted.
TEST(URLConnection, TheAuthoritiesFileIsReadAsAFileOfItsOwn)
{
    SelfSignedTlsServer server; // serves the one request that reaches it: the last
    if (!server.IsReady())
        GTEST_SKIP() << "openssl's test server could not be started";
    LocalHttpServer web(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.body = "ok";
            return response;
        });
    ASSERT_TRUE(web.IsListening());
    const std::string secure = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const auto fetch = [&](const std::string& authorities, const std::string& url)
    {
        return RunInChild(
            [&]
            {
                // Set inside the child, so the variable does not leak into the parent or into the
                // next fetch.
                setenv("ZORVA_CA_FILE", authorities.c_str(), 1);
                return FetchEvents(url);
            });
    };
    // Unlike with file URLs, the oversized file is not skipped here: the authorities file is
    // subject to the size limit and is refused with that reason.
    for (const OddFile& odd : OddFilesOver(kPersonalFileMaxBytes, "is larger than 64 MB"))
    {
        const TempFolder folder;
        const std::string path = folder.PathOf("authorities.pem");
        ASSERT_TRUE(odd.make(path)) << odd.what;
        const ChildRun run = fetch(path, secure);
        EXPECT_TRUE(run.ended) << odd.what << ": " << run.output;
        // The failure has to come before any connection is made. The TLS server accepts a single
        // one, and an attempt that reached it here would leave none for the trusted fetch at the
        // end.
        EXPECT_EQ(run.output, "failed " + path + " " + odd.reason) << odd.what;
        // A plain request does not use the file.
        const ChildRun plain = fetch(path, web.Url("/plain"));
        EXPECT_TRUE(plain.ended) << odd.what << ": " << plain.output;
        EXPECT_EQ(plain.output, "response 200 2 data finished ") << odd.what;
    }
    const ChildRun trusted = fetch(server.CertificateFile(), secure);
    EXPECT_TRUE(trusted.ended) << trusted.output;
    // Tests for a prefix, because the length of the page openssl serves is not known in advance.
    // The server's own certificate, given as the authority, turns the failure of the earlier test
    // into an answer.
    EXPECT_EQ(trusted.output.rfind("response ", 0), 0u) << trusted.output;
    EXPECT_EQ(trusted.output.find("failed"), std::string::npos) << trusted.output;
}
