// The plain game-service endpoints of the stand-in: a request they cannot
// take is answered on its own (400, or 500 for a fault of theirs) and said
// with its path; parameters are read as the service reads them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"

namespace
{
// Checks the game-service endpoints mostly by handing hand-built requests straight to Respond()
// and reading the answer, with no network between. One test attaches them to a listening service
// and sends raw HTTP over loopback instead. Signatures are made with the same secrets the
// endpoints are built with, so a signed request fails its check only where a case signs another
// value or leaves the signature out. Each test builds its own endpoints, but the cases inside a
// test share them, so receipts, the player document and the rejection count add up from case to
// case.
const DoubleSigning kEndpointSecrets = {"App", "Secret", "Const000001", "Const2"};

DoubleRequest EndpointRequest(const std::string& method, const std::string& target,
                              const std::string& body = "", const std::string& contentType = "")
{
    DoubleRequest request;
    request.method = method;
    request.target = target;
    request.body = body;
    // Without a content type no such header is sent at all; the JSON posts below go that way,
    // while the form posts must name theirs.
    if (!contentType.empty())
        request.headers.emplace_back("Content-Type", contentType);
    return request;
}

// The status of one whole request sent over a plain socket (-1: no answer).
int SendOver(const ServiceDouble& service, const std::string& text)
{
    const std::string base = service.Base();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(std::stoi(base.substr(base.rfind(':') + 1))));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    // MSG_NOSIGNAL turns a write to a connection already closed into an error return; a SIGPIPE
    // would end the whole test process.
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[4096];
    // Reads until the service closes the connection (0) or an error (-1), so a caller gets its
    // status only once that exchange is over.
    for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
        received.append(buffer, size_t(got));
    close(fd);
    // "HTTP/1.1 " takes 9 characters, so the status starts at offset 9 and its three digits end at
    // 12; atoi stops at the space after them.
    return received.size() > 12 ? std::atoi(received.c_str() + 9) : -1;
}

// Collects what the endpoints report. The function from Log() holds a pointer to this object, so
// it must stay in place and outlive every call made through it; the tests declare it before the
// endpoints.
struct HeardProblems
{
    std::vector<std::string> lines;
    ServiceProblemLog Log()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};
} // namespace

TEST(GameServiceEndpoints, BodiesThatCannotBeTakenAreRefusedAlone)
{
    HeardProblems heard;
    GameServiceEndpoints endpoints(kEndpointSecrets, heard.Log());
    // The signature is valid, so the cases using this target are decided by their body alone. The
    // expected messages name the path without this query.
    const std::string player = "/user_info?sig=" + DoubleSignature(kEndpointSecrets, "");
    // The brackets balance, so this is well-formed JSON and can be refused only for its 300
    // levels, not for its syntax.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // The two oversized receipts meet different limits: 65537 characters is one past the longest
    // receipt, while 4000000 makes the body itself too long and gets another message. Just two
    // cases are taken, one per target, and the checks after the loop count on exactly those.
    const struct
    {
        std::string target;
        std::string body;
        int status;
        // Matched as a part of the reported line, so most cases give only its telling end.
        const char* said; // null: nothing to say
    } cases[] = {
        {"/buy_virtual_currency.cuid", R"({"receipt": 5})", 400,
         "POST /buy_virtual_currency.cuid refused: the body is not an object with a receipt text"},
        {"/buy_virtual_currency.cuid", R"({"productID": "coins1"})", 400,
         "not an object with a receipt text"},
        {"/buy_virtual_currency.cuid", "receipt=abc", 400, "refused: the body is not JSON"},
        {"/buy_virtual_currency.cuid", "", 400, "refused: the body is not JSON"},
        {"/buy_virtual_currency.cuid", deep, 400, "refused: the body is nested deeper than 256 levels"},
        {"/buy_virtual_currency.cuid", R"({"receipt": ")" + std::string(65537, 'R') + "\"}", 400,
         "refused: the receipt is longer than 65536 bytes"},
        {"/buy_virtual_currency.cuid", R"({"receipt": ")" + std::string(4000000, 'R') + "\"}", 400,
         "refused: the body is longer than a receipt of 65536 bytes"},
        {"/buy_virtual_currency.cuid", R"({"productID": "coins1", "receipt": "UkVD"})", 200, nullptr},
        {player, R"({"goods": )", 400, "POST /user_info refused: the body is not JSON"},
        {player, "[1]", 400, "POST /user_info refused: the body is not a JSON object"},
        {player, R"({"goods": )" + deep + "}", 400, "refused: the body is nested deeper than 256 levels"},
        {player, R"({"goods": [1], "badge": 3})", 200, nullptr},
    };
    for (const auto& c : cases)
    {
        // The endpoints report into one list for all cases; without this the count of one line per
        // refusal would not hold.
        heard.lines.clear();
        DoubleAnswer answer;
        // True means the request was answered here, refusals included; the outcome is in the
        // status.
        ASSERT_TRUE(endpoints.Respond(EndpointRequest("POST", c.target, c.body), answer)) << c.body;
        EXPECT_EQ(answer.status, c.status) << c.target << " " << c.body;
        if (c.said == nullptr)
        {
            // The message is built only when the check fails, which is when there is a first line
            // to show.
            EXPECT_TRUE(heard.lines.empty()) << heard.lines.front();
            continue;
        }
        EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << answer.body;
        // Must stop the test on failure, as the next line reads the first element.
        ASSERT_EQ(heard.lines.size(), 1u) << c.body;
        EXPECT_NE(heard.lines[0].find(c.said), std::string::npos) << heard.lines[0];
    }
    // Only what was taken counts.
    EXPECT_EQ(endpoints.Receipts(), std::vector<std::string>{"UkVD"});
    // The accepted body also carried "badge": 3, which must not turn up in the player document.
    EXPECT_EQ(endpoints.Player(), nlohmann::json({{"goods", {1}}}));
}

