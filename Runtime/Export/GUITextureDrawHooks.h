#pragma once
// The seam between Graphics.DrawTexture (RenderingBindings.cpp) and the GUI
// texture drawer of the GUI subsystem, which comes later and installs it at
// start-up. The binding resolves the texture and material of the arguments
// (null when they do not resolve; nothing is raised) and hands the rest over
// as it came. Until the drawer is installed, DrawTexture draws nothing and
// reports once that the GUI subsystem is missing. Main thread only.
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Rect.h"

class Texture;
namespace Zorva
{
class Material;
}

struct GUITextureDrawHooks
{
    // DrawGUITexture: draws at once in GUI space; the material may be null.
    void (*drawTexture)(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                        int rightBorder, int topBorder, int bottomBorder, const ColorRGBA32& color,
                        Zorva::Material* material) = nullptr;
};

// Null restores the default (nothing installed).
void SetGUITextureDrawHooks(const GUITextureDrawHooks* hooks);
const GUITextureDrawHooks& GetGUITextureDrawHooks();
