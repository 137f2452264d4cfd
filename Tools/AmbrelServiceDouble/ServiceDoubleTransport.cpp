// The double's connections: its test CA, the listening socket, one worker
// thread per connection (joined as it ends, at most DoubleLimits::connections
// of them), and every socket operation bounded by a deadline.
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace
{
using Clock = std::chrono::steady_clock;

X509* MakeCertificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name, bool authority,
                      long validDays)
{
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_time_adj_ex(X509_getm_notAfter(certificate), int(validDays), 0, nullptr);
    X509_set_pubkey(certificate, key);
    X509_NAME* subject = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    const char* extensions[][2] = {
        {"basicConstraints", authority ? "critical,CA:TRUE" : "CA:FALSE"},
        {"keyUsage", authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
        {"subjectAltName", authority ? nullptr : "IP:127.0.0.1"},
    };
    for (const auto& extension : extensions)
    {
        if (extension[1] == nullptr)
            continue;
        X509_EXTENSION* made = X509V3_EXT_conf(nullptr, &context, extension[0], extension[1]);
        if (made != nullptr)
        {
            X509_add_ext(certificate, made, -1);
            X509_EXTENSION_free(made);
        }
    }
    if (X509_sign(certificate, signer, EVP_sha256()) == 0)
    {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

std::string PemText(X509* certificate)
{
    BIO* memory = BIO_new(BIO_s_mem());
    std::string text;
    if (memory != nullptr && PEM_write_bio_X509(memory, certificate) == 1)
    {
        char* bytes = nullptr;
        const long length = BIO_get_mem_data(memory, &bytes);
        text.assign(bytes, size_t(length));
    }
    BIO_free(memory);
    return text;
}

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}
} // namespace

// A connection's socket (non-blocking) and TLS session; every operation
// gives up at the deadline the worker sets for the step it is in.
struct ServiceDouble::Stream
{
    int fd = -1;
    SSL* ssl = nullptr;
    bool reset = false;
    Clock::time_point deadline;
    int answerMs = 5000;

    bool Wait(short events) const
    {
        pollfd waiting{fd, events, 0};
        int ready;
        while ((ready = poll(&waiting, 1, MillisecondsUntil(deadline))) < 0 && errno == EINTR)
        {
        }
        return ready > 0;
    }
    // After an SSL call that did not complete: waits for what it needs, false when it failed.
    bool WaitForTls(int result)
    {
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ)
            return Wait(POLLIN);
        if (error == SSL_ERROR_WANT_WRITE)
            return Wait(POLLOUT);
        return false;
    }
    bool Handshake()
    {
        for (;;)
        {
            const int result = SSL_accept(ssl);
            if (result == 1)
                return true;
            if (!WaitForTls(result))
                return false;
        }
    }
    // Appends what comes next, at most most bytes of it.
    bool Read(std::string& into, size_t most = 16384)
    {
        char buffer[16384];
        const size_t wanted = std::min(sizeof(buffer), std::max<size_t>(most, 1));
        for (;;)
        {
            if (ssl != nullptr)
            {
                const int got = SSL_read(ssl, buffer, int(wanted));
                if (got > 0)
                {
                    into.append(buffer, size_t(got));
                    return true;
                }
                if (!WaitForTls(got))
                    return false;
                continue;
            }
            const ssize_t got = recv(fd, buffer, wanted, 0);
            if (got > 0)
            {
                into.append(buffer, size_t(got));
                return true;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !Wait(POLLIN))
                return false;
        }
    }
    bool Write(const std::string& bytes)
    {
        size_t at = 0;
        while (at < bytes.size())
        {
            if (ssl != nullptr)
            {
                const int sent = SSL_write(ssl, bytes.data() + at, int(std::min<size_t>(bytes.size() - at, 1 << 30)));
                if (sent > 0)
                    at += size_t(sent);
                else if (!WaitForTls(sent))
                    return false;
                continue;
            }
            const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent > 0)
                at += size_t(sent);
            else if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !Wait(POLLOUT))
                return false;
        }
        return true;
    }
};

