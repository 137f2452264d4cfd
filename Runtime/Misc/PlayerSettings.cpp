/*
 * Gives the player settings their defaults, limits the rendering path and answers which screen
 * orientations are allowed. The constructor fills the fields through Reset; a later read
 * overwrites them and ends in CheckConsistency. Other code reaches the object through
 * GetPlayerSettings.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include <algorithm>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(PlayerSettings)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings::PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    // The scalar members have no initializers in the class, so this call is what gives them
    // defined values.
    Reset();
}

void PlayerSettings::Reset()
{
    Super::Reset();
    m_AndroidProfiler = false;
    m_DefaultScreenOrientation = 0;
    m_TargetDevice = 2;
    m_TargetPlatform = 1;
    m_TargetResolution = 0;
    m_CompanyName.clear();
    m_ProductName.clear();
    m_AdditionalText.clear();
    m_DefaultScreenWidth = 1024;
    m_DefaultScreenHeight = 768;
    m_DefaultScreenWidthWeb = 600;
    m_DefaultScreenHeightWeb = 450;
    m_RenderingPath = 1;
    m_DisplayResolutionDialog = 1;
    m_AllowedAutorotateToPortrait = true;
    m_AllowedAutorotateToPortraitUpsideDown = true;
    m_AllowedAutorotateToLandscapeRight = true;
    m_AllowedAutorotateToLandscapeLeft = true;
    m_UseOSAutorotation = true;
    m_Use32BitDisplayBuffer = false;
    m_DefaultIsFullScreen = false;
    m_UseAlphaInDashboard = false;
    m_RunInBackground = false;
    m_CaptureSingleScreen = false;
    m_OverrideIPodMusic = false;
    m_UsePlayerLog = true;
    m_AdditionalFlag = false;
    m_XboxSkinOnGPU = true;
    m_SupportedAspectRatios = AspectRatios();
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The data can hold any int here: 5 becomes 2 and -1 becomes 0, while 0, 1 and 2 stay.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
}

bool PlayerSettings::IsOrientationAllowed(int index) const
{
    switch (index)
    {
    case 0:
        return m_AllowedAutorotateToPortrait;
    case 1:
        return m_AllowedAutorotateToPortraitUpsideDown;
    case 2:
        return m_AllowedAutorotateToLandscapeRight;
    case 3:
        return m_AllowedAutorotateToLandscapeLeft;
    default:
        // Index 4, which means automatic rotation as a default orientation, has no flag of its own
        // and ends here too.
        ErrorString("orientation out of range");
        return false;
    }
}

PlayerSettings* GetPlayerSettings()
{
    return dynamic_zorva_cast<PlayerSettings>(GetGameManager(kPlayerSettings));
}
