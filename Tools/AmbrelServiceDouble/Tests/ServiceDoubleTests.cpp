#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/ServerData/ServerData.h"
#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

namespace
{
// Mixed case: signatures lower-case the whole text.
const DoubleSigning kSigning = {"App", "Secret", "Const000001", "Const2"};

// Takes the text after the last colon of the base address. The colon after the scheme comes
// earlier, and atoi stops at the first character that is not a digit, so a path after the port
// does no harm.
int PortOf(const ServiceDouble& service)
{
    const std::string base = service.Base();
    return std::atoi(base.substr(base.rfind(':') + 1).c_str());
}

// One request over a plain socket, sent as written (no client tidies the path);
// answers the status and the whole response text.
int Send(int port, const std::string& head, std::string* response = nullptr)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    // The head must bring its request line and any extra headers, each ended by CRLF. The Host
    // line and the blank line added here complete the request, so a caller must not end the head
    // with a blank line itself.
    const std::string text = head + "Host: 127.0.0.1\r\n\r\n";
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[4096];
    // Reads until the peer closes or an error occurs, so the call returns only once the service
    // has ended the connection. There is no timeout here.
    for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
        received.append(buffer, size_t(got));
    close(fd);
    if (response != nullptr)
        *response = received;
    // "HTTP/1.1 " is nine characters long, so the status digits start at offset 9: "HTTP/1.1 403
    // ..." gives 403. An answer of 12 bytes or fewer counts as none and gives -1, as a failed
    // connect does.
    return received.size() > 12 ? std::atoi(received.c_str() + 9) : -1;
}

// Expects one JSON document per line. A malformed line makes parse throw, which fails the test,
// while a file that cannot be opened gives an empty list, so callers check the count before they
// index.
std::vector<nlohmann::json> LogLines(const std::string& path)
{
    std::vector<nlohmann::json> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

class ServiceDoubleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/service-double-test-XXXXXX";
        m_Folder = mkdtemp(folder);
    }
    void TearDown() override
    {
        // With an error code passed in, remove_all reports a failed removal there instead of
        // throwing, so cleaning up does not turn a passed test into a failed one.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string m_Folder;
};
} // namespace

// Checks the signature function against fixed digests first, since the requests below use it to
// build their own signatures. The bad leaderboard case differs from the good one only in its last
// digit, 73 against 74, so nearly right must still be refused.
TEST_F(ServiceDoubleTest, SignaturesOfTheSignedEndpointsAreChecked)
{
    // Worked out by hand: md5 of "12.500000appsecretconst000001const2".
    EXPECT_EQ(DoubleSignature(kSigning, "12.500000"), "9c2a4752a149c40bb5f96cd1c2a02773");
    // The whole text is lower-cased: md5 of "äbappsecretconst000001const2".
    EXPECT_EQ(DoubleSignature(kSigning, "ÄB"), "744fcd78b7bbf427576d775597c7a795");

    // False selects plain TCP, which the raw socket in Send needs. Signing and log are both set
    // before the first request goes out.
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    service.SetSigning(kSigning);
    service.SetRequestLog(m_Folder + "/log");
    const std::string score = "/ambrel/leaderboard_score_obtained?leaderboardID=7&value=12.500000&sig=";
    // The user info request carries no signed value, so its valid signature is the one made over
    // empty text.
    const std::string empty = DoubleSignature(kSigning, "");
    const struct
    {
        std::string head;
        int status;
        const char* sig;
    } cases[] = {
        {"GET " + score + "9c2a4752a149c40bb5f96cd1c2a02773 HTTP/1.1\r\n", 200, "ok"},
        {"GET " + score + "9c2a4752a149c40bb5f96cd1c2a02774 HTTP/1.1\r\n", 403, "bad"},
        {"GET /ambrel/achievement_obtained?achievementID=3&value=1 HTTP/1.1\r\n", 403, "missing"},
        {"GET /ambrel/user_info?sig=" + empty + " HTTP/1.1\r\n", 200, "ok"},
        // The signed value is the parameter's text with its escapes decoded.
        {"GET /ambrel/leaderboard_data?gameConfigID=a%20b&sig=" + DoubleSignature(kSigning, "a b") +
             "&type=0 HTTP/1.1\r\n",
         200, "ok"},
        {"GET /ambrel/page.cuid HTTP/1.1\r\n", 200, "none"},
        // The identity secret signs the device id sent with it.
        {"GET /ambrel/page.cuid HTTP/1.1\r\nx-ambrel-udid: D1\r\nx-ambrel-secret: " +
             DoubleSignature(kSigning, "D1") + "\r\n",
         200, "ok"},
        {"GET /ambrel/page.cuid HTTP/1.1\r\nx-ambrel-udid: D2\r\nx-ambrel-secret: " +
             DoubleSignature(kSigning, "D1") + "\r\n",
         403, "bad"},
    };
    // The requests go out one at a time, each read to its end before the next starts, so line i of
    // the log can be matched with case i.
    for (const auto& c : cases)
        EXPECT_EQ(Send(PortOf(service), c.head), c.status) << c.head;
    const std::vector<nlohmann::json> lines = LogLines(m_Folder + "/log");
    // Fatal on purpose: the loop below indexes the cases by log line, and a surplus line would
    // read past the end of the array.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i]["sig"], cases[i].sig) << cases[i].head;
        EXPECT_EQ(lines[i]["status"], cases[i].status) << cases[i].head;
    }
    // The logged path stops before the question mark, so the query with its signature is not part
    // of it.
    EXPECT_EQ(lines[0]["path"], "/ambrel/leaderboard_score_obtained");
    EXPECT_EQ(lines[0]["method"], "GET");
}