ServiceDouble::ServiceDouble(bool tls, double lifetimeSeconds, int port, DoubleStart start) : m_Tls(tls)
{
    // Not a number counts as no time at all; a century is as good as for ever.
    const double lifetime = lifetimeSeconds > 0.0 ? std::min(lifetimeSeconds, 100.0 * 365 * 86400) : 0.0;
    if (tls && !MakeCertificates(lifetime))
        return;
    if (!Listen(port))
        return;
    m_Deadline = Clock::now() + std::chrono::milliseconds(int64_t(lifetime * 1000));
    if (start == DoubleStart::Now)
        Start();
}

void ServiceDouble::Start()
{
    std::lock_guard<std::mutex> stopping(m_StopMutex);
    if (m_Started || m_Stopped || m_Listener < 0)
        return;
    m_Started = true;
    // Everything set before this line is seen by every worker: each starts after it.
    m_Acceptor = std::thread([this] { Accept(); });
}

ServiceDouble::~ServiceDouble()
{
    Stop();
    if (m_Context != nullptr)
        SSL_CTX_free(m_Context);
    if (m_LogFile >= 0)
        close(m_LogFile);
    if (!m_CAFile.empty())
        remove(m_CAFile.c_str());
}

void ServiceDouble::Stop()
{
    std::lock_guard<std::mutex> stopping(m_StopMutex);
    if (m_Stopped)
        return;
    m_Stopped = true;
    m_Stop = true;
    m_Closing = true;
    Release(); // held answers and delays end
    {
        std::lock_guard<std::mutex> lock(m_BodiesMutex);
        m_BodiesChanged.notify_all(); // and so do waits for room for a body
    }
    if (m_Acceptor.joinable())
        m_Acceptor.join();
    // Closed now, so a client that connects from here on is refused at once
    // instead of waiting in the listen queue for an answer that never comes.
    if (m_Listener >= 0)
        close(m_Listener);
    m_Listener = -1;
    // A worker waiting in a handshake or a read wakes with an end of input;
    // one answering may still send its answer, for a moment: then whatever
    // is left is cut.
    {
        std::lock_guard<std::mutex> lock(m_ClientsMutex);
        for (int client : m_Clients)
            shutdown(client, SHUT_RD);
    }
    {
        std::unique_lock<std::mutex> lock(m_WorkersMutex);
        m_WorkerEnded.wait_for(lock, std::chrono::seconds(1), [this] { return m_Ended.size() == m_Workers.size(); });
    }
    {
        std::lock_guard<std::mutex> lock(m_ClientsMutex);
        for (int client : m_Clients)
            shutdown(client, SHUT_RDWR);
    }
    std::map<unsigned long, std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_WorkersMutex);
        workers.swap(m_Workers);
        m_Ended.clear();
    }
    for (auto& [number, worker] : workers)
        worker.join();
}

