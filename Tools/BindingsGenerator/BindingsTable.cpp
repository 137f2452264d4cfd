/*
 * Turns a line-based table of managed classes, structs and calls into a Table, then into C++ type
 * names and signatures built on Mono's types. ParseTable reads the root file and its imports into
 * one shared Table, where fields and calls join the type block opened last, whichever file opened
 * it. The type and signature functions only look things up in that Table, so parsing must be
 * finished first; a call may then use a struct or enum declared further down. Bad input ends the
 * process through Fail, so callers receive no error value to check.
 */
#include "Tools/BindingsGenerator/BindingsTable.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message)
{
    std::cerr << file << ":" << line << ": error: " << message << "\n";
    std::exit(1);
}

namespace
{
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    // Blank text must leave here: substr with npos as its start would throw.
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits on whitespace alone, so punctuation stays attached to its neighbour. The "=" in struct
// and field lines therefore needs a space on both sides to count as a word.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

bool IsAccessWord(const std::string& word)
{
    return word == "public" || word == "internal" || word == "private" || word == "protected";
}

// Splits at every comma, so a type name cannot contain one. Blank text gives no parameters, while
// an empty piece between two commas fails the word count below.
std::vector<Param> ParseParams(const std::string& text, const std::string& file, int line)
{
    std::vector<Param> params;
    std::string inside = Trim(text);
    if (inside.empty())
        return params;
    std::istringstream stream(inside);
    std::string piece;
    while (std::getline(stream, piece, ','))
    {
        std::vector<std::string> words = Words(piece);
        Param param;
        if (!words.empty() && (words[0] == "ref" || words[0] == "out"))
        {
            param.modifier = words[0];
            // Dropping the modifier leaves the same two-word shape for both forms: "ref Vector3 v"
            // becomes "Vector3 v".
            words.erase(words.begin());
        }
        if (words.size() != 2)
            Fail(file, line, "a parameter is [ref|out] <type> <name>: '" + Trim(piece) + "'");
        param.type = words[0];
        param.name = words[1];
        params.push_back(param);
    }
    return params;
}

// Appends one Call to the block, or two for a property with both accessors. Leading modifiers are
// stripped first, then the rest is tried as a constructor, a property and a method, in that order.
void ParseCall(const std::string& text, TypeBlock& block, const std::string& file, int line)
{
    std::string rest = text;
    Call call;
    call.line = line;
    for (;;)
    {
        std::vector<std::string> words = Words(rest);
        if (words.empty())
            Fail(file, line, "empty call");
        if (IsAccessWord(words[0]))
            call.access = words[0];
        else if (words[0] == "static")
            call.isStatic = true;
        else if (words[0] == "override")
            call.isOverride = true;
        else
            break;
        // The word just tested stands at the front of rest, so this cuts exactly that word:
        // "public static int Count()" shrinks to "static int Count()", then to "int Count()".
        // Modifiers may come in either order, and a line holding nothing else ends as an empty
        // call.
        rest = Trim(rest.substr(rest.find(words[0]) + words[0].size()));
    }

    // Tested before the other forms because a constructor has no return type and would fail their
    // two-word check.
    if (rest.compare(0, 5, ".ctor") == 0)
    {
        size_t open = rest.find('('), close = rest.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            Fail(file, line, "a constructor is .ctor(<params>)");
        call.isConstructor = true;
        call.managedName = ".ctor";
        call.returnType = "void";
        call.params = ParseParams(rest.substr(open + 1, close - open - 1), file, line);
        block.calls.push_back(call);
        return;
    }

    // A brace marks a property. "float mass { get; set; }" yields get_mass returning float, and
    // set_mass returning void with one float parameter named value.
    size_t brace = rest.find('{');
    if (brace != std::string::npos)
    {
        std::vector<std::string> head = Words(rest.substr(0, brace));
        if (head.size() != 2)
            Fail(file, line, "a property is <type> <Name> { get; set; }");
        std::string accessors = rest.substr(brace);
        bool hasGet = accessors.find("get;") != std::string::npos;
        bool hasSet = accessors.find("set;") != std::string::npos;
        if (!hasGet && !hasSet)
            Fail(file, line, "a property needs get; or set;");
        // Set before the copies are made, so both accessors carry the property name along with the
        // line, access, static and override settings.
        call.property = head[1];
        if (hasGet)
        {
            Call getter = call;
            getter.managedName = "get_" + head[1];
            getter.returnType = head[0];
            block.calls.push_back(getter);
        }
        if (hasSet)
        {
            Call setter = call;
            setter.managedName = "set_" + head[1];
            setter.returnType = "void";
            setter.params.push_back(Param{"", head[0], "value"});
            block.calls.push_back(setter);
        }
        return;
    }

    // The last ")" closes the list; text after it, such as a semicolon, is not read.
    size_t open = rest.find('('), close = rest.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        Fail(file, line, "a call is [static] <type> <Name>(<params>)");
    std::vector<std::string> head = Words(rest.substr(0, open));
    if (head.size() != 2)
        Fail(file, line, "a call is [static] <type> <Name>(<params>)");
    call.returnType = head[0];
    call.managedName = head[1];
    call.params = ParseParams(rest.substr(open + 1, close - open - 1), file, line);
    block.calls.push_back(call);
}
// Maps built-in C# type names to their native types in call signatures. MirrorFieldType also uses
// it, but handles bool, string, object and IntPtr itself first.
const std::map<std::string, std::string>& PrimitiveNatives()
{
    static const std::map<std::string, std::string> types = {
        {"void", "void"},
        {"bool", "ScriptingBool"},
        {"byte", "UInt8"},
        {"sbyte", "SInt8"},
        {"short", "SInt16"},
        {"ushort", "UInt16"},
        {"char", "UInt16"},
        {"int", "SInt32"},
        {"uint", "UInt32"},
        {"long", "SInt64"},
        {"ulong", "UInt64"},
        {"float", "float"},
        {"double", "double"},
        {"IntPtr", "void*"},
        {"string", "MonoString*"},
        {"object", "MonoObject*"},
        {"Type", "MonoReflectionType*"},
    };
    return types;
}

bool IsArray(const std::string& type)
{
    return type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
}

// How a value of a C# type is passed by value to, or returned from, the native body.

std::string NativeParamType(const Table& table, const Param& param, const std::string& file, int line)
{
    if (param.modifier.empty())
        return NativeValueType(table, param.type, file, line, false);
    // Structs are looked up before the general rule, since NativeValueType rejects a struct that
    // is not a return value. With Vector3 mapped to Vector3f, "ref Vector3" becomes "Vector3f*";
    // "out int" takes the path below and becomes "SInt32*", and "ref string" becomes
    // "MonoString**".
    auto structNative = table.structNatives.find(param.type);
    if (structNative != table.structNatives.end())
        return structNative->second + "*";
    return NativeValueType(table, param.type, file, line, false) + "*";
}

// C++ type of a field in the managed mirror struct.
} // namespace

