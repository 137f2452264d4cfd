// ambrel-service-double: the service stand-in as a process of its own, for
// tests that drive a whole player against it. Writes its port (and its CA)
// to files once it listens, logs each request as a JSON line, and ends by
// itself after its time or request limit, on SIGTERM, SIGINT or SIGHUP, or
// once the process --parent-pid names is gone. It listens at once but takes
// its first connection only once everything is set up. An input file is read
// only when it is a regular file (a FIFO is never waited on), and its JSON
// only when nested at most 256 deep.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "AmbrelSDK/Core/QVSettings.h"
#include "Platform/BoundedJson.h"
#include "Platform/WholeFile.h"
#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"
#include "Tools/AmbrelServiceDouble/SocialEndpoints.h"

namespace
{
// A century, as the service itself clamps it: scripts/run asks for a year,
// since a person may keep playing for as long as they like.
const double kLongestLifetimeSeconds = 100.0 * 365 * 86400;

int Usage()
{
    fprintf(stderr,
            "usage: ambrel-service-double --port-file FILE [--plain] [--port N] [--ca-file FILE] [--settings FILE]\n"
            "       [--log FILE] [--fixtures FOLDER] [--script FILE] [--lifetime SECONDS] [--max-requests N]\n"
            "       [--game-endpoints] [--social-endpoints] [--world FILE [--state FILE]] [--parent-pid PID]\n"
            "       [--max-connections N] [--handshake-timeout SECONDS] [--request-timeout SECONDS]\n"
            "  --port listens on that port when it is free, else on a free one (said on the error output).\n"
            "  --game-endpoints answers the game services' requests, checking their signatures with the\n"
            "  secrets of --settings.\n"
            "  --social-endpoints plays the Twitter and graph hosts and the SDK's social pages.\n"
            "  --world answers the game services and the interface's pages from a world file (with\n"
            "  --game-endpoints); --state keeps what the player posts there across starts.\n"
            "  --script names a JSON object: path -> {\"status\", \"body\", \"headers\": {name: value},\n"
            "  \"redirect\", \"delayMs\", \"resetAfterHead\"}.\n"
            "  --parent-pid ends the service soon after that process is gone.\n"
            "  --max-connections caps the connections served at once (the next wait); a TLS handshake must\n"
            "  end within --handshake-timeout, a request arrive and its answer be taken within\n"
            "  --request-timeout (5 seconds each unless given).\n");
    return 2;
}

// An input file's JSON: a regular file (never a FIFO that would block the
// start), nested no deeper than the bounded reader allows. The problem names
// the file by what it is for.
bool ReadInputJson(const char* what, const std::string& path, nlohmann::json& value, std::string& problem)
{
    std::string text, reason;
    if (!ReadEntireFile(path, text, reason))
    {
        problem = std::string("cannot read the ") + what + " " + path + ": " + reason;
        return false;
    }
    if (!ParseBoundedJson(text, value, reason))
    {
        problem = std::string("the ") + what + " " + path + " is not JSON it can read: " + reason;
        return false;
    }
    return true;
}

// A member of the wrong kind is refused with its name, never taken for its default.
bool ReadMember(const std::string& target, const nlohmann::json& entry, const char* name,
                nlohmann::json::value_t kind, std::string& problem)
{
    const auto found = entry.find(name);
    if (found == entry.end())
        return true;
    const bool fits = kind == nlohmann::json::value_t::number_integer ? found->is_number_integer()
                                                                       : found->type() == kind;
    if (!fits)
        problem = "the script's entry for " + target + ": \"" + name + "\" is not " +
                  (kind == nlohmann::json::value_t::number_integer ? "a whole number"
                   : kind == nlohmann::json::value_t::string      ? "a string"
                   : kind == nlohmann::json::value_t::boolean     ? "true or false"
                                                                  : "an object");
    return fits;
}

bool LoadScript(const std::string& path, std::vector<std::pair<std::string, DoubleAnswer>>& answers,
                std::string& problem)
{
    nlohmann::json script;
    if (!ReadInputJson("script", path, script, problem))
        return false;
    if (!script.is_object())
    {
        problem = "the script is not a JSON object";
        return false;
    }
    using Kind = nlohmann::json::value_t;
    for (const auto& [target, entry] : script.items())
    {
        if (!entry.is_object())
        {
            problem = "the script's entry for " + target + " is not an object";
            return false;
        }
        if (!ReadMember(target, entry, "status", Kind::number_integer, problem) ||
            !ReadMember(target, entry, "body", Kind::string, problem) ||
            !ReadMember(target, entry, "redirect", Kind::string, problem) ||
            !ReadMember(target, entry, "delayMs", Kind::number_integer, problem) ||
            !ReadMember(target, entry, "resetAfterHead", Kind::boolean, problem) ||
            !ReadMember(target, entry, "headers", Kind::object, problem))
            return false;
        // Read as int only once known to fit: a larger number would wrap.
        const auto within = [&](const char* name, long long lowest, long long highest) {
            const long long value = entry.value(name, lowest);
            if (value >= lowest && value <= highest)
                return true;
            problem = "the script's entry for " + target + ": \"" + name + "\" is not from " +
                      std::to_string(lowest) + " to " + std::to_string(highest);
            return false;
        };
        if ((entry.contains("status") && !within("status", 100, 599)) || !within("delayMs", 0, 3600 * 1000))
            return false;
        DoubleAnswer answer;
        answer.status = entry.value("status", 200);
        answer.body = entry.value("body", std::string("{}"));
        answer.redirect = entry.value("redirect", std::string());
        answer.delayMs = entry.value("delayMs", 0);
        answer.resetAfterHead = entry.value("resetAfterHead", false);
        if (entry.contains("headers"))
            for (const auto& [name, value] : entry["headers"].items())
                if (value.is_string())
                    answer.headers.emplace_back(name, value.get<std::string>());
        answers.emplace_back(target, answer);
    }
    return true;
}

bool LoadSettings(const std::string& path, DoubleSigning& signing, std::string& problem)
{
    std::string text, reason;
    if (!ReadEntireFile(path, text, reason))
    {
        problem = "cannot read the settings file " + path + ": " + reason;
        return false;
    }
    if (JsonNestingDepth(text) > kJsonDepthLimit)
    {
        problem = "the settings file " + path + " is nested deeper than " + std::to_string(kJsonDepthLimit) +
                  " levels";
        return false;
    }
    QVSettings settings;
    if (!QVSettings::LoadFromJSON(text, settings, problem))
    {
        problem += " (" + path + ")";
        return false;
    }
    signing = {settings.GetAppId(), settings.GetSecretKey(), settings.GetSigningConstant1(),
               settings.GetSigningConstant2()};
    return true;
}

bool StartWorld(const DoubleSigning& signing, const std::string& worldFile, const std::string& stateFile,
                std::unique_ptr<ServiceWorld>& world)
{
    world = std::unique_ptr<ServiceWorld>(
        new ServiceWorld(signing));
    std::string problem;
    if (!world->LoadWorld(worldFile, problem) || (!stateFile.empty() && !world->LoadState(stateFile, problem)))
    {
        fprintf(stderr, "ambrel-service-double: %s\n", problem.c_str());
        return false;
    }
    if (!problem.empty())
        fprintf(stderr, "ambrel-service-double: %s\n", problem.c_str());
    return true;
}

// Whole numbers and seconds as the options give them: decimal digits (and
// for seconds a point and more digits), nothing before or after them.
bool ParseCount(const char* text, int& value)
{
    long long parsed = 0;
    if (*text == '\0')
        return false;
    for (const char* at = text; *at != '\0'; ++at)
    {
        if (*at < '0' || *at > '9')
            return false;
        parsed = parsed * 10 + (*at - '0');
        if (parsed > INT_MAX)
            return false;
    }
    if (parsed <= 0)
        return false;
    value = int(parsed);
    return true;
}

bool ParseSeconds(const char* text, double& value)
{
    const char* at = text;
    while (*at >= '0' && *at <= '9')
        ++at;
    const size_t whole = size_t(at - text);
    if (*at == '.')
        for (++at; *at >= '0' && *at <= '9'; ++at)
        {
        }
    // No sign, exponent, hexadecimal, "inf" or "nan"; the digits are read by strtod, which rounds them.
    if (whole == 0 || *at != '\0' || (text[whole] == '.' && text[whole + 1] == '\0'))
        return false;
    const double parsed = strtod(text, nullptr);
    if (!(parsed > 0.0 && parsed <= kLongestLifetimeSeconds))
        return false;
    value = parsed;
    return true;
}

// Gone once it has ended (a zombie counts as gone): a pidfd tells that,
// kill() answers for a pid the system cannot give a pidfd for.
class ProcessWatch
{
public:
    explicit ProcessWatch(pid_t pid) : m_Pid(pid)
    {
#ifdef SYS_pidfd_open
        m_Fd = int(syscall(SYS_pidfd_open, pid, 0));
#endif
    }
    ~ProcessWatch()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    bool IsGone() const
    {
        if (m_Pid <= 0)
            return false;
        if (m_Fd >= 0)
        {
            pollfd ended{m_Fd, POLLIN, 0};
            return poll(&ended, 1, 0) > 0;
        }
        return kill(m_Pid, 0) != 0 && errno == ESRCH;
    }

private:
    pid_t m_Pid;
    int m_Fd = -1;
};

// The stopping signals, held for sigtimedwait() rather than handled: every
// thread starts with them blocked, so none is interrupted by one.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int stop : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, stop);
    return signals;
}