bool ServiceDouble::MakeCertificates(double lifetimeSeconds)
{
    // Valid for as long as the double may live, and a day more, so a long
    // session never meets an expired certificate.
    const long validDays = long(std::ceil(lifetimeSeconds / 86400.0)) + 1;
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    X509* ca = MakeCertificate(caKey, caKey, nullptr, "Service Double Test CA", true, validDays);
    X509* server = MakeCertificate(serverKey, caKey, ca, "127.0.0.1", false, validDays);
    bool made = ca != nullptr && server != nullptr;
    if (made)
    {
        m_CAText = PemText(ca);
        m_Context = SSL_CTX_new(TLS_server_method());
        made = !m_CAText.empty() && m_Context != nullptr && SSL_CTX_use_certificate(m_Context, server) == 1 &&
               SSL_CTX_use_PrivateKey(m_Context, serverKey) == 1;
        if (m_Context != nullptr)
            SSL_CTX_set_mode(m_Context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    X509_free(ca);
    X509_free(server);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(serverKey);
    return made;
}

bool ServiceDouble::Listen(int port)
{
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listener < 0)
        return false;
    int on = 1;
    setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    bool bound = bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (!bound && port != 0)
    {
        m_PortError = errno;
        address.sin_port = 0;
        bound = bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    socklen_t length = sizeof(address);
    if (!bound || listen(m_Listener, SOMAXCONN) != 0 ||
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(m_Listener);
        m_Listener = -1;
        return false;
    }
    m_Port = ntohs(address.sin_port);
    return true;
}

void ServiceDouble::Accept()
{
    while (!m_Stop && Clock::now() < m_Deadline)
    {
        JoinEndedWorkers();
        int cap;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            cap = std::max(1, m_Limits.connections);
        }
        {
            // At the cap the next connection waits in the listen queue until a worker ends.
            std::unique_lock<std::mutex> lock(m_WorkersMutex);
            if (int(m_Workers.size() - m_Ended.size()) >= cap)
            {
                m_WorkerEnded.wait_for(lock, std::chrono::milliseconds(20));
                continue;
            }
        }
        pollfd waiting{m_Listener, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0)
            continue;
        const int client = accept4(m_Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0)
            StartWorker(client);
        else if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS)
        {
            // Out of descriptors: the connection stays queued until a worker gives one back.
            std::unique_lock<std::mutex> lock(m_WorkersMutex);
            m_WorkerEnded.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    m_Stop = true;
    Release();
}

void ServiceDouble::StartWorker(int client)
{
    {
        std::lock_guard<std::mutex> lock(m_ClientsMutex);
        m_Clients.push_back(client);
    }
    std::lock_guard<std::mutex> lock(m_WorkersMutex);
    const unsigned long number = m_NextWorker++;
    try
    {
        m_Workers.emplace(number, std::thread([this, client, number] {
                              Serve(client);
                              std::lock_guard<std::mutex> ended(m_WorkersMutex);
                              m_Ended.push_back(number);
                              m_WorkerEnded.notify_all();
                          }));
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the system's limit): this connection is closed,
        // the next ones are taken once workers have ended.
        std::lock_guard<std::mutex> clients(m_ClientsMutex);
        m_Clients.erase(std::remove(m_Clients.begin(), m_Clients.end(), client), m_Clients.end());
        close(client);
    }
}

void ServiceDouble::JoinEndedWorkers()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_WorkersMutex);
        for (unsigned long number : m_Ended)
        {
            auto found = m_Workers.find(number);
            if (found != m_Workers.end())
            {
                ended.push_back(std::move(found->second));
                m_Workers.erase(found);
            }
        }
        m_Ended.clear();
    }
    // Each has said it ended; the join waits only for its last instructions.
    for (std::thread& worker : ended)
        worker.join();
}

int ServiceDouble::Workers() const
{
    std::lock_guard<std::mutex> lock(m_WorkersMutex);
    return int(m_Workers.size());
}

void ServiceDouble::Serve(int client)
{
    // TLS answers go out through write(): a client that hangs up mid-answer
    // must give this thread an error, not end the process with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int open = ++m_Open;
    for (int seen = m_MaxOpen.load(); open > seen && !m_MaxOpen.compare_exchange_weak(seen, open);)
    {
    }
    DoubleLimits limits;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        limits = m_Limits;
    }
    Stream stream;
    stream.fd = client;
    stream.deadline = Clock::now() + std::chrono::milliseconds(limits.handshakeMs);
    if (m_Tls)
    {
        stream.ssl = SSL_new(m_Context);
        if (stream.ssl == nullptr || SSL_set_fd(stream.ssl, client) != 1 || !stream.Handshake())
        {
            Finish(stream);
            return;
        }
    }
    // One request per connection keeps the open count equal to the requests in flight.
    stream.deadline = Clock::now() + std::chrono::milliseconds(limits.requestMs);
    stream.answerMs = limits.answerMs;
    DoubleRequest request;
    size_t bodyHeld = 0;
    bool busy = false;
    const HttpTestHead read = ReadRequest(stream, request, bodyHeld, busy);
    if (busy)
        Refuse(stream, request, 503);
    else if (read == HttpTestHead::Whole)
        Answer(stream, request);
    else if (read == HttpTestHead::TooLarge)
        Refuse(stream, request, 431);
    else if (read == HttpTestHead::Malformed)
        Refuse(stream, request, 400);
    else if (read == HttpTestHead::BodyTooLarge)
        Refuse(stream, request, 413);
    request = DoubleRequest(); // its body is given back with its bytes
    GiveBodyBytes(bodyHeld);
    Finish(stream);
}

