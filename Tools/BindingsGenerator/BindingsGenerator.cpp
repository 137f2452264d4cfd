// zorva-bindgen: turns one internal-call table into both halves of the
// script boundary, so that a managed name, a signature or a value type's
// layout cannot differ between them:
//   - a C++ header with the prototypes of the hand-written native bodies,
//   - a C++ source with one Register_<Class>_<Method> per call (each wraps its
//     body so that a raised script exception leaves through a normal return),
//     the registration of the whole table, the value types' layout checks and
//     the table's fingerprint,
//   - a C# source with the extern declarations, the value types' fields and
//     the same fingerprint.
//
// Usage: zorva-bindgen <table> <header> <source> <csharp> <prefix>
// <prefix> names the generated entry points: Register<prefix>InternalCalls,
// k<prefix>InternalCallFingerprint, k<prefix>BoundaryLayouts.
//
// Table syntax (one item per line, '#' starts a comment):
//   namespace <Name>                    managed namespace of what follows (also the call-name prefix)
//   include "<header>"                  a header the generated C++ needs for native types
//   enum <Name>                         a managed enumeration: crosses as a 32-bit int
//   class <Name>                        opens a managed class: its calls follow
//   struct <Name> = <NativeType>        opens a value type crossing in the native type's layout:
//       field [access] <type> <name> = <native member>   its fields in order (public by default),
//                                               then any calls
//   calls, inside a class or struct:
//       [static] <type> <Name>(<params>)        params: [ref|out] <type> <name>, ...
//       [static] <type> <Name> { get; set; }    a property: get_<Name> and/or set_<Name>
//       .ctor(<params>)                         a constructor
//   A call may start with an access word (public, internal, private, protected); public by default.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Param
{
    std::string modifier; // "", "ref" or "out"
    std::string type;
    std::string name;
};

struct Call
{
    std::string access = "public";
    bool isStatic = false;
    bool isConstructor = false;
    std::string property;    // the property name for accessors, else empty
    std::string managedName; // as registered: get_text, .ctor, CompareBaseObjects
    std::string returnType;  // C# spelling
    std::vector<Param> params;
    int line = 0;
};

struct Field
{
    std::string access;
    std::string type;
    std::string name;
    std::string nativeMember;
};

struct TypeBlock
{
    std::string nameSpace;
    std::string name;
    bool isStruct = false;
    std::string nativeType; // structs only
    std::vector<Field> fields;
    std::vector<Call> calls;
};

struct Table
{
    std::vector<std::string> includes;
    std::set<std::string> enums;
    std::vector<TypeBlock> types;
    std::map<std::string, std::string> structNatives; // managed struct name -> native type
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message)
{
    std::cerr << file << ":" << line << ": error: " << message << "\n";
    std::exit(1);
}

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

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
        else
            break;
        rest = Trim(rest.substr(rest.find(words[0]) + words[0].size()));
    }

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

Table ParseTable(const std::string& file)
{
    std::ifstream input(file);
    if (!input)
        Fail(file, 0, "cannot open the table");
    Table table;
    std::string nameSpace = "ZorvaEngine";
    std::string text;
    int line = 0;
    while (std::getline(input, text))
    {
        ++line;
        size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.erase(hash);
        text = Trim(text);
        if (text.empty())
            continue;
        std::vector<std::string> words = Words(text);
        if (words[0] == "namespace" && words.size() == 2)
            nameSpace = words[1];
        else if (words[0] == "include" && words.size() == 2)
            table.includes.push_back(words[1]);
        else if (words[0] == "enum" && words.size() == 2)
            table.enums.insert(words[1]);
        else if (words[0] == "class" && words.size() == 2)
            table.types.push_back(TypeBlock{nameSpace, words[1], false, "", {}, {}});
        else if (words[0] == "struct" && words.size() == 4 && words[2] == "=")
        {
            table.types.push_back(TypeBlock{nameSpace, words[1], true, words[3], {}, {}});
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
                words.erase(words.begin() + 1);
            }
            if (words.size() != 5 || words[3] != "=")
                Fail(file, line, "a field is: field [access] <type> <name> = <native member>");
            table.types.back().fields.push_back(Field{access, words[1], words[2], words[4]});
        }
        else
        {
            if (table.types.empty())
                Fail(file, line, "a call outside a class or struct");
            ParseCall(text, table.types.back(), file, line);
        }
    }

    std::set<std::string> names;
    for (const TypeBlock& block : table.types)
        for (const Call& call : block.calls)
            if (!names.insert(block.nameSpace + "." + block.name + "::" + call.managedName).second)
                Fail(file, call.line, "two calls named " + block.name + "::" + call.managedName +
                                          " (overloads take distinct managed names)");
    return table;
}

