// The stand-in service stops soundly: Stop() returns once none of its threads
// can call what it serves, the executable stopped mid-flood exits cleanly
// (built with the sanitizers: without a report), and it ends by itself once
// the process it serves is gone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "Tests/Support/TempFolder.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/Tests/ServiceDoubleTestSupport.h"

namespace
{
namespace support = ServiceDoubleTestSupport;

const DoubleSigning kStopSigning = {"App", "Secret", "Const000001", "Const2"};

// The world, settings and state of a played session, in the folder.
class ServiceDoubleStopTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::ofstream(PathOf("settings.json")) << nlohmann::json{{"appId", kStopSigning.appId},
                                                                 {"secretKey", kStopSigning.secretKey},
                                                                 {"signingConstant1", kStopSigning.constant1},
                                                                 {"signingConstant2", kStopSigning.constant2},
                                                                 {"baseURL", "https://127.0.0.1/ambrel/"}}
                                                      .dump();
        std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1", "alias": "Me"},
            "players": [{"id": "2", "alias": "Other"}],
            "leaderboards": [{"id": "lb", "title": "Board", "scores": [{"player": "2", "score": 500}]}],
            "achievements": [{"id": "a1", "title": "First"}]})";
    }
    void StopMidFlood(int time);
    std::vector<std::string> PlayedArguments() const
    {
        return {"--plain", "--port-file", PathOf("port"), "--settings", PathOf("settings.json"), "--game-endpoints",
                "--world", PathOf("world.json"), "--state", PathOf("state.json"), "--log", PathOf("requests.log"),
                "--lifetime", "120", "--max-requests", "2000000000"};
    }
};

std::string ScorePost(int value)
{
    const std::string text = std::to_string(value) + ".000000";
    const std::string form = "leaderboardID=lb&value=" + text + "&sig=" + DoubleSignature(kStopSigning, text);
    return "POST /leaderboard_score_obtained HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}
} // namespace

