// Materials: a textured quad drawn through the device, the property sheet
// built from the shader's defaults and the saved values, what survives a
// rebuild, instances for renderers, render queues, property blocks and the
// stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

using Zorva::Material;

namespace
{
// The single pass outputs the texel unchanged, so pixels read back can be compared with the
// texture's own bytes.
const char kTextured[] = "Shader \"Test/Textured\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
                         "SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }";
// Declares one colour, one float and one texture with defaults that the tests tell apart from the
// values they set: red for _Color and 0.5 for _Shininess. The Transparent queue tag is what makes
// the render queue 3000.
const char kColored[] = "Shader \"Test/Colored\" { Properties { _Color (\"Main\", Color) = (1,0,0,1) "
                        "_Shininess (\"Shine\", Float) = 0.5 _MainTex (\"Base\", 2D) = \"white\" {} } "
                        "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Color [_Color] } } }";

// Turns property text into the key that the material calls and the saved maps share. The index
// inside it is what a property block stores.
FastPropertyName Name(const char* name)
{
    return FastPropertyName(Tintlore::Property(name));
}

using MaterialTest = ShaderAssetTest;

// Follows a texture from SetTexture through the device to the frame buffer. The camera has to be
// set up before the quad is drawn, because the quad is given in pixels.
TEST_F(MaterialTest, ATexturedQuadDrawsTheSourceTexels)
{
    // Rows bottom-up: red, green / blue, white.
    const std::vector<UInt8> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture2D* texture = NewRGBATexture(2, 2, texels);
    Material* material = Material::CreateMaterial(*NewShader(kTextured), 0);
    material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(texture, material->GetTexture(Name("_MainTex")));

    SetUpPixelCamera();
    ASSERT_TRUE(DrawQuad(*material, 0, 16, 16, 48, 48));
    // Each texel covers 16 x 16 pixels of the quad.
    const int pixels[4][2] = {{24, 24}, {40, 24}, {24, 40}, {40, 40}};
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<int> expected(texels.begin() + i * 4, texels.begin() + i * 4 + 4);
        EXPECT_EQ(expected, ReadPixel(pixels[i][0], pixels[i][1])) << "texel " << i;
    }
    // This pixel lies outside the quad and shows that the draw did not spill over.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), ReadPixel(4, 4));
}

// A new material copies the shader's declared defaults into its saved values, so they exist before
// anything is set.
TEST_F(MaterialTest, CreatedMaterialsSaveTheShaderDefaults)
{
    Shader* shader = NewShader(kColored);
    Material* material = Material::CreateMaterial(*shader, 0);
    EXPECT_STREQ("Test/Colored", material->GetName());
    EXPECT_EQ(shader, material->GetShader());
    const ZorvaPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(0.5f, saved.m_Floats.at(Name("_Shininess")));
    EXPECT_EQ(1.0f, saved.m_Colors.at(Name("_Color")).r);
    // The texture's companions are not colours of their own.
    EXPECT_EQ(1u, saved.m_Colors.size());
    const ZorvaTexEnv& env = saved.m_TexEnvs.at(Name("_MainTex"));
    // The default "white" is not saved as a reference; the saved entry has instance ID 0, with a
    // scale of 1 and an offset of 0.
    EXPECT_EQ(0, env.m_Texture.GetInstanceID());
    EXPECT_EQ(1.0f, env.m_Scale.x);
    EXPECT_EQ(0.0f, env.m_Offset.y);
    EXPECT_EQ(3000, material->GetRenderQueue());
    // The shader keeps track of the materials that use it, and creation has to register the new
    // one.
    EXPECT_FALSE(shader->GetMaterialUsers().empty());
}