// The receipts kept are the newest hundred (each at most as long as the
// longest allowed, above), so what they hold is bounded whatever is bought.
TEST(GameServiceEndpoints, TheNewestReceiptsAreKept)
{
    GameServiceEndpoints endpoints(kEndpointSecrets, [](const std::string&) {});
    for (int i = 0; i < 150; ++i)
    {
        DoubleAnswer answer;
        const std::string receipt = "R" + std::to_string(i);
        endpoints.Respond(EndpointRequest("POST", "/buy_virtual_currency.cuid",
                                          nlohmann::json{{"receipt", receipt}}.dump()),
                          answer);
        ASSERT_EQ(answer.status, 200) << i;
    }
    const std::vector<std::string> kept = endpoints.Receipts();
    // 150 are posted and 100 kept, so R0 to R49 are gone and the list runs from oldest to newest.
    ASSERT_EQ(kept.size(), GameServiceEndpoints::kKeptReceipts);
    EXPECT_EQ(kept.front(), "R50");
    EXPECT_EQ(kept.back(), "R149");
}

// Attached to the service, a body that cannot be taken ends that request, not
// the service.
TEST(GameServiceEndpoints, TheServiceGoesOnAfterABodyItCannotTake)
{
    // False gives plain HTTP, the only thing SendOver() speaks.
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    HeardProblems heard;
    GameServiceEndpoints endpoints(kEndpointSecrets, heard.Log());
    endpoints.Attach(service);
    const std::string body = R"({"receipt": 5})";
    EXPECT_EQ(
        SendOver(service, "POST /buy_virtual_currency.cuid HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body),
        400);
    EXPECT_EQ(SendOver(service, "GET /game_center_leaderboards HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), 200);
    // One line over both requests: the refusal was reported and the good request added nothing.
    EXPECT_EQ(heard.lines.size(), 1u);
}

TEST(GameServiceEndpoints, AFaultOfTheirsAnswersThatRequestAlone)
{
    HeardProblems heard;
    GameServiceEndpoints endpoints(kEndpointSecrets, heard.Log());
    // A document the JSON writer refuses: the answer cannot be written.
    endpoints.SetPlayer({{"alias", "\xFF"}});
    const DoubleRequest player =
        EndpointRequest("GET", "/user_info?sig=" + DoubleSignature(kEndpointSecrets, ""));
    DoubleAnswer answer;
    ASSERT_TRUE(endpoints.Respond(player, answer));
    EXPECT_EQ(answer.status, 500);
    // The caller gets a fixed text; the cause goes only to the log.
    EXPECT_EQ(answer.body, "{\"error\":\"internal\"}");
    ASSERT_EQ(heard.lines.size(), 1u);
    // A search from the end limited to position 0 is a test for a prefix, so the line must start
    // with the method and the path without its signature.
    EXPECT_EQ(heard.lines[0].rfind("GET /user_info failed: ", 0), 0u) << heard.lines[0];

    endpoints.SetPlayer({{"alias", "Me"}});
    // The answer still holds the 500 and its body from before, so both must be set anew for the
    // checks to pass.
    ASSERT_TRUE(endpoints.Respond(player, answer));
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("\"alias\":\"Me\""), std::string::npos) << answer.body;
}

// A signed value is the parameter as the service decodes it, from the query
// or from a form body; a broken escape stays as it was sent.
TEST(GameServiceEndpoints, SignedValuesAreReadAsTheServiceReadsThem)
{
    GameServiceEndpoints endpoints(kEndpointSecrets, [](const std::string&) {});
    const char* const kForm = "application/x-www-form-urlencoded";
    // Each 200 case signs the decoded value, so it passes only if the endpoints decode alike:
    // "a%20b%2B" becomes "a b+", and a plus stays in a query but is a space in a form. "a%zz"
    // signed as "a" must fail, which shows the value is not cut at the broken escape.
    const struct
    {
        DoubleRequest request;
        int status;
    } cases[] = {
        {EndpointRequest("GET", "/leaderboard_data?gameConfigID=a%zz&sig=" +
                                    DoubleSignature(kEndpointSecrets, "a%zz")),
         200},
        {EndpointRequest("GET", "/leaderboard_data?gameConfigID=a%20b%2B&sig=" +
                                    DoubleSignature(kEndpointSecrets, "a b+")),
         200},
        {EndpointRequest("GET", "/leaderboard_data?gameConfigID=a+b&sig=" +
                                    DoubleSignature(kEndpointSecrets, "a+b")),
         200},
        {EndpointRequest("POST", "/achievement_obtained",
                         "achievementID=x&value=1&sig=" + DoubleSignature(kEndpointSecrets, "1"), kForm),
         200},
        {EndpointRequest("POST", "/leaderboard_score_obtained",
                         "leaderboardID=x&value=1+2&sig=" + DoubleSignature(kEndpointSecrets, "1 2"), kForm),
         200},
        {EndpointRequest("GET",
                         "/leaderboard_data?gameConfigID=a%zz&sig=" + DoubleSignature(kEndpointSecrets, "a")),
         403},
        {EndpointRequest("POST", "/achievement_obtained", "achievementID=x&value=1", kForm), 403},
    };
    for (const auto& c : cases)
    {
        DoubleAnswer answer;
        ASSERT_TRUE(endpoints.Respond(c.request, answer)) << c.request.target;
        EXPECT_EQ(answer.status, c.status) << c.request.target << " " << c.request.body;
    }
    // The two 403 cases, one with a wrong signature and one with none, both count.
    EXPECT_EQ(endpoints.Rejected(), 2);
}
