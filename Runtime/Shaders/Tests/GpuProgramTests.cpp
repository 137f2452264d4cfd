// Program texts the device declines or reports, the program cache, and program parameters.
#include <gtest/gtest.h>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderErrors.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Checks which program texts the device accepts, what the program cache reports on a first and on
// a repeated request, and how builtin and named parameters are registered. The cache tests go
// through AskTwice, which compares the process-wide creation and hit counters before and after two
// requests. Its created flag tells the caller whether messages may be expected at all, so the
// tests hold in a repeated run too. The parameter and value tests work on local objects and need
// no order.
TEST(GpuPrograms, KnownProgramKindsAreDeclined)
{
    struct Case
    {
        const char* text;
        bool accepted;
    } cases[] = {
        {"!!GLES\nvoid main() {}", false},
        {"3.0-!!ARBfp1.0\nEND", false},
        {"vs_2_0\ndcl_position v0", false},
        {"agal_ps", false},
        {"!!ARBvp", true},
        {"gles", true},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, IsGpuProgramTextAccepted(c.text)) << c.text;
    // No program runs on this device, so being accepted above only means that a text goes on to
    // the cache.
    EXPECT_FALSE(GpuProgramsSupported());
}

// The cache lives as long as the process: a text asked before (an earlier
// repetition of the tests) is a hit and reports nothing.
std::string UniqueText(const char* stem, int length)
{
    // One counter serves every stem, so two calls never share a number: the first gets 0, the
    // second 1.
    static int run = 0;
    std::string text = stem + std::to_string(run++);
    // Pads with x or cuts to the exact length: stem "ab" with run 0 and length 5 gives "ab0xx".
    text.resize(length, 'x');
    return text;
}

// Asks twice; answers the messages of the first request.
ShaderErrors AskTwice(const std::string& text, bool& created)
{
    // The counters cover the whole process, so only their differences say something about this
    // text.
    const int creations = GetGpuProgramCacheStats().creations;
    const int hits = GetGpuProgramCacheStats().hits;
    ShaderErrors first, second;
    EXPECT_EQ(nullptr, GetGpuProgram(text, first));
    created = GetGpuProgramCacheStats().creations == creations + 1;
    EXPECT_EQ(nullptr, GetGpuProgram(text, second));
    EXPECT_TRUE(second.GetErrors().empty()) << text;
    // A new text misses once and then hits, which adds 1. A text cached earlier hits both times,
    // which adds 2.
    EXPECT_EQ(created ? hits + 1 : hits + 2, GetGpuProgramCacheStats().hits);
    return first;
}

TEST(GpuPrograms, TheCacheReportsAnUnrecognisedTextOnce)
{
    const std::string five = UniqueText("ab", 5);
    const std::string forty = UniqueText("0123456789", 40);
    struct Case
    {
        std::string text;
        std::string message;
    } cases[] = {
        {five, "Unrecognized program string: " + five + " ..."},
        {forty, "Unrecognized program string: " + forty.substr(0, 10) + " ..."},
        {"", "Empty program string"},
    };
    for (const Case& c : cases)
    {
        bool created = false;
        const ShaderErrors errors = AskTwice(c.text, created);
        // The empty text is the same in every repetition, so from the second one on it is a hit
        // and carries no message.
        if (!created)
        {
            EXPECT_TRUE(errors.GetErrors().empty());
            continue;
        }
        // Stops the test before the first element of an empty container would be read.
        ASSERT_EQ(1u, errors.GetErrors().size()) << c.text;
        const ShaderErrors::ShaderError& error = *errors.GetErrors().begin();
        EXPECT_EQ(c.message, error.message);
        EXPECT_EQ(-1, error.line);
        EXPECT_FALSE(error.warning);
    }
}

TEST(GpuPrograms, AnErrorProgramAndATIfsArePrintedNotReported)
{
    // The capture has to exist before the requests, because these messages go to the console and
    // not into ShaderErrors.
    LogCapture log;
    bool created = false;
    EXPECT_TRUE(AskTwice("!!error", created).GetErrors().empty());
    EXPECT_FALSE(IsGpuProgramTextAccepted("!!ATIfs1.0\nEND"));
    const std::string console = log.ConsoleText();
    // The first message is printed when the cache entry is made, so it is expected only for a new
    // text. The ATIfs message comes from the acceptance check, which is made afresh in each run.
    EXPECT_EQ(created,
              console.find("Shader had programs with errors, disabling subshader\n") != std::string::npos);
    EXPECT_NE(std::string::npos,
              console.find("@TODO: found ATIfs1.0 shader; those are not supported anymore\n"));
}

TEST(GpuProgramParams, BuiltinMatricesFillTheirSlotsAndAddNoValues)
{
    GpuProgramParameters params;
    params.AddMatrixParam(0, "glstate_matrix_mvp", 4, 4);
    params.AddMatrixParam(8, "glstate_matrix_texture3", 3, 4);
    // A builtin matrix records only its index and row count, so the value buffer stays empty.
    EXPECT_EQ(0, params.GetValuesSize());
    EXPECT_EQ(0, params.GetBuiltinMatrixParam(0).m_Index);
    EXPECT_EQ(8, params.GetBuiltinMatrixParam(10).m_Index);
    EXPECT_EQ(3, params.GetBuiltinMatrixParam(10).m_RowCount);
    // An entry that was never added keeps index -1.
    EXPECT_EQ(-1, params.GetBuiltinMatrixParam(1).m_Index);

    params.AddMatrixParam(4, "_MyMatrix", 4, 4);
    params.AddVectorParam(1, 4, "_Color");
    params.AddTextureParam(0, "_MainTex", 2);
    // The 4x4 matrix takes 16 floats or 64 bytes, the vector 4 floats or 16 bytes, and the texture
    // parameter accounts for the remaining 80.
    EXPECT_EQ(64 + 16 + 80, params.GetValuesSize());
    ASSERT_EQ(1u, params.GetMatrixParams().size());
    EXPECT_EQ(Tintlore::Property("_MyMatrix"), params.GetMatrixParams()[0].m_Property);
    EXPECT_EQ(Tintlore::Property("_MainTex"), params.GetTextureParams()[0].m_Property);
}

TEST(BuiltinShaderValues, DeviceCreationStateAndNameTables)
{
    BuiltinShaderParamValues values;
    EXPECT_FLOAT_EQ(1.0f, values.vectors[4].x);
    EXPECT_FLOAT_EQ(1.0f, values.vectors[7].x);
    EXPECT_FLOAT_EQ(0.0f, values.vectors[8].x);
    EXPECT_FLOAT_EQ(0.0f, values.matrices[0][0]);
    EXPECT_FALSE(values.texEnvs[0].HasTexture());

    struct Case
    {
        const char* name;
        int index;
    } matrices[] = {{"zorva_World2Shadow0", 2}, {"zorva_World2Shadow", 2}, {"zorva_World2Shadow3", 5}};
    // A name without a digit means number 0, so it shares index 2; number 3 lands at 2 + 3 = 5.
    for (const Case& c : matrices)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(c.name, &index));
        EXPECT_EQ(c.index, index) << c.name;
    }
    EXPECT_FALSE(FindBuiltinShaderParam("_time", nullptr));
    // Differs from the builtin name used above only in the case of its last letter, and is not
    // found.
    EXPECT_EQ(-1, FindBuiltinProgramMatrix("glstate_matrix_mvP"));
}
} // namespace
