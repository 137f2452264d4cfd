#pragma once
// Native drawing and measuring of GUI styles: the state chosen from the
// interaction flags, the nine-sliced background, the content (text and image)
// aligned and clipped in the padded rectangle, the text cursor, the selection
// and the underline of a text being composed, the size a content needs, and
// the mapping between character indices and pixel positions. Drawing happens
// in repaint passes, in the top clip's local pixels. Main thread only.
#include "Runtime/Export/GUIScriptingHooks.h"

class Font;
class Shader;
class Texture;
class TextMeshGenerator2;
namespace Zorva
{
class Material;
}

// The style's font, else the default font, else the built-in "Arial.ttf";
// null (with "Couldn't load default font or font material!" logged) when none loads.
Font* GetStyleFont(const GUIStyleRecord& style);
const GUIStyleStateRecord& GetStyleState(const GUIStyleRecord& style, const GUIStyleDrawFlags& flags);
TextMeshGenerator2* GetGeneratedText(const GUIStyleRecord& style, const Rectf& rect, const Utf16Text& text,
                                     Object* image);

void DrawStyle(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text, Object* image,
               const GUIStyleDrawFlags& flags);
void DrawStyleWithTextSelection(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                                Object* image, const GUIStyleDrawFlags& flags, bool drawAsComposition,
                                int firstSelected, int lastSelected, const ColorRGBAf& cursorColor,
                                const ColorRGBAf& selectionColor);
void DrawStyleCursor(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text, Object* image,
                     int index, const ColorRGBAf& cursorColor);
Vector2f CalcStyleSize(const GUIStyleRecord& style, const Utf16Text& text, Object* image);
Vector2f GetStyleCursorPixelPosition(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                                     Object* image, int index);
int GetStyleCursorStringIndex(const GUIStyleRecord& style, const Rectf& position, const Utf16Text& text,
                              Object* image, const Vector2f& point);
float GetStyleLineHeight(const GUIStyleRecord& style);

// The clip and text materials, made on first use from the built-in shaders.
Zorva::Material* GetGUIClipMaterial();
Zorva::Material* GetGUITextMaterial();
// Tests give the shaders by name; null restores the built-in resources.
typedef Shader* GUIStyleShaderLookup(const char* name);
void SetGUIStyleShaderLookup(GUIStyleShaderLookup* lookup);

// Fills the style hooks of the GUI bindings.
void InstallGUIStyleHooks();
