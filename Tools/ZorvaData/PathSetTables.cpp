// Path-set tables: the game's generated path sets come from one JSON table per
// class (Scripts/Generated/Paths/), beside one list of the texts that name
// their sets (Names.json there).
//
//   Names.json:    { "names": [ "route 1", "route 2", ... ] }
//   PathSet111.json:
//     { "pathSet": 111,
//       "sets": [ { "name": "route 1", "count": 5,
//                   "points": [[0.29, 0.05], [0.29, 0.35], ...] }, ... ] }
//
// - "pathSet": n writes PathSet<n>, a PathSetBase whose Build appends one
//   PointSet per row to Sets; "pointSetGroup": n writes PointSetGroup<n>,
//   whose constructor makes one set per row into the fields Set1, Set2, ...
//   and whose plain (not virtual) Build fills them.
// - A row's "name" must be one of the list's texts, and differs from every
//   other row's name in the table; "count" must equal the number of points.
// - "points": (fx, fy) pairs, the fractions of the rectangle given to Build,
//   as the decimals the data gives them (at most three places); each is the
//   float nearest to its decimal. z is always 0.
//
// Build(x0, y0, x1, y1) appends (x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy, 0)
// for every pair in table order, worked in double precision from the floats
// and stored as a float, then builds the rows' paths in row order and sets
// each row's SpeedScale to 0.1. The code is straight-line: no loops over the
// data and no look-ups while the game builds a set.
#include "Tools/ZorvaData/PathSetTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "Platform/BoundedJson.h"
#include "Tools/ZorvaData/AtlasTables.h"
#include "Tools/ZorvaData/CSharpNames.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

using nlohmann::json;

namespace
{
bool Fail(std::string& error, const std::string& source, const std::string& where, const std::string& what)
{
    error = source + ": " + (where.empty() ? "" : where + ": ") + what;
    return false;
}

// The float nearest to a decimal of at most three places. Going through the
// decimal's text keeps the double that JSON reading gives from rounding twice.
bool Fraction(const json& value, float& out)
{
    if (!value.is_number())
        return false;
    const double scaled = value.get<double>() * 1000.0;
    // Far past any rectangle, and past where llround is defined (and the
    // thousandths' magnitude, which the text below is made of, an integer).
    if (!(std::fabs(scaled) < 1e15))
        return false;
    const long long thousandths = std::llround(scaled);
    if (std::fabs(scaled - static_cast<double>(thousandths)) > 1e-6)
        return false;
    char text[32];
    const long long whole = std::llabs(thousandths);
    std::snprintf(text, sizeof(text), "%s%lld.%03lld", thousandths < 0 ? "-" : "", whole / 1000, whole % 1000);
    out = std::strtof(text, nullptr);
    return true;
}

// A C# string literal; the texts are the project's own, but a quote, a
// backslash or a line end must still not end or change the literal. Control
// characters are no names.
bool Literal(const std::string& text, std::string& out)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    out = CSharpStringLiteral(text);
    return true;
}

bool ReadJsonFile(const std::string& path, json& out, std::string& error)
{
    std::string text, problem;
    if (!ReadWholeFile(text, path, problem))
    {
        error = path + ": cannot be read (" + problem + ")";
        return false;
    }
    if (!ParseBoundedJson(text, out, problem))
    {
        error = path + ": not valid JSON (" + problem + ")";
        return false;
    }
    return true;
}

std::string Coordinate(const char* origin, const char* extent, float fraction)
{
    return std::string("(float)(") + origin + " + " + extent + " * " + FloatLiteral(fraction) + "f)";
}

void AppendPoints(std::string& code, const std::string& set, const PathSetEntry& entry)
{
    for (const PathSetPoint& point : entry.points)
        code += "        " + set + ".Points.Add(new Vector3(" + Coordinate("left", "width", point.fx) + ", " +
                Coordinate("top", "height", point.fy) + ", 0f));\n";
}

void AppendFinish(std::string& code, const std::string& set)
{
    code += "        " + set + ".BuildPath();\n        " + set + ".SpeedScale = 0.1f;\n";
}

