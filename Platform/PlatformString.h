#pragma once
// The platform's immutable string object, as handed to the platform's interfaces
// (request headers and the like). It always holds well-formed UTF-8.
#include <optional>
#include <string>

class PlatformString
{
public:
    // The empty string.
    PlatformString() = default;

    // Like the platform's constructor from a UTF-8 C string: nothing when the text
    // is null or is not well-formed UTF-8 (overlong forms, encoded surrogates,
    // values above U+10FFFF, stray or missing trailing bytes).
    static std::optional<PlatformString> FromUTF8(const char* text);

    const char* UTF8String() const { return m_UTF8.c_str(); }
    bool IsEmpty() const { return m_UTF8.empty(); }
    bool operator==(const PlatformString& other) const = default;

private:
    explicit PlatformString(std::string utf8) : m_UTF8(std::move(utf8)) {}

    std::string m_UTF8;
};
