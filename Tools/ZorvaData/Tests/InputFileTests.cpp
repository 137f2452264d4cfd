// zorva-data reads the files it is given whole through ReadEntireFile: a
// FIFO, a device, a folder or a file of 2 GB or more is refused with its
// reason, and the command ends (a FIFO's open would wait for a writer). So
// does a font that a description names, which FreeType would open itself.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>

#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/AudioClipData.h"
#include "Tools/ZorvaData/DataBuilder.h"
#include "Tools/ZorvaData/FontData.h"

TEST(DataToolInputs, CommandsRefuseWhatIsNotAFile)
{
    const struct
    {
        const char* command;
        std::function<int(const std::string& path, std::string& said)> run;
    } commands[] = {
        {"dump",
         [](const std::string& path, std::string& said)
         {
             std::ostringstream out, err;
             const int status = RunDumpCommand(path, "input", out, err);
             said = err.str();
             return status;
         }},
        {"sound-level",
         [](const std::string& path, std::string& said)
         {
             (void)said; // the command says it on stderr
             return RunSoundLevelCommand({path});
         }},
        {"a font's \"ttf\"",
         [](const std::string& path, std::string& said)
         {
             RasterisedFont font;
             return RasteriseFont(path, 16, {'a'}, font, said) ? 0 : 1;
         }},
    };
    for (const auto& command : commands)
        for (const OddFile& odd : OddFilesOver(size_t(INT_MAX), "is 2 GB or larger"))
        {
            const TempFolder folder;
            const std::string path = folder.PathOf("input");
            ASSERT_TRUE(odd.make(path)) << command.command << ": " << odd.what;
            const ChildRun run = RunInChild(
                [&]
                {
                    std::string said;
                    const int status = command.run(path, said);
                    return said + "status " + std::to_string(status);
                });
            EXPECT_TRUE(run.ended) << command.command << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(odd.reason), std::string::npos)
                << command.command << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(path), std::string::npos) << command.command << ", " << odd.what;
            EXPECT_NE(run.output.find("status 1"), std::string::npos) << command.command << ", " << odd.what;
        }
}
