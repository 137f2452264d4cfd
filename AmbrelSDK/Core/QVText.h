#pragma once
// Texts as the platform's strings see them: the SDK keeps UTF-8, while its
// rules speak of a string's characters and of lower-casing a whole string.
#include <cstddef>
#include <string>

// The whole text lower-cased by Unicode's rules, independent of the device's
// language (so "Ä" becomes "ä" and "İ" becomes "i̇" everywhere). Bytes that are
// not UTF-8 are kept as they are.
std::string QVLowercaseString(const std::string& text);
// The number of characters as the platform's strings count them (UTF-16
// units; a byte that is not UTF-8 counts as one).
size_t QVStringLength(const std::string& text);
