/*
 * Builds the stock quality levels, forces loaded values into range and pushes the current level
 * out to the texture subsystem and the screen. Reset supplies the stock data, a read replaces it
 * and ends in CheckConsistency, and AwakeAfterLoad then settles the current level and hands over
 * to ApplySettings. The clamping has to come first, because the current level is used as an
 * unchecked array index. The texture functions are kept in one file-wide table, which may still be
 * empty when a level is applied.
 */
#include "Runtime/Misc/QualitySettings.h"

#include <algorithm>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(QualitySettings)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{
// In the order of the level enum. Transfer also passes these texts to the serializer as the names
// of the stored levels, so they are part of the data format and not just display text.
const char* const kLevelNames[QualitySettings::kLevelCount] = {"Fastest", "Fast",      "Simple",
                                                               "Good",    "Beautiful", "Fantastic"};
const char* const kQualityPreferenceKey = "ZorvaGraphicsQuality";

QualityTextureHooks gTextureHooks;

// The arguments are positional and mostly int, so two swapped ones still compile. The shadow
// projection has no parameter and is 1 in the levels made here.
QualitySetting MakeLevel(int lights, int shadows, int shadowResolution, int cascades, float distance,
                         int weights, int textureQuality, int anisotropic, int antiAliasing, int vSync,
                         bool softParticles, bool softVegetation)
{
    QualitySetting s;
    s.pixelLightCount = lights;
    s.shadows = shadows;
    s.shadowResolution = shadowResolution;
    s.shadowProjection = 1;
    s.shadowCascades = cascades;
    s.shadowDistance = distance;
    s.blendWeights = weights;
    s.textureQuality = textureQuality;
    s.anisotropicTextures = anisotropic;
    s.antiAliasing = antiAliasing;
    s.vSyncCount = vSync;
    s.softParticles = softParticles;
    s.softVegetation = softVegetation;
    return s;
}

// 1, 2 or 4: 3 goes down to 2.
int ClampToOneTwoOrFour(int value)
{
    if (value <= 1)
        return 1;
    return value >= 4 ? 4 : 2;
}
} // namespace

void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampToOneTwoOrFour(shadowCascades);
    // Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 7 gives 4 and 16 gives 8.
    antiAliasing = antiAliasing < 2 ? 0 : antiAliasing < 4 ? 2 : antiAliasing < 8 ? 4 : 8;
    shadowDistance = std::max(shadowDistance, 0.0f);
    blendWeights = ClampToOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 3);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
}

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    Reset();
}

const char* QualitySettings::GetLevelName(int level)
{
    return level >= 0 && level < kLevelCount ? kLevelNames[level] : "";
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_DefaultStandaloneQuality = kGood;
    m_DefaultWebPlayerQuality = kGood;
    m_DefaultMobileQuality = kSimple;
    m_CurrentQuality = kGood;
    // The one stock level with texture quality 1, which skips one mip level; the others keep
    // full-size textures.
    m_Levels[kFastest] = MakeLevel(0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false);
    m_Levels[kFast] = MakeLevel(0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false);
    m_Levels[kSimple] = MakeLevel(1, 1, 0, 1, 20, 2, 0, 1, 0, 0, false, false);
    m_Levels[kGood] = MakeLevel(2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true);
    m_Levels[kBeautiful] = MakeLevel(3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true);
    m_Levels[kFantastic] = MakeLevel(4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true);
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    for (QualitySetting& level : m_Levels)
        level.Clamp();
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, kLevelCount - 1);
}

void QualitySettings::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // The value already loaded serves as the default for a missing key. A stored preference may
    // lie outside the levels, so it is clamped before use: 9 becomes 5.
    m_CurrentQuality =
        std::clamp(PlayerPrefs::GetInt(kQualityPreferenceKey, m_CurrentQuality), 0, kLevelCount - 1);
    // With no previous level and no expensive changes, this call reaches the texture hooks but not
    // the screen.
    ApplySettings(-1, false);
}

void QualitySettings::ApplySettings(int previousLevel, bool expensiveChangesAllowed)
{
    const QualitySetting& current = GetCurrent();
    if (gTextureHooks.setAnisotropicFilteringLevel != nullptr)
        gTextureHooks.setAnisotropicFilteringLevel(current.anisotropicTextures);
    if (gTextureHooks.setTextureMipLimit != nullptr)
        gTextureHooks.setTextureMipLimit(current.textureQuality, true);

    // The range test also guards the index into m_Levels below.
    if (!expensiveChangesAllowed || previousLevel < 0 || previousLevel >= kLevelCount)
        return;
    const QualitySetting& previous = m_Levels[previousLevel];
    // With the stock levels, going from Good to Beautiful raises anti-aliasing from 0 to 2 and
    // requests the resolution again; Beautiful to Fantastic leaves both values equal and stops
    // here.
    if (previous.antiAliasing == current.antiAliasing && previous.vSyncCount == current.vSyncCount)
        return;
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(screen->GetWidth(), screen->GetHeight(), screen->IsFullScreen(),
                                  screen->GetCurrentResolution().refreshRate);
}

void SetQualityTextureHooks(const QualityTextureHooks& hooks)
{
    // Copies the table without applying anything: new functions get their first values at the next
    // ApplySettings.
    gTextureHooks = hooks;
}

QualitySettings* GetQualitySettings()
{
    return dynamic_zorva_cast<QualitySettings>(GetGameManager(kQualitySettings));
}
