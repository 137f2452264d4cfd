#pragma once
// Names the data tool writes into generated C#: the compiler reserves its
// keywords ("class", "int", "this", ...), so a table that names a class,
// constant, field or method so would write C# that does not compile.
#include <string>

// True for a word the C# compiler reserves in every position (not the
// contextual words such as "var" or "value", which stay usable as names).
bool IsCSharpKeyword(const std::string& word);
// The longest name the C# compiler (mcs) takes: a longer one is refused as
// "Identifier too long", so a table must not give one.
constexpr size_t kLongestCSharpName = 512;
// True for a keyword that names a built-in type ("int", "object", "string",
// ...), which a type may be written as.
bool IsCSharpBuiltInType(const std::string& word);

// The text as a C# string literal, its characters unchanged: quotes and
// backslashes escaped, and every character that ends a line in C# source
// (the line feed and carriage return, and U+0085, U+2028 and U+2029, which
// mcs takes as line ends too) written as an escape, since a literal may not
// hold a line end. The text is UTF-8.
std::string CSharpStringLiteral(const std::string& text);

// The text for a line comment of generated C#: the characters that end a line
// escaped as in a literal (a file name may hold one), the rest unchanged.
std::string CSharpCommentText(const std::string& text);

// The opening line of a C# file generated from a table: where it comes from,
// and that the table is the one to edit.
std::string GeneratedFileHeading(const std::string& source);

// Writes a generated C# file, unless it already holds the code: an unchanged
// file keeps its time, so the assembly is not rebuilt for nothing. False,
// with "zorva-data: cannot write <file>" on stderr, when the write fails.
bool WriteGeneratedFile(const std::string& file, const std::string& code);
