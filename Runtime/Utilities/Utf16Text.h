#pragma once
// Utf16Text: a span of UTF-16 code units. Made from a managed string it borrows
// the string's characters without copying (valid only while the string lives);
// a copy owns its own buffer, so it may outlive the call that received the text.
//
// ToNSString: engine text (UTF-8) as the platform's string object; text that is
// missing or not well-formed UTF-8 gives the empty string, never nothing.
#include <string>
#include <utility>

#include "Platform/PlatformString.h"
#include "Runtime/Utilities/BaseTypes.h"

class Utf16Text
{
public:
    // Borrows length units at characters: the shape of a managed string's
    // characters and length. A missing (null) or empty string gives no characters
    // and length 0.
    Utf16Text(const UInt16* characters, SInt32 length);
    Utf16Text(const Utf16Text& other);
    ~Utf16Text();
    Utf16Text& operator=(const Utf16Text&) = delete;

    const UInt16* GetCharacters() const { return m_Characters; }
    SInt32 GetLength() const { return m_Length; }
    bool OwnsCharacters() const { return m_Owns; }

private:
    const UInt16* m_Characters;
    SInt32 m_Length;
    bool m_Owns;
};

PlatformString ToNSString(const char* utf8);
inline PlatformString ToNSString(const std::string& utf8)
{
    return ToNSString(utf8.c_str());
}
// An ordered-map entry with a text key: its key.
template <class Value> PlatformString ToNSString(const std::pair<const std::string, Value>& entry)
{
    return ToNSString(entry.first);
}
