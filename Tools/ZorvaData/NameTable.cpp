/*
 * Reads a JSON table of named texts and uses it in two ways: as C# source holding the constants,
 * and as replacements for "$" references inside a JSON description. Both ways begin with
 * ReadNameTableFile, so neither goes on from a table that failed its checks. ResolveNames walks a
 * description depth first and hands strings holding "${" to ResolveEmbedded, which calls it back
 * for the one name between the braces. Copies of described files are expanded separately and need
 * no table. A failure puts its reason in error, and the value being changed may by then be partly
 * done.
 */
#include "Tools/ZorvaData/NameTable.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "Platform/BoundedJson.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/CSharpNames.h"

using nlohmann::json;

namespace
{
// A name the C# compiler takes as one of its own (not a keyword).
bool IsIdentifier(const std::string& name)
{
    // The empty test must come before name[0] is read, and the casts are needed because isalpha
    // and isalnum are undefined for a negative char.
    if (name.empty() || !(isalpha((unsigned char)name[0]) || name[0] == '_') || IsCSharpKeyword(name) ||
        name.size() > kLongestCSharpName)
        return false;
    for (char c : name)
        if (!(isalnum((unsigned char)c) || c == '_'))
            return false;
    return true;
}

} // namespace

// Out keeps its old content until "class" and "names" have the right form; a bad entry after that
// leaves it partly filled, so it is to be used only when the answer is true.
bool ReadNameTableFile(const std::string& path, NameTable& out, std::string& error)
{
    std::string text, problem;
    if (!ReadWholeFile(text, path, problem))
    {
        error = "cannot read the names table " + path + ": " + problem;
        return false;
    }
    // A name given twice would silently keep only its last text: refused.
    std::vector<std::set<std::string>> openObjects;
    std::string repeated;
    // The parsed object keeps one value per key, so a repeat can only be seen during parsing. Each
    // open object has its own key set on the stack: {"a": {"x": 1}, "b": {"x": 2}} passes, while
    // {"x": 1, "x": 2} fails its second insert. Answering true keeps every parsed value.
    json::parser_callback_t noteKeys = [&](int, json::parse_event_t event, json& parsed)
    {
        if (event == json::parse_event_t::object_start)
            openObjects.emplace_back();
        else if (event == json::parse_event_t::object_end && !openObjects.empty())
            openObjects.pop_back();
        else if (event == json::parse_event_t::key && !openObjects.empty() && repeated.empty() &&
                 !openObjects.back().insert(parsed.get<std::string>()).second)
            repeated = parsed.get<std::string>();
        return true;
    };
    // The parser recurses once per level: a deep text is refused before it.
    if (JsonNestingDepth(text) > kJsonDepthLimit)
    {
        error = path + " is nested deeper than " + std::to_string(kJsonDepthLimit) + " levels";
        return false;
    }
    // The parser's own reason, as the other tables' readers give it: "not a
    // JSON object" would be wrong of a table that holds a number too large.
    json table;
    try
    {
        table = json::parse(text, noteKeys);
    }
    catch (const json::exception& failure)
    {
        error = path + " is not valid JSON (" + failure.what() + ")";
        return false;
    }
    if (!table.is_object())
    {
        error = path + " is not a JSON object";
        return false;
    }
    if (!repeated.empty())
    {
        error = path + ": \"" + repeated + "\" is given twice";
        return false;
    }
    // The contains test comes first because operator[] on a table that is not const would add a
    // null member for a missing key.
    if (!table.contains("class") || !table["class"].is_string() || !IsIdentifier(table["class"].get<std::string>()))
    {
        error = path + ": \"class\" must name the C# class (a name of letters, digits and _ up to " +
                std::to_string(kLongestCSharpName) + " characters, not a keyword)";
        return false;
    }
    if (!table.contains("names") || !table["names"].is_object())
    {
        error = path + ": \"names\" must be an object";
        return false;
    }
    out = NameTable();
    out.className = table["class"].get<std::string>();
    for (auto it = table["names"].begin(); it != table["names"].end(); ++it)
    {
        // The class's own name is its constructor's in C#, never a member's.
        if (!IsIdentifier(it.key()) || it.key() == out.className)
        {
            error = path + ": \"" + it.key() + "\" is not a constant name" +
                    (IsCSharpKeyword(it.key()) ? " (a C# keyword)" : "") +
                    (it.key().size() > kLongestCSharpName
                         ? " (longer than the " + std::to_string(kLongestCSharpName) + " characters of a C# name)"
                         : "") +
                    (it.key() == out.className ? " (the class's own name)" : "");
            return false;
        }
        if (it.value().is_string())
        {
            out.texts[it.key()] = it.value().get<std::string>();
            continue;
        }
        // A value that is no array leaves this false and skips the loop; an empty array passes as
        // a list without entries.
        bool allTexts = it.value().is_array();
        if (allTexts)
            for (const json& entry : it.value())
                allTexts = allTexts && entry.is_string();
        if (!allTexts)
        {
            error = path + ": \"" + it.key() + "\" must be a text or a list of texts";
            return false;
        }
        std::vector<std::string>& list = out.lists[it.key()];
        for (const json& entry : it.value())
            list.push_back(entry.get<std::string>());
    }
    return true;
}

