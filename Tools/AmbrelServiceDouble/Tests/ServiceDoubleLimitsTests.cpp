// What the stand-in service may cost and what it takes in: bounded threads,
// memory and waits whatever its clients do; inputs that would block it or
// nest too deep refused with their names; a refused request that changes
// nothing; the port and certificates a long session needs.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <future>
#include <nlohmann/json.hpp>

#include "Tests/Support/TempFolder.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"
#include "Tools/AmbrelServiceDouble/Tests/ServiceDoubleTestSupport.h"

namespace
{
namespace support = ServiceDoubleTestSupport;

const DoubleSigning kLimitsSigning = {"App", "Secret", "Const000001", "Const2"};

// The number after the label in /proc/<pid>/status ("VmRSS:", "Threads:").
long ProcessStatus(pid_t pid, const std::string& label)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, label.size(), label) == 0)
            return std::atol(line.c_str() + label.size());
    return -1;
}

long MemoryMaps(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    long lines = 0;
    for (std::string line; std::getline(maps, line);)
        ++lines;
    return lines;
}

// Days from now until the certificate's end.
int DaysLeft(X509* certificate)
{
    int days = 0, seconds = 0;
    ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(certificate));
    return days;
}

// The thread sanitizer keeps shadow memory and mappings of its own beside every
// allocation: what the service holds is measured in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsTheServices = false;
// The thread sanitizer runs a thread of its own in every process it watches.
constexpr long kSanitizerThreads = 1;
#else
constexpr bool kMemoryIsTheServices = true;
constexpr long kSanitizerThreads = 0;
#endif

using ServiceDoubleLimitsTest = TempFolderTest;
} // namespace

// Fifty thousand requests, sixteen at most served at once.
TEST_F(ServiceDoubleLimitsTest, ManyRequestsCostBoundedThreadsMapsAndMemory)
{
    support::ServiceProcess service({"--plain", "--port-file", PathOf("port"), "--log", PathOf("requests.log"),
                                     "--max-connections", "16", "--max-requests", "2000000000"},
                                    PathOf("errors"));
    const int port = support::WaitForPortFile(PathOf("port"), service);
    ASSERT_GT(port, 0) << service.Errors();
    const long mapsAtStart = MemoryMaps(service.pid);
    std::atomic<int> answered{0};
    std::atomic<long> mostThreads{0};
    std::vector<std::thread> clients;
    // Asking to keep the connection, or not: the double closes after each answer either way.
    const int kClients = 8, kEach = 6250;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            const std::string request = std::string("POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                        (i % 2 ? "Connection: keep-alive\r\n" : "") +
                                        "Content-Length: 1000\r\n\r\n" + std::string(1000, 'x');
            for (int n = 0; n < kEach; ++n)
            {
                answered += support::Exchange(port, request).Status() == 200;
                if (n % 500 == 0)
                {
                    const long threads = ProcessStatus(service.pid, "Threads:");
                    for (long seen = mostThreads; threads > seen && !mostThreads.compare_exchange_weak(seen, threads);)
                    {
                    }
                }
            }
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answered, kClients * kEach);
    // A worker's stack stays mapped until it is joined: these count unjoined workers.
    if (kMemoryIsTheServices)
    {
        EXPECT_LT(MemoryMaps(service.pid), mapsAtStart + 100);
        EXPECT_LT(ProcessStatus(service.pid, "VmRSS:"), 64 * 1024) << "kB";
    }
    // The workers, the acceptor and the main thread.
    EXPECT_LE(mostThreads, 16 + 2 + kSanitizerThreads);
    // The log holds every request; memory held none of them.
    size_t lines = 0;
    std::ifstream log(PathOf("requests.log"));
    for (std::string line; std::getline(log, line);)
        ++lines;
    EXPECT_EQ(lines, size_t(kClients * kEach));
    kill(service.pid, SIGTERM);
    const int status = service.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ServiceDoubleLimitsTest, AtTheCapTheNextConnectionsWaitTheirTurn)
{
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    DoubleLimits limits;
    limits.connections = 4;
    limits.keptRequests = 3;
    service.SetLimits(limits);
    DoubleAnswer held;
    held.hold = true;
    service.Script("/held", held);
    std::atomic<int> sent{0}, answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 24; ++i)
        clients.emplace_back([&, i] {
            const int fd = support::Connect(service.Port());
            const std::string request = "GET /held?n=" + std::to_string(i) + " HTTP/1.1\r\n\r\n";
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            shutdown(fd, SHUT_WR);
            ++sent;
            char buffer[256];
            std::string reply;
            for (ssize_t got; support::WaitReadable(fd, std::chrono::steady_clock::now() + support::kPatience) &&
                              (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
                reply.append(buffer, size_t(got));
            answered += reply.compare(0, 12, "HTTP/1.1 200") == 0;
            close(fd);
        });
    // Four are held; the rest wait in the listen queue, not in workers.
    ASSERT_TRUE(support::WaitUntil([&] { return sent == 24 && service.RequestCount() >= 4; }));
    EXPECT_LE(service.Workers(), 4);
    service.Release();
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answered, 24);
    EXPECT_EQ(service.MaxOpen(), 4);
    // The newest three requests are kept, the count covers all.
    EXPECT_EQ(service.RequestCount(), 24u);
    EXPECT_EQ(service.Requests().size(), 3u);
}

