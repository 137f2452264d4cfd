#pragma once
// The project-wide player settings (global manager slot 0), stored in
// "mainData" and preloaded before the graphics device exists: the start-up
// orientation and the allowed orientations, run in background, the audio
// session's music override and the cameras' rendering path. The other fields
// are carried as the data has them. The console opens once this manager sits
// in its slot.
#include <string>

#include "Runtime/BaseClasses/GameManager.h"

struct AspectRatios
{
    bool m_4_3 = true;
    bool m_5_4 = true;
    bool m_16_10 = true;
    bool m_16_9 = true;
    bool m_Others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_4_3, "4:3");
        transfer.Transfer(m_5_4, "5:4");
        transfer.Transfer(m_16_10, "16:10");
        transfer.Transfer(m_16_9, "16:9");
        transfer.Transfer(m_Others, "Others");
        transfer.Align();
    }
};

class PlayerSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    void Reset() override;
    // Clamps the rendering path to 0 .. 2; reading ends with it.
    void CheckConsistency() override;

    // Index 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    bool IsOrientationAllowed(int index) const;
    // 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left, 4 automatic rotation.
    int GetDefaultScreenOrientation() const { return m_DefaultScreenOrientation; }
    int GetRenderingPath() const { return m_RenderingPath; }
    // 0 or 2: the screen's full resolution; 1: one pixel per point.
    int GetTargetResolution() const { return m_TargetResolution; }
    bool GetUseOSAutorotation() const { return m_UseOSAutorotation; }
    bool GetUse32BitDisplayBuffer() const { return m_Use32BitDisplayBuffer; }
    bool GetRunInBackground() const { return m_RunInBackground; }
    void SetRunInBackground(bool run) { m_RunInBackground = run; }
    bool GetOverrideIPodMusic() const { return m_OverrideIPodMusic; }
    const std::string& GetCompanyName() const { return m_CompanyName; }
    const std::string& GetProductName() const { return m_ProductName; }
    // The web page's address and source value; empty on this device.
    const std::string& GetAbsoluteURL() const { return m_AbsoluteURL; }
    const std::string& GetSrcValue() const { return m_SrcValue; }

private:
    bool m_AndroidProfiler;
    int m_DefaultScreenOrientation;
    int m_TargetDevice;
    int m_TargetPlatform;
    int m_TargetResolution;
    std::string m_CompanyName;
    std::string m_ProductName;
    std::string m_AdditionalText;
    int m_DefaultScreenWidth;
    int m_DefaultScreenHeight;
    int m_DefaultScreenWidthWeb;
    int m_DefaultScreenHeightWeb;
    int m_RenderingPath;
    int m_DisplayResolutionDialog;
    bool m_AllowedAutorotateToPortrait;
    bool m_AllowedAutorotateToPortraitUpsideDown;
    bool m_AllowedAutorotateToLandscapeRight;
    bool m_AllowedAutorotateToLandscapeLeft;
    bool m_UseOSAutorotation;
    bool m_Use32BitDisplayBuffer;
    bool m_DefaultIsFullScreen;
    bool m_UseAlphaInDashboard;
    bool m_RunInBackground;
    bool m_CaptureSingleScreen;
    bool m_OverrideIPodMusic;
    bool m_UsePlayerLog;
    bool m_AdditionalFlag;
    bool m_XboxSkinOnGPU;
    AspectRatios m_SupportedAspectRatios;
    std::string m_AbsoluteURL;
    std::string m_SrcValue;
};

// Null until the manager exists.
PlayerSettings* GetPlayerSettings();

template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(m_DefaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(m_TargetDevice, "targetDevice");
    transfer.Transfer(m_TargetPlatform, "targetPlatform");
    transfer.Transfer(m_TargetResolution, "targetResolution");
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    transfer.Transfer(m_AdditionalText, "additionalText");
    transfer.Transfer(m_DefaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(m_DefaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(m_DefaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(m_DefaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_DisplayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(m_AllowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(m_AllowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(m_AllowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(m_AllowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(m_UseOSAutorotation, "useOSAutorotation");
    transfer.Transfer(m_Use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Align();
    transfer.Transfer(m_DefaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(m_UseAlphaInDashboard, "useAlphaInDashboard");
    transfer.Transfer(m_RunInBackground, "runInBackground");
    transfer.Transfer(m_CaptureSingleScreen, "captureSingleScreen");
    transfer.Transfer(m_OverrideIPodMusic, "Override IPod Music");
    transfer.Transfer(m_UsePlayerLog, "usePlayerLog");
    transfer.Transfer(m_AdditionalFlag, "additionalFlag");
    transfer.Transfer(m_XboxSkinOnGPU, "xboxSkinOnGPU");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}
