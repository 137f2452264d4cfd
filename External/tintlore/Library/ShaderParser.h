#pragma once
// The Tintlore front end: shader text in, parse records out (ParserRecords.h).
// Problems in the text are collected in the ShaderErrors list with their line
// numbers; nothing in a text can crash the parser, stall it or make it allocate
// more than a small multiple of the text. The first syntax error ends a parse.
//
// Main thread only: the current shader name is process-wide.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "External/tintlore/Library/ParserRecords.h"
#include "External/tintlore/Library/ShaderErrors.h"

namespace Tintlore
{
// Parses one text. Null when the grammar failed; otherwise the records, even
// when the text reported errors (check errors.HasErrors()). SubProgram blocks
// with a header meant for another renderer kind are read and dropped.
std::unique_ptr<ParserShader> ParseShaderSource(const char* text, size_t length, int rendererKind,
                                                ShaderErrors& errors);

// The name after Shader in the last text parsed (empty until a parse reads one).
const std::string& GetCurrentShaderName();
void SetCurrentShaderName(const std::string& name);

// One token as the scanner produced it.
struct ShaderToken
{
    int kind;         // a grammar token, a character code, 0 end of input, <0 a byte above 127
    int line;         // the line counter when the token was produced
    bool hasIntValue; // a coded keyword (compare function, blend factor, ...)
    int intValue;
    float floatValue; // numbers
    std::string text; // identifiers, strings (without quotes), bracketed names (without brackets)
};

// Runs the scanner alone over a text, up to and including the token that ends
// the input. Appends the tokens when given a vector; answers their count.
int ScanShaderText(const char* text, size_t length, ShaderErrors& errors, std::vector<ShaderToken>* tokens);
// The grammar's name of a token kind ("SHADER", "IDENTIFIER", "'{'", ...).
const char* GetShaderTokenName(int kind);
} // namespace Tintlore

// Tintlore number text to float: digits accumulated in double precision, no
// exponent; values beyond the float range become infinities.
float ParseFloatText(const char* text);
