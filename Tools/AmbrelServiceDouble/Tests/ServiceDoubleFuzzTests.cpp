// The stand-in service takes bytes from any local process: a few hundred
// broken, hostile and oversized requests (a fixed seed), many at once, over
// plain HTTP and TLS. What cannot be read as a request, or carries a body
// that cannot be taken, is refused (4xx) or closed; every request that can
// be read is answered; none is answered 5xx; and the service goes on serving.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "Tests/Support/TempFolder.h"
#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"
#include "Tools/AmbrelServiceDouble/SocialEndpoints.h"
#include "Tools/AmbrelServiceDouble/Tests/ServiceDoubleTestSupport.h"

namespace
{
namespace support = ServiceDoubleTestSupport;

const DoubleSigning kFuzzSigning = {"App", "Secret", "Const000001", "Const2"};

// What a case may be answered with (never a 5xx, never a hang).
enum class Expect
{
    Refused, // 4xx, or closed without a word (a TLS alert for bytes that are no TLS)
    Answered, // a status below 500
};

struct Made
{
    std::string bytes;
    Expect expect;
};

struct FuzzCase
{
    bool tls; // sent inside a TLS session
    bool rawTls; // sent as is to the TLS port, no session
    std::string bytes;
    Expect expect;
};

class FuzzRequests
{
public:
    explicit FuzzRequests(unsigned seed) : m_Random(seed) {}

