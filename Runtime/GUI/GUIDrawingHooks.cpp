// Fills the seams the lower layers keep for GUI drawing: the clip stack's
// repaint set-up and clip texture, Graphics.DrawTexture, the camera's GUI
// layer, and the player's start-up and clean-up of the clip state.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/GUIClipStack.h"
#include "Runtime/Export/GUIScriptingHooks.h"
#include "Runtime/Export/GUITextureDrawHooks.h"
#include "Runtime/GUI/GUIClipDrawing.h"
#include "Runtime/GUI/GUIElement.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIText.h"
#include "Runtime/GUI/GUIStyleDrawing.h"
#include "Runtime/GUI/GUITexture.h"
#include "Runtime/GUI/TextMeshGenerator.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
void RenderGUILayer(Zorva::Component& layer, Camera&)
{
    if (GUILayer* guiLayer = dynamic_zorva_cast<GUILayer>(&layer))
        guiLayer->DrawElements();
}

void InitializeClipState()
{
    GetGUIClipStack();
}

void CleanupClipState()
{
    CleanupGUIClipState();
    CleanupGUITextureMaterial();
    ResetGUITextBuiltinFont();
    GetGUIElementSet().Clear();
}
} // namespace

void InstallGUIDrawingHooks()
{
    GUIScriptingHooks& gui = GetGUIScriptingHooks();
    gui.initializeGUIClipTexture = &InitializeGUIClipTexture;
    gui.applyRepaintClip = &ApplyRepaintClip;
    static const GUITextureDrawHooks drawHooks = {&DrawGUITexture};
    SetGUITextureDrawHooks(&drawHooks);
    GetCameraRenderHooks().renderGUILayer = &RenderGUILayer;
    GetPlayerSubsystemHooks().initializeGUIClipState = &InitializeClipState;
    GetEngineCleanupHooks().cleanupGUIClipState = &CleanupClipState;
    InstallTextMeshHooks();
    InstallGUIStyleHooks();
}
