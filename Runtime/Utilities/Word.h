#pragma once
// The engine's string helpers. Case folding is ASCII only: bytes outside A-Z and
// a-z are never changed, so UTF-8 text passes through untouched.
#include <cstddef>
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

inline char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string ToLowerString(const std::string& text);
std::string ToUpperString(const std::string& text);
void ToUpperInPlace(std::string& text);

// The difference of the first two case-folded bytes that differ (compared as
// unsigned), else 0.
int StrICmp(const char* a, const char* b);

// An empty prefix always matches.
bool BeginsWith(const std::string& text, const char* prefix);

std::string ConcatCStrings(const char* a, const char* b);

// format takes one int (callers pass "%i"); the result holds at most 254 characters.
std::string IntToString(SInt32 value, const char* format);

// Decimal value as atol reads it on a 32-bit target: leading blanks and a sign
// allowed, reading stops at the first non-digit, 0 when there is none; values
// beyond the int32 range saturate.
SInt32 StringToInt(const std::string& text);
SInt32 CStringToInt(const char* text);

// The pieces between separators, in order; empty pieces are dropped.
std::vector<std::string> Split(const char* bytes, size_t count, char separator);
