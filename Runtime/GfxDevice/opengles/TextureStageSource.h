#pragma once
// What the device's texture combiners need of a fixed-function pass's texture
// stages. The shader language's pass implements it over its stage records;
// the stages are resolved against a property sheet, which the device only
// hands through.
//
// Combiner descriptor (one for colour, one for alpha): bits 24-31 scale,
// 16-23 first operand, 8-15 operation, 0-7 second operand. Operand byte: bits
// 0-1 source (previous, texture, constant, primary colour), bit 2 alpha, bit 3
// one minus. Operation: 0-7 replace, modulate, add, add signed, subtract,
// interpolate, dot3 rgb, dot3 rgba; 0x80 + weight operand: interpolate by the
// weight's alpha; 0xA0, 0xC0, 0xE0 + m: multiply-add forms this device cannot run.
#include "Runtime/MathTypes/Color.h"
#include "Runtime/Utilities/BaseTypes.h"

class GfxDeviceGLES;
namespace Tintlore
{
class PropertySheet;
}

class TextureStageSource
{
public:
    virtual ~TextureStageSource() {}

    virtual UInt32 GetColorCombiner(int stage) const = 0;
    virtual UInt32 GetAlphaCombiner(int stage) const = 0;
    // The dimension and texgen mode of the stage's texture in the sheet.
    virtual void GetTextureInfo(int stage, const Tintlore::PropertySheet* sheet, int& dimension,
                                int& texGenMode) const = 0;
    // Binds the stage's texture on unit `stage`: SetTexture, SetTextureTransform
    // and SetTextureBias of the device, with the sheet's values.
    virtual void ApplyStage(int stage, const Tintlore::PropertySheet* sheet, GfxDeviceGLES& device) const = 0;
    // The stage's constant colour evaluated against the sheet; false when it has none.
    virtual bool GetConstantColor(int stage, const Tintlore::PropertySheet* sheet,
                                  ColorRGBAf& color) const = 0;
};
