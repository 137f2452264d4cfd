/*
 * Implements text helpers over C strings, std::string and raw byte ranges. Case mapping goes byte
 * by byte through ToLower and ToUpper, and the std::string form of integer parsing hands over to
 * the C-string form. C-string arguments are read without a null check, so callers must pass real
 * strings.
 */
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string ToLowerString(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = ToLower(c);
    return result;
}

std::string ToUpperString(const std::string& text)
{
    std::string result(text);
    ToUpperInPlace(result);
    return result;
}

void ToUpperInPlace(std::string& text)
{
    for (char& c : text)
        c = ToUpper(c);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(ToLower(*a));
        const unsigned char cb = static_cast<unsigned char>(ToLower(*b));
        // Testing ca alone for the end is enough: if only b has ended, the bytes already differ.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return length <= text.size() && text.compare(0, length, prefix) == 0;
}

std::string ConcatCStrings(const char* a, const char* b)
{
    std::string result(a);
    result += b;
    return result;
}

std::string IntToString(SInt32 value, const char* format)
{
    char buffer[255];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::snprintf(buffer, sizeof(buffer), format, value);
#pragma GCC diagnostic pop
    // snprintf cuts the text to fit and returns the length it wanted, so only a negative result
    // means failure.
    return written < 0 ? std::string() : std::string(buffer);
}

SInt32 CStringToInt(const char* text)
{
    // long is 64 bits here; saturate at the int32 bounds as a 32-bit atol would.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<SInt32>(value);
}

SInt32 StringToInt(const std::string& text)
{
    return CStringToInt(text.c_str());
}

std::vector<std::string> Split(const char* bytes, size_t count, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Runs one step past the last byte so that the end closes the final piece; i == count is
    // tested first, so bytes[count] is not read.
    for (size_t i = 0; i <= count; ++i)
    {
        if (i == count || bytes[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(bytes + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}
