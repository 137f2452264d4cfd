/*
 * Runs whole exchanges between server data objects and a ServiceDouble on this machine, then
 * checks the reported status, the requests as they arrived and the log lines. The fixture starts
 * the double and names its CA file in the environment, which has to happen before an exchange
 * starts. Exchange starts a get or a post and runs the loop until the delegate hears a status.
 * Hooks, cookies, the body limit and the log sink are process-wide, so tests that change them take
 * care of what is left behind.
 */
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/URLConnection.h"

namespace
{
DoubleAnswer Answer(int status, const std::string& body = "{}", bool resetAfterHead = false)
{
    DoubleAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.resetAfterHead = resetAfterHead;
    return answer;
}

// Keeps all statuses in a list, not just the last one, so that a start which reports twice can be
// noticed.
struct RecordingDelegate : QVServerDataHTTPDelegate
{
    std::vector<int> statuses;
    void serverDataFinishedNetworkOpWithStatus(QVAbstractServerData&, int status) override
    {
        statuses.push_back(status);
    }
};

class ServerDataExchangeTest : public ServerDataTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the double lives entirely inside
        // it.
        ServerDataTest::SetUp();
        m_Double = std::make_unique<ServiceDouble>(true);
        ASSERT_TRUE(m_Double->IsListening());
        // The path comes from the running double, so this cannot be done earlier. The final 1
        // replaces a value already in the environment.
        setenv("ZORVA_CA_FILE", m_Double->CAFile().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("ZORVA_CA_FILE");
        m_Double.reset();
        ServerDataTest::TearDown();
    }
    // Runs one exchange and answers its status (-1 when none came).
    int Exchange(const ServerDataRef& object, bool post)
    {
        // The delegate lives on this stack frame and the object is handed its address, so the loop
        // has to run here, before the function returns.
        RecordingDelegate delegate;
        if (post)
            object->initiatePostWithDelegate(&delegate);
        else
            object->initiateGetWithDelegate(&delegate);
        RunUntil([&] { return !delegate.statuses.empty(); });
        EXPECT_LE(delegate.statuses.size(), 1u);
        return delegate.statuses.empty() ? -1 : delegate.statuses[0];
    }
    std::unique_ptr<ServiceDouble> m_Double;
};