TEST_F(ServiceDoubleStopTest, StopReturnsOnceNoThreadCanCallTheResponder)
{
    auto service = std::make_unique<ServiceDouble>(false);
    ASSERT_TRUE(service->IsListening());
    std::atomic<bool> stopped{false};
    std::atomic<int> lateCalls{0}, calls{0};
    service->Respond([&](const DoubleRequest&, DoubleAnswer& answer) {
        if (stopped)
            ++lateCalls;
        ++calls;
        answer.body = "{\"ok\":1}";
        return true;
    });
    const int port = service->Port();
    std::atomic<bool> flooding{true};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            while (flooding)
                support::SendPlain(port, "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        });
    ASSERT_TRUE(support::WaitUntil([&] { return calls >= 40; }));
    service->Stop();
    stopped = true;
    EXPECT_EQ(service->Workers(), 0);
    EXPECT_EQ(service->Open(), 0);
    // Connections made from here on are refused at once, never served.
    EXPECT_FALSE(support::SendPlain(port, "GET /x HTTP/1.1\r\n\r\n").Status() == 200);
    flooding = false;
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(lateCalls, 0);
    service.reset();
}

// The flood keeps the world's responder busy on every thread when SIGTERM
// comes: every answer in flight must end before the world is destroyed.
// Twenty times, each stop coming at another moment of the flood.
TEST_F(ServiceDoubleStopTest, TheExecutableStoppedMidFloodExitsCleanly)
{
    for (int time = 0; time < 20; ++time)
    {
        SCOPED_TRACE("stop " + std::to_string(time + 1));
        std::remove(PathOf("port").c_str());
        StopMidFlood(time);
        if (HasFatalFailure() || HasNonfatalFailure())
            break;
    }
}

void ServiceDoubleStopTest::StopMidFlood(int time)
{
    support::ServiceProcess service(PlayedArguments(), PathOf("errors"));
    const int port = support::WaitForPortFile(PathOf("port"), service);
    ASSERT_GT(port, 0) << service.Errors();
    std::atomic<bool> flooding{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 32; ++i)
        clients.emplace_back([&, i] {
            const std::string requests[] = {ScorePost(1000 + i), "GET /leaderboard.cuid HTTP/1.1\r\nHost: h\r\n\r\n",
                                            "GET /profile.cuid HTTP/1.1\r\n\r\n",
                                            "GET /achievement_data?sig=" + DoubleSignature(kStopSigning, "") +
                                                " HTTP/1.1\r\n\r\n"};
            for (int n = 0; flooding; ++n)
                if (support::Exchange(port, requests[size_t(n) % std::size(requests)]).Status() == 200)
                    ++answered;
        });
    // Each time a little later into the flood.
    const bool busy = support::WaitUntil([&] { return answered >= 100 + 20 * time; });
    kill(service.pid, SIGTERM);
    const int status = service.Wait();
    flooding = false;
    for (std::thread& client : clients)
        client.join();
    ASSERT_TRUE(busy) << service.Errors();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << service.Errors();
    EXPECT_FALSE(support::HasSanitizerReport(service.Errors())) << service.Errors();
    // What was kept is whole: the state written last is a state.
    const nlohmann::json state = nlohmann::json::parse(support::ReadText(PathOf("state.json")), nullptr, false);
    EXPECT_TRUE(state.is_object() && state["scores"].contains("lb")) << support::ReadText(PathOf("state.json"));
}

// A process standing for the player: killed, the service it was named to
// must end by itself, whether it is the service's parent or not.
TEST_F(ServiceDoubleStopTest, TheServiceEndsSoonAfterTheProcessItServesIsGone)
{
    for (const bool parentOfService : {false, true})
    {
        SCOPED_TRACE(parentOfService ? "the service's parent" : "another process");
        std::remove(PathOf("port").c_str());
        std::vector<std::string> arguments = {ZorvaServiceDoublePath(), "--plain", "--port-file", PathOf("port"),
                                              "--lifetime", "600", "--parent-pid"};
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        // Made before the fork; the player writes its own pid into the last one.
        char pidText[24] = {};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(pidText);
        argv.push_back(nullptr);
        const pid_t player = fork();
        ASSERT_GE(player, 0);
        if (player == 0)
        {
            close(pipeEnds[0]);
            if (parentOfService)
            {
                // The player starts the service itself, naming itself.
                char digits[24];
                int count = 0;
                for (pid_t self = getpid(); self > 0; self /= 10)
                    digits[count++] = char('0' + self % 10);
                for (int i = 0; i < count; ++i)
                    pidText[i] = digits[count - 1 - i];
                const pid_t child = fork();
                if (child == 0)
                {
                    execv(argv[0], argv.data());
                    _exit(127);
                }
                (void)!write(pipeEnds[1], &child, sizeof(child));
            }
            for (;;)
                pause();
        }
        close(pipeEnds[1]);
        pid_t servicePid = -1;
        std::unique_ptr<support::ServiceProcess> own;
        if (parentOfService)
            ASSERT_EQ(read(pipeEnds[0], &servicePid, sizeof(servicePid)), ssize_t(sizeof(servicePid)));
        else
        {
            std::vector<std::string> withPid(arguments.begin() + 1, arguments.end());
            withPid.push_back(std::to_string(player));
            own = std::make_unique<support::ServiceProcess>(withPid, PathOf("errors"));
            servicePid = own->pid;
        }
        close(pipeEnds[0]);
        // Not our child in the first case: a pidfd tells when it has ended.
        const int serviceFd = int(syscall(SYS_pidfd_open, servicePid, 0));
        ASSERT_GE(serviceFd, 0);
        int port = 0;
        EXPECT_TRUE(support::WaitUntil([&] {
            std::ifstream(PathOf("port")) >> port;
            return port > 0;
        }));
        kill(player, SIGKILL);
        waitpid(player, nullptr, 0);
        pollfd ended{serviceFd, POLLIN, 0};
        const bool gone = poll(&ended, 1, int(std::chrono::milliseconds(support::kPatience).count())) == 1;
        EXPECT_TRUE(gone);
        if (!gone)
            syscall(SYS_pidfd_send_signal, serviceFd, SIGKILL, nullptr, 0); // the pidfd names it, never another
        close(serviceFd);
        if (own != nullptr)
        {
            const int status = own->Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << own->Errors();
            EXPECT_NE(own->Errors().find("is gone"), std::string::npos) << own->Errors();
        }
    }
}
