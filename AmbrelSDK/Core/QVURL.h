#pragma once
// URL texts as the SDK handles them: the parts that decide where a request
// goes, and percent escapes.
#include <string>

struct QVURLParts
{
    bool valid = false;
    std::string scheme; // lower case
    std::string host;   // lower case, IPv6 without brackets
    int port = 0;       // the scheme's default when none is written (http 80, https 443)

    // Invalid without "scheme://" and a host, or with a bad port.
    static QVURLParts Parse(const std::string& url);
};

// Percent escapes (UTF-8 bytes as "%XX") for what may not stand in a URL:
// controls, space, non-ASCII bytes and " % < > \ ^ ` { | }. Everything else,
// "&", "=", "+", "/" and "?" among it, stays.
std::string QVAddPercentEscapes(const std::string& text);
// The same for one key or value of a query or form: "&", "=", "+" and "#" are
// escaped as well, so the value reaches the server as one field and as
// written ("+" would read as a space, "#" would end the query).
std::string QVAddPercentEscapesToValue(const std::string& text);