// The statuses expected here: 0 for 200 to 202, 5 for 410, and 3 for other answers such as 204,
// 404 and 500. A connection lost after the head gives 4 with a 404 but 2 with a 200. A 400 gives 7
// on an old system and 3 otherwise.
TEST_F(ServerDataExchangeTest, StatusTable)
{
    bool oldSystem = false;
    ServerDataSessionHooks hooks = GetServerDataSessionHooks();
    // The hook holds a reference to oldSystem, so each row can switch the system version without
    // installing hooks again.
    hooks.is2dotXOSVersion = [&] { return oldSystem; };
    SetServerDataSessionHooks(hooks);
    const std::string base = m_Double->Base();
    DoubleAnswer redirect;
    redirect.status = 302;
    // "/landing" has no script of its own; the double's default answer ends the redirect with a
    // 200.
    redirect.headers = {{"Location", base + "landing"}};
    m_Double->Script("/moved", redirect);
    m_Double->Script("/moved.cuid", redirect);
    struct Case
    {
        const char* name;
        DoubleAnswer answer;
        bool nullPost;
        bool oldSystem;
        int expected;
    } cases[] = {
        {"ok200", Answer(200), false, false, 0},
        {"ok201", Answer(201), false, false, 0},
        {"ok202", Answer(202), false, false, 0},
        {"nocontent204", Answer(204, ""), false, false, 3},
        {"missing404", Answer(404, "gone"), false, false, 3},
        {"reset404", Answer(404, "x", true), false, false, 4},
        {"reset200", Answer(200, "x", true), false, false, 2},
        {"gone410", Answer(410), false, false, 5},
        {"bad400old", Answer(400), false, true, 7},
        {"bad400new", Answer(400), false, false, 3},
        {"error500", Answer(500), false, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Double->Script(std::string("/") + c.name, c.answer);
        oldSystem = c.oldSystem;
        auto object = std::make_shared<QVLeaderboardData>(base + c.name);
        EXPECT_EQ(Exchange(object, false), c.expected);
        // A failed exchange counts as one attempt just as a successful one does, and in both cases
        // the object must no longer be marked as in progress.
        EXPECT_EQ(object->_networkOpAttemptCount, 1);
        EXPECT_FALSE(object->_networkOpInProgress);
    }
    oldSystem = false;
    // A bodiless post that was redirected reports 6 although the end was a 200; a page reports 0
    // and takes the final URL.
    auto nullPost = std::make_shared<QVNullPost>(base + "moved");
    EXPECT_EQ(Exchange(nullPost, true), 6);
    auto page = std::make_shared<QVUIDescription>(base + "moved.cuid", 10, 0);
    EXPECT_EQ(Exchange(page, false), 0);
    EXPECT_EQ(page->_url, base + "landing");
    EXPECT_FALSE(page->_doNotCacheOverride); // fetched, not posted
    // "/form.cuid" is not scripted and gets the default answer. Posting a page sets its no-cache
    // mark, while the fetch above left it clear.
    auto posted = std::make_shared<QVUIDescription>(base + "form.cuid", 10, 0);
    EXPECT_EQ(Exchange(posted, true), 0);
    EXPECT_TRUE(posted->_doNotCacheOverride);
}

// Sends a page fetch, an analytics post and a device token post, one after the other, so the
// double's request list can be read by index.
TEST_F(ServerDataExchangeTest, RequestsCarryHeadersBodiesAndTheSessionCookie)
{
    ServerDataSessionHooks hooks = GetServerDataSessionHooks();
    hooks.addHeadersToURLRequest = [](URLRequest& request)
    { request.headers.emplace_back(*PlatformString::FromUTF8("x-ambrel-appid"), *PlatformString::FromUTF8("123")); };
    SetServerDataSessionHooks(hooks);
    // Cookies outlive a test, and one left from an earlier test would break the check that the
    // first request carries none.
    ClearURLCookies();
    const std::string base = m_Double->Base();

    // The last argument, 2, is what makes the request carry "ambrel-tab" in its x-ambrel-uiview
    // header.
    auto tabPage = std::make_shared<QVUIDescription>(base + "login", 10, 0, 2);
    EXPECT_EQ(Exchange(tabPage, false), 0);
    auto record = std::make_shared<QVAnalyticData>();
    record->_url = base + "analytics";
    (*record->_mainDataDictionary)["k"] = "v";
    EXPECT_EQ(Exchange(record, true), 0);
    const std::vector<uint8_t> token = {0xab, 0x01};
    auto device = std::make_shared<QVDeviceToken>(&token);
    device->_url = base + "apns_device_token.apns";
    EXPECT_EQ(Exchange(device, true), 0);

    const std::vector<DoubleRequest> requests = m_Double->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("x-ambrel-uiview"), "ambrel-tab");
    EXPECT_EQ(requests[0].Header("x-ambrel-appid"), "123");
    EXPECT_EQ(requests[1].method, "POST");
    // Header answers an empty string for a header that was not sent; the analytics post has no
    // view to name.
    EXPECT_EQ(requests[1].Header("x-ambrel-uiview"), "");
    // The double's session cookie, set on the first answer, returns with the next request.
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    EXPECT_EQ(requests[1].Header("Cookie"), m_Double->SessionCookie());
    // The body is the envelope with its time stamp cut to whole seconds. The record has a URL, but
    // no "internal" member goes over the wire.
    EXPECT_EQ(nlohmann::json::parse(requests[1].body),
              (nlohmann::json{{"meta", {{"type", "analytic"}, {"timestamp", int(record->_timeStamp)}}},
                              {"data", {{"k", "v"}}}}));
    // A token is posted as bare hex digits, without a JSON envelope around them.
    EXPECT_EQ(requests[2].body, "ab01");
    ClearURLCookies();
}

