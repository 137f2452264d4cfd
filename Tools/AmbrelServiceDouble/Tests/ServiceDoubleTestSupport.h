#pragma once
// Clients for the stand-in service's own tests: raw requests over plain TCP
// or TLS (sent exactly as written, then the sending side closed, so the
// double never waits for more), the executable started as a child with its
// error output kept, and waits that end as soon as their condition holds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Support/CheckoutPaths.h"

namespace ServiceDoubleTestSupport
{
// Generous: each wait ends as soon as what it waits for holds.
constexpr std::chrono::seconds kPatience{60};

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// What a connection brought back: the bytes, and whether it ended (closed or
// reset) before the patience ran out.
struct Reply
{
    std::string bytes;
    bool ended = false;
    // The status of a well-formed status line, else -1.
    int Status() const
    {
        if (bytes.size() < 12 || bytes.compare(0, 9, "HTTP/1.1 ") != 0)
            return -1;
        for (int i = 9; i < 12; ++i)
            if (bytes[size_t(i)] < '0' || bytes[size_t(i)] > '9')
                return -1;
        return std::atoi(bytes.c_str() + 9);
    }
};

inline bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    return left.count() > 0 && poll(&waiting, 1, int(left.count())) > 0;
}

// Sends the bytes over plain TCP and reads to the end; with closeSending the
// sending side is shut first.
inline Reply SendAndRead(int port, const std::string& bytes, bool closeSending)
{
    Reply reply;
    const int fd = Connect(port);
    if (fd < 0)
        return reply;
    for (size_t at = 0; at < bytes.size();)
    {
        const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
            break; // the double closed early: what it said is still read
        at += size_t(sent);
    }
    if (closeSending)
        shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char buffer[16384];
    while (WaitReadable(fd, deadline))
    {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
        {
            reply.ended = true;
            break;
        }
        reply.bytes.append(buffer, size_t(got));
    }
    close(fd);
    return reply;
}

// Sends the bytes over plain TCP, closes the sending side, and reads to the end.
inline Reply SendPlain(int port, const std::string& bytes)
{
    return SendAndRead(port, bytes, true);
}

// Sends a whole request over plain TCP and reads to the end without closing
// the sending side first: the double closes first, as after every answer, so
// the waiting state of closed connections stays on its side and a flood of
// tens of thousands of requests does not use up this side's local ports.
inline Reply Exchange(int port, const std::string& bytes)
{
    return SendAndRead(port, bytes, false);
}

// The same over TLS (the double's certificate is not checked: these tests
// are about what the double does with what it is sent).
inline Reply SendTls(int port, const std::string& bytes)
{
    Reply reply;
    const int fd = Connect(port);
    if (fd < 0)
        return reply;
    // TLS writes go through write(): a double that closes first must give an
    // error here, not end the test with SIGPIPE.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1)
    {
        for (size_t at = 0; at < bytes.size();)
        {
            const int sent = SSL_write(ssl, bytes.data() + at, int(bytes.size() - at));
            if (sent <= 0)
                break;
            at += size_t(sent);
        }
        // The close notice ends what is sent, as closing the sending side does without TLS.
        SSL_shutdown(ssl);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        char buffer[16384];
        while (SSL_pending(ssl) > 0 || WaitReadable(fd, deadline))
        {
            const int got = SSL_read(ssl, buffer, sizeof(buffer));
            if (got <= 0)
            {
                reply.ended = true;
                break;
            }
            reply.bytes.append(buffer, size_t(got));
        }
    }
    else
        reply.ended = true; // refused in the handshake
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(fd);
    // A SIGPIPE raised meanwhile is taken before the mask is given back.
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE)
    {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return reply;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The executable as a child, its error output going to a file.
struct ServiceProcess
{
    pid_t pid = -1;
    std::string errors;

    ServiceProcess(std::vector<std::string> arguments, const std::string& errorFile) : errors(errorFile)
    {
        arguments.insert(arguments.begin(), ZorvaServiceDoublePath());
        // Made before the fork: the child of a process with threads only execs.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int out = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid = fork();
        if (pid == 0)
        {
            dup2(out, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out);
    }
    ~ServiceProcess()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The wait status once the child ended within the bound; -1 when it did not.
    int Wait(std::chrono::milliseconds bound = kPatience)
    {
        int status = -1;
        const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
        if (!ended)
            return -1;
        pid = -1;
        return status;
    }
    std::string Errors() const { return ReadText(errors); }
};

// Whether the child has ended, leaving it to be waited for.
inline bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The port the executable wrote, once it has (0 if it ended or never did).
inline int WaitForPortFile(const std::string& path, const ServiceProcess& service)
{
    int port = 0;
    WaitUntil([&] {
        std::ifstream(path) >> port;
        return port > 0 || HasEnded(service.pid);
    });
    return port;
}

// Sanitizer reports as they begin, whatever the build.
inline bool HasSanitizerReport(const std::string& errors)
{
    return errors.find("ERROR: AddressSanitizer") != std::string::npos ||
           errors.find("ERROR: LeakSanitizer") != std::string::npos ||
           errors.find("WARNING: ThreadSanitizer") != std::string::npos ||
           errors.find("runtime error:") != std::string::npos;
}
} // namespace ServiceDoubleTestSupport
