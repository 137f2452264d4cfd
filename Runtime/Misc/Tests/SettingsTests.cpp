/*
 * Tests how player, quality and build settings read their streams, correct stored values and act
 * on them. Byte streams are built by hand with ManagerBytes and either compared with what the
 * objects write or passed to Load, which reads an object and then awakens it. Quality settings
 * also take their current level from the player preferences, so the fixture puts its own
 * UserDefaults store in place. The field order in the stream helpers has to match the engine's, or
 * the comparisons fail.
 */
#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Tests/Support/LogCapture.h"

void RegisterClass_PlayerSettings();
void RegisterClass_QualitySettings();
void RegisterClass_BuildSettings();

namespace
{
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesForTests(
            {&RegisterClass_PlayerSettings, &RegisterClass_QualitySettings, &RegisterClass_BuildSettings});
    }
    void TearDown() override
    {
        // The tests do not destroy what CreateForTests gives them, so it is cleaned up here. The
        // texture hooks are global and go back to defaults.
        DestroyAllLiveObjectsForTests();
        SetQualityTextureHooks(QualityTextureHooks());
    }
    // Returns the object after both the read and the awake step, so checks see corrected values
    // whichever step corrects them.
    template <class T> T* Load(std::vector<UInt8> bytes)
    {
        T* object = CreateForTests<T>();
        ReadObjectFromVector(*object, bytes, 0);
        object->AwakeAfterLoad(1);
        return object;
    }

    // Declared before m_Scope, which refers to it: members are destroyed in reverse order, so the
    // store outlives the scope.
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_Scope{m_Store};
};

// A quality level as its stream stores it.
void PutLevel(ManagerBytes& out, const QualitySetting& s)
{
    // A level takes 48 bytes: ten four-byte values up to antiAliasing, two flag bytes padded to
    // four, and the vertical sync count. The last Align then adds nothing.
    out.Int(s.pixelLightCount)
        .Int(s.shadows)
        .Int(s.shadowResolution)
        .Int(s.shadowProjection)
        .Int(s.shadowCascades);
    out.Float(s.shadowDistance).Int(s.blendWeights).Int(s.textureQuality).Int(s.anisotropicTextures);
    out.Int(s.antiAliasing).Byte(s.softParticles).Byte(s.softVegetation).Align().Int(s.vSyncCount).Align();
}

// The default for current is the value a fresh object writes, which lets this helper describe the
// defaults too.
std::vector<UInt8> QualityStream(int mobileDefault, const std::vector<QualitySetting>& levels,
                                 int current = 3)
{
    ManagerBytes out;
    out.Int(3).Int(3).Int(mobileDefault).Int(current);
    for (const QualitySetting& level : levels)
        PutLevel(out, level);
    return out.bytes;
}

std::vector<UInt8> BuildStream(const std::vector<std::string>& levels, const std::string& version)
{
    ManagerBytes out;
    out.Int(static_cast<SInt32>(levels.size()));
    for (const std::string& level : levels)
        out.String(level);
    for (int i = 0; i < 6; ++i)
        out.Byte(0);
    // The eight single bytes already end on a four-byte boundary. The seventh is the only one set,
    // and the loaded object reports dynamic batching as on.
    out.Byte(1).Byte(0).Align().String(version).String("");
    return out.bytes;
}
} // namespace

