#pragma once
// An HTTP/1.1 request as the test servers receive it, and the one reader
// they share: the head up to its blank line (at most 64 KiB, every byte
// counted), the request line and headers, then as much body as
// "Content-Length" announces (at most 16 MiB). A head that cannot be read
// (a request line that is not "METHOD /target HTTP/1.x", a header line
// without a name, a length that is not a whole decimal number) is said to be
// malformed rather than guessed at. The reader takes a callable that appends
// what arrives next to a string and says false when nothing more will come.
#include <cstdlib>
#include <cstring>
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

constexpr size_t kHttpTestHeadLimit = 64 * 1024;
constexpr size_t kHttpTestBodyLimit = 16u << 20;

// What reading a head came to; each but Whole ends the request, the last
// three with the answer they name.
enum class HttpTestHead
{
    Whole,
    Ended, // the connection ended, failed or ran out of time first
    TooLarge, // 431: the head is longer than its limit
    Malformed, // 400
    BodyTooLarge, // 413: "Content-Length" announces more than the body limit
};

namespace HttpTestRequestDetail
{
inline bool IsTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

inline bool IsToken(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsTokenCharacter(c))
            return false;
    return true;
}

// "METHOD /target HTTP/1.x": one space apart, the target without controls or spaces.
inline bool ReadRequestLine(const std::string& line, HttpTestRequest& request)
{
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos)
        return false;
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    const std::string version = line.substr(second + 1);
    if (!IsToken(request.method) || request.target.empty() || request.target[0] != '/' ||
        version.size() != 8 || version.compare(0, 7, "HTTP/1.") != 0 || version[7] < '0' || version[7] > '9')
        return false;
    for (unsigned char c : request.target)
        if (c <= ' ' || c == 0x7f)
            return false;
    return true;
}

// Digits only, and no more than limit: a sign, a space or trailing text is no length.
inline HttpTestHead ReadLength(const std::string& text, size_t limit, size_t& length)
{
    length = 0;
    if (text.empty())
        return HttpTestHead::Malformed;
    for (char c : text)
        if (c < '0' || c > '9')
            return HttpTestHead::Malformed;
    for (char c : text)
    {
        length = length * 10 + size_t(c - '0');
        if (length > limit)
            return HttpTestHead::BodyTooLarge;
    }
    return HttpTestHead::Whole;
}
} // namespace HttpTestRequestDetail

// Reads the head and parses it. Whole: request holds its line and headers,
// request.body what of the body came with the head (never more than
// bodyLength), and bodyLength the length announced (0 without one).
template <class ReadMore>
HttpTestHead ReadHttpTestHead(ReadMore&& readMore, HttpTestRequest& request, size_t& bodyLength,
                              size_t headLimit = kHttpTestHeadLimit, size_t bodyLimit = kHttpTestBodyLimit)
{
    using namespace HttpTestRequestDetail;
    bodyLength = 0;
    std::string bytes;
    size_t headEnd = std::string::npos;
    for (size_t searched = 0;;)
    {
        headEnd = bytes.find("\r\n\r\n", searched);
        if (headEnd != std::string::npos)
            break;
        // A head within the limit has its blank line in the first headLimit + 4 bytes.
        if (bytes.size() >= headLimit + 4)
            return HttpTestHead::TooLarge;
        searched = bytes.size() < 3 ? 0 : bytes.size() - 3;
        if (!readMore(bytes))
            return HttpTestHead::Ended;
    }
    if (headEnd > headLimit)
        return HttpTestHead::TooLarge;
    const std::string head = bytes.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    if (!ReadRequestLine(head.substr(0, lineEnd), request))
        return HttpTestHead::Malformed;
    while (lineEnd != std::string::npos)
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos || !IsToken(line.substr(0, colon)))
            return HttpTestHead::Malformed;
        const size_t valueStart = line.find_first_not_of(" \t", colon + 1);
        const size_t valueEnd = line.find_last_not_of(" \t");
        request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos
                                                                ? std::string()
                                                                : line.substr(valueStart, valueEnd + 1 - valueStart));
    }
    // Every length given must be the same one: two that differ leave the body's end unknown.
    bool announced = false;
    for (const auto& [name, value] : request.headers)
    {
        if (strcasecmp(name.c_str(), "Content-Length") != 0)
            continue;
        size_t length = 0;
        const HttpTestHead read = ReadLength(value, bodyLimit, length);
        if (read != HttpTestHead::Whole)
            return read;
        if (announced && length != bodyLength)
            return HttpTestHead::Malformed;
        announced = true;
        bodyLength = length;
    }
    request.body = bytes.substr(headEnd + 4, bodyLength);
    return HttpTestHead::Whole;
}

// A whole request; false when it ended first or its head is refused.
template <class ReadMore> bool ReadHttpTestRequest(ReadMore&& readMore, HttpTestRequest& request)
{
    size_t length = 0;
    if (ReadHttpTestHead(readMore, request, length) != HttpTestHead::Whole)
        return false;
    while (request.body.size() < length)
        if (!readMore(request.body))
            return false;
    request.body.resize(length); // what came after the body is not this request's
    return true;
}