const char* const kRectangle =
    "        // Worked in double precision from the floats, stored as floats.\n"
    "        double left = x0, width = (double)x1 - x0, top = y0, height = (double)y1 - y0;\n";
} // namespace

std::string PathSetTable::ClassName() const
{
    return (kind == kPathSet ? "PathSet" : "PointSetGroup") + std::to_string(number);
}

bool ReadPathSetNames(const json& list, const std::string& source, std::vector<std::string>& out, std::string& error)
{
    out.clear();
    if (!list.is_object() || list.size() != 1 || !list.contains("names") || !list["names"].is_array())
        return Fail(error, source, "", "must be { \"names\": [ texts ] }");
    std::set<std::string> seen;
    for (const json& name : list["names"])
    {
        if (!name.is_string() || name.get<std::string>().empty())
            return Fail(error, source, "", "a name must be a text, not " + name.dump());
        std::string literal;
        if (!Literal(name.get<std::string>(), literal))
            return Fail(error, source, "", name.dump() + " holds a control character");
        if (!seen.insert(name.get<std::string>()).second)
            return Fail(error, source, "", name.dump() + " is listed twice");
        out.push_back(name.get<std::string>());
    }
    return true;
}

bool ReadPathSetTable(const json& table, const std::string& source, const std::vector<std::string>& names,
                      PathSetTable& out, std::string& error)
{
    out = PathSetTable();
    out.source = source;
    if (!table.is_object())
        return Fail(error, source, "", "a table must be a JSON object");
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it.key() != "pathSet" && it.key() != "pointSetGroup" && it.key() != "sets" && it.key() != "note")
            return Fail(error, source, "", "unknown key \"" + it.key() + "\"");
    if (table.contains("pathSet") == table.contains("pointSetGroup"))
        return Fail(error, source, "", "give either \"pathSet\" or \"pointSetGroup\" with the class number");
    out.kind = table.contains("pathSet") ? PathSetTable::kPathSet : PathSetTable::kPointSetGroup;
    const json& number = table.contains("pathSet") ? table["pathSet"] : table["pointSetGroup"];
    if (!number.is_number_integer() || number.get<long long>() <= 0 || number.get<long long>() > 100000)
        return Fail(error, source, "", "the class number must be a positive whole number, not " + number.dump());
    out.number = number.get<int>();
    const json sets = table.value("sets", json());
    if (!sets.is_array() || sets.empty())
        return Fail(error, source, "", "\"sets\" must be a list of at least one set");
    const std::set<std::string> known(names.begin(), names.end());
    std::map<std::string, size_t> taken;
    for (size_t row = 0; row < sets.size(); ++row)
    {
        const std::string where = "set " + std::to_string(row);
        const json& entry = sets[row];
        if (!entry.is_object())
            return Fail(error, source, where, "a set must be an object");
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "name" && it.key() != "count" && it.key() != "points")
                return Fail(error, source, where, "unknown key \"" + it.key() + "\"");
        PathSetEntry set;
        if (!entry.contains("name") || !entry["name"].is_string())
            return Fail(error, source, where, "needs its \"name\" text");
        set.name = entry["name"].get<std::string>();
        if (known.count(set.name) == 0)
            return Fail(error, source, where, "\"" + set.name + "\" is not in the names' list");
        const auto [other, fresh] = taken.emplace(set.name, row);
        if (!fresh)
            return Fail(error, source, where, "\"" + set.name + "\" already names set " + std::to_string(other->second));
        const json points = entry.value("points", json());
        if (!points.is_array() || points.empty())
            return Fail(error, source, where, "\"points\" must be a list of at least one [fx, fy] pair");
        for (size_t i = 0; i < points.size(); ++i)
        {
            PathSetPoint point;
            const json& pair = points[i];
            if (!pair.is_array() || pair.size() != 2 || !Fraction(pair[0], point.fx) || !Fraction(pair[1], point.fy))
                return Fail(error, source, where,
                            "point " + std::to_string(i) + " " + pair.dump() +
                                " is not an [fx, fy] pair of decimals with at most three places");
            set.points.push_back(point);
        }
        const json count = entry.value("count", json());
        if (!count.is_number_integer() || count.get<long long>() != static_cast<long long>(set.points.size()))
            return Fail(error, source, where,
                        "\"count\" is " + count.dump() + " but " + std::to_string(set.points.size()) +
                            " points are listed");
        out.sets.push_back(std::move(set));
    }
    return true;
}

