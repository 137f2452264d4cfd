#pragma once
// Path-set tables: one JSON file per generated path set or point-set group,
// turned into the class's C# (see PathSetTables.cpp for the table format),
// and one list of the texts that name their sets.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct PathSetPoint
{
    // The fractions of the rectangle, as the floats nearest to the decimals.
    float fx = 0, fy = 0;
};

struct PathSetEntry
{
    std::string name;
    std::vector<PathSetPoint> points;
};

struct PathSetTable
{
    enum Kind
    {
        kPathSet,      // PathSet<n>: a PathSetBase whose Build fills Sets
        kPointSetGroup // PointSetGroup<n>: four sets in fields, a plain Build
    };
    std::string source; // the file it was read from, for messages
    Kind kind = kPathSet;
    int number = 0;
    std::vector<PathSetEntry> sets;

    std::string ClassName() const;
};

// The set names' list: every text once. False with a message otherwise.
bool ReadPathSetNames(const nlohmann::json& list, const std::string& source, std::vector<std::string>& out,
                      std::string& error);
// Reads and checks one table against the names' list; false with a message
// that names the file and the set.
bool ReadPathSetTable(const nlohmann::json& table, const std::string& source, const std::vector<std::string>& names,
                      PathSetTable& out, std::string& error);

// The C# of one table's class.
std::string WritePathSetClass(const PathSetTable& table);

// zorva-data paths <out-folder> <names.json> <table.json>...: one C# file per
// table; class names must not repeat across the tables. Answers the exit status.
int RunPathSetCommand(const std::string& outFolder, const std::string& namesPath,
                      const std::vector<std::string>& tables);