// ---------------------------------------------------------------------------
// Type mapping.

const std::map<std::string, std::string>& PrimitiveNatives()
{
    static const std::map<std::string, std::string> types = {
        {"void", "void"},        {"bool", "ScriptingBool"}, {"byte", "UInt8"},   {"sbyte", "SInt8"},
        {"short", "SInt16"},     {"ushort", "UInt16"},      {"char", "UInt16"},  {"int", "SInt32"},
        {"uint", "UInt32"},      {"long", "SInt64"},        {"ulong", "UInt64"}, {"float", "float"},
        {"double", "double"},    {"IntPtr", "void*"},       {"string", "MonoString*"},
        {"object", "MonoObject*"}, {"Type", "MonoReflectionType*"},
    };
    return types;
}

bool IsArray(const std::string& type)
{
    return type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
}

// How a value of a C# type is passed by value to, or returned from, the native body.
std::string NativeValueType(const Table& table, const std::string& type, const std::string& file, int line,
                            bool isReturn)
{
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
    return "MonoObject*"; // a managed class
}

std::string NativeParamType(const Table& table, const Param& param, const std::string& file, int line)
{
    if (param.modifier.empty())
        return NativeValueType(table, param.type, file, line, false);
    auto structNative = table.structNatives.find(param.type);
    if (structNative != table.structNatives.end())
        return structNative->second + "*";
    return NativeValueType(table, param.type, file, line, false) + "*";
}

// C++ type of a field in the managed mirror struct.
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

std::string BodyName(const TypeBlock& block, const Call& call)
{
    std::string method = call.isConstructor ? "_ctor" : call.managedName;
    return block.name + "_" + method;
}

std::string NativeSignature(const Table& table, const Call& call, const std::string& file, bool withNames)
{
    std::vector<std::string> params;
    if (!call.isStatic)
        params.push_back(std::string("MonoObject*") + (withNames ? " self" : ""));
    for (const Param& param : call.params)
        params.push_back(NativeParamType(table, param, file, call.line) + (withNames ? " " + param.name : ""));
    std::string joined;
    for (size_t i = 0; i < params.size(); ++i)
        joined += (i ? ", " : "") + params[i];
    return joined;
}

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


// ---------------------------------------------------------------------------
// Fingerprint: FNV-1a over every managed name, signature and field, in table order.

struct Fingerprint
{
    uint64_t value = 14695981039346656037ull;
    void Add(const std::string& text)
    {
        for (unsigned char c : text + "\n")
        {
            value ^= c;
            value *= 1099511628211ull;
        }
    }
};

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
            std::string text = std::string(call.isStatic ? "static " : "") + call.returnType + " " +
                               call.managedName + "(";
            for (const Param& param : call.params)
                text += param.modifier + " " + param.type + ",";
            fingerprint.Add(text + ")");
        }
    }
    return fingerprint.value;
}

int CallCount(const Table& table)
{
    int count = 0;
    for (const TypeBlock& block : table.types)
        count += static_cast<int>(block.calls.size());
    return count;
}

std::string Hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---------------------------------------------------------------------------
// C++ output.

void WriteHeader(std::ostream& out, const Table& table, const std::string& tableFile, const std::string& prefix)
{
    out << "// Generated by zorva-bindgen from " << tableFile << "; do not edit.\n"
        << "// The native bodies of the table's internal calls, written by hand under Runtime/Export.\n"
        << "#pragma once\n"
        << "#include \"Runtime/Scripting/InternalCallFrame.h\"\n";
    for (const std::string& include : table.includes)
        out << "#include " << include << "\n";
    out << "\n";
    for (const TypeBlock& block : table.types)
        for (const Call& call : block.calls)
            out << NativeValueType(table, call.returnType, tableFile, call.line, true) << " "
                << BodyName(block, call) << "(" << NativeSignature(table, call, tableFile, true) << ");\n";
    out << "\n// Registers every call of the table with the runtime.\n"
        << "void Register" << prefix << "InternalCalls();\n"
        << "extern const UInt64 k" << prefix << "InternalCallFingerprint;\n"
        << "extern const int k" << prefix << "InternalCallCount;\n"
        << "extern const BoundaryFieldLayout k" << prefix << "BoundaryLayouts[];\n"
        << "extern const int k" << prefix << "BoundaryLayoutCount;\n";
}

