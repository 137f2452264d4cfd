// The shader name map: lookups by exact name, the choice between ordinary and
// hidden built-in shaders of one name, the legacy names, and its stored form.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
using ScriptMapperTest = ShaderAssetTest;

TEST_F(ScriptMapperTest, LegacyNamesAreTranslatedOnlyWhenTheNameFindsNothing)
{
    Shader* specular = NewShader(SimpleShaderText("Specular"));
    Shader* decal = NewShader(SimpleShaderText("Decal"));
    Shader* oldGlossy = NewShader(SimpleShaderText("Old"));
    Mapper().AddShader(specular, "Specular");
    Mapper().AddShader(decal, "Decal");
    struct Case
    {
        const char* name;
        Shader* expected;
    } cases[] = {
        {" Glossy", specular}, // leading blank: a legacy name
        {"Glossy", nullptr},   // without it: not one
        {" Decal", decal},
        {"Specular", specular},
        {" Diffuse", nullptr},     // its current name is missing too
        {"Alpha/Glossy", nullptr}, // a later row's current name exists, but that row is not this one
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Mapper().FindShader(c.name)) << "'" << c.name << "'";

    // A shader that carries the old name itself wins over the translation.
    Mapper().AddShader(oldGlossy, " Glossy");
    EXPECT_EQ(oldGlossy, Mapper().FindShader(" Glossy"));
}

TEST_F(ScriptMapperTest, OrdinaryShadersWinOverHiddenBuiltinOnes)
{
    // Entries of one name are tried in the order of their instance IDs; each
    // pair is tried both ways round.
    auto inMapOrder = [](Shader* x, Shader* y)
    { return x->GetInstanceID() < y->GetInstanceID() ? std::make_pair(x, y) : std::make_pair(y, x); };
    for (bool hiddenFirst : {true, false})
    {
        auto [first, second] = inMapOrder(NewShader(SimpleShaderText("Diffuse")), NewShader(SimpleShaderText("Diffuse")));
        Shader* hidden = hiddenFirst ? first : second;
        Shader* ordinary = hiddenFirst ? second : first;
        hidden->SetFlagBits(Object::kEngineOwnedFlagBits);
        Mapper().AddShader(first, "Diffuse");
        Mapper().AddShader(second, "Diffuse");
        EXPECT_EQ(ordinary, Mapper().FindShader("Diffuse")) << hiddenFirst;
        DestroyObject(first);
        DestroyObject(second);
    }
    // Only hidden ones: the first; several ordinary ones: the last.
    auto [hidden1, hidden2] = inMapOrder(NewShader(SimpleShaderText("H")), NewShader(SimpleShaderText("H")));
    hidden1->SetFlagBits(15);
    hidden2->SetFlagBits(13);
    Mapper().AddShader(hidden1, "H");
    Mapper().AddShader(hidden2, "H");
    EXPECT_EQ(hidden1, Mapper().FindShader("H"));
    auto [ordinary1, ordinary2] = inMapOrder(NewShader(SimpleShaderText("O")), NewShader(SimpleShaderText("O")));
    Mapper().AddShader(ordinary1, "O");
    Mapper().AddShader(ordinary2, "O");
    EXPECT_EQ(ordinary2, Mapper().FindShader("O"));
}

TEST_F(ScriptMapperTest, StoredFormRoundTripsAndRebuildsTheReverseIndex)
{
    Shader* first = NewShader(SimpleShaderText("A"));
    Shader* second = NewShader(SimpleShaderText("B"));
    Mapper().AddShader(first, "A");
    Mapper().AddShader(second, "B");

    TypeTree tree;
    GenerateTypeTree(Mapper(), tree);
    const TypeTree* shaders = FindTypeTreeByPath(tree.m_Children, "m_Shaders");
    ASSERT_NE(nullptr, shaders);
    EXPECT_EQ("NameToObjectMap", shaders->m_Type);
    ASSERT_EQ(1u, shaders->m_Children.size());
    EXPECT_EQ("m_ObjectToName", shaders->m_Children.front().m_Name);
    EXPECT_EQ("map", shaders->m_Children.front().m_Type);
    const TypeTree* key = FindTypeTreeByPath(shaders->m_Children, "m_ObjectToName.Array.data.first");
    ASSERT_NE(nullptr, key);
    EXPECT_EQ("PPtr<Shader>", key->m_Type);

    std::vector<UInt8> bytes;
    WriteObjectToVector(Mapper(), bytes, 0);
    ScriptMapper* read = NewTexture<ScriptMapper>();
    read->AddShader(first, "stale");
    ReadObjectFromVector(*read, bytes, 0);
    EXPECT_EQ(2u, read->GetShaders().GetObjectToName().size());
    EXPECT_EQ(second, read->FindShader("B"));
    EXPECT_EQ(nullptr, read->FindShader("stale"));
    std::vector<UInt8> again;
    WriteObjectToVector(*read, again, 0);
    EXPECT_EQ(bytes, again);
    EXPECT_TRUE(read->IgnoreInReferenceTracking());
}
} // namespace