// Clients that connect and never finish what they started: each costs a
// worker only until its limit (300 ms here; dropped within a margin that
// stays well below the 5 s a limit not applied would leave them), and the
// double keeps answering.
TEST_F(ServiceDoubleLimitsTest, SilentAndStalledClientsAreDroppedAtTheirLimits)
{
    const struct
    {
        const char* name;
        bool tls;
        std::string sent;
        int count;
    } cases[] = {
        {"silent over TLS", true, "", 200},
        {"half a TLS record", true, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 4},
        {"silent over plain HTTP", false, "", 20},
        {"half a head", false, "GET / HTTP/1.1\r\nHost: 127", 4},
        {"half a body", false, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ServiceDouble service(c.tls);
        ASSERT_TRUE(service.IsListening());
        DoubleLimits limits;
        limits.handshakeMs = 300;
        limits.requestMs = 300;
        service.SetLimits(limits);
        const auto margin = std::chrono::milliseconds(2700);
        std::vector<int> clients;
        for (int i = 0; i < c.count; ++i)
        {
            const int fd = support::Connect(service.Port());
            ASSERT_GE(fd, 0);
            send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
            clients.push_back(fd);
        }
        const auto start = std::chrono::steady_clock::now();
        // Dropped: each client sees its connection end (closed or reset), all
        // of them within the limit and the margin of their last connection.
        int dropped = 0;
        for (int fd : clients)
        {
            char byte;
            const auto deadline = start + std::chrono::milliseconds(limits.requestMs) + margin;
            while (support::WaitReadable(fd, deadline))
                if (recv(fd, &byte, 1, 0) <= 0)
                {
                    ++dropped;
                    break;
                }
            close(fd);
        }
        EXPECT_EQ(dropped, c.count);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        RecordProperty(std::string(c.name) + " dropped after ms", int(took.count()));
        const support::Reply normal = c.tls ? support::SendTls(service.Port(), "GET /x HTTP/1.1\r\n\r\n")
                                            : support::SendPlain(service.Port(), "GET /x HTTP/1.1\r\n\r\n");
        EXPECT_EQ(normal.Status(), 200) << normal.bytes;
    }
}

// The world keeps what a post changes; a post refused for its identity or
// its signature must not change it.
TEST_F(ServiceDoubleLimitsTest, ARefusedPostLeavesTheStateAsItWas)
{
    std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1", "alias": "Me"}, "leaderboards": [{"id": "lb"}]})";
    ServiceWorld world({kLimitsSigning.appId, kLimitsSigning.secretKey, kLimitsSigning.constant1,
                        kLimitsSigning.constant2});
    std::string problem;
    ASSERT_TRUE(world.LoadWorld(PathOf("world.json"), problem)) << problem;
    ASSERT_TRUE(world.LoadState(PathOf("state.json"), problem)) << problem;
    ServiceDouble service(false);
    service.SetSigning(kLimitsSigning);
    service.Respond([&world](const DoubleRequest& request, DoubleAnswer& answer) { return world.Respond(request, answer); });
    const auto post = [&](const std::string& value, const std::string& sig, const std::string& identity) {
        const std::string form = "leaderboardID=lb&value=" + value + "&sig=" + sig;
        return support::SendPlain(service.Port(), "POST /leaderboard_score_obtained HTTP/1.1\r\n" + identity +
                                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                                      "Content-Length: " +
                                                      std::to_string(form.size()) + "\r\n\r\n" + form)
            .Status();
    };
    const std::string rightIdentity =
        "x-ambrel-udid: D1\r\nx-ambrel-secret: " + DoubleSignature(kLimitsSigning, "D1") + "\r\n";
    ASSERT_EQ(post("5.000000", DoubleSignature(kLimitsSigning, "5.000000"), rightIdentity), 200);
    const std::string before = support::ReadText(PathOf("state.json"));
    ASSERT_NE(before.find("\"lb\": 5\n"), std::string::npos) << before;
    const struct
    {
        const char* name;
        std::string sig;
        std::string identity;
    } refused[] = {
        {"a wrong identity secret", DoubleSignature(kLimitsSigning, "9.000000"),
         "x-ambrel-udid: D1\r\nx-ambrel-secret: " + DoubleSignature(kLimitsSigning, "D2") + "\r\n"},
        {"an identity secret without its device", DoubleSignature(kLimitsSigning, "9.000000"),
         "x-ambrel-secret: " + DoubleSignature(kLimitsSigning, "D1") + "\r\n"},
        {"a wrong signature", DoubleSignature(kLimitsSigning, "9.000001"), rightIdentity},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(post("9.000000", c.sig, c.identity), 403) << c.name;
        EXPECT_EQ(support::ReadText(PathOf("state.json")), before) << c.name;
        EXPECT_EQ(world.State()["scores"]["lb"], 5.0) << c.name;
    }
}

TEST_F(ServiceDoubleLimitsTest, APortAskedForIsUsedWhenFreeAndAnotherTakenWhenNot)
{
    // Held bound (not listening) so no other socket is given it meanwhile;
    // the double may still bind it, as both ask to reuse the address.
    const int reserved = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(reserved, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int wanted = ntohs(address.sin_port);

    ServiceDouble first(false, 20.0, wanted);
    ASSERT_TRUE(first.IsListening());
    EXPECT_EQ(first.Port(), wanted);
    EXPECT_EQ(first.PortError(), 0);
    EXPECT_EQ(support::SendPlain(wanted, "GET /x HTTP/1.1\r\n\r\n").Status(), 200);

    // Taken now: the executable listens elsewhere, says so, and writes the port it has.
    support::ServiceProcess second({"--plain", "--port-file", PathOf("port"), "--port", std::to_string(wanted)},
                                   PathOf("errors"));
    const int got = support::WaitForPortFile(PathOf("port"), second);
    ASSERT_GT(got, 0) << second.Errors();
    EXPECT_NE(got, wanted);
    EXPECT_NE(second.Errors().find("port " + std::to_string(wanted) + " is taken; listening on " +
                                   std::to_string(got)),
              std::string::npos)
        << second.Errors();
    EXPECT_EQ(support::SendPlain(got, "GET /x HTTP/1.1\r\n\r\n").Status(), 200);
    close(reserved);
}

TEST_F(ServiceDoubleLimitsTest, CertificatesOutliveTheLifetimeAskedFor)
{
    const double year = 365.0 * 86400;
    ServiceDouble service(true, year);
    ASSERT_TRUE(service.IsListening());
    BIO* text = BIO_new_mem_buf(service.CAText().data(), int(service.CAText().size()));
    X509* ca = PEM_read_bio_X509(text, nullptr, nullptr, nullptr);
    BIO_free(text);
    ASSERT_NE(ca, nullptr);
    EXPECT_GE(DaysLeft(ca), 365);
    X509_free(ca);

    const int fd = support::Connect(service.Port());
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    ASSERT_EQ(SSL_connect(ssl), 1);
    X509* server = SSL_get1_peer_certificate(ssl);
    ASSERT_NE(server, nullptr);
    EXPECT_GE(DaysLeft(server), 365);
    X509_free(server);
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(fd);
}

// Inputs the executable must refuse at its start, naming the file and why,
// without waiting on it: a FIFO would block the open, a text nested deeper
// than the reader's limit would end the process on its stack.
TEST_F(ServiceDoubleLimitsTest, InputsThatWouldBlockOrNestTooDeepAreRefusedWithTheirNames)
{
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto nested = [](size_t depth, const std::string& inside) {
        return std::string(depth, '[') + inside + std::string(depth, ']');
    };
    std::ofstream(PathOf("settings.json")) << nlohmann::json{{"appId", "A"},
                                                             {"secretKey", "K"},
                                                             {"signingConstant1", "C1"},
                                                             {"signingConstant2", "C2"},
                                                             {"baseURL", "https://127.0.0.1/ambrel/"}}
                                                  .dump();
    std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1"}})";
    std::ofstream(PathOf("deep-world.json")) << R"({"player": {"id": "1"}, "news": )" << nested(100000, "") << "}";
    const std::string deepState = R"({"scores": {}, "achievements": [], "x": )" + nested(300, "1") + "}";
    std::ofstream(PathOf("deep-state.json")) << deepState;
    std::ofstream(PathOf("deep-settings.json")) << R"({"appId": )" << nested(100000, "") << "}";
    std::ofstream(PathOf("deep-script.json")) << R"({"/x": {"headers": )" << nested(100000, "") << "}}";
    const std::vector<std::string> played = {"--settings", PathOf("settings.json"), "--game-endpoints", "--world"};
    const auto with = [&](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const struct
    {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {with(played, {PathOf("world.json"), "--state", fifo}),
         "cannot read the state file " + fifo + ": is not a regular file"},
        {with(played, {fifo}), "cannot read the world file " + fifo + ": is not a regular file"},
        {{"--settings", fifo}, "cannot read the settings file " + fifo + ": is not a regular file"},
        {{"--script", fifo}, "cannot read the script " + fifo + ": is not a regular file"},
        {{"--log", fifo}, "could not open the request log " + fifo + ": is not a regular file"},
        {with(played, {PathOf("deep-world.json")}),
         "the world file " + PathOf("deep-world.json") + " is not JSON it can read: is nested deeper than 256"},
        {with(played, {PathOf("world.json"), "--state", PathOf("deep-state.json")}),
         "the state file " + PathOf("deep-state.json") + " is nested deeper than 256 levels; remove it"},
        {{"--settings", PathOf("deep-settings.json")},
         "the settings file " + PathOf("deep-settings.json") + " is nested deeper than 256 levels"},
        {{"--script", PathOf("deep-script.json")},
         "the script " + PathOf("deep-script.json") + " is not JSON it can read: is nested deeper than 256"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.said);
        support::ServiceProcess service(with({"--plain", "--port-file", PathOf("port")}, c.arguments), PathOf("errors"));
        const int status = service.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(service.Errors().find(c.said), std::string::npos) << service.Errors();
        EXPECT_FALSE(std::filesystem::exists(PathOf("port")));
    }
    // Refused, never rewritten or moved.
    EXPECT_EQ(support::ReadText(PathOf("deep-state.json")), deepState);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// "+" is a space in a form body only; an escape that is not one stays as written.
TEST(ServiceDoubleUrlDecode, EscapesAndPlusSignsAreReadByWhereTheyStand)
{
    const struct
    {
        const char* text;
        DoubleUrlPart part;
        std::string decoded;
    } cases[] = {
        {"a+b%20c", DoubleUrlPart::PathOrQuery, "a+b c"},
        {"a+b%20c", DoubleUrlPart::FormBody, "a b c"},
        {"%2B%2b", DoubleUrlPart::FormBody, "++"},
        {"%e2%82%AC", DoubleUrlPart::PathOrQuery, "\xe2\x82\xac"},
        {"%zz", DoubleUrlPart::FormBody, "%zz"},
        {"%4", DoubleUrlPart::PathOrQuery, "%4"},
        {"%", DoubleUrlPart::PathOrQuery, "%"},
        {"x%4g%", DoubleUrlPart::FormBody, "x%4g%"},
        {"%%41", DoubleUrlPart::PathOrQuery, "%A"},
        {"", DoubleUrlPart::FormBody, ""},
    };
    for (const auto& c : cases)
    {
        const std::string decoded = DoubleUrlDecode(c.text, c.part);
        EXPECT_EQ(decoded, c.decoded) << c.text;
        EXPECT_EQ(decoded.find('\0'), std::string::npos) << c.text;
    }
}

// A head is counted byte for byte (431 past 64 KiB), read strictly (400), and
// a body is taken only up to its limit (413) and only to its announced length.
TEST_F(ServiceDoubleLimitsTest, HeadsAndLengthsAreReadStrictlyAndToTheirLimits)
{
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    // "GET /aaa... HTTP/1.1": a head of exactly this many bytes.
    const auto headOf = [](size_t bytes) {
        return "GET /" + std::string(bytes - 14, 'a') + " HTTP/1.1\r\n\r\n";
    };
    const std::string post = "POST /p HTTP/1.1\r\nHost: h\r\n";
    const struct
    {
        const char* name;
        std::string sent;
        int status;
    } cases[] = {
        {"a head of 64 KiB", headOf(65536), 200},
        {"a head a byte longer", headOf(65537), 431},
        {"a head of 70,000 bytes", headOf(70000), 431},
        {"a long header", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'x') + "\r\n\r\n", 431},
        {"a head that never ends", "GET / HTTP/1.1\r\n" + std::string(200000, 'x'), 431},
        {"no request line", "\r\n\r\n", 400},
        {"a method alone", "GET\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"another version", "GET / HTTP/2.0\r\n\r\n", 400},
        {"a target that is no path", "GET nothing HTTP/1.1\r\n\r\n", 400},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"a header without a colon", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
        {"a header without a name", "GET / HTTP/1.1\r\n: x\r\n\r\n", 400},
        {"a length with text after it", post + "Content-Length: 12abc\r\n\r\n" + std::string(12, 'b'), 400},
        {"a negative length", post + "Content-Length: -1\r\n\r\n", 400},
        {"a length with a sign", post + "Content-Length: +3\r\n\r\nabc", 400},
        {"a hexadecimal length", post + "Content-Length: 0x3\r\n\r\nabc", 400},
        {"two lengths that differ", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"two lengths that agree", post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 200},
        {"a length past 16 MiB", post + "Content-Length: 16777217\r\n\r\nabc", 413},
        {"a length past 64 bits", post + "Content-Length: 99999999999999999999\r\n\r\nabc", 413},
        {"bytes after the body", post + "Content-Length: 3\r\n\r\nabcdef", 200},
    };
    for (const auto& c : cases)
    {
        const support::Reply reply = support::SendPlain(service.Port(), c.sent);
        EXPECT_EQ(reply.Status(), c.status) << c.name << ": " << reply.bytes.substr(0, 80);
        EXPECT_TRUE(reply.ended) << c.name;
    }
    const std::vector<DoubleRequest> kept = service.Requests();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().body, "abc") << "what follows the body is not the body";
}

// The bodies held at once are bounded over all connections: with one body
// held by an answer that waits, a second body finds no room and is answered
// 503 at its time limit, while a request without a body is answered at once.
TEST_F(ServiceDoubleLimitsTest, BodiesHeldAtOnceAreBoundedOverAllConnections)
{
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    DoubleLimits limits;
    limits.bodyBytes = 1 << 20;
    limits.bodiesInFlight = 1 << 20;
    limits.requestMs = 300;
    service.SetLimits(limits);
    DoubleAnswer held;
    held.hold = true;
    service.Script("/held", held);
    const auto postOf = [](const std::string& path, size_t bytes) {
        return "POST " + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n" +
               std::string(bytes, 'b');
    };
    auto first = std::async(std::launch::async, [&] { return support::SendPlain(service.Port(), postOf("/held", 600000)); });
    ASSERT_TRUE(support::WaitUntil([&] { return service.RequestCount() == 1; }));
    EXPECT_EQ(support::SendPlain(service.Port(), postOf("/other", 600000)).Status(), 503);
    EXPECT_EQ(support::SendPlain(service.Port(), "GET /other HTTP/1.1\r\n\r\n").Status(), 200);
    EXPECT_EQ(support::SendPlain(service.Port(), postOf("/small", 400000)).Status(), 200) << "what room is left is used";
    service.Release();
    EXPECT_EQ(first.get().Status(), 200);
    EXPECT_EQ(support::SendPlain(service.Port(), postOf("/other", 1 << 20)).Status(), 200) << "the room is given back";
}

// Whatever is posted, and however many at once, the service's memory and its
// log stay small: 200 receipts of 4 MB (refused: no receipt is that long) and
// 64 bodies of 16 MB at once to a path it does not know.
TEST_F(ServiceDoubleLimitsTest, LargePostsLeaveMemoryAndTheLogSmall)
{
    if (!kMemoryIsTheServices)
        GTEST_SKIP() << "the thread sanitizer's own memory would be counted";
    std::ofstream(PathOf("settings.json")) << nlohmann::json{{"appId", kLimitsSigning.appId},
                                                             {"secretKey", kLimitsSigning.secretKey},
                                                             {"signingConstant1", kLimitsSigning.constant1},
                                                             {"signingConstant2", kLimitsSigning.constant2},
                                                             {"baseURL", "https://127.0.0.1/ambrel/"}}
                                                  .dump();
    // A long time limit: the bodies wait their turn for room, never long enough to be refused.
    support::ServiceProcess service({"--plain", "--port-file", PathOf("port"), "--log", PathOf("requests.log"),
                                     "--settings", PathOf("settings.json"), "--game-endpoints", "--max-requests",
                                     "2000000000", "--request-timeout", "120"},
                                    PathOf("errors"));
    const int port = support::WaitForPortFile(PathOf("port"), service);
    ASSERT_GT(port, 0) << service.Errors();
    const long residentAtStart = ProcessStatus(service.pid, "VmRSS:");
    const auto postOf = [](const std::string& path, const std::string& body) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string receipt =
        postOf("/buy_virtual_currency.cuid", R"({"productID": "gems", "receipt": ")" + std::string(4000000, 'R') + "\"}");
    const std::string large = postOf("/nowhere", std::string(16000000, 'x'));
    std::atomic<int> refused{0}, answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            for (int n = 0; n < 25; ++n)
                refused += support::SendPlain(port, receipt).Status() == 400;
        });
    for (std::thread& client : clients)
        client.join();
    clients.clear();
    for (int i = 0; i < 64; ++i)
        clients.emplace_back([&] { answered += support::SendPlain(port, large).Status() == 200; });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(refused, 200);
    EXPECT_EQ(answered, 64);
    const long peak = ProcessStatus(service.pid, "VmHWM:"), resident = ProcessStatus(service.pid, "VmRSS:");
    RecordProperty("resident kB at start", int(residentAtStart));
    RecordProperty("peak resident kB", int(peak));
    EXPECT_LT(peak, 64 * 1024) << "kB at the peak (" << residentAtStart << " kB at the start)";
    EXPECT_LT(resident, 64 * 1024) << "kB at the end";
    EXPECT_LT(std::filesystem::file_size(PathOf("requests.log")), 10u << 20);
    // Each line says how long the body was and shows its start.
    size_t lines = 0;
    std::ifstream log(PathOf("requests.log"));
    for (std::string line; std::getline(log, line); ++lines)
    {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        const bool isReceipt = entry.value("path", "") == "/buy_virtual_currency.cuid";
        EXPECT_EQ(entry.value("bodyBytes", size_t(0)), isReceipt ? receipt.size() - receipt.find("\r\n\r\n") - 4 : 16000000u);
        EXPECT_EQ(entry.value("body", std::string()).size(), 4096u);
    }
    EXPECT_EQ(lines, 264u);
    kill(service.pid, SIGTERM);
    const int status = service.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
