/*
 * Checks how a TextAsset filters its text on the way in, how scripts read it back and how it is
 * serialized. Each test makes its assets through NewAsset, which leaves their instance IDs with
 * the fixture. Only the script-reading test calls CreateManager first; the others work on the
 * native object alone.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

class TextAssetTest : public ScriptingTest
{
protected:
    TextAsset& NewAsset()
    {
        // The downcast holds because the object is created from TextAsset's own class ID.
        Object* object = CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault);
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<TextAsset*>(object);
    }
};

TEST_F(TextAssetTest, KeepsUtf8AndRawTextDropsHighBytesOtherwise)
{
    // In the third case 0xE9 opens a multi-byte sequence that the following space does not
    // continue, so the text is not UTF-8; 0xE9, 0x7F and 0x80 are then expected to go. The
    // embedded zero of the last case needs the explicit length 3, or the string would end after
    // its first letter.
    const struct
    {
        std::string text;
        bool keepRaw;
        std::string kept;
    } cases[] = {
        {"plain", false, "plain"},
        {"caf\xC3\xA9 \xE2\x9C\x93", false, "caf\xC3\xA9 \xE2\x9C\x93"},
        {"caf\xE9 au lait\x7F\x80", false, "caf au lait"},
        {"caf\xE9", true, "caf\xE9"},
        {std::string("a\0b", 3), false, std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
    {
        TextAsset& asset = NewAsset();
        EXPECT_TRUE(asset.SetScriptText(c.text, c.keepRaw));
        EXPECT_EQ(asset.GetScript(), c.kept);
    }
    TextAsset& asset = NewAsset();
    // SetScript takes no raw flag and is expected to drop the byte as keepRaw false does.
    asset.SetScript("caf\xE9");
    EXPECT_EQ(asset.GetScript(), "caf");
    EXPECT_EQ(asset.GetScriptClassName(), "");
}

TEST_F(TextAssetTest, ScriptsReadTheTextNeverNull)
{
    CreateManager();
    MonoClass* probe = ScriptClass("EqualityProbe", "ZorvaTests");
    // Left without text, so the null check below covers an asset whose script was not set.
    TextAsset& empty = NewAsset();
    TextAsset& accented = NewAsset();
    accented.SetScriptText("\xC3\xA9t\xC3\xA9", false);
    for (TextAsset* asset : {&empty, &accented})
    {
        void* arguments[] = {ScriptingWrapperFor(asset)};
        MonoObject* text = CallStatic(probe, "ReadText", arguments, 1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(MonoStringToStdString(reinterpret_cast<MonoString*>(text)), asset->GetScript());
    }
}

TEST_F(TextAssetTest, SerializedFormRoundTrips)
{
    TextAsset& asset = NewAsset();
    asset.SetName("Strings");
    asset.SetScriptText("abc", false);
    asset.SetPathName("Assets/Strings.txt");
    TypeTree tree;
    GenerateTypeTree(asset, tree);
    EXPECT_EQ(tree.m_Type, "TextAsset");
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "m_Script")->m_MetaFlag & 1, 1);
    EXPECT_NE(FindTypeTreeByPath(tree.m_Children, "m_PathName"), nullptr);

    std::vector<UInt8> bytes;
    WriteObjectToVector(asset, bytes, 0);
    // name (4 + 7, padded to 12), text (4 + 3, padded to 8), path (4 + 18, padded to 24)
    EXPECT_EQ(bytes.size(), 12u + 8u + 24u);
    // A fresh asset, so the values compared below can come only from the bytes.
    TextAsset& copy = NewAsset();
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_STREQ(copy.GetName(), "Strings");
    EXPECT_EQ(copy.GetScript(), "abc");
    EXPECT_EQ(copy.GetPathName(), "Assets/Strings.txt");
}
