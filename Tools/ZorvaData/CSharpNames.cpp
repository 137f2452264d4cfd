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

std::string CSharpStringLiteral(const std::string& text)
{
    static const struct
    {
        const char* character;
        const char* escape;
    } kEscapes[] = {{"\"", "\\\""},          {"\\", "\\\\"},          {"\n", "\\n"},
                    {"\r", "\\r"},            {"\t", "\\t"},            {"\xC2\x85", "\\u0085"},
                    {"\xE2\x80\xA8", "\\u2028"}, {"\xE2\x80\xA9", "\\u2029"}};
    std::string out = "\"";
    for (size_t at = 0; at < text.size();)
    {
        const auto escaped = std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const auto& entry) {
            return text.compare(at, std::strlen(entry.character), entry.character) == 0;
        });
        if (escaped == std::end(kEscapes))
            out += text[at++];
        else
        {
            out += escaped->escape;
            at += std::strlen(escaped->character);
        }
    }
    return out + "\"";
}
