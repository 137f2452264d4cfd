#include "Tools/ZorvaData/NameTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

using nlohmann::json;

namespace
{
bool IsIdentifier(const std::string& name)
{
    if (name.empty() || !(isalpha((unsigned char)name[0]) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(isalnum((unsigned char)c) || c == '_'))
            return false;
    return true;
}

std::string CSharpLiteral(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}
} // namespace

bool ReadNameTableFile(const std::string& path, NameTable& out, std::string& error)
{
    std::ifstream input(path);
    if (!input)
    {
        error = "cannot read the names table " + path;
        return false;
    }
    json table = json::parse(input, nullptr, false);
    if (table.is_discarded() || !table.is_object())
    {
        error = path + " is not a JSON object";
        return false;
    }
    if (!table.contains("class") || !table["class"].is_string() || !IsIdentifier(table["class"].get<std::string>()))
    {
        error = path + ": \"class\" must name the C# class";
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
        if (!IsIdentifier(it.key()))
        {
            error = path + ": \"" + it.key() + "\" is not a constant name";
            return false;
        }
        if (it.value().is_string())
        {
            out.texts[it.key()] = it.value().get<std::string>();
            continue;
        }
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

std::string WriteNameClass(const NameTable& table)
{
    std::string out = "// Written by zorva-data names from the game's names table; edit the table, not this file.\n";
    out += "public static class " + table.className + "\n{\n";
    for (const auto& entry : table.texts)
        out += "    public const string " + entry.first + " = " + CSharpLiteral(entry.second) + ";\n";
    for (const auto& entry : table.lists)
    {
        out += "    public static readonly string[] " + entry.first + " = {";
        for (size_t i = 0; i < entry.second.size(); ++i)
            out += std::string(i == 0 ? " " : ", ") + CSharpLiteral(entry.second[i]);
        out += " };\n";
    }
    return out + "}\n";
}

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
    if (text.size() < 2 || text[0] != '$')
        return true;
    std::string name = text.substr(1);
    const size_t open = name.find('[');
    if (open == std::string::npos)
    {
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
    const std::string digits = name.substr(open + 1, name.size() - open - 2);
    auto found = table.lists.find(listName);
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
    description.erase("names");
    return ResolveNames(description, table, error);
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
    std::ofstream output(outFile);
    output << WriteNameClass(table);
    if (!output)
    {
        fprintf(stderr, "zorva-data: cannot write %s\n", outFile.c_str());
        return 1;
    }
    return 0;
}
