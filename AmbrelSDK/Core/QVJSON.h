#pragma once
// JSON in and out of SDK values. Reading: objects become dictionaries (keys in
// the text's order; a repeated key keeps its first place and its last value),
// arrays arrays, true and false booleans, numbers without a fraction or
// exponent that fit 64 bits integers, other numbers doubles. Text nested
// deeper than the limit, or that is not JSON, fails. Writing: dates and data
// have no JSON form and fail the write; doubles are written in their shortest
// round-trip form, non-finite ones fail. The parser itself stays out of this
// header (it is heavy to compile).
#include <string>
#include <string_view>

#include "AmbrelSDK/Core/QVValue.h"

constexpr int kQVJSONMaxDepth = 64;

// False, value null and the reason in error (when given), for text that does not parse.
bool QVJSONParse(std::string_view text, QVValue& value, std::string* error = nullptr,
                 int maxDepth = kQVJSONMaxDepth);
// False, text empty, for a value that has no JSON form.
bool QVJSONWrite(const QVValue& value, std::string& text);