    std::vector<FuzzCase> Make(int count)
    {
        std::vector<FuzzCase> cases;
        for (int i = 0; i < count; ++i)
        {
            const int kind = Pick(8);
            const bool tls = Pick(4) == 0;
            Made made;
            if (kind == 0)
                // A head never ends in so few random bytes: the client's close ends the wait.
                made = {Bytes(Pick(3000)), Expect::Refused};
            else if (kind == 1)
                made = BrokenHead();
            else if (kind == 2)
                made = Post(Endpoint(), "application/x-www-form-urlencoded", Form(), Expect::Answered);
            else if (kind == 3)
            {
                const bool player = Pick(2) == 0;
                const Made body = Json(player);
                made = Post(player ? "/user_info?sig=" + DoubleSignature(kFuzzSigning, "")
                                   : std::string("/buy_virtual_currency.cuid"),
                            "application/json", body.bytes, body.expect);
            }
            else if (kind == 4)
                made = {"GET " + Endpoint() + "?" + Form() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Expect::Answered};
            else if (kind == 5)
                made = Post(Endpoint(), PickOf({"text/plain", "application/json", ""}), Bytes(Pick(500)),
                            Expect::Answered);
            else if (kind == 6)
            {
                // Bytes to the TLS port that are no handshake, or half of one.
                cases.push_back({false, true,
                                 PickOf({std::string("\x16\x03\x01\x00\x05", 5) + Bytes(5),
                                         std::string("\x16\x03\x01\xff\xff", 5) + Bytes(Pick(200)),
                                         std::string("\x17\x03\x03\x00\x10", 5) + Bytes(16), Bytes(Pick(400)),
                                         "GET / HTTP/1.1\r\n\r\n"}),
                                 Expect::Refused});
                continue;
            }
            else
                made = {"GET " +
                            PickOf({"/leaderboard.cuid", "/profile.cuid", "/achievements.cuid",
                                    "/leaderboard_global.cuid?gameConfigID=" + Escaped(Bytes(Pick(6))), "/splash.cuid",
                                    "/oauth/authorize?x=" + Escaped(Bytes(4))}) +
                            " HTTP/1.1\r\nHost: " + PickOf({"127.0.0.1", "", std::string(3000, 'h')}) + "\r\n\r\n",
                        Expect::Answered};
            cases.push_back({tls, false, std::move(made.bytes), made.expect});
        }
        return cases;
    }

private:
    int Pick(int below) { return int(m_Random() % unsigned(below)); }
    std::string PickOf(const std::vector<std::string>& choices) { return choices[size_t(Pick(int(choices.size())))]; }
    Made PickOf(const std::vector<Made>& choices) { return choices[size_t(Pick(int(choices.size())))]; }
    std::string Bytes(int count)
    {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += char(m_Random());
        return bytes;
    }
    static std::string Escaped(const std::string& bytes)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char byte : bytes)
            out += std::string("%") + kDigits[byte >> 4] + kDigits[byte & 15];
        return out;
    }
    std::string Endpoint()
    {
        return PickOf({"/leaderboard_score_obtained", "/achievement_obtained", "/leaderboard_data",
                       "/achievement_data", "/user_info", "/post_app_install", "/challenge_result",
                       "/buy_virtual_currency.cuid", "/oauth/request_token", "/unknown/" + Escaped(Bytes(3))});
    }
    std::string Value()
    {
        return PickOf({"", "1", "12.500000", "-0", "1e400", "nan", "99999999999999999999999", "%FF%FE",
                       "%zz%4", "a+b", Escaped(Bytes(Pick(20))), std::string(Pick(2) ? 100000 : 10, '9')});
    }
    std::string Form()
    {
        std::string form;
        const int pairs = Pick(6);
        for (int i = 0; i < pairs; ++i)
        {
            const std::string value = Value();
            form += PickOf({"leaderboardID", "achievementID", "value", "gameConfigID", "top", "curUser", "", "=",
                            "&"}) +
                    "=" + value + "&";
            if (Pick(2) == 0)
                form += "sig=" + DoubleSignature(kFuzzSigning, DoubleUrlDecode(value, DoubleUrlPart::FormBody)) + "&";
        }
        return form;
    }
    // A body for the player document (signed) or a receipt: the player
    // document takes any object, the receipt post none of these.
    Made Json(bool player)
    {
        const std::string deep(Pick(2) ? 300 : 100000, '[');
        const Expect object = player ? Expect::Answered : Expect::Refused;
        return PickOf(std::vector<Made>{
            {"{\"receipt\":5}", object}, {"{\"receipt\":null}", object},
            {"{\"receipt\":[]}", object}, {"[]", Expect::Refused}, {"\"s\"", Expect::Refused},
            {"null", Expect::Refused}, {"{", Expect::Refused},
            {"{\"goods\":1,\"balances\":{\"a\":[1,{}]}}", object},
            {deep, Expect::Refused}, {"{\"goods\":" + deep + "}", Expect::Refused},
            // Longer than any receipt the service keeps.
            {"{\"receipt\":\"" + std::string(100000, 'r') + "\"}", object},
            {"{\"receipt\":\"\\ud800\"}", Expect::Refused}, {"\x01" + Bytes(Pick(100)), Expect::Refused}});
    }
    // A length that is no length, or one past the limit, is refused; one
    // longer than the body is a body that never ends, closed at the client's close.
    Made Post(const std::string& target, const std::string& type, const std::string& body, Expect expect)
    {
        const int lengthKind = Pick(6);
        const std::string length = lengthKind == 0   ? "-1"
                                   : lengthKind == 1 ? "99999999999999999999"
                                   : lengthKind == 2 ? std::to_string(body.size() + 50)
                                                     : std::to_string(body.size());
        return {"POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                    (type.empty() ? std::string() : "Content-Type: " + type + "\r\n") + "Content-Length: " + length +
                    "\r\n\r\n" + body,
                lengthKind <= 2 ? Expect::Refused : expect};
    }
    Made BrokenHead()
    {
        return PickOf(std::vector<Made>{
            {"\r\n\r\n", Expect::Refused},
            {"GET\r\n\r\n", Expect::Refused},
            {"GET / HTTP/1.1", Expect::Refused},
            {" / \r\n\r\n", Expect::Refused},
            {"GET / HTTP/1.1\r\n" + std::string(70000, 'x') + "\r\n\r\n", Expect::Refused},
            {"GET / HTTP/1.1\r\nNo colon here\r\n:\r\n\r\n", Expect::Refused},
            {"GET / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", Expect::Refused},
            {"\x01" + Bytes(10) + "\r\n\r\n", Expect::Refused},
            // Odd, but requests that can be read.
            {"GET /%zz%4%FF%00 HTTP/1.1\r\n\r\n", Expect::Answered},
            {"GET / HTTP/1.1\r\nCookie: " + std::string(60000, ';') + "\r\n\r\n", Expect::Answered},
            {"GET " + std::string(65000, '/') + " HTTP/1.1\r\n\r\n", Expect::Answered}});
    }

    std::mt19937 m_Random;
};

class ServiceDoubleFuzzTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1", "alias": "Me"},
            "players": [{"id": "2", "alias": "Other"}],
            "leaderboards": [{"id": "lb", "title": "Board", "scores": [{"player": "2", "score": 500}]}],
            "achievements": [{"id": "a1", "title": "First"}], "news": [{"title": "N"}],
            "goods": [{"id": "g", "title": "Gem", "price": 5, "currency": "coins"}]})";
    }
};
} // namespace

TEST_F(ServiceDoubleFuzzTest, EveryRequestIsAnsweredOrClosedAndTheServiceGoesOn)
{
    const DoubleSigning& s = kFuzzSigning;
    ServiceWorld world({s.appId, s.secretKey, s.constant1, s.constant2});
    GameServiceEndpoints endpoints({s.appId, s.secretKey, s.constant1, s.constant2});
    std::string problem;
    ASSERT_TRUE(world.LoadWorld(PathOf("world.json"), problem)) << problem;
    ASSERT_TRUE(world.LoadState(PathOf("state.json"), problem)) << problem;
    // Answered as the executable answers a played session.
    const auto respond = [&world, &endpoints](const DoubleRequest& request, DoubleAnswer& answer) {
        return AnswerSocialRequest(SocialEndpointValues(), request, answer) || world.Respond(request, answer) ||
               endpoints.Respond(request, answer);
    };
    DoubleLimits limits;
    limits.handshakeMs = 2000;
    limits.requestMs = 2000;
    ServiceDouble tls(true), plain(false);
    for (ServiceDouble* service : {&tls, &plain})
    {
        ASSERT_TRUE(service->IsListening());
        service->SetSigning(kFuzzSigning);
        service->SetLimits(limits);
        service->Respond(respond);
    }

    FuzzRequests requests(20261219);
    const std::vector<FuzzCase> cases = requests.Make(400);
    std::atomic<size_t> next{0};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::vector<std::thread> clients;
    // Sixteen at once.
    for (int i = 0; i < 16; ++i)
        clients.emplace_back([&] {
            for (size_t at; (at = next++) < cases.size();)
            {
                const FuzzCase& c = cases[at];
                const support::Reply reply = c.tls ? support::SendTls(tls.Port(), c.bytes)
                                                   : support::SendPlain(c.rawTls ? tls.Port() : plain.Port(), c.bytes);
                const int status = reply.Status();
                // Bytes that are no TLS session may be told so by an alert record.
                const bool closed = reply.bytes.empty() || (c.rawTls && reply.bytes[0] == '\x15');
                const bool fits = c.expect == Expect::Refused ? closed || (status >= 400 && status <= 499)
                                                              : status >= 100 && status <= 499;
                if (!reply.ended || !fits)
                {
                    std::lock_guard<std::mutex> lock(failuresMutex);
                    failures.push_back("case " + std::to_string(at) + (c.tls ? " (TLS)" : c.rawTls ? " (raw TLS)" : "") +
                                       (c.expect == Expect::Refused ? ", to be refused," : ", to be answered,") +
                                       (reply.ended ? " answered: " : " hung: ") +
                                       nlohmann::json(reply.bytes.substr(0, 40)).dump(-1, ' ', true,
                                                                     nlohmann::json::error_handler_t::replace) +
                                       " sent: " +
                                       nlohmann::json(c.bytes.substr(0, 60)).dump(-1, ' ', true,
                                                                     nlohmann::json::error_handler_t::replace));
                }
            }
        });
    for (std::thread& client : clients)
        client.join();
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    // Still serving, on both, with every connection ended.
    EXPECT_EQ(support::SendTls(tls.Port(), "GET /splash.cuid HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").Status(), 200);
    EXPECT_EQ(support::SendPlain(plain.Port(), "GET /profile.cuid HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").Status(), 200);
    EXPECT_TRUE(support::WaitUntil([&] { return tls.Open() == 0 && plain.Open() == 0; }));
    // Every case that can be read was read whole (and some refused only by their handler).
    const size_t readable = size_t(std::count_if(cases.begin(), cases.end(),
                                                 [](const FuzzCase& c) { return c.expect == Expect::Answered; }));
    EXPECT_GT(readable, 100u);
    EXPECT_GE(tls.RequestCount() + plain.RequestCount(), readable + 2);
    tls.Stop();
    plain.Stop();
}