// Setters write the built sheet, but the saved values change only for names that are already
// saved. Awakening drops the sheet, and the next GetProperties builds it again from the shader's
// defaults and the saved values.
TEST_F(MaterialTest, ValuesOfUnsavedNamesAreLostOnRebuild)
{
    Material* material = Material::CreateMaterial(*NewShader(kColored), 0);
    material->SetFloat(Name("_Shininess"), 0.25f); // saved: the shader declares it
    material->SetFloat(Name("_Unsaved"), 7.0f);    // only in the sheet
    EXPECT_EQ(7.0f, *material->GetProperties().FindFloat(Name("_Unsaved")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(Name("_Unsaved")));
    material->AwakeAfterLoad(0);
    // This has to be asked before GetProperties, which would build the sheet again.
    EXPECT_FALSE(material->HasBuiltProperties());
    EXPECT_EQ(0.25f, *material->GetProperties().FindFloat(Name("_Shininess")));
    EXPECT_EQ(nullptr, material->GetProperties().FindFloat(Name("_Unsaved")));
}

// A name reaches the sheet only if the shader declares it, and its value outlives a rebuild only
// if the name is also saved. Changing the shader's text under an existing material separates the
// two sets of names.
TEST_F(MaterialTest, SavedAndDeclaredNamesMeetOnlyInTheSheet)
{
    Shader* shader = NewShader("Shader \"Old\" { Properties { _Tint (\"T\", Color) = (0,1,0,1) } "
                               "SubShader { Pass { } } }");
    Material* material = Material::CreateMaterial(*shader, 0);
    // The shader gets new text: it declares _Color now, and no longer _Tint.
    ASSERT_TRUE(shader->SetScriptText(kColored, false));
    material->AwakeAfterLoad(0);
    // The saved _Tint stays although the shader no longer declares it; it is only left out of the
    // sheet.
    EXPECT_EQ(1u, material->GetSavedProperties().m_Colors.count(Name("_Tint")));
    EXPECT_FALSE(material->HasProperty(Name("_Tint")));
    // _Color draws with the shader's default until set, and what is set is not kept.
    EXPECT_EQ(1.0f, material->GetProperties().FindVector(Name("_Color"))->x);
    // Blue has a red part of 0, so x falls from the default 1 to 0. After the rebuild it is 1
    // again, because _Color has no saved entry to keep the blue.
    material->SetColor(Name("_Color"), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(0.0f, material->GetProperties().FindVector(Name("_Color"))->x);
    material->AwakeAfterLoad(0);
    EXPECT_EQ(1.0f, material->GetProperties().FindVector(Name("_Color"))->x);
    EXPECT_EQ(0u, material->GetSavedProperties().m_Colors.count(Name("_Color")));
}

TEST_F(MaterialTest, InstancesForARendererAreMadeOnceAndNamedOnce)
{
    Material* shared = Material::CreateMaterial(*NewShader(kColored), 0);
    // Blue differs from the shader's red default, so the checks below can tell copied values from
    // fresh defaults.
    shared->SetColor(Name("_Color"), ColorRGBAf(0, 0, 1, 1));
    // Any object stands for the renderer: the material records its owner's instance ID only.
    Object* renderer = CreateObjectFromClassID(ClassID_MeshRenderer, 0, nullptr, kCreateObjectDefault);
    m_Objects.push_back(renderer->GetInstanceID());
    Material* instance = Material::InstantiateForRenderer(shared, renderer, false);
    ASSERT_NE(shared, instance);
    EXPECT_STREQ("Test/Colored (Instance)", instance->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), instance->GetOwnerRenderer());
    EXPECT_EQ(shared->GetShader(), instance->GetShader());
    // The copy has to carry the value in both places: the sheet it draws with and the saved values
    // that a rebuild starts from.
    EXPECT_EQ(0.0f, instance->GetProperties().FindVector(Name("_Color"))->x);
    EXPECT_EQ(1.0f, instance->GetSavedProperties().m_Colors.at(Name("_Color")).b);
    // An instance that already belongs to this renderer is returned as it is. Copying it again
    // would make a new material on each request and add a second "(Instance)" to the name.
    EXPECT_EQ(instance, Material::InstantiateForRenderer(instance, renderer, false));
    EXPECT_STREQ("Test/Colored (Instance)", instance->GetName());
    // Changing the instance leaves the shared material alone.
    instance->SetFloat(Name("_Shininess"), 0.9f);
    EXPECT_EQ(0.5f, *shared->GetProperties().FindFloat(Name("_Shininess")));
    EXPECT_FALSE(m_Log.Contains("Instantiating material"));
    // Without a material and without built-in resources there is nothing to copy.
    EXPECT_EQ(nullptr, Material::InstantiateForRenderer(nullptr, renderer, false));
}

// The default material is one shared object, flagged as owned by the engine, and it takes its
// single pass and its render queue from the default shader.
TEST_F(MaterialTest, MaterialsWithoutAShaderDrawWithTheDefault)
{
    Material* material = Material::GetDefault();
    EXPECT_EQ(material, Material::GetDefault());
    EXPECT_EQ(int(Object::kEngineOwnedFlagBits), material->GetFlagBits());
    EXPECT_EQ(Shader::GetDefault(), material->GetShader());
    EXPECT_EQ(1, material->GetPassCount());
    EXPECT_EQ(2000, material->GetRenderQueue());
}

// A block is a flat run of words: name index, kind, then the value. Kind 0 carries one float and
// takes 3 words; kind 1 carries four and takes 6.
TEST_F(MaterialTest, PropertyBlocksWriteTheSheetUntilAnUnknownKind)
{
    Material* material = Material::CreateMaterial(*NewShader(kColored), 0);
    PropertyBlock block;
    // Copies the bits of the float into the word; a plain assignment would convert 0.75 to the
    // integer 0.
    auto put = [&block](int word, float value) { std::memcpy(&block.m_Words[word], &value, sizeof(value)); };
    block.m_Words[0] = UInt32(Name("_Shininess").index);
    block.m_Words[1] = 0;
    put(2, 0.75f);
    block.m_Words[3] = UInt32(Name("_Color").index);
    block.m_Words[4] = 1;
    for (int i = 0; i < 4; ++i)
        put(5 + i, 0.1f * (i + 1));
    // The float entry fills words 0 to 2 and the vector words 3 to 8, so the third entry starts at
    // word 9.
    block.m_Words[9] = UInt32(Name("_Other").index);
    block.m_Words[10] = 3; // unknown kind: the walk ends here
    // Word 12 is where another entry would start if the unknown one were three words long. _Late
    // must still not arrive, since the length of an unknown kind cannot be known.
    block.m_Words[12] = UInt32(Name("_Late").index);
    block.m_Words[13] = 0;
    put(14, 1.0f);
    // The size is counted in bytes, so 15 words of 4 bytes give 60.
    block.m_UsedBytes = 15 * 4;
    PropertyBlock::ApplyToMaterial(block, *material);
    EXPECT_EQ(0.75f, *material->GetProperties().FindFloat(Name("_Shininess")));
    // The fourth component is 0.1 * 4 = 0.4.
    EXPECT_FLOAT_EQ(0.4f, material->GetProperties().FindVector(Name("_Color"))->w);
    EXPECT_EQ(nullptr, material->GetProperties().FindFloat(Name("_Late")));
    // The saved values are untouched.
    EXPECT_EQ(0.5f, material->GetSavedProperties().m_Floats.at(Name("_Shininess")));

    // A count past the buffer stops at its end.
    PropertyBlock full;
    full.m_UsedBytes = 100000;
    // Only the name index of each three-word entry is set. The kind and value words have to start
    // as zero, which makes every entry a float of 0 and explains why _Shininess drops from 0.75 to
    // 0.
    for (int word = 0; word + 3 <= PropertyBlock::kMaxWords; word += 3)
        full.m_Words[word] = UInt32(Name("_Shininess").index);
    PropertyBlock::ApplyToMaterial(full, *material);
    EXPECT_EQ(0.0f, *material->GetProperties().FindFloat(Name("_Shininess")));
}

// Writes a material, reads it into a new one and compares the two, after checking the shape of the
// stored data through its type tree.
TEST_F(MaterialTest, StoredFormNamesPropertiesByTextAndRoundTrips)
{
    Shader* shader = NewShader(kColored);
    Material* material = Material::CreateMaterial(*shader, 0);
    Texture2D* texture = NewRGBATexture(2, 2, std::vector<UInt8>(16, 128));
    material->SetTexture(Name("_MainTex"), texture);
    material->SetTextureScale(Name("_MainTex"), 2.0f, 3.0f);
    // Component 3 is the y offset, the last of the four scale and offset values, as the check on
    // m_Offset.y confirms.
    material->SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 0.5f);

    TypeTree tree;
    GenerateTypeTree(*material, tree);
    // These version numbers are part of the stored form; a changed layout has to show up here.
    EXPECT_EQ(3, tree.m_Version);
    const TypeTree* saved = FindTypeTreeByPath(tree.m_Children, "m_SavedProperties");
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ("ZorvaPropertySheet", saved->m_Type);
    EXPECT_EQ(2, saved->m_Version);
    // The map key is a string, so stored materials do not depend on the index a name has at run
    // time.
    const TypeTree* key = FindTypeTreeByPath(saved->m_Children, "m_TexEnvs.Array.data.first.name");
    ASSERT_NE(nullptr, key);
    EXPECT_EQ("string", key->m_Type);
    EXPECT_NE(nullptr, FindTypeTreeByPath(saved->m_Children, "m_TexEnvs.Array.data.second.m_Scale"));

    std::vector<UInt8> bytes;
    WriteObjectToVector(*material, bytes, 0);
    // The first texture name is stored as its text, padded to 4 bytes.
    const std::string text = "_MainTex";
    EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), text.begin(), text.end()));

    Material* read = NewTexture<Material>();
    ReadObjectFromVector(*read, bytes, 0);
    // Awakening comes after reading, before the sheet is used, so that the sheet is built from the
    // values just read.
    read->AwakeAfterLoad(0);
    EXPECT_EQ(shader, read->GetShader());
    EXPECT_EQ(texture, read->GetTexture(Name("_MainTex")));
    const ZorvaTexEnv& env = read->GetSavedProperties().m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(2.0f, env.m_Scale.x);
    EXPECT_EQ(0.5f, env.m_Offset.y);
    // The scale must reach the sheet as well as the saved values, since drawing uses the sheet.
    EXPECT_EQ(3.0f, read->GetProperties().GetTexEnv(Name("_MainTex"))->GetScaleY());
    std::vector<UInt8> again;
    WriteObjectToVector(*read, again, 0);
    // Equal bytes show that neither the values nor the order of the entries changed on the way
    // through.
    EXPECT_EQ(bytes, again);
}
} // namespace
