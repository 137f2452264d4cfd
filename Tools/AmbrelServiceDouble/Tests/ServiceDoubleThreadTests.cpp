// The stand-in service's threads: it takes no request before it is set up,
// and one request never waits for another's answer, whether the wait is in
// the responder or in the world it answers from.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "Tests/Support/TempFolder.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"
#include "Tools/AmbrelServiceDouble/Tests/ServiceDoubleTestSupport.h"

namespace
{
namespace support = ServiceDoubleTestSupport;

const DoubleSigning kThreadSigning = {"App", "Secret", "Const000001", "Const2"};

// A gate a test holds shut: whoever reaches it waits until it is opened.
class Gate
{
public:
    void Reach()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Reached = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return m_Open; });
    }
    bool WaitReached()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, support::kPatience, [this] { return m_Reached; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Reached = false;
    bool m_Open = false;
};

// Requests sent while a gate is shut, and whether each was answered before
// it opened (bounded, so that a double that waits fails instead of hanging).
class Meanwhile
{
public:
    explicit Meanwhile(int port) : m_Port(port) {}
    void Send(const std::string& request)
    {
        m_Replies.push_back(std::async(std::launch::async, [port = m_Port, request]
                                       { return support::SendPlain(port, request).Status(); }));
        m_Answered.push_back(m_Replies.back().wait_for(std::chrono::seconds(20)) ==
                             std::future_status::ready);
    }
    // After the gate is open: the statuses, -1 for each that was not answered while it was shut.
    std::vector<int> Statuses()
    {
        std::vector<int> statuses;
        for (size_t i = 0; i < m_Replies.size(); ++i)
        {
            const int status = m_Replies[i].get();
            statuses.push_back(m_Answered[i] ? status : -1);
        }
        return statuses;
    }

private:
    int m_Port;
    std::vector<std::future<int>> m_Replies;
    std::vector<bool> m_Answered;
};

using ServiceDoubleThreadTest = TempFolderTest;
} // namespace

// Made to start later, the double takes no connection until Start(): a
// request that came meanwhile meets the signing set up before it.
TEST_F(ServiceDoubleThreadTest, NoRequestIsTakenBeforeTheDoubleIsSetUp)
{
    ServiceDouble service(false, 20.0, 0, DoubleStart::OnStart);
    ASSERT_TRUE(service.IsListening());
    auto early = std::async(std::launch::async,
                            [&] {
                                return support::SendPlain(
                                    service.Port(), "GET /ambrel/achievement_data?sig=0 HTTP/1.1\r\n\r\n");
                            });
    // It waits in the listen queue: nothing reads it (bounded: this can only time out).
    EXPECT_FALSE(
        support::WaitUntil([&] { return service.RequestCount() > 0; }, std::chrono::milliseconds(200)));
    service.SetSigning(kThreadSigning);
    service.SetRequestLimit(2);
    service.Start();
    const support::Reply reply = early.get();
    EXPECT_EQ(reply.Status(), 403) << reply.bytes;
    EXPECT_EQ(service.RequestCount(), 1u);
}

// A responder that does not return holds up its own request only: others
// are answered meanwhile, by a script and by the same responder.
TEST_F(ServiceDoubleThreadTest, ASlowResponderHoldsUpOnlyItsOwnRequest)
{
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    Gate gate;
    service.Respond(
        [&gate](const DoubleRequest& request, DoubleAnswer& answer)
        {
            if (request.target == "/slow")
                gate.Reach();
            answer.body = "{\"answered\":1}";
            return true;
        });
    DoubleAnswer scripted;
    scripted.status = 201;
    service.Script("/scripted", scripted);
    auto slow = std::async(std::launch::async,
                           [&] { return support::SendPlain(service.Port(), "GET /slow HTTP/1.1\r\n\r\n"); });
    ASSERT_TRUE(gate.WaitReached());
    Meanwhile others(service.Port());
    others.Send("GET /other HTTP/1.1\r\n\r\n");
    others.Send("GET /scripted HTTP/1.1\r\n\r\n");
    gate.Open();
    EXPECT_EQ(others.Statuses(), (std::vector<int>{200, 201}));
    EXPECT_EQ(slow.get().Status(), 200);
}

// The world answers from its state without holding a lock while it makes
// the answer: while one request of the world waits (in the problem log, as
// a page's refusal or a post's failed write says what went wrong), its pages
// and its posts are answered.
TEST_F(ServiceDoubleThreadTest, AWorldRequestThatWaitsHoldsUpNoOther)
{
    std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1", "alias": "Me"},
        "leaderboards": [{"id": "lb", "title": "Board", "scores": []}]})";
    const auto score = [](const std::string& board, const std::string& value)
    {
        return "POST /leaderboard_score_obtained?leaderboardID=" + board + "&value=" + value +
               "&sig=" + DoubleSignature(kThreadSigning, value) + " HTTP/1.1\r\n\r\n";
    };
    const struct
    {
        const char* name;
        std::string waiting; // a request whose problem is said into the gate
        bool stateWritable;
        std::vector<std::string> others;
    } cases[] = {
        {"a page refused",
         "GET /leaderboard.cuid HTTP/1.1\r\n\r\n",
         true,
         {"GET /profile.cuid HTTP/1.1\r\n\r\n", score("lb", "5"),
          "GET /leaderboard.cuid HTTP/1.1\r\nHost: h\r\n\r\n"}},
        {"a post not kept",
         score("lb", "7"),
         false,
         {"GET /leaderboard.cuid HTTP/1.1\r\nHost: h\r\n\r\n", "GET /profile.cuid HTTP/1.1\r\n\r\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(PathOf("state.json"));
        Gate gate;
        std::atomic<int> said{0};
        ServiceWorld world(kThreadSigning,
                           [&](const std::string&)
                           {
                               if (said++ == 0)
                                   gate.Reach();
                           });
        std::string problem;
        ASSERT_TRUE(world.LoadWorld(PathOf("world.json"), problem)) << problem;
        ASSERT_TRUE(world.LoadState(PathOf("state.json"), problem)) << problem;
        if (!c.stateWritable)
            std::filesystem::create_directory(PathOf("state.json")); // the write fails: "is a folder"
        ServiceDouble service(false);
        service.Respond([&world](const DoubleRequest& request, DoubleAnswer& answer)
                        { return world.Respond(request, answer); });
        auto waiting =
            std::async(std::launch::async, [&] { return support::SendPlain(service.Port(), c.waiting); });
        ASSERT_TRUE(gate.WaitReached());
        Meanwhile others(service.Port());
        for (const std::string& other : c.others)
            others.Send(other);
        gate.Open();
        EXPECT_EQ(others.Statuses(), std::vector<int>(c.others.size(), 200));
        EXPECT_EQ(waiting.get().Status(), c.stateWritable ? 400 : 503);
        service.Stop();
    }
}
