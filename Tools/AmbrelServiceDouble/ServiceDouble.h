#pragma once
// A stand-in for the SDK's service on 127.0.0.1, for tests and for the
// ambrel-service-double executable: plain HTTP or TLS with a certificate for
// 127.0.0.1 signed by a test CA made at start (its PEM file is what
// ZORVA_CA_FILE names). Each connection gets a thread, so held answers do not
// block others. Answers follow a per-path script (status, headers, body,
// redirect, delay or hold, reset after the head), then the fixture folder's
// files, then 200 and "{}". Every request is recorded, and the most
// connections open at once is kept.
//
// With signing settings, every "sig" of the signed endpoints and every
// identity secret is checked; a wrong or missing one is answered 403. A
// session cookie is set on the first answer and expected back after that.
// Each request can be logged as one JSON line. Stops after its time limit or
// its request limit, or when destroyed.
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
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

// The texts a request's signatures are checked against (the SDK settings file's).
struct DoubleSigning
{
    std::string appId;
    std::string secretKey;
    std::string constant1;
    std::string constant2;
};

// The value of a query or form parameter, percent escapes decoded; false when absent.
bool DoubleParameter(const DoubleRequest& request, const std::string& name, std::string& value);
// lower(md5 hex(lower(values + app id + secret key + constant 1 + constant 2))).
std::string DoubleSignature(const DoubleSigning& signing, const std::string& values);

