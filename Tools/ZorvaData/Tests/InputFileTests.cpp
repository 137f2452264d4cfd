// zorva-data reads the files it is given whole through ReadEntireFile: a
// FIFO, a device, a folder or a file of 2 GB or more is refused with its
// reason, and the command ends (a FIFO's open would wait for a writer). So
// does every font the tool draws with, which FreeType would open itself: the
// one a description names, the glyph sheets' and the atlas labels'.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/AtlasTables.h"
#include "Tools/ZorvaData/AudioClipData.h"
#include "Tools/ZorvaData/DataBuilder.h"
#include "Tools/ZorvaData/FontData.h"
#include "Tools/ZorvaData/FontTables.h"
#include "Tools/ZorvaData/NameTable.h"
#include "Tools/ZorvaData/PathSetTables.h"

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

class DataToolFontFiles : public TextureTest
{
};

// The fonts the tool's own art is drawn with, each at a path that is not a
// font file of its own: the sheet or label is refused naming the font and the
// reason, and the draw ends.
TEST_F(DataToolFontFiles, TheSheetAndLabelFontsRefuseWhatIsNotAFile)
{
    std::string text, error;
    ASSERT_TRUE(ReadWholeFile(text, std::string(ZorvaSourceDir()) + "/Scripts/Generated/Fonts/Font294.json"));
    FontTable glyphs;
    ASSERT_TRUE(ReadFontTableText(text, "Font294.json", glyphs, error)) << error;
    // Small words take the narrow face after measuring in the regular one.
    const auto labelTable = [](int width, int height)
    {
        const nlohmann::json table = {
            {"sheet", {{"width", 256}, {"height", 128}}},
            {"holders",
             nlohmann::json::array({{{"number", 10}, {"method", "Receive"}, {"argument", "object"}}})},
            {"sprite",
             {{"number", 11},
              {"constructors", "both"},
              {"shape", "array"},
              {"count", 1},
              {"frames", {{{"k", 0}, {"rect", {0, 0, width, height}}, {"label", "Credits"}}}}}}};
        AtlasTable read;
        std::string refused;
        EXPECT_TRUE(ReadAtlasTable(table, "t.json", read, refused)) << refused;
        return read;
    };
    const AtlasTable small = labelTable(59, 60), large = labelTable(250, 100);
    const std::string sheetFont = GlyphSheetFontFile();
    const AtlasLabelFonts labelFonts = AtlasLabelFontFiles();
    Texture2D* texture = NewTexture();
    const struct
    {
        const char* font;
        std::function<bool(const std::string& path, std::string& error)> draw;
        const char* refusal; // before the path
    } fonts[] = {
        {"the glyph sheet's",
         [&](const std::string& path, std::string& refused)
         {
             GlyphSheetFontFile() = path;
             return FillGlyphSheet(glyphs, *texture, refused);
         },
         "Font294.json: cannot load the sheet font "},
        {"the labels' regular",
         [&](const std::string& path, std::string& refused)
         {
             AtlasLabelFontFiles().regular = path;
             return FillAtlasPlaceholder(large, *texture, refused);
         },
         "t.json: sprite frame 0: cannot load the label font "},
        {"the labels' narrow",
         [&](const std::string& path, std::string& refused)
         {
             AtlasLabelFontFiles().narrow = path;
             return FillAtlasPlaceholder(small, *texture, refused);
         },
         "t.json: sprite frame 0: the label \"Credits\" needs the narrow label font "},
    };
    for (const auto& font : fonts)
        for (const OddFile& odd : OddFilesOver(size_t(INT_MAX), "is 2 GB or larger"))
        {
            const TempFolder folder;
            const std::string path = folder.PathOf("font.ttf");
            ASSERT_TRUE(odd.make(path)) << font.font << ": " << odd.what;
            const ChildRun run = RunInChild(
                [&]
                {
                    std::string refused;
                    const bool drawn = font.draw(path, refused);
                    return refused + (drawn ? " drawn" : " refused");
                });
            EXPECT_TRUE(run.ended) << font.font << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(font.refusal + path), std::string::npos)
                << font.font << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find("(" + odd.reason + ")"), std::string::npos)
                << font.font << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(" refused"), std::string::npos) << font.font << ", " << odd.what;
        }
    // The installed fonts still draw (the faces read from the bytes kept for them).
    GlyphSheetFontFile() = sheetFont;
    AtlasLabelFontFiles() = labelFonts;
    EXPECT_TRUE(FillGlyphSheet(glyphs, *texture, error)) << error;
    EXPECT_TRUE(FillAtlasPlaceholder(small, *texture, error)) << error;
    EXPECT_TRUE(FillAtlasPlaceholder(large, *texture, error)) << error;
}

// The four writers of generated C#, each from one of the game's own tables,
// write one way: an unchanged file is left as it is (its time kept, so the
// assembly is not rebuilt), and a write that fails says the same in each,
// with the command's status 1.
TEST(DataToolOutputs, TheGeneratedFileWritersKeepUnchangedFilesAndReportFailuresAlike)
{
    const std::string tables = std::string(ZorvaSourceDir()) + "/Scripts/";
    const struct
    {
        const char* command;
        const char* file; // below the output folder
        std::function<int(const std::string& out)> run;
    } commands[] = {
        {"names", "GameNames.cs",
         [&](const std::string& out)
         { return RunNamesCommand(out + "/GameNames.cs", tables + "Flow/GameNames.json"); }},
        {"atlases", "Group102.cs",
         [&](const std::string& out)
         { return RunAtlasCommand(out, {tables + "Generated/Atlases/Group102.json"}); }},
        {"fonts", "Font294.cs",
         [&](const std::string& out)
         { return RunFontCommand(out, {tables + "Generated/Fonts/Font294.json"}); }},
        {"paths", "PathSet111.cs",
         [&](const std::string& out)
         {
             return RunPathSetCommand(out, tables + "Generated/Paths/Names.json",
                                      {tables + "Generated/Paths/PathSet111.json"});
         }},
    };
    std::string firstFailure; // what the first command said, its file's path as <file>
    for (const auto& command : commands)
    {
        const TempFolder folder;
        const std::string out = folder.PathOf("out"), file = out + "/" + command.file;
        std::filesystem::create_directories(out);
        ASSERT_EQ(command.run(out), 0) << command.command;
        const std::string written = FileTextOrReason(file);
        ASSERT_NE(written.find("public "), std::string::npos) << command.command << ": " << written;
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        std::filesystem::last_write_time(file, old);
        EXPECT_EQ(command.run(out), 0) << command.command;
        EXPECT_EQ(std::filesystem::last_write_time(file), old)
            << command.command << ": the unchanged file is kept";
        EXPECT_EQ(FileTextOrReason(file), written) << command.command;

        std::filesystem::remove(file);
        const ChildRun run = RunInChild(
            [&]
            {
                FillTheDisk();
                return "status " + std::to_string(command.run(out));
            });
        ASSERT_TRUE(run.ended) << command.command << ": " << run.output;
        std::string said = run.output;
        for (size_t at = said.find(file); at != std::string::npos; at = said.find(file, at))
            said.replace(at, file.size(), "<file>");
        EXPECT_NE(said.find("zorva-data: cannot write <file>\nstatus 1"), std::string::npos)
            << command.command << ": " << said;
        if (firstFailure.empty())
            firstFailure = said;
        EXPECT_EQ(said, firstFailure) << command.command << " says what " << commands[0].command << " says";
    }
}