void ServiceDouble::Finish(Stream& stream)
{
    if (stream.ssl != nullptr)
    {
        // One try at a close notice; a client that does not take it is not waited for.
        if (!stream.reset && SSL_is_init_finished(stream.ssl))
            SSL_shutdown(stream.ssl);
        SSL_free(stream.ssl);
    }
    if (!stream.reset)
        shutdown(stream.fd, SHUT_RDWR);
    {
        // Taken off the list before the number can be given to another socket.
        std::lock_guard<std::mutex> lock(m_ClientsMutex);
        m_Clients.erase(std::remove(m_Clients.begin(), m_Clients.end(), stream.fd), m_Clients.end());
        close(stream.fd);
    }
    --m_Open;
}

HttpTestHead ServiceDouble::ReadRequest(Stream& stream, DoubleRequest& request, size_t& bodyHeld, bool& busy)
{
    size_t bodyLimit;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        bodyLimit = m_Limits.bodyBytes;
    }
    size_t length = 0;
    const HttpTestHead head = ReadHttpTestHead([&](std::string& into) { return stream.Read(into); }, request, length,
                                               kHttpTestHeadLimit, bodyLimit);
    if (head != HttpTestHead::Whole)
        return head;
    if (length > 0)
    {
        if (!TakeBodyBytes(length, stream.deadline))
        {
            busy = !m_Closing;
            return HttpTestHead::Ended;
        }
        bodyHeld = length;
        // Read to its length exactly: the string never grows past the bytes it holds of the budget.
        request.body.reserve(length);
        while (request.body.size() < length)
            if (!stream.Read(request.body, length - request.body.size()))
                return HttpTestHead::Ended;
    }
    Keep(request);
    return HttpTestHead::Whole;
}

bool ServiceDouble::TakeBodyBytes(size_t bytes, Clock::time_point deadline)
{
    size_t room;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        room = m_Limits.bodiesInFlight;
    }
    std::unique_lock<std::mutex> lock(m_BodiesMutex);
    if (!m_BodiesChanged.wait_until(lock, deadline,
                                    [&] { return m_Closing.load() || m_BodiesHeld + bytes <= room; }) ||
        m_Closing)
        return false;
    m_BodiesHeld += bytes;
    return true;
}

void ServiceDouble::GiveBodyBytes(size_t bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard<std::mutex> lock(m_BodiesMutex);
    m_BodiesHeld -= bytes;
    m_BodiesChanged.notify_all();
}

void ServiceDouble::Keep(const DoubleRequest& request)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_RequestCount;
    size_t bytes = request.method.size() + request.target.size() + request.body.size();
    for (const auto& [name, value] : request.headers)
        bytes += name.size() + value.size();
    if (m_Limits.keptRequests > 0 && bytes <= m_Limits.keptBytes)
    {
        m_Requests.emplace_back(request, bytes);
        m_KeptBytes += bytes;
        while (m_Requests.size() > m_Limits.keptRequests || m_KeptBytes > m_Limits.keptBytes)
        {
            m_KeptBytes -= m_Requests.front().second;
            m_Requests.pop_front();
        }
    }
    if (m_RequestLimit > 0 && m_RequestCount >= size_t(m_RequestLimit))
        m_Stop = true; // this one is still answered
}

