/*
 * Feeds hand-built streams to a TagManager and checks the names and numbers that the free tag and
 * layer functions then report. Those functions take no manager, so their tables outlive a test's
 * manager and are shared between tests; TearDown registers the defaults again for that reason.
 * Streams the manager writes are compared with hand-built ones, which pins down the byte layout as
 * well as the lookups.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/SerializationFixtureBytes.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TagTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the manager is created and torn down after it is
        // destroyed, so the manager lives wholly inside it.
        ObjectModelTest::SetUp();
        m_Manager = static_cast<TagManager*>(
            CreateObjectFromClassID(ClassID_TagManager, 0, nullptr, kCreateObjectDefault));
    }
    void TearDown() override
    {
        DestroyObject(m_Manager);
        // Tests here rename layers and add tags; without this, a name such as "Enemies" on layer 8
        // could carry over into the next test.
        RegisterDefaultTagsAndLayers();
        ObjectModelTest::TearDown();
    }
    // The tag manager's stream for the given user tags and user layer names (from layer 8).
    static std::vector<UInt8> StreamOf(const std::vector<std::string>& tags,
                                       const std::vector<std::string>& builtinLayers,
                                       const std::vector<std::string>& userLayers)
    {
        FixtureBytes fixture;
        // Tags are preceded by their count, but layers are not: there are always kNumLayers
        // strings, so the loop below must write one for unnamed layers too.
        fixture.Int(static_cast<SInt32>(tags.size()));
        for (const std::string& tag : tags)
            fixture.String(tag);
        for (int i = 0; i < kNumLayers; ++i)
        {
            const std::vector<std::string>& names = i < 8 ? builtinLayers : userLayers;
            // User names are indexed from 0 but belong to layers from 8 on: layer 8 takes
            // userLayers[0], layer 9 takes userLayers[1].
            const size_t at = i < 8 ? i : i - 8;
            fixture.String(at < names.size() ? names[at] : std::string());
        }
        return fixture.bytes;
    }
    TagManager* m_Manager = nullptr;
};
} // namespace

TEST_F(TagTest, DefaultTagsAndLayers)
{
    struct Case
    {
        const char* name;
        UInt32 tag;
    } cases[] = {{"Untagged", 0},   {"Respawn", 1}, {"Finish", 2},        {"EditorOnly", 3},
                 {"MainCamera", 5}, {"Player", 6},  {"GameController", 7}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringToTag(c.name), c.tag) << c.name;
        EXPECT_EQ(TagToString(c.tag), c.name);
    }
    // Number 4 is a gap in the default tags, between EditorOnly at 3 and MainCamera at 5.
    EXPECT_EQ(TagToString(4), "");
    // An unknown name gives the largest UInt32, not 0, which would mean "Untagged".
    EXPECT_EQ(StringToTag("Enemy"), static_cast<UInt32>(-1));
    EXPECT_EQ(StringToTag(""), static_cast<UInt32>(-1));
    const char* layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "", "", "", ""};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(LayerToString(i), layers[i]) << i;
}

TEST_F(TagTest, WritingAppendsAnEmptyTagThatReadingThenNumbers)
{
    // Reading "A", "B": numbered from 20000.
    std::vector<UInt8> stream = StreamOf({"A", "B"}, {}, {"Enemies"});
    ReadObjectFromVector(*m_Manager, stream, 0);
    EXPECT_EQ(StringToTag("A"), 20000u);
    EXPECT_EQ(StringToTag("B"), 20001u);
    EXPECT_EQ(LayerToString(8), "Enemies");

    // Written back: A, B and an empty text, with the built-in layer names (a hand-made fixture).
    std::vector<UInt8> written;
    WriteObjectToVector(*m_Manager, written, 0);
    // The stream read above named no built-in layers, yet their registered names are written, so
    // the writer does not just echo what it read.
    EXPECT_EQ(written, StreamOf({"A", "B", ""}, {"Default", "TransparentFX", "Ignore Raycast", "", "Water"},
                                {"Enemies"}));

    // Read again: the empty tag is numbered too, and writing keeps the list as it is.
    ReadObjectFromVector(*m_Manager, written, 0);
    // The number is 20000 plus the position in the list: A is 0, B is 1 and the appended tag is 2.
    EXPECT_EQ(StringToTag(""), 20002u);
    std::vector<UInt8> again;
    WriteObjectToVector(*m_Manager, again, 0);
    // Equal bytes mean that a list already ending in the empty tag does not grow by another one on
    // each save.
    EXPECT_EQ(again, written);
}

TEST_F(TagTest, BuiltinNamesWinOverTheGamesData)
{
    LogCapture log;
    // Three clashes at once: "Player" is already tag 6, "Renamed" aims at built-in layer 2, and
    // "Water" on user layer 8 repeats the name of layer 4.
    std::vector<UInt8> stream = StreamOf({"Player"}, {"Default", "TransparentFX", "Renamed"}, {"Water"});
    ReadObjectFromVector(*m_Manager, stream, 0);

    EXPECT_EQ(StringToTag("Player"), 6u);
    // The two directions are separate: the name still leads to 6, while the new number 20000 gets
    // its text all the same.
    EXPECT_EQ(TagToString(20000), "Player");
    EXPECT_EQ(LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(LayerToString(8), "Water"); // a repeated name still names the user layer
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: Water already registered"));
    // Clashing names in game data are reported as plain log messages, not as errors.
    for (const CapturedMessage& message : log.Messages())
        EXPECT_EQ(message.mode, kLog) << message.message;

    // A second registration of a number keeps the first name.
    log.Clear();
    RegisterTag(6, "Hero");
    EXPECT_EQ(TagToString(6), "Player");
    EXPECT_TRUE(log.Contains("Default GameObject Tag for name: Hero already registered"));
    RegisterLayer(4, "Lava");
    EXPECT_EQ(LayerToString(4), "Water");
    EXPECT_TRUE(log.Contains("Default GameObject BitMask for name: Lava already registered"));
}

TEST_F(TagTest, TypeTreeNamesTheLayerFields)
{
    TypeTree root;
    GenerateTypeTree(*m_Manager, root);
    EXPECT_EQ(root.m_Type, "TagManager");
    const TypeTree* tags = FindTypeTreeByPath(root.m_Children, "tags");
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->m_Type, "vector");
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "tags.Array.data")->m_Type, "string");
    EXPECT_EQ(tags->m_MetaFlag & 0x800, 0x800);
    const TypeTree* builtin = FindTypeTreeByPath(root.m_Children, "Builtin Layer 7");
    const TypeTree* user = FindTypeTreeByPath(root.m_Children, "User Layer 8");
    // Both nodes are dereferenced below, so the test must stop here if a path was not found.
    ASSERT_NE(builtin, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(builtin->m_MetaFlag & 0x810, 0x810);
    // The mask covers two bits and only 0x800 may be set: bit 0x10 is what sets a built-in layer
    // field apart from a user one.
    EXPECT_EQ(user->m_MetaFlag & 0x810, 0x800);
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "User Layer 31")->m_Type, "string");
    // The field prefix changes at index 8, so "Builtin Layer 7" is the last of its kind.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "Builtin Layer 8"), nullptr);
}
