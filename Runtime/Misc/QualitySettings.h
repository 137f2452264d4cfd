#pragma once
// The six named quality levels and the current one (global manager slot 13),
// stored in "mainData" and preloaded before the graphics device exists.
// Loading clamps every level's fields into their ranges; the current level
// then comes from the preferences key "ZorvaGraphicsQuality" (clamped to
// 0 .. 5, the data's default mobile level when absent) and is applied: the
// texture settings through the texture subsystem, and, when anti-aliasing or
// vertical sync change between two levels, a new request of the screen's
// current resolution.
#include "Runtime/BaseClasses/GameManager.h"

struct QualitySetting
{
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    int blendWeights = 1;
    int textureQuality = 0;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;

    // Every field into its range.
    void Clamp();

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pixelLightCount, "pixelLightCount", 2048);
        transfer.Transfer(shadows, "shadows", 2048);
        transfer.Transfer(shadowResolution, "shadowResolution", 2048);
        transfer.Transfer(shadowProjection, "shadowProjection", 2048);
        transfer.Transfer(shadowCascades, "shadowCascades", 2048);
        transfer.Transfer(shadowDistance, "shadowDistance", 2048);
        transfer.Transfer(blendWeights, "blendWeights", 2048);
        transfer.Transfer(textureQuality, "textureQuality", 2048);
        transfer.Transfer(anisotropicTextures, "anisotropicTextures", 2048);
        transfer.Transfer(antiAliasing, "antiAliasing", 2048);
        transfer.Transfer(softParticles, "softParticles", 2048);
        transfer.Transfer(softVegetation, "softVegetation", 2049);
        transfer.Align();
        transfer.Transfer(vSyncCount, "vSyncCount", 2048);
        transfer.Align();
    }
};

class QualitySettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kFastest,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        kLevelCount
    };

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);

    void Reset() override;
    // Clamps every level and the current level; reading ends with it.
    void CheckConsistency() override;
    // Takes the current level from the preferences store and applies it.
    void AwakeAfterLoad(int mode) override;

    // previousLevel -1: none.
    void ApplySettings(int previousLevel, bool expensiveChangesAllowed);

    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_Levels[m_CurrentQuality]; }
    const QualitySetting& GetLevel(int level) const { return m_Levels[level]; }
    static const char* GetLevelName(int level);

private:
    int m_DefaultStandaloneQuality;
    int m_DefaultWebPlayerQuality;
    int m_DefaultMobileQuality;
    int m_CurrentQuality; // stored as "m_EditorQuality"
    QualitySetting m_Levels[kLevelCount];
};

// Null until the manager exists.
QualitySettings* GetQualitySettings();

// The texture subsystem's side of the quality settings; it installs the
// functions when it starts. Without them the values are only kept here.
struct QualityTextureHooks
{
    // 0 none, 1 per texture, 2 forced on; applies only when it changed.
    void (*setAnisotropicFilteringLevel)(int level) = nullptr;
    // The mip levels skipped (0 .. 3); with reload set, changed limits reload every texture.
    void (*setTextureMipLimit)(int limit, bool reload) = nullptr;
};
void SetQualityTextureHooks(const QualityTextureHooks& hooks);

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality", 2048);
    transfer.Transfer(m_DefaultWebPlayerQuality, "m_DefaultWebPlayerQuality", 2048);
    transfer.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality", 2048);
    transfer.Transfer(m_CurrentQuality, "m_EditorQuality", 2048);
    for (int level = 0; level < kLevelCount; ++level)
        transfer.Transfer(m_Levels[level], GetLevelName(level), 2048);
    if constexpr (TransferFunction::kIsReading)
    {
        m_CurrentQuality = m_DefaultMobileQuality;
        CheckConsistency();
    }
}
