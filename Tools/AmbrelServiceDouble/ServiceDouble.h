#pragma once
// A stand-in for the SDK's service on 127.0.0.1, for tests and for the
// ambrel-service-double executable: plain HTTP or TLS with a certificate for
// 127.0.0.1 signed by a test CA made at start, valid for the double's whole
// lifetime. Each connection gets a worker thread of its own, so held answers
// do not block others; at most DoubleLimits::connections are served at once
// (the next ones wait in the listen queue), and a worker that ends is joined
// at once. A TLS handshake, a request and an answer each have a time limit,
// so a silent or stalled client costs a worker for seconds, not for ever.
// A request's head is at most 64 KiB (431 past it) and must be readable
// (400); its body at most DoubleLimits::bodyBytes (413), and the bodies held
// at once over all connections at most DoubleLimits::bodiesInFlight: a body
// waits for room within its request's time limit, else it is answered 503.
// Answers follow a per-path script (status, headers, body, redirect, delay or
// hold, reset after the head), then the responder, then the fixture folder's
// files, then 200 and "{}"; the responder runs outside the double's own lock,
// so a slow answer holds up only its own request. The newest requests are
// kept for Requests() (bounded by count and bytes); the most connections open
// at once is kept.
//
// With signing settings, every "sig" of the signed endpoints and every
// identity secret is checked before anything else sees the request: a wrong
// or missing one is answered 403 and reaches no script, responder or fixture.
// A session cookie is set on the first answer and expected back after that.
// Each request can be logged as one JSON line, appended to the log file as it
// is answered, with its body's length and first 4 KiB (so the log grows by a
// few kilobytes a request, however large the bodies). Stops after its time
// limit or its request limit, or on Stop() (or destruction), which returns
// once no thread of the double runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Tests/HttpTestRequest.h"

typedef HttpTestRequest DoubleRequest;

struct DoubleAnswer
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool resetAfterHead = false; // announces the body, sends the head, then closes
    int delayMs = 0;
    bool hold = false; // waits until Release() (or the double stops)
    std::string redirect; // sent as the Location header when not empty
};

// The texts a request's signatures are checked against (the SDK settings
// file's): the one record of them for the double and its endpoints.
struct DoubleSigning
{
    std::string appId;
    std::string secretKey;
    std::string constant1;
    std::string constant2;
};

// What a connection may cost. Set before the first request.
struct DoubleLimits
{
    int connections = 256; // served at once; more than a flood of silent clients the tests make
    int handshakeMs = 5000; // a TLS handshake, from the accept
    int requestMs = 5000; // the whole request (head and body), from the end of the handshake
    int answerMs = 5000; // the whole answer taken by the client, once it is ready
    size_t keptRequests = 1000; // the newest requests Requests() gives (0: none)
    size_t keptBytes = 64u << 20; // and the most bytes of them (targets, headers and bodies)
    size_t bodyBytes = kHttpTestBodyLimit; // the largest body taken
    size_t bodiesInFlight = 32u << 20; // the bytes of all bodies held at once (at least bodyBytes)
};

// When the double starts accepting: at once, or once Start() is called, so
// that whatever is set up before is in place for the first request.
enum class DoubleStart
{
    Now,
    OnStart,
};

// Where a text of a URL comes from: "+" is a space only in a form body
// (application/x-www-form-urlencoded); in a path or a query it is itself.
enum class DoubleUrlPart
{
    PathOrQuery,
    FormBody,
};
// The text with its percent escapes decoded. An escape that is not "%" and
// two hex digits ("%zz", "%4" at the end) stays as it was written.
std::string DoubleUrlDecode(std::string_view text, DoubleUrlPart part);

// The value of a query or form parameter, percent escapes decoded; false when absent.
bool DoubleParameter(const DoubleRequest& request, const std::string& name, std::string& value);
// lower(md5 hex(lower(values + app id + secret key + constant 1 + constant 2))).
std::string DoubleSignature(const DoubleSigning& signing, const std::string& values);

class ServiceDouble
{
public:
    // Listens on port when it can (0: any free port), else on a free one;
    // PortError() then gives why the port asked for could not be had.
    // Connections wait in the listen queue until it starts accepting.
    explicit ServiceDouble(bool tls, double lifetimeSeconds = 20.0, int port = 0,
                           DoubleStart start = DoubleStart::Now);
    ~ServiceDouble();
    ServiceDouble(const ServiceDouble&) = delete;
    ServiceDouble& operator=(const ServiceDouble&) = delete;

    // Starts accepting (once; never after Stop()).
    void Start();
    // Stops accepting, cuts the connections still open, and joins every
    // thread of the double: once it returns, no script, responder or log is
    // used again, so what they call may be destroyed. Idempotent.
    void Stop();

    bool IsListening() const { return m_Listener >= 0; }
    int Port() const { return m_Port; }
    int PortError() const { return m_PortError; } // 0, or the errno of binding the port asked for
    std::string Base() const
    {
        return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + "/";
    }
    // The test CA as PEM text (empty for a plain double).
    const std::string& CAText() const { return m_CAText; }
    // A file holding the test CA, written on first use and removed with the
    // double (in-process tests point their clients at it).
    const std::string& CAFile() const;