// Parameters are read by the standard rules: percent escapes in both, and "+"
// for a space in a form body (application/x-www-form-urlencoded) only.
TEST(ServiceDoubleParameters, QueriesAndFormsAreReadByTheStandardRules)
{
    const char* const kForm = "application/x-www-form-urlencoded";
    // Names are decoded only after the body is split into fields: "k%26%3D=1&k=2" holds a field
    // named "k&=" with the value 1. A name without "=" is found with empty text, and when query
    // and form both carry a name, the query's value is the answer.
    const struct
    {
        const char* target;
        const char* contentType;
        const char* body;
        const char* name;
        const char* value; // null: not found
    } cases[] = {
        {"/p?v=a+b%2Bc&w=1", "", "", "v", "a+b+c"},
        {"/p", kForm, "v=a+b%2Bc&w=1", "v", "a b+c"},
        {"/p", kForm, "k%26%3D=1&k=2", "k&=", "1"},
        {"/p", kForm, "flag&v=", "flag", ""},
        {"/p", "text/plain", "v=1", "v", nullptr},
        {"/p?v=query", kForm, "v=form", "v", "query"},
        {"/p", kForm, "v=%zz%4", "v", "%zz%4"}, // broken escapes stay as they are
    };
    for (const auto& c : cases)
    {
        DoubleRequest request;
        request.method = "POST";
        request.target = c.target;
        // An empty content type means that the header is left out altogether, not sent with an
        // empty value.
        if (c.contentType[0] != 0)
            request.headers.emplace_back("Content-Type", c.contentType);
        request.body = c.body;
        // The marker tells a parameter found with empty text, as "flag" is, from a value that was
        // never written.
        std::string value = "<none>";
        const bool found = DoubleParameter(request, c.name, value);
        EXPECT_EQ(found, c.value != nullptr) << c.target << " " << c.body;
        // A null expectation means that the parameter must be absent, so the text is compared only
        // when there is one to compare with.
        if (found && c.value != nullptr)
            EXPECT_EQ(value, c.value) << c.target << " " << c.body;
    }
}

// What the SDK writes into a form body or a query reaches the service as one
// field with the text the SDK was given.
TEST(ServiceDoubleParameters, TheSdksFormsAndQueriesArriveAsWritten)
{
    // Each value holds characters that would change the meaning of a form or a query if written
    // unescaped. In "1+1=2 & more", a bare "&" would end the field early, and a bare "+" would be
    // read as a space in a form.
    const std::string values[] = {"1+1=2 & more", "a#b", "100%", "x y", "é?/:", "+", "=&"};
    for (const std::string& value : values)
    {
        // The tested value sits between two plain fields, so one that spills over its end also
        // shows as a wrong or missing "last".
        QVDictionary form;
        form.Set("first", "1");
        form.Set("v", QVValue(value));
        form.Set("last", "2");
        DoubleRequest post;
        post.method = "POST";
        post.target = "/form";
        post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        post.body = QVPrivateSession::UrlEncodedDictionary(form);
        std::string read, last;
        EXPECT_TRUE(DoubleParameter(post, "v", read) && DoubleParameter(post, "last", last)) << post.body;
        EXPECT_EQ(read, value) << post.body;
        EXPECT_EQ(last, "2") << post.body;

        // The base address already has a query, so the new parameters must join "a=1" rather than
        // start a second query with another question mark.
        const std::optional<std::string> url = urlStringUsingBaseUrl("https://h/p?a=1", {{"v", value}, {"z", "9"}});
        ASSERT_TRUE(url.has_value());
        DoubleRequest get;
        get.method = "GET";
        get.target = url->substr(url->find("/p"));
        // Cleared so that the value read from the form cannot pass for the one expected from the
        // query.
        read.clear();
        std::string z;
        EXPECT_TRUE(DoubleParameter(get, "v", read) && DoubleParameter(get, "z", z)) << get.target;
        EXPECT_EQ(read, value) << get.target;
        EXPECT_EQ(z, "9") << get.target;
    }
}