TEST_F(SettingsTest, PlayerSettingsLayoutAndChecks)
{
    PlayerSettings* settings = CreateForTests<PlayerSettings>();
    ManagerBytes expected;
    expected.Byte(0).Align().Int(0).Int(2).Int(1).Int(0).String("").String("").String("");
    expected.Int(1024).Int(768).Int(600).Int(450).Int(1).Int(1);
    expected.Byte(1).Byte(1).Byte(1).Byte(1).Byte(1).Byte(0).Align();
    expected.Byte(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(1).Byte(0).Byte(1).Align();
    expected.Byte(1).Byte(1).Byte(1).Byte(1).Byte(1).Align();
    EXPECT_EQ(ExpectRoundTrip(*settings), expected.bytes);

    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0, sizeof(PlayerSettings));
    EXPECT_EQ(tree.m_Version, 2);
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "m_SupportedAspectRatios")->m_Type, "AspectRatios");

    // The rendering path is clamped on load.
    struct Case
    {
        int stored, loaded;
    } paths[] = {{-3, 0}, {0, 0}, {2, 2}, {5, 2}};
    // Sums what precedes the field: a padded byte, four integers, three empty strings of four
    // length bytes and four more integers, 48 bytes in all. It must follow changes to the layout,
    // or the patch lands in another field.
    const size_t renderingPathOffset = 4 + 16 + 12 + 16;
    for (const Case& c : paths)
    {
        std::vector<UInt8> bytes = expected.bytes;
        ManagerBytes value;
        value.Int(c.stored);
        std::copy(value.bytes.begin(), value.bytes.end(), bytes.begin() + renderingPathOffset);
        EXPECT_EQ(Load<PlayerSettings>(bytes)->GetRenderingPath(), c.loaded) << c.stored;
    }

    LogCapture log;
    // The valid query logs nothing, so the two entries counted below come from 4 and -1.
    EXPECT_TRUE(settings->IsOrientationAllowed(3));
    EXPECT_FALSE(settings->IsOrientationAllowed(4));
    EXPECT_FALSE(settings->IsOrientationAllowed(-1));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Messages()[0].message, "orientation out of range");
    EXPECT_EQ(log.Messages()[0].mode, kError);
}

TEST_F(SettingsTest, QualityLevelsAreClampedOnLoad)
{
    QualitySettings* defaults = CreateForTests<QualitySettings>();
    std::vector<QualitySetting> levels;
    for (int i = 0; i < QualitySettings::kLevelCount; ++i)
        levels.push_back(defaults->GetLevel(i));
    // The hand-made stream of the defaults is what the engine writes.
    std::vector<UInt8> written;
    WriteObjectToVector(*defaults, written, 0);
    EXPECT_EQ(written, QualityStream(2, levels));
    // Reading makes the default mobile level the current one, so a stream
    // reads back to itself when the two agree.
    EXPECT_EQ(ExpectRoundTrip(*Load<QualitySettings>(QualityStream(2, levels, 2))),
              QualityStream(2, levels, 2));

    struct Case
    {
        const char* field;
        int QualitySetting::*member;
        // Plain ranges clamp to the nearest end, as shadows 5 to 2. Fields with gaps go down to
        // the next permitted value: shadowCascades 3 becomes 2, antiAliasing 5 becomes 4 and 1
        // becomes 0. Below the lowest value they rise to it, as shadowCascades 0 to 1.
        int stored, loaded;
    } cases[] = {
        {"pixelLightCount", &QualitySetting::pixelLightCount, -2, 0},
        {"shadows", &QualitySetting::shadows, 5, 2},
        {"shadows", &QualitySetting::shadows, -1, 0},
        {"shadowResolution", &QualitySetting::shadowResolution, 9, 3},
        {"shadowProjection", &QualitySetting::shadowProjection, 2, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 3, 2},
        {"shadowCascades", &QualitySetting::shadowCascades, 0, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 7, 4},
        {"blendWeights", &QualitySetting::blendWeights, 7, 4},
        {"blendWeights", &QualitySetting::blendWeights, 3, 2},
        {"blendWeights", &QualitySetting::blendWeights, -1, 1},
        {"antiAliasing", &QualitySetting::antiAliasing, 5, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 1, 0},
        {"antiAliasing", &QualitySetting::antiAliasing, 3, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 100, 8},
        {"textureQuality", &QualitySetting::textureQuality, 4, 3},
        {"anisotropicTextures", &QualitySetting::anisotropicTextures, -1, 0},
        {"vSyncCount", &QualitySetting::vSyncCount, 3, 2},
        {"vSyncCount", &QualitySetting::vSyncCount, 1, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<QualitySetting> stored = levels;
        stored[QualitySettings::kGood].*c.member = c.stored;
        const QualitySettings* loaded = Load<QualitySettings>(QualityStream(2, stored));
        EXPECT_EQ(loaded->GetLevel(QualitySettings::kGood).*c.member, c.loaded) << c.field << " " << c.stored;
    }
    // The distance is a float and does not fit the table's int member pointers; a negative one
    // becomes 0.
    std::vector<QualitySetting> far = levels;
    far[0].shadowDistance = -4.0f;
    EXPECT_EQ(Load<QualitySettings>(QualityStream(2, far))->GetLevel(0).shadowDistance, 0.0f);

    TypeTree tree;
    GenerateTypeTree(*defaults, tree, 0, sizeof(QualitySettings));
    EXPECT_EQ(tree.m_Version, 3);
    const TypeTree* fastest = FindTypeTreeByPath(tree.m_Children, "Fastest");
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(fastest->m_Type, "QualitySetting");
    EXPECT_EQ(fastest->m_Version, 2);
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "Fastest.softVegetation")->m_MetaFlag & 0xFFF, 2049);
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "m_EditorQuality")->m_MetaFlag & 0xFFF, 2048);
}