// These failures all report 2, the same status as a lost connection, so a delegate cannot tell an
// untrusted server or an oversized body from a network that is down.
TEST_F(ServerDataExchangeTest, TrustClosedPortsAndBodyLimit)
{
    // A server whose CA is not the one trusted.
    ServiceDouble stranger(true);
    ASSERT_TRUE(stranger.IsListening());
    auto untrusted = std::make_shared<QVPlayerData>(stranger.Base() + "user_info");
    EXPECT_EQ(Exchange(untrusted, false), 2);
    // The connection is given up before a request is sent, so the stranger learns nothing of what
    // was asked.
    EXPECT_TRUE(stranger.Requests().empty());

    // A closed port: reported as no connection, and the attempt counts.
    int closedPort;
    {
        ServiceDouble gone(false);
        // Takes the port from the text after the last colon; atoi stops at the slash that follows
        // it. The double is gone when this block ends, leaving a port with no listener.
        closedPort = std::atoi(gone.Base().substr(gone.Base().rfind(':') + 1).c_str());
    }
    auto refused = std::make_shared<QVPlayerData>("https://127.0.0.1:" + std::to_string(closedPort) + "/x");
    EXPECT_EQ(Exchange(refused, false), 2);
    EXPECT_EQ(refused->_networkOpAttemptCount, 1);
    // No URL at all: reported at once, before the start returns.
    RecordingDelegate delegate;
    auto nowhere = std::make_shared<QVPlayerData>("");
    // Called directly and not through Exchange, which would run the loop and hide whether the
    // status came before the start returned.
    nowhere->initiateGetWithDelegate(&delegate);
    EXPECT_EQ(delegate.statuses, std::vector<int>{2});
    EXPECT_EQ(nowhere->_networkOpAttemptCount, 1);

    DoubleAnswer big;
    big.body = std::string(5000, 'x');
    m_Double->Script("/big", big);
    // The limit of 4096 is below the 5000 bytes scripted. An oversized body fails the exchange and
    // is dropped whole, not cut to the limit.
    SetServerDataMaxBodyBytes(4096);
    auto large = std::make_shared<QVPlayerData>(m_Double->Base() + "big");
    EXPECT_EQ(Exchange(large, false), 2);
    EXPECT_TRUE(large->_receivedData.empty());
    SetServerDataMaxBodyBytes(16 * 1024 * 1024);
    // The same object is used again, which shows that a refused body does not stop a later attempt
    // from succeeding.
    EXPECT_EQ(Exchange(large, false), 0);
    EXPECT_EQ(large->_receivedData.size(), 5000u);
}
} // namespace

namespace
{
// At namespace scope because the log sink is a plain function pointer: the lambda that fills this
// list cannot capture a local one.
std::vector<std::string> gExchangeLog;
}

// What went wrong reaches the log in words (the query, which holds the signature, left out).
TEST_F(ServerDataExchangeTest, FailuresAreLoggedReadably)
{
    QVLogSink* const previous = SetQVLogSink([](const std::string& line) { gExchangeLog.push_back(line); });
    const std::string base = m_Double->Base();
    const struct
    {
        const char* name;
        DoubleAnswer answer;
        const char* line; // the base URL and the name follow
    } cases[] = {
        {"gone", Answer(200, "{\"meta\":", true), "Ambrel Error: the service could not be reached for "},
        {"refused", Answer(403), "Ambrel Error: the service answered 403 for "},
        {"broken", Answer(500), "Ambrel Error: the service answered 500 for "},
        {"notjson", Answer(200, "<html>sorry</html>"), "Ambrel Error: the service's answer for "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that lines of the previous one cannot satisfy the search.
        gExchangeLog.clear();
        m_Double->Script(std::string("/") + c.name, c.answer);
        auto object = std::make_shared<QVLeaderboardData>(base + c.name + "?gameConfigID=lb&sig=secretish");
        Exchange(object, false);
        // The "notjson" exchange is itself a success; its bad body comes to light when the
        // received bytes are parsed, so this call is needed for its line to be logged.
        object->serverDataFromUpdatedData();
        std::string all;
        for (const std::string& line : gExchangeLog)
            all += line + "\n";
        // The message, base URL and name must stand next to each other in the log, so one search
        // checks both the wording and the address.
        EXPECT_NE(all.find(std::string(c.line) + base + c.name), std::string::npos) << all;
        EXPECT_EQ(all.find("secretish"), std::string::npos) << all;
    }
    SetQVLogSink(previous);
}