TEST_F(ServiceDoubleTest, FixturesScriptsCookieAndRequestLimit)
{
    // Fixture files lie under the folder by request path, so "/ambrel/home.cuid" is answered from
    // "ambrel/home.cuid" inside it. The file named secret is put one level above, where
    // "/../secret" would lead.
    std::filesystem::create_directories(m_Folder + "/fixtures/ambrel");
    std::ofstream(m_Folder + "/fixtures/ambrel/home.cuid") << R"({"meta":{"type":"uidescription"}})";
    std::ofstream(m_Folder + "/secret") << "outside";
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    service.ServeFixtures(m_Folder + "/fixtures");
    // Exactly as many as this test sends: the fixture, the path outside, the redirect, then /a and
    // /b. Another request added to the test needs a higher limit.
    service.SetRequestLimit(5);
    DoubleAnswer moved;
    moved.status = 302;
    moved.redirect = "/ambrel/home.cuid";
    service.Script("/old", moved);
    const int port = PortOf(service);

    std::string response;
    // The query is no part of the file's name: the fixture is found although "?x=1" follows it.
    EXPECT_EQ(Send(port, "GET /ambrel/home.cuid?x=1 HTTP/1.1\r\n", &response), 200);
    EXPECT_NE(response.find(R"({"meta":{"type":"uidescription"}})"), std::string::npos);
    EXPECT_NE(response.find("Set-Cookie: " + service.SessionCookie() + "; Path=/"), std::string::npos);
    // Names outside the fixture folder answer as unknown paths do.
    EXPECT_EQ(Send(port, "GET /../secret HTTP/1.1\r\n", &response), 200);
    // The status alone proves nothing, because an unknown path is answered with 200 too. Only the
    // missing file text shows that the folder was not left.
    EXPECT_EQ(response.find("outside"), std::string::npos);
    EXPECT_EQ(Send(port, "GET /old HTTP/1.1\r\nCookie: " + service.SessionCookie() + "\r\n", &response), 302);
    EXPECT_NE(response.find("Location: /ambrel/home.cuid"), std::string::npos);
    EXPECT_EQ(response.find("Set-Cookie"), std::string::npos) << "the cookie came back";
    // Three requests have been answered by now, two short of the limit.
    EXPECT_FALSE(service.IsStopped());
    Send(port, "GET /a HTTP/1.1\r\n");
    Send(port, "GET /b HTTP/1.1\r\n");
    EXPECT_TRUE(service.IsStopped()) << "the fifth request is the last";
    EXPECT_EQ(service.Requests().size(), 5u);
}