TEST_F(SettingsTest, TheCurrentLevelComesFromThePreferences)
{
    const QualitySettings* defaults = CreateForTests<QualitySettings>();
    std::vector<QualitySetting> levels;
    for (int i = 0; i < QualitySettings::kLevelCount; ++i)
        levels.push_back(defaults->GetLevel(i));
    struct Case
    {
        // With no stored preference this level becomes current, limited to the last level, so 7
        // gives 5.
        int mobileDefault;
        bool stored;
        // When stored, it wins over mobileDefault and is limited to 0 through 5: 9 gives 5 and -2
        // gives 0. The current level 3 in the stream decides none of the cases.
        int preference;
        int current;
    } cases[] = {{2, false, 0, 2}, {2, true, 9, 5}, {2, true, -2, 0}, {2, true, 4, 4}, {7, false, 0, 5}};
    for (const Case& c : cases)
    {
        // The store lasts for the whole test, so a preference from the previous case would
        // otherwise still win.
        m_Store.Remove("ZorvaGraphicsQuality");
        if (c.stored)
            PlayerPrefs::SetInt("ZorvaGraphicsQuality", c.preference);
        const QualitySettings* loaded = Load<QualitySettings>(QualityStream(c.mobileDefault, levels));
        EXPECT_EQ(loaded->GetCurrentIndex(), c.current) << c.preference;
    }
    // "Simple" leaves the frame rate to the player: no vertical sync.
    m_Store.Remove("ZorvaGraphicsQuality");
    EXPECT_EQ(Load<QualitySettings>(QualityStream(2, levels))->GetCurrent().vSyncCount, 0);
}

namespace
{
// Namespace scope lets the capture-free hooks append here; one list for both kinds of call keeps
// their relative order.
std::vector<std::pair<char, int>> gTextureCalls;
}

TEST_F(SettingsTest, ApplyingALevel)
{
    QualityTextureHooks hooks;
    hooks.setAnisotropicFilteringLevel = [](int level) { gTextureCalls.push_back({'a', level}); };
    hooks.setTextureMipLimit = [](int limit, bool) { gTextureCalls.push_back({'m', limit}); };
    SetQualityTextureHooks(hooks);
    gTextureCalls.clear();

    // Set before AwakeAfterLoad, which picks the current level from it; no stream is read in this
    // test.
    PlayerPrefs::SetInt("ZorvaGraphicsQuality", QualitySettings::kBeautiful);
    QualitySettings* quality = CreateForTests<QualitySettings>();
    quality->AwakeAfterLoad(1);
    // Awakening applies the texture parts at once, filtering before the mip limit.
    EXPECT_EQ(gTextureCalls, (std::vector<std::pair<char, int>>{{'a', 2}, {'m', 0}}));

    InitScreenManager();
    auto* screen = static_cast<ScreenManagerIPhone*>(GetScreenManagerPtr());
    screen->SetScreenSize(320, 480);
    struct Case
    {
        // The level being left, while Beautiful stays current. A resolution request follows if
        // expensive changes are allowed and anti-aliasing or vertical sync differs; -1 leads to
        // none.
        int previous;
        bool expensive;
        bool requests;
    } cases[] = {
        {QualitySettings::kGood, true, true},       // anti-aliasing 0 -> 2
        {QualitySettings::kSimple, true, true},     // and vertical sync 0 -> 1
        {QualitySettings::kFantastic, true, false}, // both the same
        {QualitySettings::kGood, false, false},     {-1, true, false},
    };
    for (const Case& c : cases)
    {
        // Removed so that a width of 320 can come just from this case's request; without one the
        // lookup falls back to -1.
        m_Store.Remove("Screenmanager Resolution Width");
        quality->ApplySettings(c.previous, c.expensive);
        screen->Update(); // the request is applied at the next screen update
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1) == 320, c.requests) << c.previous;
    }
    ReleaseScreenManager();
}

