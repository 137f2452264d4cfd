#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "External/tintlore/Library/ShaderParser.h"
#include "External/tintlore/Library/Tests/SampleShaders.h"

using namespace Tintlore;

namespace
{
// Fixed seed and count: the same mutants every run, a few seconds at most.
const unsigned kSeed = 20240611;
const int kIterations = 30000;

// Pieces that steer the scanner and the grammar into their corners.
const char* const kDictionary[] = {
    "{",
    "}",
    "(",
    ")",
    "[",
    "]",
    ",",
    "=",
    "\"",
    "/*",
    "*/",
    "//",
    "\n",
    "\r",
    "\r\n",
    "\t",
    "#LINE ",
    "#warning",
    "#error x\n",
    "\xFF",
    "" /* a zero byte */,
    "-",
    ".",
    "1e3",
    "-.5",
    "[_Tex]",
    "SetTexture",
    "2D",
    "Cube",
    "TexGen",
    "Bind",
    "ColorMask",
    "ColorMaterial",
    "Fog",
    "ZTest",
    "Category {",
    "SubShader {",
    "Pass {",
    "Program \"vp\" {",
    "SubProgram \"gles \" {",
    "Keywords {",
    "Combine",
    "Lerp(",
    "One -",
    "Previous Alpha",
    "Emission",
    "Float",
    "Vector",
    "Matrix",
    "Range(",
    "Properties {",
    "Tags {",
    "BindChannels {",
};

std::string Mutate(std::string text, std::mt19937& random)
{
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m)
    {
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const size_t span = 1 + random() % 16;
        switch (random() % 6)
        {
        case 0: // replace a byte with any byte
            if (at < text.size())
                text[at] = static_cast<char>(random() & 0xFF);
            break;
        case 1: // insert a dictionary piece
        {
            std::string piece = kDictionary[random() % (sizeof(kDictionary) / sizeof(kDictionary[0]))];
            if (piece.empty())
                piece.assign(1, '\0');
            text.insert(at, piece);
            break;
        }
        case 2: // delete a range
            if (at < text.size())
                text.erase(at, span);
            break;
        case 3: // duplicate a range somewhere else
            if (at < text.size())
            {
                const std::string copy = text.substr(at, span);
                text.insert(random() % (text.size() + 1), copy);
            }
            break;
        case 4: // cut the text short
            text.resize(at);
            break;
        default: // swap two bytes
            if (!text.empty())
                std::swap(text[random() % text.size()], text[random() % text.size()]);
            break;
        }
    }
    return text;
}

std::string MessagesOf(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        text += std::to_string(error.line) + (error.warning ? "w " : "e ") + error.message + "\n";
    return text;
}

TEST(TintloreFuzz, MutatedShadersEndInResultsOrCollectedErrors)
{
    std::mt19937 random(kSeed);
    const std::vector<std::string>& corpus = SampleShaders::All();
    int failedParses = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        const std::string text = Mutate(corpus[random() % corpus.size()], random);

        ShaderErrors errors;
        std::unique_ptr<ParserShader> shader = ParseShaderSource(text.data(), text.size(), 7, errors);
        // Every failure is reported.
        if (!shader)
        {
            ++failedParses;
            ASSERT_TRUE(errors.HasErrors()) << "iteration " << i << ":\n" << text;
        }

        // The same text gives the same outcome: nothing leaks from one parse into the next.
        ShaderErrors again;
        std::unique_ptr<ParserShader> second = ParseShaderSource(text.data(), text.size(), 7, again);
        ASSERT_EQ(shader != nullptr, second != nullptr) << "iteration " << i;
        ASSERT_EQ(MessagesOf(errors), MessagesOf(again)) << "iteration " << i;

        // Every token but the last consumes at least one byte.
        ShaderErrors scanErrors;
        const int tokens = ScanShaderText(text.data(), text.size(), scanErrors, nullptr);
        ASSERT_LE(tokens, static_cast<int>(text.size()) + 1) << "iteration " << i;
    }
    // The mutants exercise both outcomes.
    EXPECT_GT(failedParses, kIterations / 10);
    EXPECT_LT(failedParses, kIterations);
}

TEST(TintloreFuzz, RandomBytesNeverCrashTheScannerOrParser)
{
    std::mt19937 random(kSeed + 1);
    for (int i = 0; i < 500; ++i)
    {
        std::string text(random() % 512, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 128); // ASCII: the scanner reads on past the first byte
        ShaderErrors errors;
        std::unique_ptr<ParserShader> shader = ParseShaderSource(text.data(), text.size(), 7, errors);
        ASSERT_FALSE(shader && text.find("Shader") == std::string::npos);
        ShaderErrors scanErrors;
        ASSERT_LE(ScanShaderText(text.data(), text.size(), scanErrors, nullptr),
                  static_cast<int>(text.size()) + 1);
    }
}
} // namespace