TEST_F(ServiceDoubleTest, ExecutableServesTlsLogsAndStopsBySignal)
{
    const std::string settings = m_Folder + "/settings.json";
    std::ofstream(settings) << nlohmann::json{{"appId", kSigning.appId},
                                              {"secretKey", kSigning.secretKey},
                                              {"signingConstant1", kSigning.constant1},
                                              {"signingConstant2", kSigning.constant2},
                                              {"baseURL", "https://127.0.0.1/ambrel/"}}
                                   .dump();
    const std::string portFile = m_Folder + "/port", caFile = m_Folder + "/ca.pem", log = m_Folder + "/log";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        execl(ZorvaServiceDoublePath(), ZorvaServiceDoublePath(), "--port-file", portFile.c_str(), "--ca-file",
              caFile.c_str(), "--settings", settings.c_str(), "--log", log.c_str(), "--lifetime", "30", nullptr);
        // Reached only if exec failed. _exit ends the child without running the exit handlers and
        // buffered output it copied from the test process.
        _exit(127);
    }
    // The port file is the sign that the child is up, so it is polled for up to ten seconds. If it
    // never appears, the port stays 0 and the assertion below ends the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int port = 0;
    std::ifstream(portFile) >> port;
    ASSERT_GT(port, 0);

    const char* trusted = getenv("ZORVA_CA_FILE");
    // Copied at once, because the pointer from getenv may no longer hold the old text after setenv
    // changes the variable.
    const std::string previous = trusted != nullptr ? trusted : "";
    setenv("ZORVA_CA_FILE", caFile.c_str(), 1);
    // Both a finished and a failed load set ended, so the wait below stops either way. The status
    // stays 0 if no response came, which matches neither expected value.
    struct Recorder : URLConnectionDelegate
    {
        int status = 0;
        bool ended = false;
        void DidReceiveResponse(URLConnection&, int64_t, int statusCode) override { status = statusCode; }
        void DidFinishLoading(URLConnection&) override { ended = true; }
        void DidFailWithError(URLConnection&, const std::string&) override { ended = true; }
    };
    std::vector<int> statuses;
    // The first signature is valid for empty text and the second cannot be, so the same path must
    // give 200 and then 403.
    for (const std::string& sig : {DoubleSignature(kSigning, ""), std::string("0")})
    {
        auto recorder = std::make_shared<Recorder>();
        URLRequest request;
        request.url = "https://127.0.0.1:" + std::to_string(port) + "/ambrel/achievement_data?sig=" + sig;
        URLConnection::Start(request, recorder);
        // The run loop is turned by hand here, since nothing else in the test turns it while the
        // load is under way. The 5000 passes of at least a millisecond each bound the wait if the
        // load never ends.
        for (int i = 0; i < 5000 && !recorder->ended; ++i)
        {
            RunMainRunLoopOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        statuses.push_back(recorder->status);
    }
    // A variable that was unset before is removed again rather than left empty, because the two
    // are not the same to code that tests getenv for null.
    if (trusted != nullptr)
        setenv("ZORVA_CA_FILE", previous.c_str(), 1);
    else
        unsetenv("ZORVA_CA_FILE");
    EXPECT_EQ(statuses, (std::vector<int>{200, 403}));

    kill(pid, SIGTERM);
    int status = -1;
    // Waits for the child to be gone before the log is read, so no line can still be on its way.
    // WIFEXITED then tells an orderly exit with status 0 from a death by the signal itself.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<nlohmann::json> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["sig"], "ok");
    EXPECT_EQ(lines[1]["sig"], "bad");
    EXPECT_EQ(lines[1]["path"], "/ambrel/achievement_data");
}

// Bad scripts, times and output files: refused with the reason and a failing
// status, no port file written, never an abort.
// A client that connects and never speaks holds a worker in the TLS handshake
// (or, without TLS, in its first read); destroying the double must still end.
TEST(ServiceDoubleLifetime, ADestroyedDoubleEndsItsWorkersWaitingForSilentClients)
{
    for (const bool tls : {true, false})
    {
        // Held by pointer so that the destructor can be run from another thread at a chosen
        // moment.
        auto service = std::make_unique<ServiceDouble>(tls);
        ASSERT_TRUE(service->IsListening());
        const int port = std::stoi(service->Base().substr(service->Base().rfind(':') + 1));
        const int silent = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // The worker has taken the connection once the double counts it open.
        for (int pass = 0; pass < 30000 && service->MaxOpen() == 0; ++pass)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(service->MaxOpen(), 1) << "tls " << tls;
        // Destroying on another thread lets this one put a time limit on it. The task refers to
        // the local pointer, so it has to be finished before the loop body ends.
        auto ended = std::async(std::launch::async, [&service] { service.reset(); });
        // Generous: the destruction takes milliseconds; without the wake-up it never ends.
        EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "tls " << tls;
        close(silent); // lets a stuck worker go, so the test itself ends either way
        ended.wait();
    }
}