namespace
{
// Reads one table file into the table; "import" lines read further files,
// named relative to the importing one, in place.
void ParseTableFile(const std::string& file, Table& table, std::set<std::string>& visiting)
{
    std::ifstream input(file);
    if (!input)
        Fail(file, 0, "cannot open the table");
    // The set holds the files now being read, from the root down to this one, so meeting a name
    // again means an import cycle.
    if (!visiting.insert(file).second)
        Fail(file, 0, "the table imports itself");
    // Local to this call: an imported file starts from the default namespace again, and its own
    // namespace line does not affect the importer.
    std::string nameSpace = "ZorvaEngine";
    std::string text;
    int line = 0;
    while (std::getline(input, text))
    {
        ++line;
        // A "#" starts a comment anywhere in a line.
        size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.erase(hash);
        text = Trim(text);
        if (text.empty())
            continue;
        std::vector<std::string> words = Words(text);
        if (words[0] == "namespace" && words.size() == 2)
            nameSpace = words[1];
        else if (words[0] == "import" && words.size() == 2)
        {
            std::string name = words[1];
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            size_t slash = file.find_last_of('/');
            // The folder keeps its slash, so "Math.txt" imported from "Tables/Core.txt" opens
            // "Tables/Math.txt".
            std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
            ParseTableFile(folder + name, table, visiting);
            // Recorded after the nested read, so a file's own imports are listed before it. The
            // root file is not added.
            table.files.push_back(folder + name);
        }
        else if (words[0] == "include" && words.size() == 2)
            table.includes.push_back(words[1]);
        else if (words[0] == "enum" && words.size() == 2)
            table.enums.insert(words[1]);
        else if (words[0] == "class" && words.size() == 2)
        {
            table.types.push_back(TypeBlock{nameSpace, words[1], false, "", {}, {}, file});
        }
        else if (words[0] == "extern" && words.size() == 5 && words[1] == "struct" && words[3] == "=")
            table.structNatives[words[2]] = words[4];
        else if (words[0] == "struct" && words.size() == 4 && words[2] == "=")
        {
            table.types.push_back(TypeBlock{nameSpace, words[1], true, words[3], {}, {}, file});
            table.structNatives[words[1]] = words[3];
        }
        else if (words[0] == "field")
        {
            if (table.types.empty() || !table.types.back().isStruct)
                Fail(file, line, "fields belong to a struct");
            std::string access = "public";
            if (words.size() > 1 && IsAccessWord(words[1]))
            {
                access = words[1];
                // Removing the optional access word gives both forms the same positions: type at
                // 1, name at 2, native member at 4.
                words.erase(words.begin() + 1);
            }
            if (words.size() != 5 || words[3] != "=")
                Fail(file, line, "a field is: field [access] <type> <name> = <native member>");
            table.types.back().fields.push_back(Field{access, words[1], words[2], words[4]});
        }
        else
        {
            // Whatever matched no keyword form is read as a call, so a keyword line with the wrong
            // number of words is reported as a malformed call.
            if (table.types.empty())
                Fail(file, line, "a call outside a class or struct");
            ParseCall(text, table.types.back(), file, line);
        }
    }
    // Leaving the set lets another branch import this file again. It is then read a second time,
    // and any calls in it fail the duplicate check in ParseTable.
    visiting.erase(file);
}
} // namespace