TEST_F(SettingsTest, VersionTextPacking)
{
    struct Case
    {
        const char* text;
        // Decimal digits are stored as hex digits: two for the major number, one each for minor
        // and patch, one for the release letter and three for the build. So "12.3.4b56" gives 12,
        // 3, 4, 6 and 056.
        UInt32 packed;
    } cases[] = {
        {"3.4.0f5", 0x03408005},     {"1.6.0", 0x01608000}, {"3.2.0a1", 0x03204001},
        {"12.3.4b56", 0x12346056},   {"9", 0x09008000},     {"", 0},
        {"2.6.1d3", 0x02612003},     {"3.0", 0x03008000},   {"3.5.0x", 0x03500000},
        {"4.1.2f123", 0x04128123},   {"3b2", 0x03006002},   {"3.5R", 0x03508000},
        {"10.0.0f1234", 0x10008123},
    };
    // The letters a, b, d and f give 4, 6, 2 and 8. Missing numbers become 0 and a missing letter
    // counts as f, so "9" is 0x09008000, though empty text is 0. An unknown letter after the patch
    // number gives 0, as in "3.5.0x", while "3.5R" gets 8. A fourth build digit is dropped: 1234
    // becomes 123.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<UInt32>(VersionStringToNumber(c.text)), c.packed) << c.text;
}

TEST_F(SettingsTest, LevelNamesAndFiles)
{
    BuildSettings* fresh = CreateForTests<BuildSettings>();
    EXPECT_EQ(fresh->GetIntVersion(), 0x01608000);
    EXPECT_EQ(ExpectRoundTrip(*fresh), ManagerBytes()
                                           .Int(0)
                                           .Byte(0)
                                           .Byte(0)
                                           .Byte(0)
                                           .Byte(0)
                                           .Byte(0)
                                           .Byte(0)
                                           .Byte(1)
                                           .Byte(1)
                                           .String("1.6.0")
                                           .String("")
                                           .bytes);

    const BuildSettings* build = Load<BuildSettings>(BuildStream(
        {"Assets/Scenes/Menu.scene", "Assets/Game.final.scene", "Assets/Other/MENU.level", "Intro"},
        "3.4.0f5"));
    EXPECT_EQ(build->GetIntVersion(), 0x03408005);
    EXPECT_EQ(build->GetLevelCount(), 4);
    EXPECT_TRUE(build->GetEnableDynamicBatching());
    struct Case
    {
        int index;
        // The path without its directory and last extension, so "Assets/Game.final.scene" keeps
        // "Game.final".
        const char* name;
        // The first level has a file name of its own, so the numbers lag by one: index 3 is
        // "level2". An index outside the list gives empty strings.
        const char* file;
    } cases[] = {{0, "Menu", "mainData"},
                 {1, "Game.final", "level0"},
                 {2, "MENU", "level1"},
                 {3, "Intro", "level2"},
                 {4, "", ""},
                 {-1, "", ""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(build->GetLevelName(c.index), c.name) << c.index;
        EXPECT_EQ(build->GetLevelFileName(c.index), c.file) << c.index;
    }
    EXPECT_EQ(build->GetLevelIndex("menu"), 0); // the first match, ignoring case
    EXPECT_EQ(build->GetLevelIndex("game.FINAL"), 1);
    // The whole name has to match: "Game" is not enough for "Game.final".
    EXPECT_EQ(build->GetLevelIndex("Game"), -1);
    EXPECT_EQ(build->GetLevelIndex("intro"), 3);

    // A build without levels still has level 0, in "mainData", with an empty name.
    const BuildSettings* empty = Load<BuildSettings>(BuildStream({}, "3.4.0f5"));
    EXPECT_EQ(empty->GetLevelCount(), 1);
    EXPECT_EQ(empty->GetLevelFileName(0), "mainData");
    EXPECT_EQ(empty->GetLevelName(0), "");
}