TEST_F(ServiceDoubleTest, ExecutableRefusesBadInputsWithTheirReasons)
{
    const std::string folder = m_Folder + "/folder", pipe = m_Folder + "/pipe", port = m_Folder + "/port";
    std::filesystem::create_directory(folder);
    // Opening a named pipe for writing normally blocks until a reader comes, and none does here,
    // so the executable has to look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string wrongStatus = m_Folder + "/status.json", wrongHeaders = m_Folder + "/headers.json";
    std::ofstream(wrongStatus) << R"({"/x": {"status": "200"}})";
    std::ofstream(wrongHeaders) << R"({"/x": {"headers": ["a"]}})";
    // 4294967496 is 2^32 + 200: cut down to 32 bits it would become 200 and pass for a good
    // status, so the range must be checked before the number is narrowed.
    const std::string wideStatus = m_Folder + "/wide-status.json", negativeDelay = m_Folder + "/delay.json";
    // Whole numbers, but none an int or an HTTP status holds.
    std::ofstream(wideStatus) << R"({"/x": {"status": 4294967496}})";
    std::ofstream(negativeDelay) << R"({"/x": {"delayMs": -5}})";
    // Exit status 2 goes with an option value that cannot be read, 1 with a script or port file
    // that cannot be used. The reason need only occur somewhere in the error output.
    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {{"--script", folder}, 1, "cannot read the script " + folder + ": is a folder"},
        // A device is refused before it is read (/dev/zero would take 2 GB).
        {{"--script", "/dev/null"}, 1, "cannot read the script /dev/null: is not a regular file"},
        {{"--script", wrongStatus}, 1, "the script's entry for /x: \"status\" is not a whole number"},
        {{"--script", wrongHeaders}, 1, "the script's entry for /x: \"headers\" is not an object"},
        {{"--lifetime", "nan"}, 2, "--lifetime 'nan': expects seconds above 0"},
        {{"--lifetime", "1e300"}, 2, "--lifetime '1e300': expects seconds above 0"},
        {{"--lifetime", "5s"}, 2, "--lifetime '5s': expects seconds above 0"},
        {{"--max-requests", "99999999999"}, 2, "--max-requests '99999999999': expects a whole number"},
        // Numbers are read whole and in decimal: no sign, space, exponent or hexadecimal.
        {{"--max-requests", "+5"}, 2, "--max-requests '+5': expects a whole number"},
        {{"--max-requests", " 5"}, 2, "--max-requests ' 5': expects a whole number"},
        {{"--port", "0x50"}, 2, "--port '0x50': expects a port"},
        {{"--lifetime", "0x10"}, 2, "--lifetime '0x10': expects seconds above 0"},
        {{"--lifetime", "1e3"}, 2, "--lifetime '1e3': expects seconds above 0"},
        {{"--lifetime", " 5"}, 2, "--lifetime ' 5': expects seconds above 0"},
        {{"--lifetime", "5."}, 2, "--lifetime '5.': expects seconds above 0"},
        {{"--request-timeout", "-1"}, 2, "--request-timeout '-1': expects seconds above 0"},
        {{"--script", wideStatus}, 1, "the script's entry for /x: \"status\" is not from 100 to 599"},
        {{"--script", negativeDelay}, 1, "the script's entry for /x: \"delayMs\" is not from 0 to 3600000"},
        {{"--port-file", folder}, 1, "could not write the port file " + folder + ": is a folder"},
        {{"--port-file", pipe}, 1, "could not write the port file " + pipe + ": is not a regular file"},
    };
    for (const Case& c : cases)
    {
        // The case's own arguments come last. A case that names its own port file therefore gives
        // that option twice, and the expected message is about the later one.
        std::vector<std::string> arguments = {ZorvaServiceDoublePath(), "--plain", "--port-file", port};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const std::string errors = m_Folder + "/errors";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // Mode "w" empties the file for each case, so a reason left by an earlier case cannot
            // satisfy a later one.
            freopen(errors.c_str(), "w", stderr);
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            // execv finds the end of the list by this null pointer. The other entries point into
            // the strings of arguments, which must stay unchanged until the call.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // 127 is neither of the expected statuses, so an executable that could not be started
            // fails the case.
            _exit(127);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        std::ifstream file(errors);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.arguments[1] << ": " << status;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.arguments[1] << ": " << text;
        // Whoever waits for the port file takes it as a sign of a running service, so a refused
        // start must not leave one.
        EXPECT_FALSE(std::filesystem::exists(port)) << c.arguments[1];
        // The refused targets must still be what they were: writing the port file may not replace
        // a folder or a pipe with a regular file.
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    }
}