std::string WritePathSetClass(const PathSetTable& table)
{
    const std::string name = table.ClassName();
    std::string code = GeneratedFileHeading(table.source) + "using ZorvaEngine;\n\n";
    std::vector<std::string> literals;
    for (const PathSetEntry& set : table.sets)
    {
        literals.emplace_back();
        Literal(set.name, literals.back());
    }
    if (table.kind == PathSetTable::kPathSet)
    {
        code += "public class " + name + " : PathSetBase\n{\n"
                "    public override void Build(float x0, float y0, float x1, float y1)\n    {\n";
        code += kRectangle;
        for (size_t i = 0; i < table.sets.size(); ++i)
        {
            const std::string set = "set" + std::to_string(i);
            code += "        PointSet " + set + " = new PointSet(" + literals[i] + ");\n        Sets.Add(" + set + ");\n";
            AppendPoints(code, set, table.sets[i]);
        }
        // Only this call's sets: a second Build leaves the first copies as they are.
        for (size_t i = 0; i < table.sets.size(); ++i)
            AppendFinish(code, "set" + std::to_string(i));
        code += "    }\n}\n";
        return code;
    }
    code += "public class " + name + "\n{\n";
    for (size_t i = 0; i < table.sets.size(); ++i)
        code += "    public PointSet Set" + std::to_string(i + 1) + ";\n";
    code += "\n    public " + name + "()\n    {\n";
    for (size_t i = 0; i < table.sets.size(); ++i)
        code += "        Set" + std::to_string(i + 1) + " = new PointSet(" + literals[i] + ");\n";
    code += "    }\n\n    public void Build(float x0, float y0, float x1, float y1)\n    {\n";
    code += kRectangle;
    for (size_t i = 0; i < table.sets.size(); ++i)
        AppendPoints(code, "Set" + std::to_string(i + 1), table.sets[i]);
    for (size_t i = 0; i < table.sets.size(); ++i)
        AppendFinish(code, "Set" + std::to_string(i + 1));
    code += "    }\n}\n";
    return code;
}

int RunPathSetCommand(const std::string& outFolder, const std::string& namesPath,
                      const std::vector<std::string>& tables)
{
    std::string error;
    json list;
    std::vector<std::string> names;
    if (!ReadJsonFile(namesPath, list, error) ||
        !ReadPathSetNames(list, GetLastPathNameComponent(namesPath), names, error))
    {
        std::fprintf(stderr, "zorva-data: %s\n", error.c_str());
        return 1;
    }
    std::map<std::string, std::string> owners, writers;
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const std::string& path : tables)
    {
        json source;
        PathSetTable table;
        if (!ReadJsonFile(path, source, error) ||
            !ReadPathSetTable(source, GetLastPathNameComponent(path), names, table, error))
        {
            std::fprintf(stderr, "zorva-data: %s\n", error.c_str());
            return 1;
        }
        const auto [owner, fresh] = owners.emplace(table.ClassName(), table.source);
        if (!fresh)
        {
            std::fprintf(stderr, "zorva-data: %s: %s is already written from %s\n", table.source.c_str(),
                         table.ClassName().c_str(), owner->second.c_str());
            return 1;
        }
        std::string stem = GetLastPathNameComponent(path);
        stem = stem.substr(0, stem.rfind('.'));
        // Tables of one file name from two folders would write one file, and
        // the first one's class would be lost.
        const std::string file = AppendPathName(outFolder, stem + ".cs");
        const auto [writer, newFile] = writers.emplace(file, path);
        if (!newFile)
        {
            std::fprintf(stderr, "zorva-data: %s and %s would both be written as %s\n", writer->second.c_str(),
                         path.c_str(), file.c_str());
            return 1;
        }
        outputs.emplace_back(file, WritePathSetClass(table));
    }
    CreateDirectoryRecursive(outFolder);
    for (const auto& [file, code] : outputs)
        if (!WriteGeneratedFile(file, code))
            return 1;
    return 0;
}
