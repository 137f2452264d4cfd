#pragma once
// JSON from outside (files, request bodies) read with its nesting bounded:
// the parser and every walker over a value recurse once per level, so a text
// nested tens of thousands deep would end the process on its stack instead
// of being refused.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Deeper than any document this system writes or reads by a wide margin.
constexpr size_t kJsonDepthLimit = 256;

// The deepest nesting of arrays and objects in text (0 for a bare value),
// counted without parsing; brackets inside strings do not count. Stops
// counting once past limit, so a hostile text costs one linear scan.
size_t JsonNestingDepth(std::string_view text, size_t limit = kJsonDepthLimit);

// Parses text as JSON. False with the reason in problem ("is nested deeper
// than 256 levels", or the parser's own message) and value left null.
bool ParseBoundedJson(std::string_view text, nlohmann::json& value, std::string& problem,
                      size_t limit = kJsonDepthLimit);