class ServiceDouble
{
public:
    // Port 0: one the system picks.
    explicit ServiceDouble(bool tls, double lifetimeSeconds = 20.0, int port = 0) : m_Tls(tls)
    {
        if (tls && !MakeCertificates())
            return;
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof(address);
        if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Listener, 64) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(m_Listener);
            m_Listener = -1;
            return;
        }
        m_Port = ntohs(address.sin_port);
        // Not a number counts as no time at all; a century is as good as for ever.
        const double lifetimeMs =
            lifetimeSeconds > 0.0 ? std::min(lifetimeSeconds, 100.0 * 365 * 86400) * 1000 : 0.0;
        m_Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(lifetimeMs));
        m_Acceptor = std::thread([this] { Accept(); });
    }
    ~ServiceDouble()
    {
        m_Stop = true;
        Release();
        if (m_Acceptor.joinable())
            m_Acceptor.join();
        // A worker can wait without bound in a TLS handshake or a read for a
        // client that never speaks (one driven by the thread now destroying
        // the double): shutting its socket down wakes it with an error.
        {
            std::lock_guard<std::mutex> lock(m_ClientsMutex);
            for (int client : m_Clients)
                shutdown(client, SHUT_RDWR);
        }
        for (std::thread& worker : m_Workers)
            if (worker.joinable())
                worker.join();
        if (m_Listener >= 0)
            close(m_Listener);
        if (m_Context != nullptr)
            SSL_CTX_free(m_Context);
        if (!m_CAFile.empty())
            remove(m_CAFile.c_str());
    }
    ServiceDouble(const ServiceDouble&) = delete;
    ServiceDouble& operator=(const ServiceDouble&) = delete;

    bool IsListening() const { return m_Listener >= 0; }
    std::string Base() const
    {
        return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + "/";
    }
    const std::string& CAFile() const { return m_CAFile; }

    // The answer for a path (the target without its query); others get 200 and "{}".
    void Script(const std::string& path, const DoubleAnswer& answer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Script[path] = answer;
    }
    // A responder sees every request first; when it answers true its answer is sent.
    void Respond(std::function<bool(const DoubleRequest&, DoubleAnswer&)> responder)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Responder = std::move(responder);
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
        m_Changed.notify_all();
    }
    std::vector<DoubleRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    int MaxOpen() const { return m_MaxOpen.load(); }
    int Open() const { return m_Open.load(); }

    // Set up before the first request.
    void SetSigning(const DoubleSigning& signing);
    void SetSessionCookie(bool on) { m_SessionCookieOn = on; }
    // "session=<value>", the cookie this double hands out.
    std::string SessionCookie() const { return "session=" + m_SessionValue; }
    void SetRequestLog(const std::string& path);
    void SetRequestLimit(int requests) { m_RequestLimit = requests; }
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
    bool MakeCertificates()
    {
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        EVP_PKEY* serverKey = EVP_EC_gen("P-256");
        X509* ca = MakeCertificate(caKey, caKey, nullptr, "Service Double Test CA", true);
        X509* server = MakeCertificate(serverKey, caKey, ca, "127.0.0.1", false);
        bool made = ca != nullptr && server != nullptr;
        if (made)
        {
            char path[] = "/tmp/service-double-ca-XXXXXX";
            const int fd = mkstemp(path);
            FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
            made = file != nullptr && PEM_write_X509(file, ca) == 1;
            if (file != nullptr)
                fclose(file);
            m_CAFile = path;
            m_Context = SSL_CTX_new(TLS_server_method());
            made = made && SSL_CTX_use_certificate(m_Context, server) == 1 &&
                   SSL_CTX_use_PrivateKey(m_Context, serverKey) == 1;
        }
        X509_free(ca);
        X509_free(server);
        EVP_PKEY_free(caKey);
        EVP_PKEY_free(serverKey);
        return made;
    }

    static X509* MakeCertificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name, bool authority)
    {
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        static std::atomic<long> serial{1};
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* subject = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1,
                                   -1, 0);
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

    void Accept()
    {
        while (!m_Stop && std::chrono::steady_clock::now() < m_Deadline)
        {
            pollfd waiting{m_Listener, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(m_Listener, nullptr, nullptr);
            if (client >= 0)
            {
                {
                    std::lock_guard<std::mutex> lock(m_ClientsMutex);
                    m_Clients.push_back(client);
                }
                m_Workers.emplace_back([this, client] { Serve(client); });
            }
        }
        m_Stop = true;
        Release();
    }

    struct Stream
    {
        int fd;
        SSL* ssl;
        bool reset = false;
        bool Read(std::string& into)
        {
            pollfd waiting{fd, POLLIN, 0};
            if ((ssl == nullptr || SSL_pending(ssl) == 0) && poll(&waiting, 1, 3000) <= 0)
                return false;
            char buffer[16384];
            const int got = ssl ? SSL_read(ssl, buffer, sizeof(buffer)) : int(recv(fd, buffer, sizeof(buffer), 0));
            if (got <= 0)
                return false;
            into.append(buffer, size_t(got));
            return true;
        }
        bool Write(const std::string& bytes)
        {
            size_t at = 0;
            while (at < bytes.size())
            {
                const int sent = ssl ? SSL_write(ssl, bytes.data() + at, int(bytes.size() - at))
                                     : int(send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL));
                if (sent <= 0)
                    return false;
                at += size_t(sent);
            }
            return true;
        }
    };

    void Serve(int client)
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
        Stream stream{client, nullptr};
        if (m_Tls)
        {
            stream.ssl = SSL_new(m_Context);
            SSL_set_fd(stream.ssl, client);
            if (SSL_accept(stream.ssl) <= 0)
            {
                Finish(stream);
                return;
            }
        }
        // One request per connection keeps the open count equal to the requests in flight.
        DoubleRequest request;
        if (ReadRequest(stream, request))
            Answer(stream, request);
        Finish(stream);
    }

    void Finish(Stream& stream)
    {
        if (stream.ssl != nullptr)
        {
            if (!stream.reset)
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

    bool ReadRequest(Stream& stream, DoubleRequest& request)
    {
        if (!ReadHttpTestRequest([&](std::string& into) { return stream.Read(into); }, request))
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(request);
        if (m_RequestLimit > 0 && int(m_Requests.size()) >= m_RequestLimit)
            m_Stop = true; // this one is still answered
        return true;
    }

    // "unchecked" without signing settings, "none" when the request takes no
    // signature, else "ok", "bad" or "missing".
    std::string CheckSignatures(const DoubleRequest& request) const;
    void FixtureAnswer(const std::string& path, DoubleAnswer& answer) const;
    void LogRequest(const DoubleRequest& request, int status, const std::string& sig, bool cookieBack);

    void Answer(Stream& stream, const DoubleRequest& request)
    {
        DoubleAnswer answer;
        answer.body = "{}";
        const std::string path = request.target.substr(0, request.target.find('?'));
        const std::string sig = CheckSignatures(request);
        bool scripted = false;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            auto found = m_Script.find(path);
            scripted = found != m_Script.end();
            if (scripted)
                answer = found->second;
            else if (m_Responder && !m_Responder(request, answer))
            {
                answer = DoubleAnswer();
                answer.body = "{}";
            }
            if (answer.hold)
                m_Changed.wait(lock, [this] { return m_Released || m_Stop; });
        }
        if (!scripted)
            FixtureAnswer(path, answer);
        if (sig == "bad" || sig == "missing")
        {
            answer = DoubleAnswer();
            answer.status = 403;
            answer.body = "{\"error\":\"signature\"}";
        }
        const bool cookieBack = request.Header("Cookie").find(SessionCookie()) != std::string::npos;
        if (m_SessionCookieOn && !cookieBack)
            answer.headers.emplace_back("Set-Cookie", SessionCookie() + "; Path=/; HttpOnly" +
                                                          (m_Tls ? "; Secure" : ""));
        if (!answer.redirect.empty())
            answer.headers.emplace_back("Location", answer.redirect);
        LogRequest(request, answer.status, sig, cookieBack);
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Double\r\nConnection: close\r\n";
        head += "Content-Length: " + std::to_string(answer.resetAfterHead ? answer.body.size() + 100
                                                                          : answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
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

    bool m_Tls;
    SSL_CTX* m_Context = nullptr;
    std::string m_CAFile;
    int m_Listener = -1;
    int m_Port = 0;
    std::chrono::steady_clock::time_point m_Deadline;
    std::atomic<bool> m_Stop{false};
    std::thread m_Acceptor;
    std::vector<std::thread> m_Workers;
    std::mutex m_ClientsMutex;
    std::vector<int> m_Clients; // sockets of the workers still serving
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Released = false;
    std::map<std::string, DoubleAnswer> m_Script;
    std::function<bool(const DoubleRequest&, DoubleAnswer&)> m_Responder;
    std::vector<DoubleRequest> m_Requests;
    std::atomic<int> m_Open{0};
    std::atomic<int> m_MaxOpen{0};
    bool m_Signing = false;
    DoubleSigning m_SigningTexts;
    bool m_SessionCookieOn = true;
    std::string m_SessionValue = MakeSessionValue();
    std::string m_LogPath;
    std::mutex m_LogMutex;
    int m_RequestLimit = 0;
    std::string m_Fixtures;

    static std::string MakeSessionValue();
};
