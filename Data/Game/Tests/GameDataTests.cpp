// The game's data against its scripts: every texture, prefab and sound clip
// that the scripts declare they ask the resource library for (the names
// table's request lists) is listed by one of the data's libraries. A name
// missing there shows only when a stage reaches the call (an explosion's
// sheet throws, a prefab cannot be copied, a clip plays as silence), so it is
// checked here for every stage. The library holds the scripts' requests
// against the same lists at run time and logs one outside them (or one it
// has no entry for), which the whole-game runs refuse: a call under another
// name or a name built at run time cannot pass by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Tests/Support/CheckoutPaths.h"
#include "Tools/ZorvaData/DescriptionTemplates.h"
#include "Tools/ZorvaData/NameTable.h"

using nlohmann::json;

namespace GameDataCheck
{
std::string ReadGameText(const std::filesystem::path& path)
{
    std::ifstream input(path);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

// What the libraries list, by list: "TextureList", "PrefabList", "ClipList".
using LibraryNames = std::map<std::string, std::set<std::string>>;

// The game's description as the data tool builds it: templates used, names
// resolved, copies made.
json ExpandedGameDescription(std::string& error)
{
    const std::string root = ZorvaSourceDir();
    json description = json::parse(ReadGameText(root + "/Data/Game/Game.json"), nullptr, false);
    if (description.is_discarded())
    {
        error = "Game.json is not valid JSON";
        return description;
    }
    description["names"] = root + "/" + description["names"].get<std::string>();
    if (!ExpandTemplates(description, error) || !ResolveDescriptionNames(description, error) ||
        !ExpandFileCopies(description, error))
        description = json();
    return description;
}

bool IsLibrary(const json& object)
{
    if (!object.is_object() || object.value("class", "") != "MonoBehaviour" || !object.contains("fields"))
        return false;
    const json& script = object["fields"].value("m_Script", json());
    return script.is_object() && script.value("ref", "") == "ResourceLibraryScript";
}

// A file's objects, in place (value() would hand out a copy).
const json& FileObjects(const json& file)
{
    static const json none = json::array();
    return file.contains("objects") ? file["objects"] : none;
}

LibraryNames ListedNames(const json& description, std::vector<std::string>& unresolved)
{
    // Objects by file and description name: library entries refer to them so.
    std::map<std::pair<std::string, std::string>, const json*> objects;
    for (const json& file : description["files"])
        for (const json& object : FileObjects(file))
            if (object.is_object() && object.contains("name"))
                objects[{file["name"].get<std::string>(), object["name"].get<std::string>()}] = &object;
    LibraryNames listed;
    for (const json& file : description["files"])
    {
        const std::string fileName = file["name"].get<std::string>();
        for (const json& object : FileObjects(file))
        {
            if (!IsLibrary(object))
                continue;
            for (const char* list : {"TextureList", "PrefabList", "ClipList"})
                for (const json& entry : object["fields"].value(list, json::array()))
                {
                    const std::string from = entry.value("file", fileName);
                    auto found = objects.find({from, entry.value("ref", "")});
                    if (found == objects.end() || !found->second->contains("fields") ||
                        !(*found->second)["fields"].contains("m_Name"))
                    {
                        unresolved.push_back(fileName + ": " + entry.dump());
                        continue;
                    }
                    listed[list].insert((*found->second)["fields"]["m_Name"].get<std::string>());
                }
        }
    }
    return listed;
}

struct AskedName
{
    std::string list, name, where;
};

// The names the scripts declare they ask the library for: the names table's
// request lists (the game's own table, which the library holds its requests
// against at run time), each entry a constant of the table: a text, or a list
// whose texts are all asked for.
std::vector<AskedName> AskedNames(const NameTable& table)
{
    static const std::pair<const char*, const char*> kRequestLists[] = {
        {"LibraryTextureRequests", "TextureList"},
        {"LibraryPrefabRequests", "PrefabList"},
        {"LibraryClipRequests", "ClipList"},
    };
    std::vector<AskedName> asked;
    for (const auto& [requests, list] : kRequestLists)
    {
        auto constants = table.lists.find(requests);
        if (constants == table.lists.end())
        {
            asked.push_back({list, "(no request list)", std::string("GameNames.json: ") + requests});
            continue;
        }
        for (const std::string& constant : constants->second)
        {
            const std::string where = std::string("GameNames.json: ") + requests + " " + constant;
            auto one = table.texts.find(constant);
            auto texts = table.lists.find(constant);
            if (one != table.texts.end())
                asked.push_back({list, one->second, where});
            else if (texts != table.lists.end())
                for (const std::string& each : texts->second)
                {
                    // An empty entry of a list is a slot without one (a kind with no model of its own).
                    if (!each.empty())
                        asked.push_back({list, each, where});
                }
            else
                asked.push_back({list, "(no such constant)", where});
        }
    }
    return asked;
}

// A texture is also found under its name with either of the framework's suffixes.
std::vector<std::string> TextureSuffixes()
{
    const std::string framework = ReadGameText(std::string(ZorvaSourceDir()) + "/Scripts/Framework/FrameworkNames.cs");
    std::vector<std::string> suffixes;
    const std::regex suffix("(First|Second)TextureSuffix = \"([^\"]*)\"");
    for (std::sregex_iterator m(framework.begin(), framework.end(), suffix), end; m != end; ++m)
        suffixes.push_back((*m)[2]);
    return suffixes;
}
} // namespace GameDataCheck

TEST(GameData, EveryLibraryNameTheScriptsAskForIsListed)
{
    std::string error;
    const json description = GameDataCheck::ExpandedGameDescription(error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> unresolved;
    const GameDataCheck::LibraryNames listed = GameDataCheck::ListedNames(description, unresolved);
    EXPECT_TRUE(unresolved.empty()) << "library entries naming no object: " << testing::PrintToString(unresolved);
    NameTable table;
    ASSERT_TRUE(ReadNameTableFile(std::string(ZorvaSourceDir()) + "/Scripts/Flow/GameNames.json", table, error))
        << error;
    const std::vector<std::string> suffixes = GameDataCheck::TextureSuffixes();
    ASSERT_EQ(suffixes.size(), 2u) << "the framework's two texture suffixes";

    const std::vector<GameDataCheck::AskedName> asked = GameDataCheck::AskedNames(table);
    // The scripts ask for dozens of entries: lists that lost their entries would check nothing.
    ASSERT_GT(asked.size(), 40u);
    std::set<std::string> lists;
    for (const GameDataCheck::AskedName& a : asked)
    {
        lists.insert(a.list);
        const std::set<std::string>& names = listed.count(a.list) ? listed.at(a.list) : std::set<std::string>();
        bool found = names.count(a.name) != 0;
        if (a.list == "TextureList")
            for (const std::string& suffix : suffixes)
                found = found || names.count(a.name + suffix) != 0;
        EXPECT_TRUE(found) << a.where << " asks for \"" << a.name << "\", which no library's " << a.list << " holds";
    }
    EXPECT_EQ(lists, (std::set<std::string>{"TextureList", "PrefabList", "ClipList"}));
}

// The game's sounds are tones the data tool makes, one of its own per clip
// name: effects at about 0.4 of full scale (quieter where they last, so that
// a few at once stay well under full scale), music under every effect.
TEST(GameData, SoundClipsAreTonesOfTheirOwnWithMusicUnderTheEffects)
{
    std::string error;
    const json description = GameDataCheck::ExpandedGameDescription(error);
    ASSERT_TRUE(error.empty()) << error;
    std::map<std::string, json> tones; // by clip name; templates and copies repeat a clip
    for (const json& file : description["files"])
        for (const json& object : GameDataCheck::FileObjects(file))
        {
            if (!object.is_object() || object.value("class", "") != "AudioClip")
                continue;
            const json fields = object.value("fields", json::object());
            const std::string name = fields.value("m_Name", "");
            const json tone = fields.value("m_AudioData", json::object()).value("tone", json());
            EXPECT_TRUE(tone.is_object() && tone.contains("peak"))
                << file["name"] << ": the clip \"" << name << "\" is not a tone with its peak";
            if (!tone.is_object())
                continue;
            auto known = tones.emplace(name, tone).first;
            EXPECT_EQ(known->second, tone) << "two clips are called \"" << name << "\"";
        }
    ASSERT_GT(tones.size(), 40u);
    std::map<std::string, std::string> byTone;
    double loudestMusic = 0.0, quietestEffect = 1.0;
    for (const auto& [name, tone] : tones)
    {
        auto [same, fresh] = byTone.emplace(tone.dump(), name);
        EXPECT_TRUE(fresh) << "\"" << name << "\" sounds the same as \"" << same->second << "\"";
        const double peak = tone.value("peak", 1.0);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const bool music = lower.find("music") != std::string::npos;
        if (music)
            loudestMusic = std::max(loudestMusic, peak);
        else
            quietestEffect = std::min(quietestEffect, peak);
        EXPECT_LE(peak, music ? 0.2 : 0.45) << "\"" << name << "\" peaks at " << peak << " of full scale";
        EXPECT_GE(peak, music ? 0.05 : 0.25) << "\"" << name << "\" peaks at " << peak << " of full scale";
    }
    EXPECT_LT(loudestMusic, quietestEffect);
}
