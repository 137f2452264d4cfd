// ambrel-service-double: the service stand-in as a process of its own, for
// tests that drive a whole player against it. Writes its port (and its CA)
// to files once it listens, logs each request as a JSON line, and ends by
// itself after its time or request limit, or on SIGTERM.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "AmbrelSDK/Core/QVSettings.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"
#include "Tools/AmbrelServiceDouble/SocialEndpoints.h"

namespace
{
// A century, as the service itself clamps it: scripts/run asks for a year,
// since a person may keep playing for as long as they like.
const double kLongestLifetimeSeconds = 100.0 * 365 * 86400;

volatile sig_atomic_t g_Signalled = 0;

void OnSignal(int)
{
    g_Signalled = 1;
}

int Usage()
{
    fprintf(stderr,
            "usage: ambrel-service-double --port-file FILE [--plain] [--ca-file FILE] [--settings FILE]\n"
            "       [--log FILE] [--fixtures FOLDER] [--script FILE] [--lifetime SECONDS] [--max-requests N]\n"
            "       [--game-endpoints] [--social-endpoints] [--world FILE [--state FILE]]\n"
            "       [--port N] [--parent-pid PID]\n"
            "  --port listens on N when it is free, else on a free port (and says so).\n"
            "  --parent-pid ends the service soon after that process is gone.\n"
            "  --game-endpoints answers the game services' requests, checking their signatures with the\n"
            "  secrets of --settings.\n"
            "  --social-endpoints plays the Twitter and graph hosts and the SDK's social pages.\n"
            "  --world answers the game services and the interface's pages from a world file (with\n"
            "  --game-endpoints); --state keeps what the player posts there across starts.\n"
            "  --script names a JSON object: path -> {\"status\", \"body\", \"headers\": {name: value},\n"
            "  \"redirect\", \"delayMs\", \"resetAfterHead\"}.\n");
    return 2;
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

bool LoadScript(const std::string& path, ServiceDouble& service, std::string& problem)
{
    std::string text, reason;
    if (!ReadWholeFile(text, path, reason))
    {
        problem = "cannot read the script " + path + ": " + reason;
        return false;
    }
    const nlohmann::json script = nlohmann::json::parse(text, nullptr, false);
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
        service.Script(target, answer);
    }
    return true;
}

bool StartWorld(const GameServiceSecrets& secrets, const std::string& worldFile, const std::string& stateFile,
                std::unique_ptr<ServiceWorld>& world)
{
    world = std::make_unique<ServiceWorld>(secrets);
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

// Whole numbers and seconds as the options give them, the whole text read.
bool ParseCount(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed <= 0 || parsed > INT_MAX)
        return false;
    value = int(parsed);
    return true;
}

bool ParseSeconds(const char* text, double& value)
{
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    // "nan" fails both comparisons.
    if (end == text || *end != '\0' || !(parsed > 0.0 && parsed <= kLongestLifetimeSeconds))
        return false;
    value = parsed;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    bool tls = true, gameEndpoints = false, socialEndpoints = false;
    std::string portFile, caFile, settingsFile, logFile, fixtures, scriptFile;
    std::string worldFile, stateFile;
    double lifetime = 300.0;
    int maxRequests = 1000;
    int port = 0, parentPid = 0;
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
        else if ((option == "--port" || option == "--parent-pid") && hasValue)
        {
            int& value = option == "--port" ? port : parentPid;
            if (!ParseCount(argv[++i], value) || (option == "--port" && value > 65535))
            {
                fprintf(stderr, "ambrel-service-double: %s '%s': expects a whole number of 1 or more%s\n", option.c_str(),
                        argv[i], option == "--port" ? ", at most 65535" : "");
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
        else
            return Usage();
    }
    if (portFile.empty() || lifetime <= 0 || maxRequests <= 0 || (gameEndpoints && settingsFile.empty()) ||
        (!worldFile.empty() && !gameEndpoints) || (!stateFile.empty() && worldFile.empty()))
        return Usage();

    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGPIPE, SIG_IGN);
    std::optional<ServiceDouble> listening;
    listening.emplace(tls, lifetime, port);
    if (!listening->IsListening() && port != 0)
    {
        listening.reset();
        listening.emplace(tls, lifetime, 0);
        if (listening->IsListening())
            fprintf(stderr, "ambrel-service-double: port %d is taken; listening on %d instead\n", port,
                    std::stoi(listening->Base().substr(listening->Base().rfind(':') + 1)));
    }
    ServiceDouble& service = *listening;
    std::unique_ptr<GameServiceEndpoints> endpoints;
    std::unique_ptr<ServiceWorld> world;
    if (!service.IsListening())
    {
        fprintf(stderr, "ambrel-service-double: could not listen on 127.0.0.1\n");
        return 1;
    }
    service.SetRequestLimit(maxRequests);
    if (!logFile.empty())
        service.SetRequestLog(logFile);
    if (!fixtures.empty())
        service.ServeFixtures(fixtures);
    if (!settingsFile.empty())
    {
        QVSettings settings;
        std::string problem;
        const auto secretsOf = [](const QVSettings& read) {
            return GameServiceSecrets{read.GetAppId(), read.GetSecretKey(), read.GetSigningConstant1(),
                                      read.GetSigningConstant2()};
        };
        if (!QVSettings::LoadFromFile(settingsFile, settings, problem))
        {
            fprintf(stderr, "ambrel-service-double: %s\n", problem.c_str());
            return 1;
        }
        service.SetSigning({settings.GetAppId(), settings.GetSecretKey(), settings.GetSigningConstant1(),
                            settings.GetSigningConstant2()});
        if (gameEndpoints)
        {
            endpoints = std::make_unique<GameServiceEndpoints>(secretsOf(settings));
            endpoints->Attach(service);
            if (!worldFile.empty() && !StartWorld(secretsOf(settings), worldFile, stateFile, world))
                return 1;
        }
    }
    if (world != nullptr)
    {
        // The world's answers first; the plain endpoints for the rest.
        GameServiceEndpoints* game = endpoints.get();
        ServiceWorld* played = world.get();
        service.Respond([game, played](const DoubleRequest& request, DoubleAnswer& answer) {
            return played->Respond(request, answer) || game->Respond(request, answer);
        });
    }
    if (socialEndpoints)
    {
        // In front of the game services' endpoints when both are asked for.
        GameServiceEndpoints* game = endpoints.get();
        service.Respond([game](const DoubleRequest& request, DoubleAnswer& answer) {
            return AnswerSocialRequest(SocialEndpointValues(), request, answer) ||
                   (game != nullptr && game->Respond(request, answer));
        });
    }
    std::string problem;
    if (!scriptFile.empty() && !LoadScript(scriptFile, service, problem))
    {
        fprintf(stderr, "ambrel-service-double: %s\n", problem.c_str());
        return 1;
    }
    // The CA first: a reader that sees the port may connect at once.
    if (!caFile.empty() && !service.WriteCAFile(caFile, &problem))
    {
        fprintf(stderr, "ambrel-service-double: could not write the CA file %s: %s\n", caFile.c_str(),
                problem.c_str());
        return 1;
    }
    if (!service.WritePortFile(portFile, &problem))
    {
        fprintf(stderr, "ambrel-service-double: could not write the port file %s: %s\n", portFile.c_str(),
                problem.c_str());
        return 1;
    }
    // A parent that is gone leaves its child to another parent: the service
    // it started serves no one any more. (A process that is not our parent is
    // watched by its id alone.)
    const bool parentIsOurs = parentPid != 0 && getppid() == parentPid;
    const auto parentGone = [parentPid, parentIsOurs] {
        if (parentIsOurs)
            return getppid() != parentPid;
        return parentPid != 0 && kill(parentPid, 0) != 0 && errno == ESRCH;
    };
    while (!service.IsStopped() && g_Signalled == 0 && !parentGone())
        usleep(20000);
    return 0;
}