void ServiceDouble::Answer(Stream& stream, const DoubleRequest& request)
{
    DoubleAnswer answer;
    answer.body = "{}";
    const std::string path = request.target.substr(0, request.target.find('?'));
    // Checked before any script, responder or fixture sees the request: a
    // refused request must change nothing a responder keeps.
    const std::string sig = CheckSignatures(request);
    if (sig == "bad" || sig == "missing")
    {
        answer.status = 403;
        answer.body = "{\"error\":\"signature\"}";
    }
    else
    {
        bool scripted = false;
        std::shared_ptr<const Responder> responder;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto found = m_Script.find(path);
            scripted = found != m_Script.end();
            if (scripted)
                answer = found->second;
            else
                responder = m_Responder;
        }
        if (responder != nullptr)
        {
            // A responder's fault costs its one request, never the service
            // and every request after it.
            bool answered = false;
            try
            {
                answered = (*responder)(request, answer);
            }
            catch (const std::exception& fault)
            {
                fprintf(stderr, "ambrel-service-double: answering %s %s failed: %s\n", request.method.c_str(),
                        path.c_str(), fault.what());
                answer = DoubleAnswer();
                answer.status = 500;
                answer.body = "{\"error\":\"fault\"}";
                answered = true;
            }
            if (!answered)
            {
                answer = DoubleAnswer();
                answer.body = "{}";
            }
        }
        if (answer.hold)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_Released || m_Stop; });
        }
        if (!scripted)
            FixtureAnswer(path, answer);
    }
    const bool cookieBack = request.Header("Cookie").find(SessionCookie()) != std::string::npos;
    if (m_SessionCookieOn && !cookieBack)
        answer.headers.emplace_back("Set-Cookie",
                                    SessionCookie() + "; Path=/; HttpOnly" + (m_Tls ? "; Secure" : ""));
    if (!answer.redirect.empty())
        answer.headers.emplace_back("Location", answer.redirect);
    LogRequest(request, answer.status, sig, cookieBack);
    if (answer.delayMs > 0)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait_for(lock, std::chrono::milliseconds(answer.delayMs), [this] { return m_Closing.load(); });
    }
    Send(stream, answer);
}

void ServiceDouble::Refuse(Stream& stream, const DoubleRequest& request, int status)
{
    DoubleAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body = status == 431   ? "{\"error\":\"the request head is too large\"}"
                  : status == 413 ? "{\"error\":\"the request body is too large\"}"
                  : status == 503 ? "{\"error\":\"busy\"}"
                                  : "{\"error\":\"the request cannot be read\"}";
    LogRequest(request, status, "unchecked", false);
    Send(stream, answer);
    // Read away (and drop) what the client still sends, for a moment: a
    // close with unread bytes resets the connection, and the client could
    // lose the answer with it.
    if (stream.ssl == nullptr)
        shutdown(stream.fd, SHUT_WR);
    stream.deadline = Clock::now() + std::chrono::milliseconds(std::min(stream.answerMs, 1000));
    std::string ignored;
    for (size_t read = 0; read < (64u << 20) && stream.Read(ignored); read += ignored.size())
        ignored.clear();
}

void ServiceDouble::Send(Stream& stream, const DoubleAnswer& answer)
{
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Double\r\nConnection: close\r\n";
    head += "Content-Length: " +
            std::to_string(answer.resetAfterHead ? answer.body.size() + 100 : answer.body.size()) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    stream.deadline = Clock::now() + std::chrono::milliseconds(stream.answerMs);
    if (!stream.Write(head))
        return;
    if (answer.resetAfterHead)
    {
        // An abortive close once the client had time to read the head: the
        // connection is reset mid-body.
        stream.Write(answer.body);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        linger hard{1, 0};
        setsockopt(stream.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        stream.reset = true;
        return;
    }
    stream.Write(answer.body);
}
