#pragma once
// The internal-call table of zorva-bindgen: its parsed form, the mapping of
// its C# types to the native types of the bodies, and its fingerprint. The
// table's syntax is described in BindingsGenerator.cpp.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    bool isOverride = false; // overrides an inherited virtual method (ToString)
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
    std::string file; // the table file the block is written in
};

struct Table
{
    std::vector<std::string> includes;
    std::vector<std::string> files; // the imported tables, in import order
    std::set<std::string> enums;
    std::vector<TypeBlock> types;
    std::map<std::string, std::string> structNatives; // managed struct name -> native type
};

// Reports the table's file and line, then exits with status 1.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& message);
Table ParseTable(const std::string& file);

// How a value of a C# type is passed by value to, or returned from, a native body.
std::string NativeValueType(const Table& table, const std::string& type, const std::string& file, int line,
                            bool isReturn);
// The C++ type of a field in the mirror of a managed struct.
std::string MirrorFieldType(const Table& table, const std::string& type);
// <Class>_<Method>, ".ctor" as "_ctor".
std::string BodyName(const TypeBlock& block, const Call& call);
// The body's parameters, "MonoObject* self" first for an instance call.
std::string NativeSignature(const Table& table, const Call& call, const std::string& file, bool withNames);
std::string ArgumentList(const Call& call);

// FNV-1a over every managed name, signature and field, in table order.
uint64_t ComputeFingerprint(const Table& table);
int CallCount(const Table& table);

// Writes only when the text changed, so unchanged outputs do not rebuild
// their users; a write that fails ends the run (Fail).
void WriteIfChanged(const std::string& path, const std::string& text);
