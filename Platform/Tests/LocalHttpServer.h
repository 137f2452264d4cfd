/*
 * Gives download tests a real socket to talk to, with answers chosen by the test. The constructor
 * does the socket setup and then starts Serve, which reads each request through the shared reader,
 * records it, calls the handler and writes the answer. Connections are handled one after another,
 * so a slow answer holds up the next client. The listener and port are set before the thread
 * starts; after that the two threads share the stop flag, which is atomic, and the recorded
 * requests, which are guarded by m_Mutex.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download tests: a thread
// accepts on a port the system picks and answers one request per connection
// (then closes it) with what the test's handler returns. It serves at most a
// given number of requests and lives at most a given time, then stops by
// itself; destruction stops it at once. Requests are recorded for the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Tests/HttpTestRequest.h"

// The test's headers go out after the server's own. With sendLength off, a test can therefore
// announce a "Content-Length" of its own, such as one longer than the body, to imitate a download
// that breaks off.
struct HttpTestResponse
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendLength = true; // without it the body ends when the connection closes
    size_t chunkSize = 0;   // with a delay: the body goes out in pieces of this size
    int chunkDelayMs = 0;
};

class LocalHttpServer
{
public:
    // Runs on the server's thread, so whatever it captures must outlive the server and be guarded
    // if the test uses it meanwhile.
    typedef std::function<HttpTestResponse(const HttpTestRequest&)> Handler;

    explicit LocalHttpServer(Handler handler, int maxRequests = 50, double lifetimeSeconds = 30.0)
        : m_Handler(std::move(handler)), m_MaxRequests(maxRequests), m_Stop(false)
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname then writes the port chosen back
        // into address.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Listener, 16) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            // A failed socket() ends here too, since bind refuses -1. The -1 kept below is what
            // IsListening reports on.
            close(m_Listener);
            m_Listener = -1;
            return;
        }
        m_Port = ntohs(address.sin_port);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(lifetimeSeconds));
        // Started last, once the listener, the port and all members are ready, because Serve uses
        // them at once.
        m_Thread = std::thread([this, deadline] { Serve(deadline); });
    }
    ~LocalHttpServer()
    {
        // The order matters: the flag lets Serve leave its loop, the join waits until it has, and
        // only then is the listener closed, so the thread never polls a closed descriptor. The
        // join can take as long as the read or handler call in progress.
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Listener >= 0)
            close(m_Listener);
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool IsListening() const { return m_Listener >= 0; }
    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }
    std::vector<HttpTestRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

private:
    void Serve(std::chrono::steady_clock::time_point deadline)
    {
        int served = 0;
        while (!m_Stop.load() && served < m_MaxRequests && std::chrono::steady_clock::now() < deadline)
        {
            // The 20 ms limit brings the loop back to its conditions while no client comes, so a
            // stop or the deadline is noticed soon.
            pollfd waiting{m_Listener, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(m_Listener, nullptr, nullptr);
            if (client < 0)
                continue;
            HttpTestRequest request;
            if (ReadRequest(client, request))
            {
                // Only a request read in full counts towards the limit; a client that connects and
                // leaves uses none of it.
                ++served;
                {
                    // Recorded before the answer is sent, so a client that has its answer will
                    // find its request in Requests(). The lock is released before the handler
                    // runs, so the handler may call Requests() itself.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Requests.push_back(request);
                }
                WriteResponse(client, m_Handler(request));
            }
            close(client);
        }
    }

    // Waits at most two seconds for bytes; false when none came or the peer closed.
    bool Receive(int client, std::string& into)
    {
        pollfd waiting{client, POLLIN, 0};
        if (poll(&waiting, 1, 2000) <= 0)
            return false;
        char buffer[16384];
        const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        into.append(buffer, size_t(got));
        return true;
    }

    bool ReadRequest(int client, HttpTestRequest& request)
    {
        return ReadHttpTestRequest([&](std::string& into) { return Receive(client, into); }, request);
    }

    bool Send(int client, const char* bytes, size_t count)
    {
        while (count > 0)
        {
            // Without MSG_NOSIGNAL, a client that hung up early would raise SIGPIPE and end the
            // test process. send may also take only part of the bytes, hence the loop.
            const ssize_t sent = send(client, bytes, count, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            count -= size_t(sent);
        }
        return true;
    }

    void WriteResponse(int client, const HttpTestResponse& response)
    {
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Test\r\nConnection: close\r\n";
        if (response.sendLength)
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        if (!Send(client, head.data(), head.size()))
            return;
        // A body of 10 bytes with a chunkSize of 4 goes out as 4, 4 and 2, with the delay before
        // the second and third. A piece of 0 arises only for an empty body, for which the loop
        // doesn't run.
        const size_t piece = response.chunkSize == 0 ? response.body.size() : response.chunkSize;
        for (size_t at = 0; at < response.body.size() && !m_Stop.load(); at += piece)
        {
            if (at > 0 && response.chunkDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(response.chunkDelayMs));
            if (!Send(client, response.body.data() + at, std::min(piece, response.body.size() - at)))
                return;
        }
        // Tells the client that no more bytes follow, which is the only end mark for a body sent
        // without a length.
        shutdown(client, SHUT_WR);
    }

    Handler m_Handler;
    int m_MaxRequests;
    std::atomic<bool> m_Stop;
    int m_Listener = -1;
    int m_Port = 0;
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::vector<HttpTestRequest> m_Requests;
};