void WriteWrapper(std::ostream& out, const Table& table, const TypeBlock& block, const Call& call,
                  const std::string& tableFile)
{
    const std::string result = NativeValueType(table, call.returnType, tableFile, call.line, true);
    const std::string body = BodyName(block, call);
    out << "static " << result << " Wrap_" << body << "(" << NativeSignature(table, call, tableFile, true)
        << ")\n{\n    try\n    {\n        return " << body << "(" << ArgumentList(call) << ");\n    }\n"
        << "    catch (const ScriptingExceptionPending&)\n    {\n"
        << (result == "void" ? "        return;\n" : "        return {};\n") << "    }\n}\n\n"
        << "void Register_" << body << "()\n{\n    mono_add_internal_call(\"" << block.nameSpace << "."
        << block.name << "::" << call.managedName << "\", reinterpret_cast<const void*>(&Wrap_" << body
        << "));\n}\n\n";
}

void WriteLayouts(std::ostream& out, const Table& table, const std::string& prefix)
{
    std::vector<std::string> rows;
    for (const TypeBlock& block : table.types)
    {
        if (!block.isStruct)
            continue;
        const std::string mirror = "ManagedLayout_" + block.name;
        out << "// " << block.nameSpace << "." << block.name << " as the C# declaration lays it out.\n"
            << "struct " << mirror << "\n{\n";
        for (const Field& field : block.fields)
            out << "    " << MirrorFieldType(table, field.type) << " " << field.name << ";\n";
        out << "};\n"
            << "static_assert(std::is_trivially_copyable_v<" << block.nativeType << ">, \"" << block.nativeType
            << " crosses the boundary as raw memory\");\n"
            << "static_assert(sizeof(" << mirror << ") == sizeof(" << block.nativeType << "), \"" << block.name
            << " and " << block.nativeType << " differ in size\");\n";
        rows.push_back("{\"" + block.nameSpace + "\", \"" + block.name + "\", nullptr, sizeof(" + block.nativeType +
                       "), 0}");
        for (const Field& field : block.fields)
        {
            out << "static_assert(offsetof(" << mirror << ", " << field.name << ") == offsetof(" << block.nativeType
                << ", " << field.nativeMember << "), \"" << block.name << "." << field.name << " lies elsewhere in "
                << block.nativeType << "\");\n";
            rows.push_back("{\"" + block.nameSpace + "\", \"" + block.name + "\", \"" + field.name + "\", sizeof(" +
                           block.nativeType + "), offsetof(" + block.nativeType + ", " + field.nativeMember + ")}");
        }
        out << "\n";
    }
    out << "const BoundaryFieldLayout k" << prefix << "BoundaryLayouts[] = {\n";
    for (const std::string& row : rows)
        out << "    " << row << ",\n";
    if (rows.empty())
        out << "    {nullptr, nullptr, nullptr, 0, 0},\n";
    out << "};\nconst int k" << prefix << "BoundaryLayoutCount = " << rows.size() << ";\n\n";
}

void WriteSource(std::ostream& out, const Table& table, const std::string& tableFile, const std::string& header,
                 const std::string& prefix)
{
    out << "// Generated by zorva-bindgen from " << tableFile << "; do not edit.\n"
        << "#include \"" << header << "\"\n\n#include <cstddef>\n#include <type_traits>\n\n";
    WriteLayouts(out, table, prefix);

    std::vector<const TypeBlock*> ordered;
    for (const TypeBlock& block : table.types)
        if (!block.calls.empty())
            ordered.push_back(&block);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TypeBlock* a, const TypeBlock* b) { return Lower(a->name) < Lower(b->name); });
    for (const TypeBlock* block : ordered)
        for (const Call& call : block->calls)
            WriteWrapper(out, table, *block, call, tableFile);

    out << "// Classes in alphabetical order, each class's calls in declaration order.\n"
        << "void Register" << prefix << "InternalCalls()\n{\n";
    for (const TypeBlock* block : ordered)
        for (const Call& call : block->calls)
            out << "    Register_" << BodyName(*block, call) << "();\n";
    out << "}\n\nconst UInt64 k" << prefix << "InternalCallFingerprint = " << Hex(ComputeFingerprint(table))
        << "ull;\nconst int k" << prefix << "InternalCallCount = " << CallCount(table) << ";\n";
}

