#pragma once
// The game's names table: every fixed text of the game (object, level, key,
// clip and message texts) once, under its constant name. The build writes the
// game's C# constants class from it, and data descriptions name the same texts
// as "$ConstantName", so a text is never typed twice.
//
// Table format (JSON):
//   { "class": "<C# class name>",
//     "names": { "<ConstantName>": "<text>" | ["<text>", ...], ... } }
// A list becomes a static readonly string array; "$Name[i]" in a description
// takes its entry i, and "${Name}" inside a longer text is replaced in place.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct NameTable
{
    std::string className;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> texts;
};

bool ReadNameTableFile(const std::string& path, NameTable& out, std::string& error);
// C# source of the constants class, names in the table's order of keys.
std::string WriteNameClass(const NameTable& table);
// Replaces every string "$Name" or "$Name[i]" in the value with its text; an
// unknown name or an index outside its list is an error naming the reference.
bool ResolveNames(nlohmann::json& value, const NameTable& table, std::string& error);
// A description whose top level holds "names": "<table path>" has its
// references resolved from that table (the key is removed); others are left as they are.
bool ResolveDescriptionNames(nlohmann::json& description, std::string& error);
// A file described as {"name": "<file>", "copyOf": "<earlier file>"} becomes a
// copy of that file's description under its own name (the low-detail copies of
// levels). An unknown or later source is an error.
bool ExpandFileCopies(nlohmann::json& description, std::string& error);
// zorva-data names <out.cs> <table.json>
int RunNamesCommand(const std::string& outFile, const std::string& tablePath);