Table ParseTable(const std::string& file)
{
    Table table;
    std::set<std::string> visiting;
    ParseTableFile(file, table, visiting);

    // Checked once all files are in, so a class opened in two places is covered too. Parameters
    // are not part of the key: a type can have one .ctor, and a method written as get_mass clashes
    // with the getter of mass.
    std::set<std::string> names;
    for (const TypeBlock& block : table.types)
        for (const Call& call : block.calls)
            if (!names.insert(block.nameSpace + "." + block.name + "::" + call.managedName).second)
                Fail(block.file, call.line,
                     "two calls named " + block.name + "::" + call.managedName +
                         " (overloads take distinct managed names)");
    return table;
}

std::string NativeValueType(const Table& table, const std::string& type, const std::string& file, int line,
                            bool isReturn)
{
    // Arrays come first so that an array of structs is an object reference and escapes the
    // by-value struct rule below.
    if (IsArray(type))
        return "MonoArray*";
    auto primitive = PrimitiveNatives().find(type);
    if (primitive != PrimitiveNatives().end())
        return primitive->second;
    if (table.enums.count(type))
        return "SInt32";
    auto structNative = table.structNatives.find(type);
    if (structNative != table.structNatives.end())
    {
        if (!isReturn)
            Fail(file, line, "value type " + type + " must cross by ref or out");
        return structNative->second;
    }
    // A name found in no table is taken for a class and raises no error here.
    return "MonoObject*"; // a managed class
}

