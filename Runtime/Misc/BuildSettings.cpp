/*
 * Keeps the level list and the engine version, and derives from them the values that are not
 * serialized: a file name per level and the version as a number. Reset sets defaults and clears
 * the file names; AwakeAfterLoad builds them once the data was read, and GetLevelFileName answers
 * empty strings until then. The lookup by name compares what GetLevelName returns, so folders and
 * extensions play no part.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(BuildSettings)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

namespace
{
const char* const kDefaultVersion = "1.6.0";

// The codes rise from d over a and b to f, so versions with the same major, minor and fix compare
// in that order as plain integers.
int ReleaseLetterCode(char letter)
{
    switch (letter)
    {
    case 'a':
    case 'A':
        return 4;
    case 'b':
    case 'B':
        return 6;
    case 'd':
    case 'D':
        return 2;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return 8;
    default:
        return 0;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

int VersionStringToNumber(const std::string& version)
{
    if (version.empty())
        return 0;
    const size_t n = version.size();
    int major = version[0] - '0';
    size_t at = 1;
    // Only the major part may have two digits: "12.3.4b56" gives 12, 3, 4, the letter code 6 and
    // build 56, packed as 0x12346056.
    if (n > 1 && IsDigit(version[1]))
    {
        major = major * 10 + (version[1] - '0');
        at = 2;
    }
    int minor = 0, fix = 0;
    // Each part after a "." is one character, taken as it is.
    for (int* part : {&minor, &fix})
    {
        // A missing part stops the loop and leaves the rest at 0. After a final "." the position
        // passes the end, which the tests below allow for.
        if (at >= n || version[at] != '.')
            break;
        *part = at + 1 < n ? version[at + 1] - '0' : 0;
        at += 2;
    }
    const char letter = at < n ? version[at++] : 'r';
    int build = 0;
    for (int digits = 0; digits < 3 && at < n; ++digits)
        build = build * 10 + (version[at++] - '0');

    // Out-of-range parts of odd strings stay inside their own nibbles.
    auto nibble = [](int value, int shift) { return static_cast<unsigned>(value & 0xF) << shift; };
    const unsigned packed = nibble(major / 10, 28) | nibble(major % 10, 24) | nibble(minor, 20) |
                            nibble(fix, 16) | nibble(ReleaseLetterCode(letter), 12) |
                            nibble(build / 100 % 10, 8) | nibble(build / 10 % 10, 4) | nibble(build % 10, 0);
    return static_cast<int>(packed);
}

BuildSettings::BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    Reset();
}

void BuildSettings::Reset()
{
    Super::Reset();
    m_Levels.clear();
    for (bool& flag : m_BuildFlags)
        flag = false;
    m_EnableDynamicBatching = true;
    m_IsDebugBuild = true;
    m_Version = kDefaultVersion;
    m_AdditionalText.clear();
    m_LevelFileNames.clear();
    m_IntVersion = VersionStringToNumber(m_Version);
}

void BuildSettings::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Rebuilt from nothing, so a repeated awake does not append a second set of names.
    m_LevelFileNames.clear();
    if (m_Levels.empty())
        m_Levels.push_back(std::string());
    for (size_t i = 0; i < m_Levels.size(); ++i)
        m_LevelFileNames.push_back(i == 0 ? std::string("mainData") : FormatString("level%d", int(i) - 1));
    // The load may have replaced the version string that Reset converted.
    m_IntVersion = VersionStringToNumber(m_Version);
}

std::string BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_LevelFileNames.size()))
        return std::string();
    return m_LevelFileNames[index];
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return std::string();
    return DeletePathNameExtension(GetLastPathNameComponent(m_Levels[index]));
}

int BuildSettings::GetLevelIndex(const std::string& name) const
{
    for (int i = 0; i < GetLevelCount(); ++i)
        if (StrICmp(GetLevelName(i).c_str(), name.c_str()) == 0)
            return i;
    return -1;
}

BuildSettings* GetBuildSettings()
{
    return dynamic_zorva_cast<BuildSettings>(GetGameManager(kBuildSettings));
}
