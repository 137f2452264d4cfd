#pragma once
// UTF-8 to UTF-16 conversion for text drawn as glyphs.
//
// Sequences must be well formed by the Unicode standard's table: overlong forms,
// encoded surrogates, values above U+10FFFF and stray trailing bytes make the
// whole input ill-formed (false, empty output). A sequence cut off by the end of
// the input ends the conversion there: the units before it are kept and the
// answer is true.
#include <cstddef>
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

bool Utf8ToUtf16(const char* utf8, size_t length, std::vector<UInt16>& utf16);

inline bool Utf8ToUtf16(const std::string& utf8, std::vector<UInt16>& utf16)
{
    return Utf8ToUtf16(utf8.data(), utf8.size(), utf16);
}