// ---------------------------------------------------------------------------
// C# output.

std::string CSharpParams(const std::vector<Param>& params)
{
    std::string text;
    for (size_t i = 0; i < params.size(); ++i)
        text += (i ? ", " : "") + (params[i].modifier.empty() ? "" : params[i].modifier + " ") + params[i].type +
                " " + params[i].name;
    return text;
}

void WriteCSharpCalls(std::ostream& out, const TypeBlock& block)
{
    const char* attribute = "[MethodImpl(MethodImplOptions.InternalCall)]";
    std::set<std::string> propertiesDone;
    for (const Call& call : block.calls)
    {
        const std::string modifiers = call.access + (call.isStatic ? " static" : "") + " extern ";
        if (call.isConstructor)
        {
            out << "        " << attribute << "\n        " << call.access << " extern " << block.name << "("
                << CSharpParams(call.params) << ");\n";
        }
        else if (!call.property.empty())
        {
            if (!propertiesDone.insert(call.property).second)
                continue;
            std::string type;
            bool hasGet = false, hasSet = false;
            for (const Call& accessor : block.calls)
            {
                if (accessor.property != call.property)
                    continue;
                if (accessor.managedName.compare(0, 4, "get_") == 0)
                {
                    hasGet = true;
                    type = accessor.returnType;
                }
                else
                {
                    hasSet = true;
                    type = accessor.params.back().type;
                }
            }
            out << "        " << modifiers << type << " " << call.property << "\n        {\n";
            if (hasGet)
                out << "            " << attribute << "\n            get;\n";
            if (hasSet)
                out << "            " << attribute << "\n            set;\n";
            out << "        }\n";
        }
        else
        {
            out << "        " << attribute << "\n        " << modifiers << call.returnType << " " << call.managedName
                << "(" << CSharpParams(call.params) << ");\n";
        }
    }
}

void WriteCSharp(std::ostream& out, const Table& table, const std::string& tableFile)
{
    out << "// Generated by zorva-bindgen from " << tableFile << "; do not edit.\n"
        << "using System;\nusing System.Runtime.CompilerServices;\nusing System.Runtime.InteropServices;\n\n";
    std::string tableNamespace;
    for (const TypeBlock& block : table.types)
    {
        if (tableNamespace.empty())
            tableNamespace = block.nameSpace;
        out << "namespace " << block.nameSpace << "\n{\n";
        if (block.isStruct)
        {
            out << "    [StructLayout(LayoutKind.Sequential)]\n    partial struct " << block.name << "\n    {\n";
            for (const Field& field : block.fields)
                out << "        " << field.access << " " << field.type << " " << field.name << ";\n";
        }
        else
            out << "    partial class " << block.name << "\n    {\n";
        WriteCSharpCalls(out, block);
        out << "    }\n}\n\n";
    }
    if (tableNamespace.empty())
        tableNamespace = "ZorvaEngine";
    out << "namespace " << tableNamespace << "\n{\n"
        << "    // Compared at start-up with the engine's copy: a stale assembly shows at once.\n"
        << "    internal static class InternalCallTable\n    {\n"
        << "        public const ulong Fingerprint = " << Hex(ComputeFingerprint(table)) << "UL;\n"
        << "        public const int Count = " << CallCount(table) << ";\n"
        << "        static ulong GetFingerprint() { return Fingerprint; }\n    }\n}\n";
}

// Writes only when the text changed, so unchanged outputs do not rebuild their users.
void WriteIfChanged(const std::string& path, const std::string& text)
{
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
    if (!out)
        Fail(path, 0, "cannot write");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr << "usage: zorva-bindgen <table> <header> <source> <csharp> <prefix>\n";
        return 2;
    }
    const std::string tableFile = argv[1];
    Table table = ParseTable(tableFile);
    std::string shownTable = tableFile.substr(tableFile.find_last_of('/') + 1);

    std::ostringstream header, source, csharp;
    WriteHeader(header, table, shownTable, argv[5]);
    std::string headerPath = argv[2];
    WriteSource(source, table, shownTable, headerPath.substr(headerPath.find_last_of('/') + 1), argv[5]);
    WriteCSharp(csharp, table, shownTable);
    WriteIfChanged(argv[2], header.str());
    WriteIfChanged(argv[3], source.str());
    WriteIfChanged(argv[4], csharp.str());
    return 0;
}
