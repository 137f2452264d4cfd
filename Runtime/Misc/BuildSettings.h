#pragma once
// What the build contains (global manager slot 11): the levels in build
// order, a few build switches and the engine version that built the data.
// Level 0 is stored in "mainData", level i (i >= 1) in "level<i-1>"; a build
// without levels still has level 0. A level's name is the last component of
// its path without the extension.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

class BuildSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    void Reset() override;
    // Derives the level file names and the numeric version.
    void AwakeAfterLoad(int mode) override;

    int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }
    // Empty outside 0 .. count - 1.
    std::string GetLevelFileName(int index) const;
    std::string GetLevelName(int index) const;
    // The first level whose name equals the given one ignoring case; -1 when none.
    int GetLevelIndex(const std::string& name) const;

    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    void SetEnableDynamicBatching(bool enabled) { m_EnableDynamicBatching = enabled; }
    const std::string& GetVersion() const { return m_Version; }
    int GetIntVersion() const { return m_IntVersion; }

private:
    std::vector<std::string> m_Levels;
    bool m_BuildFlags[6];
    bool m_EnableDynamicBatching;
    bool m_IsDebugBuild;
    std::string m_Version;
    std::string m_AdditionalText;
    std::vector<std::string> m_LevelFileNames;
    int m_IntVersion;
};

// Null until the manager exists.
BuildSettings* GetBuildSettings();

// major[.minor[.fix]][letter[build]] packed one decimal digit per nibble:
// major (two digits), minor, fix, the release letter (a 4, b 6, d 2, f and r 8,
// others 0; none counts as r) and three digits of build. "3.4.0f5" is 0x03408005.
int VersionStringToNumber(const std::string& version);

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Levels, "levels");
    static const char* const kFlagNames[6] = {"buildFlag0", "buildFlag1", "buildFlag2",
                                              "buildFlag3", "buildFlag4", "buildFlag5"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(m_BuildFlags[i], kFlagNames[i]);
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AdditionalText, "additionalText");
}
