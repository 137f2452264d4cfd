#pragma once
// GUIText (class 132): one string drawn over a camera's image. Its Transform
// places it in viewport fractions (y up); in normalized mode the world scale
// sizes it, in pixel-correct mode (the default) it is laid out in whole
// pixels. A TextMeshBuilder lays it out into the device's dynamic vertex
// buffer; it draws with its font's material unless it names its own, and with
// the built-in "Arial.ttf" when it names no font. Text beyond 16383 code
// units is not drawn (16-bit indices). Main thread only.
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GUI/GUIElement.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class Font;
class TextMeshBuilder;
namespace Zorva
{
class Material;
}

class GUIText : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUIText, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        // 4 vertices per unit must fit 16-bit indices.
        kMaxDrawnUnits = 16383,
    };
    GUIText(BaseAllocator* allocator, ObjectCreationMode mode) : GUIElement(allocator, mode) {}
    void Reset() override;

    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRectangle(const Rectf& cameraRect) override;

    // Either may be null; the built-in font fills what the element lacks.
    void GetFontAndMaterial(Font*& font, Zorva::Material*& material);
    Font* GetFont();
    void FillTextMeshBuilder(TextMeshBuilder& builder, Font* font);

    std::string m_Text;
    SInt16 m_Alignment = 0;
    SInt16 m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    Vector2f m_PixelOffset;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    PPtr<Font> m_Font;
    PPtr<Zorva::Material> m_Material;
};

// Forgets the built-in font GUIText loaded (tests swap the built-in resources).
void ResetGUITextBuiltinFont();

template <class TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", 2048);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 2048);
    transfer.Transfer(m_Alignment, "m_Alignment", 2048);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
}
