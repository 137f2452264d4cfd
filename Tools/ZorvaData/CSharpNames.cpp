#include "Tools/ZorvaData/CSharpNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

bool IsCSharpKeyword(const std::string& word)
{
    // Sorted, for the search below; the last four are the compiler's own.
    static const char* const kKeywords[] = {
        "__arglist", "__makeref", "__reftype", "__refvalue", "abstract", "as", "base", "bool", "break", "byte",
        "case", "catch", "char", "checked", "class", "const", "continue", "decimal", "default", "delegate", "do",
        "double", "else", "enum", "event", "explicit", "extern", "false", "finally", "fixed", "float", "for",
        "foreach", "goto", "if", "implicit", "in", "int", "interface", "internal", "is", "lock", "long",
        "namespace", "new", "null", "object", "operator", "out", "override", "params", "private", "protected",
        "public", "readonly", "ref", "return", "sbyte", "sealed", "short", "sizeof", "stackalloc", "static",
        "string", "struct", "switch", "this", "throw", "true", "try", "typeof", "uint", "ulong", "unchecked",
        "unsafe", "ushort", "using", "virtual", "void", "volatile", "while"};
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), word,
                              [](const auto& a, const auto& b) { return std::string(a) < std::string(b); });
}

bool IsCSharpBuiltInType(const std::string& word)
{
    static const char* const kTypes[] = {"bool",   "byte",  "char", "decimal", "double", "float", "int", "long",
                                         "object", "sbyte", "short", "string", "uint",   "ulong", "ushort"};
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* type) { return word == type; });
}

namespace
{
// Every character that ends a line in C# source, each with its escape.
struct LineEnd
{
    const char* character;
    const char* escape;
};
const LineEnd kLineEnds[] = {{"\n", "\\n"},
                             {"\r", "\\r"},
                             {"\xC2\x85", "\\u0085"},
                             {"\xE2\x80\xA8", "\\u2028"},
                             {"\xE2\x80\xA9", "\\u2029"}};

// Appends the character at text[at] (a line end escaped), and answers the
// position after it.
size_t AppendEscapingLineEnds(const std::string& text, size_t at, std::string& out)
{
    for (const LineEnd& end : kLineEnds)
    {
        const size_t length = std::strlen(end.character);
        if (text.compare(at, length, end.character) == 0)
        {
            out += end.escape;
            return at + length;
        }
    }
    out += text[at];
    return at + 1;
}
} // namespace

std::string CSharpCommentText(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();)
        at = AppendEscapingLineEnds(text, at, out);
    return out;
}

std::string CSharpStringLiteral(const std::string& text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();)
    {
        const char c = text[at];
        if (c == '"' || c == '\\' || c == '\t')
        {
            out += c == '"' ? "\\\"" : c == '\\' ? "\\\\" : "\\t";
            ++at;
        }
        else
            at = AppendEscapingLineEnds(text, at, out);
    }
    return out + "\"";
}
