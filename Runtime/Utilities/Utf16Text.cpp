/*
 * Builds spans that either borrow their units or hold a private copy. m_Owns records which, so
 * that the destructor frees only what the copy constructor allocated.
 */
#include "Runtime/Utilities/Utf16Text.h"

#include <algorithm>

Utf16Text::Utf16Text(const UInt16* characters, SInt32 length)
    : m_Characters(nullptr), m_Length(0), m_Owns(false)
{
    // A negative length is treated as empty too, so m_Length is never below zero.
    if (characters != nullptr && length > 0)
    {
        m_Characters = characters;
        m_Length = length;
    }
}

Utf16Text::Utf16Text(const Utf16Text& other) : m_Characters(nullptr), m_Length(other.m_Length), m_Owns(false)
{
    if (m_Length != 0)
    {
        UInt16* copy = new UInt16[static_cast<size_t>(m_Length)];
        std::copy(other.m_Characters, other.m_Characters + m_Length, copy);
        m_Characters = copy;
        m_Owns = true;
    }
}

Utf16Text::~Utf16Text()
{
    if (m_Owns)
        delete[] m_Characters;
}

PlatformString ToNSString(const char* utf8)
{
    return PlatformString::FromUTF8(utf8).value_or(PlatformString());
}
