#pragma once
// An HTTP/1.1 request as the test servers receive it, and the one reader
// they share: the head up to its blank line (at most 64 KiB), the request
// line and headers, then as much body as "Content-Length" announces (bodies
// over 16 MiB are not waited for). The reader takes a callable that appends
// what arrives next to a string and says false when nothing more will come.
#include <cstdlib>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

struct HttpTestRequest
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // in the order sent
    std::string body;

    // The first header of that name (any letter case); empty when none.
    std::string Header(const std::string& name) const
    {
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                return value;
        return std::string();
    }
    bool HasHeader(const std::string& name) const
    {
        for (const auto& header : headers)
            if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
                return true;
        return false;
    }
};

template <class ReadMore> bool ReadHttpTestRequest(ReadMore&& readMore, HttpTestRequest& request)
{
    std::string bytes;
    size_t headEnd;
    while ((headEnd = bytes.find("\r\n\r\n")) == std::string::npos)
        if (bytes.size() > 65536 || !readMore(bytes))
            return false;
    const std::string head = bytes.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    while (lineEnd != std::string::npos)
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t valueStart = line.find_first_not_of(' ', colon + 1);
        request.headers.emplace_back(line.substr(0, colon),
                                     valueStart == std::string::npos ? std::string() : line.substr(valueStart));
    }
    const size_t length = size_t(atol(request.Header("Content-Length").c_str()));
    request.body = bytes.substr(headEnd + 4);
    while (request.body.size() < length && length <= (16u << 20))
        if (!readMore(request.body))
            return false;
    return true;
}