// Texts come before lists, each in the sorted order of its map, so the order in the JSON file has
// no effect. The class and constant names are written as they stand and rely on ReadNameTableFile
// having limited them to identifiers.
std::string WriteNameClass(const NameTable& table)
{
    std::string out = "// Written by zorva-data names from the game's names table; edit the table, not this file.\n";
    out += "public static class " + table.className + "\n{\n";
    for (const auto& entry : table.texts)
        out += "    public const string " + entry.first + " = " + CSharpStringLiteral(entry.second) + ";\n";
    for (const auto& entry : table.lists)
    {
        out += "    public static readonly string[] " + entry.first + " = {";
        // Entries a and b give { "a", "b" }, and an empty list gives { }.
        for (size_t i = 0; i < entry.second.size(); ++i)
            out += std::string(i == 0 ? " " : ", ") + CSharpStringLiteral(entry.second[i]);
        out += " };\n";
    }
    return out + "}\n";
}

// "${Name}" inside a longer text: each is replaced by its text.
static bool ResolveEmbedded(json& value, const NameTable& table, std::string& error)
{
    // The search runs over this copy of the original, so a replacement that itself holds "${" is
    // not expanded again.
    const std::string text = value.get<std::string>();
    std::string out;
    size_t at = 0;
    while (true)
    {
        const size_t open = text.find("${", at);
        if (open == std::string::npos)
            break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos)
        {
            error = "\"" + text + "\" opens a name it does not close";
            return false;
        }
        // In "Go ${Door}!" open is 3 and close is 9, so the 9 - 3 - 2 = 4 characters from 5 on
        // make "$Door"; the search then goes on at 10, and "!" is added after the loop.
        json part = "$" + text.substr(open + 2, close - open - 2);
        // "${}" leaves just "$", which ResolveNames would let through as plain text. The test for
        // a second "${" keeps that call from coming back into this function.
        if (part.get<std::string>().size() < 2 || part.get<std::string>().find("${") != std::string::npos ||
            !ResolveNames(part, table, error))
        {
            // An unknown name already has its message from ResolveNames, which is kept; the two
            // tests before that call set none.
            if (error.empty())
                error = "\"" + text + "\" names an empty or nested name";
            return false;
        }
        out += text.substr(at, open - at) + part.get<std::string>();
        at = close + 1;
    }
    value = out + text.substr(at);
    return true;
}