    // The answer for a path (the target without its query); others get 200 and "{}".
    void Script(const std::string& path, const DoubleAnswer& answer);
    // A responder sees every request first; when it answers true its answer is sent.
    void Respond(std::function<bool(const DoubleRequest&, DoubleAnswer&)> responder);
    void Release();
    // The newest requests (at most DoubleLimits::keptRequests), oldest first.
    std::vector<DoubleRequest> Requests() const;
    // Every request read since the start.
    size_t RequestCount() const;
    int MaxOpen() const { return m_MaxOpen.load(); }
    int Open() const { return m_Open.load(); }
    // Worker threads not yet joined (at most DoubleLimits::connections).
    int Workers() const;

    // Set up before the first request (with DoubleStart::OnStart, before Start()).
    void SetSigning(const DoubleSigning& signing);
    void SetSessionCookie(bool on) { m_SessionCookieOn = on; }
    void SetLimits(const DoubleLimits& limits);
    // "session=<value>", the cookie this double hands out.
    std::string SessionCookie() const { return "session=" + m_SessionValue; }
    // Opened (made when missing) for appending now; false with the reason
    // when it is not a regular file or cannot be opened.
    bool SetRequestLog(const std::string& path, std::string* problem = nullptr);
    void SetRequestLimit(int requests);
    // Files below the folder answer the request paths that name them.
    void ServeFixtures(const std::string& folder);
    // The path's endpoint signs this parameter's value ("" when it signs no value);
    // false when the endpoint takes no signature.
    static bool SignedParameterForPath(const std::string& path, std::string& parameter);

    bool IsStopped() const { return m_Stop.load(); }
    // Written whole (a temporary file renamed into place, never over what is
    // not a regular file); false with the reason in problem when given.
    bool WritePortFile(const std::string& path, std::string* problem = nullptr) const;
    bool WriteCAFile(const std::string& path, std::string* problem = nullptr) const;

private:
    struct Stream;
    typedef std::function<bool(const DoubleRequest&, DoubleAnswer&)> Responder;

    bool MakeCertificates(double lifetimeSeconds);
    bool Listen(int port);
    void Accept();
    void StartWorker(int client);
    void JoinEndedWorkers();
    void Serve(int client);
    void Finish(Stream& stream);
    // Whole, or why the request cannot be answered as asked; a body read holds
    // its bytes of the budget (bodyHeld) until the worker gives them back.
    HttpTestHead ReadRequest(Stream& stream, DoubleRequest& request, size_t& bodyHeld, bool& busy);
    bool TakeBodyBytes(size_t bytes, std::chrono::steady_clock::time_point deadline);
    void GiveBodyBytes(size_t bytes);
    void Keep(const DoubleRequest& request);
    void Answer(Stream& stream, const DoubleRequest& request);
    // A request refused before it was read whole: said, then what the client
    // still sends is read away for a moment, so the answer is not lost to a reset.
    void Refuse(Stream& stream, const DoubleRequest& request, int status);
    void Send(Stream& stream, const DoubleAnswer& answer);
    // "unchecked" without signing settings, "none" when the request takes no
    // signature, else "ok", "bad" or "missing".
    std::string CheckSignatures(const DoubleRequest& request) const;
    void FixtureAnswer(const std::string& path, DoubleAnswer& answer) const;
    void LogRequest(const DoubleRequest& request, int status, const std::string& sig, bool cookieBack);

    bool m_Tls;
    SSL_CTX* m_Context = nullptr;
    std::string m_CAText;
    mutable std::mutex m_CAFileMutex;
    mutable std::string m_CAFile;
    int m_Listener = -1;
    int m_Port = 0;
    int m_PortError = 0;
    std::chrono::steady_clock::time_point m_Deadline;
    std::atomic<bool> m_Stop{false}; // no more accepting
    std::atomic<bool> m_Closing{false}; // Stop() called: delays end early
    std::mutex m_StopMutex;
    bool m_Started = false;
    bool m_Stopped = false;
    std::thread m_Acceptor;

    // The workers by number, and the numbers of those that ended.
    mutable std::mutex m_WorkersMutex;
    std::condition_variable m_WorkerEnded;
    std::map<unsigned long, std::thread> m_Workers;
    std::vector<unsigned long> m_Ended;
    unsigned long m_NextWorker = 0;
    std::mutex m_ClientsMutex;
    std::vector<int> m_Clients; // sockets of the workers still serving

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Released = false;
    DoubleLimits m_Limits;
    std::map<std::string, DoubleAnswer> m_Script;
    // Called outside m_Mutex: a responder replaced meanwhile lives until its last call ends.
    std::shared_ptr<const Responder> m_Responder;
    std::deque<std::pair<DoubleRequest, size_t>> m_Requests; // with the bytes each holds
    size_t m_KeptBytes = 0;
    size_t m_RequestCount = 0;
    // The bytes of the bodies being read or answered, over all connections.
    std::mutex m_BodiesMutex;
    std::condition_variable m_BodiesChanged;
    size_t m_BodiesHeld = 0;
    std::atomic<int> m_Open{0};
    std::atomic<int> m_MaxOpen{0};
    bool m_Signing = false;
    DoubleSigning m_SigningTexts;
    std::atomic<bool> m_SessionCookieOn{true};
    std::string m_SessionValue = MakeSessionValue();
    std::mutex m_LogMutex;
    int m_LogFile = -1;
    int m_RequestLimit = 0;
    std::string m_Fixtures;

    static std::string MakeSessionValue();
};
