#pragma once
// What the stand-in's handlers share when a request goes wrong: a request
// that cannot be taken is answered on its own (400 for what the client sent,
// 500 for a fault of ours), said once on the error output with its path, and
// the service goes on serving everyone else. A request body is read as JSON
// with its nesting bounded, and every text the answers or the state file
// will carry as JSON must be UTF-8.
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/BoundedJson.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

// Where a handler says what went wrong; the error output unless a test listens.
typedef std::function<void(const std::string&)> ServiceProblemLog;

inline void WriteServiceProblem(const std::string& text)
{
    fprintf(stderr, "ambrel-service-double: %s\n", text.c_str());
}

inline std::string RequestPath(const DoubleRequest& request)
{
    return request.target.substr(0, request.target.find('?'));
}

// The reason goes back to the client too: it is about what the client sent.
inline void RefuseRequest(const DoubleRequest& request, const std::string& reason,
                          const ServiceProblemLog& log, DoubleAnswer& answer)
{
    answer = DoubleAnswer();
    answer.status = 400;
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body =
        nlohmann::json{{"error", reason}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    log(request.method + " " + RequestPath(request) + " refused: " + reason);
}

// Runs handle(); whatever it throws is a fault of ours, answered 500 for this
// request alone. The handler's own answer, half made, is never sent.
template <class Handle>
bool AnswerGuarded(const DoubleRequest& request, DoubleAnswer& answer, const ServiceProblemLog& log,
                   Handle&& handle)
{
    std::string fault;
    try
    {
        return handle();
    }
    catch (const std::exception& error)
    {
        fault = error.what();
    }
    catch (...)
    {
        fault = "an unknown exception";
    }
    answer = DoubleAnswer();
    answer.status = 500;
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body = "{\"error\":\"internal\"}";
    log(request.method + " " + RequestPath(request) + " failed: " + fault);
    return true;
}

// The body as JSON; false with the reason when it is not JSON or nests too deep.
inline bool ReadJsonBody(const DoubleRequest& request, nlohmann::json& body, std::string& problem)
{
    std::string reason;
    if (ParseBoundedJson(request.body, body, reason))
        return true;
    problem = JsonNestingDepth(request.body) > kJsonDepthLimit ? "the body " + reason
                                                               : "the body is not JSON: " + reason;
    return false;
}

// Exactly what the JSON writer accepts: a text it would refuse to write would
// end the state file's write or a page's.
inline bool IsUtf8Text(const std::string& text)
{
    try
    {
        (void)nlohmann::json(text).dump();
        return true;
    }
    catch (const nlohmann::json::type_error&)
    {
        return false;
    }
}