bool StopAsked()
{
    sigset_t pending;
    sigpending(&pending);
    for (int stop : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&pending, stop) == 1)
            return true;
    return false;
}

bool ParseSecondsOption(const char* option, const char* text, int& milliseconds)
{
    double seconds = 0.0;
    if (!ParseSeconds(text, seconds) || seconds > 3600.0)
    {
        fprintf(stderr, "ambrel-service-double: %s '%s': expects seconds above 0, at most 3600\n", option, text);
        return false;
    }
    milliseconds = std::max(1, int(seconds * 1000.0));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    bool tls = true, gameEndpoints = false, socialEndpoints = false;
    std::string portFile, caFile, settingsFile, logFile, fixtures, scriptFile;
    std::string worldFile, stateFile;
    double lifetime = 300.0;
    int maxRequests = 1000, port = 0, parentPid = 0;
    DoubleLimits limits;
    limits.keptRequests = 0; // every request goes to the log file; none is kept in memory
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--plain")
            tls = false;
        else if (option == "--game-endpoints")
            gameEndpoints = true;
        else if (option == "--social-endpoints")
            socialEndpoints = true;
        else if (option == "--port-file" && hasValue)
            portFile = argv[++i];
        else if (option == "--ca-file" && hasValue)
            caFile = argv[++i];
        else if (option == "--settings" && hasValue)
            settingsFile = argv[++i];
        else if (option == "--log" && hasValue)
            logFile = argv[++i];
        else if (option == "--fixtures" && hasValue)
            fixtures = argv[++i];
        else if (option == "--script" && hasValue)
            scriptFile = argv[++i];
        else if (option == "--world" && hasValue)
            worldFile = argv[++i];
        else if (option == "--state" && hasValue)
            stateFile = argv[++i];
        else if (option == "--lifetime" && hasValue)
        {
            if (!ParseSeconds(argv[++i], lifetime))
            {
                fprintf(stderr, "ambrel-service-double: --lifetime '%s': expects seconds above 0, at most %g\n",
                        argv[i], kLongestLifetimeSeconds);
                return 2;
            }
        }
        else if (option == "--max-requests" && hasValue)
        {
            if (!ParseCount(argv[++i], maxRequests))
            {
                fprintf(stderr, "ambrel-service-double: --max-requests '%s': expects a whole number of 1 or more\n",
                        argv[i]);
                return 2;
            }
        }
        else if (option == "--port" && hasValue)
        {
            if (!ParseCount(argv[++i], port) || port > 65535)
            {
                fprintf(stderr, "ambrel-service-double: --port '%s': expects a port from 1 to 65535\n", argv[i]);
                return 2;
            }
        }
        else if (option == "--parent-pid" && hasValue)
        {
            if (!ParseCount(argv[++i], parentPid))
            {
                fprintf(stderr, "ambrel-service-double: --parent-pid '%s': expects a process id\n", argv[i]);
                return 2;
            }
        }
        else if (option == "--max-connections" && hasValue)
        {
            if (!ParseCount(argv[++i], limits.connections) || limits.connections > 4096)
            {
                fprintf(stderr, "ambrel-service-double: --max-connections '%s': expects a whole number from 1 to 4096\n",
                        argv[i]);
                return 2;
            }
        }
        else if (option == "--handshake-timeout" && hasValue)
        {
            if (!ParseSecondsOption("--handshake-timeout", argv[++i], limits.handshakeMs))
                return 2;
        }
        else if (option == "--request-timeout" && hasValue)
        {
            if (!ParseSecondsOption("--request-timeout", argv[++i], limits.requestMs))
                return 2;
            limits.answerMs = limits.requestMs;
        }
        else
            return Usage();
    }
    if (portFile.empty() || lifetime <= 0 || maxRequests <= 0 || (gameEndpoints && settingsFile.empty()) ||
        (!worldFile.empty() && !gameEndpoints) || (!stateFile.empty() && worldFile.empty()))
        return Usage();

    // Blocked before any thread starts, so every thread inherits the mask and
    // the signals wait for the loop below (or a check between start-up steps).
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (parentPid > 0 && parentPid == int(getppid()))
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    const ProcessWatch parent(parentPid);
    // Checked after the death signal is asked for: a parent that ended before is seen here.
    if (parentPid > 0 && (parent.IsGone() || (kill(parentPid, 0) != 0 && errno == ESRCH)))
    {
        fprintf(stderr, "ambrel-service-double: the process %d (--parent-pid) is not running\n", parentPid);
        return 1;
    }

    std::string problem;
    const auto refuse = [](const std::string& why) {
        fprintf(stderr, "ambrel-service-double: %s\n", why.c_str());
        return 1;
    };
    DoubleSigning signing;
    if (!settingsFile.empty() && !LoadSettings(settingsFile, signing, problem))
        return refuse(problem);
    std::vector<std::pair<std::string, DoubleAnswer>> scripted;
    if (!scriptFile.empty() && !LoadScript(scriptFile, scripted, problem))
        return refuse(problem);
    if (StopAsked())
        return 0;

    // Made before the service and so destroyed after it: the service's
    // threads call them until Stop() below has joined every one.
    std::unique_ptr<GameServiceEndpoints> endpoints;
    std::unique_ptr<ServiceWorld> world;
    if (gameEndpoints)
    {
        endpoints = std::unique_ptr<GameServiceEndpoints>(
            new GameServiceEndpoints(signing));
        if (!worldFile.empty() && !StartWorld(signing, worldFile, stateFile, world))
            return 1;
    }
    if (StopAsked())
        return 0;

    // Bodies of megabytes go back to the system once answered, whichever thread
    // held them: with its threshold left to adapt, the allocator would keep
    // them in each thread's arena.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ServiceDouble service(tls, lifetime, port, DoubleStart::OnStart);
    if (!service.IsListening())
        return refuse("could not listen on 127.0.0.1");
    if (service.PortError() == EADDRINUSE)
        fprintf(stderr, "ambrel-service-double: port %d is taken; listening on %d\n", port, service.Port());
    else if (service.PortError() != 0)
        fprintf(stderr, "ambrel-service-double: port %d cannot be used (%s); listening on %d\n", port,
                strerror(service.PortError()), service.Port());
    service.SetLimits(limits);
    service.SetRequestLimit(maxRequests);
    if (!logFile.empty() && !service.SetRequestLog(logFile, &problem))
        return refuse("could not open the request log " + logFile + ": " + problem);
    if (!fixtures.empty())
        service.ServeFixtures(fixtures);
    if (!settingsFile.empty())
        service.SetSigning(signing);
    // One responder: the social hosts (when asked for), then the world's
    // answers, then the plain game endpoints.
    GameServiceEndpoints* game = endpoints.get();
    ServiceWorld* played = world.get();
    if (game != nullptr || played != nullptr || socialEndpoints)
        service.Respond([game, played, socialEndpoints](const DoubleRequest& request, DoubleAnswer& answer) {
            return (socialEndpoints && AnswerSocialRequest(SocialEndpointValues(), request, answer)) ||
                   (played != nullptr && played->Respond(request, answer)) ||
                   (game != nullptr && game->Respond(request, answer));
        });
    for (const auto& [target, answer] : scripted)
        service.Script(target, answer);
    // The CA first: a reader that sees the port may connect at once.
    if (!caFile.empty() && !service.WriteCAFile(caFile, &problem))
        return refuse("could not write the CA file " + caFile + ": " + problem);
    service.Start();
    if (!service.WritePortFile(portFile, &problem))
        return refuse("could not write the port file " + portFile + ": " + problem);
    const timespec tick{0, 100 * 1000 * 1000};
    while (!service.IsStopped())
    {
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            break;
        if (parent.IsGone())
        {
            fprintf(stderr, "ambrel-service-double: the process %d (--parent-pid) is gone; stopping\n", parentPid);
            break;
        }
    }
    service.Stop();
    return 0;
}