// Only values are resolved; the keys of objects stay as written.
bool ResolveNames(json& value, const NameTable& table, std::string& error)
{
    if (value.is_object() || value.is_array())
    {
        for (json& child : value)
            if (!ResolveNames(child, table, error))
                return false;
        return true;
    }
    if (!value.is_string())
        return true;
    const std::string text = value.get<std::string>();
    // Tested before the leading "$": in "$Door ${Key}" only ${Key} is replaced, and "$Door" stays
    // as it is.
    if (text.find("${") != std::string::npos)
        return ResolveEmbedded(value, table, error);
    // A lone "$" is plain text, but any longer string starting with it counts as a reference: "$5"
    // is an error, since no constant name starts with a digit.
    if (text.size() < 2 || text[0] != '$')
        return true;
    std::string name = text.substr(1);
    const size_t open = name.find('[');
    if (open == std::string::npos)
    {
        // A list named without an index fails here, as lists are kept in their own map.
        auto found = table.texts.find(name);
        if (found == table.texts.end())
        {
            error = "the names table has no text \"" + name + "\" (referred to as \"" + text + "\")";
            return false;
        }
        value = found->second;
        return true;
    }
    const std::string listName = name.substr(0, open);
    // For "List[12]" open is 4 and the size 8, which leaves 8 - 4 - 2 = 2 digits. For "List[" the
    // count wraps round to a huge one, and substr takes the nothing that is left, so the empty
    // test below refuses it.
    const std::string digits = name.substr(open + 1, name.size() - open - 2);
    auto found = table.lists.find(listName);
    // At most five digits keep atoi within an int, and the digits-only test shuts out signs and
    // spaces.
    bool wellFormed = name.back() == ']' && !digits.empty() && digits.size() < 6 &&
                      digits.find_first_not_of("0123456789") == std::string::npos;
    if (found == table.lists.end() || !wellFormed || size_t(atoi(digits.c_str())) >= found->second.size())
    {
        error = "the names table has no entry for \"" + text + "\"";
        return false;
    }
    value = found->second[size_t(atoi(digits.c_str()))];
    return true;
}

bool ResolveDescriptionNames(json& description, std::string& error)
{
    if (!description.is_object() || !description.contains("names"))
        return true;
    if (!description["names"].is_string())
    {
        error = "\"names\" must name the names table file";
        return false;
    }
    NameTable table;
    if (!ReadNameTableFile(description["names"].get<std::string>(), table, error))
        return false;
    // The key goes before the walk, so the table's path is never taken for a reference itself.
    description.erase("names");
    return ResolveNames(description, table, error);
}

bool ExpandFileCopies(json& description, std::string& error)
{
    if (!description.is_object() || !description.contains("files") || !description["files"].is_array())
        return true;
    json& files = description["files"];
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (!files[i].is_object() || !files[i].contains("copyOf"))
            continue;
        const json source = files[i]["copyOf"];
        const json name = files[i].value("name", json());
        // The file's own index stands for "not found", since only indexes below it are searched.
        size_t found = i;
        // Without the is_string test a null source would equal the null that value() gives for a
        // file without a name. With several matches the last one before i wins.
        for (size_t j = 0; j < i && source.is_string(); ++j)
            if (files[j].is_object() && files[j].value("name", json()) == source)
                found = j;
        if (found == i || files[i].size() != 2 || !name.is_string())
        {
            error = "the copy " + files[i].dump() + " must name an earlier file and nothing else";
            return false;
        }
        // Earlier copies are already expanded, so a copy of a copy works: if B copies A and C
        // copies B, C takes the content B got from A.
        json copy = files[found];
        copy["name"] = name;
        files[i] = copy;
    }
    return true;
}

int RunNamesCommand(const std::string& outFile, const std::string& tablePath)
{
    NameTable table;
    std::string error;
    if (!ReadNameTableFile(tablePath, table, error))
    {
        fprintf(stderr, "zorva-data: %s\n", error.c_str());
        return 1;
    }
    // The C# file is written only once the whole table has passed.
    return WriteGeneratedFile(outFile, WriteNameClass(table)) ? 0 : 1;
}