// Gives types for storage inside a struct, not for passing: a nested struct becomes its own mirror
// type instead of the native one, bool takes one byte, and references become plain pointers.
std::string MirrorFieldType(const Table& table, const std::string& type)
{
    auto structNative = table.structNatives.find(type);
    if (structNative != table.structNatives.end())
        return "ManagedLayout_" + type;
    if (type == "bool")
        return "UInt8";
    if (type == "object" || type == "string" || IsArray(type) || type == "IntPtr")
        return "void*";
    auto primitive = PrimitiveNatives().find(type);
    if (primitive != PrimitiveNatives().end() && type != "void")
        return primitive->second;
    if (table.enums.count(type))
        return "SInt32";
    return "void*"; // a reference to a managed class
}

// The managed name ".ctor" holds a dot, which a C++ identifier cannot, so a constructor of Body
// becomes "Body__ctor".
std::string BodyName(const TypeBlock& block, const Call& call)
{
    std::string method = call.isConstructor ? "_ctor" : call.managedName;
    return block.name + "_" + method;
}

// Joins the native parameter list, with self first for instance calls. Without names it yields
// types only, as in "MonoObject*, SInt32".
std::string NativeSignature(const Table& table, const Call& call, const std::string& file, bool withNames)
{
    std::vector<std::string> params;
    if (!call.isStatic)
        params.push_back(std::string("MonoObject*") + (withNames ? " self" : ""));
    for (const Param& param : call.params)
        params.push_back(NativeParamType(table, param, file, call.line) +
                         (withNames ? " " + param.name : ""));
    std::string joined;
    for (size_t i = 0; i < params.size(); ++i)
        joined += (i ? ", " : "") + params[i];
    return joined;
}

// Must keep the order of NativeSignature, self first and then the parameters, because these names
// are the arguments for that list.
std::string ArgumentList(const Call& call)
{
    std::vector<std::string> names;
    if (!call.isStatic)
        names.push_back("self");
    for (const Param& param : call.params)
        names.push_back(param.name);
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i ? ", " : "") + names[i];
    return joined;
}

namespace
{
struct Fingerprint
{
    uint64_t value = 14695981039346656037ull;
    void Add(const std::string& text)
    {
        // The added newline ends each text, so "ab" then "c" hashes differently from "a" then
        // "bc". Reading bytes as unsigned keeps values above 127 from being sign-extended, and the
        // multiplication wraps at 64 bits by definition.
        for (unsigned char c : text + "\n")
        {
            value ^= c;
            value *= 1099511628211ull;
        }
    }
};
} // namespace

// Covers type, field and call order, names, types, static and ref/out. Parameter names, access,
// override and native names are left out, so changing those keeps the value.
uint64_t ComputeFingerprint(const Table& table)
{
    Fingerprint fingerprint;
    for (const TypeBlock& block : table.types)
    {
        fingerprint.Add((block.isStruct ? "struct " : "class ") + block.nameSpace + "." + block.name);
        for (const Field& field : block.fields)
            fingerprint.Add("field " + field.type + " " + field.name);
        for (const Call& call : block.calls)
        {
            // A static Dot with two ref parameters is hashed as "static float Dot(ref Vector3,ref
            // Vector3,)".
            std::string text =
                std::string(call.isStatic ? "static " : "") + call.returnType + " " + call.managedName + "(";
            for (const Param& param : call.params)
                text += param.modifier + " " + param.type + ",";
            fingerprint.Add(text + ")");
        }
    }
    return fingerprint.value;
}

// A property with both get and set counts as two calls.
int CallCount(const Table& table)
{
    int count = 0;
    for (const TypeBlock& block : table.types)
        count += static_cast<int>(block.calls.size());
    return count;
}

// Leaves a file with identical content untouched, so its timestamp stays and timestamp-based
// builds do not recompile what depends on it.
void WriteIfChanged(const std::string& path, const std::string& text)
{
    // Binary mode here and in the write below keeps newlines untranslated, so the bytes compared
    // are the bytes written.
    std::ifstream existing(path, std::ios::binary);
    if (existing)
    {
        std::ostringstream old;
        old << existing.rdbuf();
        if (old.str() == text)
            return;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A text smaller than the stream's buffer reaches the file only at the
    // close: a full disk shows there.
    out.close();
    if (!out)
        Fail(path, 0, "cannot write");
}
