/*
 * Splits absolute URLs into scheme, host and port, and percent-escapes text for use in URLs. Parse
 * sets valid only at its end; an early return can leave some parts filled in, so callers must test
 * valid first.
 */
#include "AmbrelSDK/Core/QVURL.h"

#include <cstring>

namespace
{
// Changes ASCII letters only, so the result does not depend on the device's language.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}
} // namespace

QVURLParts QVURLParts::Parse(const std::string& url)
{
    QVURLParts parts;
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0)
        return parts;
    parts.scheme = Lower(url.substr(0, colon));
    for (char c : parts.scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return parts;
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drops user information, up to the last "@".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string port;
    // Brackets let a host contain colons: "[a:b]:81" gives host "a:b" and port 81.
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return parts;
        parts.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size())
        {
            if (authority[close + 1] != ':')
                return parts;
            port = authority.substr(close + 2);
        }
    }
    else
    {
        const size_t portColon = authority.find(':');
        parts.host = authority.substr(0, portColon);
        if (portColon != std::string::npos)
            port = authority.substr(portColon + 1);
    }
    parts.host = Lower(parts.host);
    if (parts.host.empty())
        return parts;
    if (!port.empty())
    {
        // The limit of five digits keeps stoi from overflowing before the range test.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return parts;
        parts.port = std::stoi(port);
        if (parts.port < 1 || parts.port > 65535)
            return parts;
    }
    else
        parts.port = parts.scheme == "https" ? 443 : parts.scheme == "http" ? 80 : 0;
    parts.valid = true;
    return parts;
}

namespace
{
std::string Escaped(const std::string& text, const char* alsoEscaped)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
    {
        // Works on bytes, so "ä" becomes "%C3%A4". "%" is escaped too: "%20" turns into "%2520",
        // so text must not be escaped twice. A zero byte is caught by the first test; strchr would
        // match it to the list's end.
        if (c <= 0x20 || c >= 0x7F || strchr("\"%<>\\^`{|}", c) != nullptr || strchr(alsoEscaped, c) != nullptr)
        {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
        else
            out += char(c);
    }
    return out;
}
} // namespace

std::string QVAddPercentEscapes(const std::string& text)
{
    return Escaped(text, "");
}

std::string QVAddPercentEscapesToValue(const std::string& text)
{
    // Also escapes the marks that separate form fields or start a fragment, and "+", which form
    // decoding reads as a space: "a+b=c" becomes "a%2Bb%3Dc".
    return Escaped(text, "&=+#");
}
