// zorva-data: builds the engine's data files from a JSON description, and
// dumps a data file back to that form.
//
//   zorva-data build <description.json> <out-folder>
//   zorva-data dump <file> [name]
#include <cstdio>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/RegisterAllClasses.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/ZorvaData/DataBuilder.h"

static int Usage()
{
    fprintf(stderr, "usage: zorva-data build <description.json> <out-folder>\n"
                    "       zorva-data dump <file> [name-in-description]\n");
    return 2;
}

int main(int argc, char** argv)
{
    ThreadIdentity::RecordMainThread();
    if (argc < 3)
        return Usage();
    RegisterAllClasses();
    InitializeClassRegistry();

    const std::string command = argv[1];
    std::string error;
    if (command == "build" && argc == 4)
    {
        std::ifstream input(argv[2]);
        if (!input)
        {
            fprintf(stderr, "zorva-data: cannot read %s\n", argv[2]);
            return 1;
        }
        nlohmann::json description = nlohmann::json::parse(input, nullptr, false);
        if (description.is_discarded())
        {
            fprintf(stderr, "zorva-data: %s is not valid JSON\n", argv[2]);
            return 1;
        }
        if (!BuildDataFiles(description, argv[3], error))
        {
            fprintf(stderr, "zorva-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "dump" && (argc == 3 || argc == 4))
    {
        const std::string name = argc == 4 ? argv[3] : GetLastPathNameComponent(argv[2]);
        nlohmann::json file;
        if (!DumpDataFile(argv[2], name, file, error))
        {
            fprintf(stderr, "zorva-data: %s\n", error.c_str());
            return 1;
        }
        std::cout << nlohmann::json{{"files", nlohmann::json::array({file})}}.dump(2) << "\n";
        return 0;
    }
    return Usage();
}
