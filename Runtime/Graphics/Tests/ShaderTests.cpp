// The shader asset: parsing on load and on new text, the default shader's
// stand-in for what cannot be drawn, names, shadow passes, the loading-thread
// hand-off to the name map, and what destruction takes out of the map.
#include <gtest/gtest.h>

#include "External/tintlore/Library/ShaderParser.h"
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"

namespace
{
const char kProgramOnly[] = "Shader \"Needs Programs\" { SubShader { Pass { Program \"vp\" { SubProgram "
                            "\"opengl \" { \"!!ARBvp1.0\\nEND\\n\" } } } } }";

using ShaderAsset = ShaderAssetTest;

// The file name set here differs from the name in the text, so the test can tell which of the two
// GetName returns.
TEST_F(ShaderAsset, TextIsParsedAndTheNameIsTheOneInTheText)
{
    Shader* shader = NewShader(SimpleShaderText("Group/Plain"));
    shader->SetName("file name");
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_STREQ("Group/Plain", shader->GetName());
    EXPECT_EQ("Group/Plain", shader->GetScriptClassName());
    EXPECT_NE(Shader::GetDefaultIntShader(), shader->GetIntShader());
    EXPECT_EQ(SimpleShaderText("Group/Plain"), shader->GetScript());
}

// Text that needs programs and text with a syntax error must end the same way: the call reports
// failure, the shared default shader takes over, and the console names the shader by the name in
// its own text.
TEST_F(ShaderAsset, WhatCannotBeDrawnFallsBackToTheDefaultShader)
{
    struct Case
    {
        std::string text;
        const char* name;
    } cases[] = {
        {kProgramOnly, "Needs Programs"},
        {"Shader \"Broken\" { SubShader { Pass { Cull Sideways } } }", "Broken"},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        Shader* shader = NewShader(c.text);
        // The text is set a second time because NewShader drops the result of SetScriptText.
        EXPECT_FALSE(shader->SetScriptText(c.text, false)) << c.name;
        EXPECT_FALSE(shader->IsSupported()) << c.name;
        EXPECT_EQ(Shader::GetDefaultIntShader(), shader->GetIntShader()) << c.name;
        EXPECT_NE(std::string::npos, m_Log.ConsoleText().find(std::string("Unsupported: ") + c.name + "\n"))
            << m_Log.ConsoleText();
    }
}

TEST_F(ShaderAsset, AFallbackThatExistsKeepsTheShaderSupported)
{
    Shader* fallback = NewShader(SimpleShaderText("Plain"));
    Mapper().AddShader(fallback, "Plain");
    // sizeof counts the terminating zero, so sizeof - 2 is the index of the last character, the
    // brace that closes the shader. The fallback clause lands just before it, inside the shader's
    // block.
    const std::string text =
        std::string(kProgramOnly).insert(sizeof(kProgramOnly) - 2, " Fallback \"Plain\" ");
    Shader* shader = NewShader(text);
    EXPECT_TRUE(shader->IsSupported());
    // The shader's own subshader cannot be drawn and does not count; the one left comes from the
    // fallback. The comparison below is of pointers, so the pass is shared with the fallback and
    // not copied.
    EXPECT_EQ(1, shader->GetIntShader()->GetSubShaderCount());
    EXPECT_EQ(fallback->GetIntShader()->GetSubShader(0).GetPass(0),
              shader->GetIntShader()->GetSubShader(0).GetPass(0));
}

// One tag value is all lower case and the other is mixed, and both passes must be found. A shader
// without such a tag gives null, not its first pass.
TEST_F(ShaderAsset, ShadowPassesAreFoundByTheirLightModeTag)
{
    Shader* shader = NewShader("Shader \"S\" { SubShader { Pass { Color (1,1,1,1) } "
                               "Pass { Tags { \"LightMode\" = \"shadowcaster\" } Color (1,1,1,1) } "
                               "Pass { Tags { \"LightMode\" = \"ShadowCollector\" } Color (1,1,1,1) } } }");
    Tintlore::SubShader& subShader = shader->GetIntShader()->GetSubShader(0);
    EXPECT_EQ(subShader.GetPass(1), shader->GetShadowCasterPass());
    EXPECT_EQ(subShader.GetPass(2), shader->GetShadowCollectorPass());
    EXPECT_EQ(nullptr, NewShader(SimpleShaderText("None"))->GetShadowCasterPass());
}

TEST_F(ShaderAsset, DefaultShaderDrawsMagenta)
{
    Shader* unsupported = NewShader(kProgramOnly);
    Zorva::Material* material = Zorva::Material::CreateMaterial(*unsupported, 0);
    SetUpPixelCamera();
    // The quad covers pixels 16 to 48, so (32, 32) lies inside it and (4, 4) outside, where the
    // cleared black must remain.
    ASSERT_TRUE(DrawQuad(*material, 0, 16, 16, 48, 48));
    EXPECT_EQ((std::vector<int>{255, 0, 255, 255}), ReadPixel(32, 32));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), ReadPixel(4, 4));

    Shader* shared = Shader::GetDefault();
    EXPECT_EQ(shared, Shader::GetDefault());
    EXPECT_EQ(int(Object::kEngineOwnedFlagBits), shared->GetFlagBits());
    EXPECT_FALSE(shared->IsSupported());
}

TEST_F(ShaderAsset, ALoadedShaderWaitsAndTheNameMapParsesItOnDemand)
{
    // Read on the loading thread: made in the loader's mode, then only marked.
    Shader* loaded = static_cast<Shader*>(
        CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectFromNonMainThread));
    std::vector<UInt8> bytes;
    {
        Shader* source = NewShader(SimpleShaderText("Late"));
        WriteObjectToVector(*source, bytes, 0);
    }
    // Reading and the loading-thread awakening leave the text unparsed: the shader is marked and
    // has no runtime form until the name map asks for it.
    ReadObjectFromVector(*loaded, bytes, 0);
    loaded->AwakeOnLoadingThread();
    EXPECT_TRUE(loaded->NeedsParse());
    EXPECT_EQ(nullptr, loaded->GetIntShader());
    Mapper().AddShader(loaded, "Late");

    // The lookup below parses a shader, which may happen while another one is being parsed. The
    // current name must therefore come out of it unchanged.
    Tintlore::SetCurrentShaderName("Outer");
    int instanceID = 0;
    Tintlore::IntShader* found = Mapper().FindIntShader("Late", instanceID);
    EXPECT_EQ("Outer", Tintlore::GetCurrentShaderName());
    EXPECT_EQ(loaded->GetInstanceID(), instanceID);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(loaded->GetIntShader(), found);
    EXPECT_FALSE(loaded->NeedsParse());
    EXPECT_TRUE(loaded->IsSupported());

    // instanceID still holds the loaded shader's ID here, so the zero checked next shows that a
    // failed lookup resets it.
    EXPECT_EQ(nullptr, Mapper().FindIntShader("Nobody", instanceID));
    EXPECT_EQ(0, instanceID);
}

TEST_F(ShaderAsset, DestroyingARunTimeShaderTakesItOutOfTheNameMap)
{
    Shader* runtime = NewShader(SimpleShaderText("Gone"));
    Shader* loaded = NewShader(SimpleShaderText("Kept"));
    // The persistent flag is what separates the two shaders: the entry of a persistent one
    // outlives its destruction, that of a run-time one does not.
    loaded->SetPersistentFlag(true);
    Mapper().AddShader(runtime, "Gone");
    // Adding the same pair again must not leave an entry behind after the shader is destroyed.
    Mapper().AddShader(runtime, "Gone");
    Mapper().AddShader(loaded, "Kept");
    DestroyObject(runtime);
    EXPECT_EQ(nullptr, Mapper().FindShader("Gone"));
    EXPECT_EQ(1u, Mapper().GetShaders().GetObjectToName().size());
    // The ID is read before the destruction, after which the pointer must not be used. The map's
    // key is built from the ID alone, so the entry can still be looked up.
    const SInt32 loadedID = loaded->GetInstanceID();
    DestroyObject(loaded);
    EXPECT_EQ(1u, Mapper().GetShaders().GetObjectToName().count(ShaderPPtr(loadedID)));
}

TEST_F(ShaderAsset, NewTextReplacesTheRuntimeFormAndMaterialsLeaveTheListOnRebuild)
{
    Shader* shader = NewShader(SimpleShaderText("First"));
    Zorva::Material* material = Zorva::Material::CreateMaterial(*shader, 0);
    // Creating the material put it on the shader's list of users.
    EXPECT_FALSE(shader->GetMaterialUsers().empty());
    EXPECT_TRUE(shader->SetScriptText(SimpleShaderText("Second"), false));
    EXPECT_STREQ("Second", shader->GetName());
    // Awakening the material again makes it rebuild, and that must take it off the list.
    material->AwakeAfterLoad(0);
    EXPECT_TRUE(shader->GetMaterialUsers().empty());
}
} // namespace
