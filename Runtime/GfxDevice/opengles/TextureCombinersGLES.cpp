/*
 * Turns packed combiner descriptors into fixed-function texture environment calls.
 * CreateTextureCombiners rejects stages that this device cannot run. SetTextureCombiners then
 * walks the units: the stage source applies its texture, the constant colour is sent, and
 * ApplyCombinerDescriptors sends the colour and alpha halves through SendCombiner. Units beyond
 * the last stage are switched off. m_State remembers the descriptors of each unit and the last
 * pair of combiners and sheet, so that repeated requests can skip GL calls.
 */
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TextureStageSource.h"

namespace
{
// Indexed by the low three bits of the operation. IsDotProduct relies on the two dot products
// being entries 6 and 7.
const GLint kCombineFunctions[8] = {GL_REPLACE,  GL_MODULATE,    GL_ADD,      GL_ADD_SIGNED,
                                    GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};
// Indexed by bits 0-1 of an operand byte, so the order is part of the descriptor format.
const GLint kSources[4] = {GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR};
// Bit 0 of the index selects alpha and bit 1 selects one minus; forcing an alpha operand relies on
// this order.
const GLint kOperands[4] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA};

// When this bit is set, the low bits of the operation no longer choose a function but describe the
// third argument.
const int kOperationInterpolate = 0x80;
const int kOperationMultiplyAddBits = 0x60;

struct CombinerNames
{
    GLenum combine, scale;
    GLenum source[3];
    GLenum operand[3];
};
const CombinerNames kColorNames = {GL_COMBINE_RGB,
                                   GL_RGB_SCALE,
                                   {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB},
                                   {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB}};
const CombinerNames kAlphaNames = {GL_COMBINE_ALPHA,
                                   GL_ALPHA_SCALE,
                                   {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA},
                                   {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};

// Operand byte: bits 0-1 the source, bits 2-3 the operand (alpha, one minus).
void SendArgument(const CombinerNames& names, int index, int operand, bool forceAlpha)
{
    // Operand 9 is binary 1001: source 1 is GL_TEXTURE and operand 2 is GL_ONE_MINUS_SRC_COLOR.
    // Forcing alpha turns the 2 into 3, GL_ONE_MINUS_SRC_ALPHA. Alpha combiners need this, as GL
    // accepts only alpha operands there.
    int operandIndex = (operand >> 2) & 3;
    if (forceAlpha)
        operandIndex |= 1;
    gGL->glTexEnvi(GL_TEXTURE_ENV, names.source[index], kSources[operand & 3]);
    gGL->glTexEnvi(GL_TEXTURE_ENV, names.operand[index], kOperands[operandIndex]);
}

void SendCombiner(UInt32 descriptor, const CombinerNames& names, bool alpha)
{
    // Operation 0x84, for example, interpolates, and its low bits 0100 make the weight the alpha
    // of GL_PREVIOUS.
    const int operation = GetCombinerOperation(descriptor);
    const bool interpolate = (operation & kOperationInterpolate) != 0;
    gGL->glTexEnvi(GL_TEXTURE_ENV, names.combine,
                   interpolate ? GL_INTERPOLATE : kCombineFunctions[operation & 7]);
    SendArgument(names, 0, GetCombinerArgument0(descriptor), alpha);
    SendArgument(names, 1, GetCombinerArgument1(descriptor), alpha);
    // The weight of an interpolation is always an alpha.
    if (interpolate)
        SendArgument(names, 2, operation, true);
    gGL->glTexEnvf(GL_TEXTURE_ENV, names.scale, static_cast<float>(GetCombinerScale(descriptor)));
}

bool IsDotProduct(UInt32 descriptor)
{
    const int operation = GetCombinerOperation(descriptor);
    return operation == 6 || operation == 7;
}

bool IsDimensionSupported(int dimension)
{
    if (dimension == kTexDim3D)
        return gGraphicsCaps.has3DTexture;
    if (dimension == kTexDimCube)
        return gGraphicsCaps.hasCubeMap;
    // Any other dimension counts as supported.
    return true;
}
} // namespace

TextureCombinersGLES* GfxDeviceGLES::CreateTextureCombiners(int count, const TextureStageSource* stages,
                                                            const Tintlore::PropertySheet* sheet)
{
    // A count of 0 is valid even without stages; a null stage source is refused only when there is
    // something to read from it.
    if (count < 0 || gGraphicsCaps.maxTexUnits < count || (count > 0 && !stages))
        return nullptr;
    for (int stage = 0; stage < count; ++stage)
    {
        // Only the colour descriptor is checked: the multiply-add forms cannot run here.
        const int operation = GetCombinerOperation(stages->GetColorCombiner(stage));
        // Either of the two multiply-add bits is enough to refuse an interpolation.
        if ((operation & kOperationInterpolate) && (operation & kOperationMultiplyAddBits))
            return nullptr;
        int dimension = kTexDim2D, texGen = kTexGenDisabled;
        stages->GetTextureInfo(stage, sheet, dimension, texGen);
        if (!IsDimensionSupported(dimension))
            return nullptr;
    }
    return new TextureCombinersGLES(count, stages);
}

void GfxDeviceGLES::ApplyCombinerDescriptors(int unit, UInt32 colorCombiner, UInt32 alphaCombiner)
{
    // glTexEnv calls go to the active unit, so this has to come before anything is sent.
    ActivateTextureUnit(unit);
    TextureUnitStateGLES& state = m_State.textures[unit];
    if (colorCombiner != state.combColor)
    {
        // The mode is sent only along with a new colour descriptor; a change of alpha alone relies
        // on the mode set earlier.
        gGL->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        SendCombiner(colorCombiner, kColorNames, false);
        state.combColor = colorCombiner;
        // A dot product writes the alpha too: the stage's alpha combiner is not set.
        if (IsDotProduct(colorCombiner))
        {
            state.combAlpha = alphaCombiner;
            return;
        }
    }
    if (alphaCombiner != state.combAlpha)
    {
        SendCombiner(alphaCombiner, kAlphaNames, true);
        state.combAlpha = alphaCombiner;
    }
}

void GfxDeviceGLES::SetTextureCombiners(const TextureCombinersGLES* combiners,
                                        const Tintlore::PropertySheet* sheet)
{
    // The pair is compared by address, so values changed inside the same sheet go unnoticed until
    // InvalidateTextureCombiners is called. Both ways out leave unit 0 active.
    if (m_TextureCombinerPairCache && combiners == m_State.lastTextureCombiners &&
        sheet == m_State.lastTextureSheet)
    {
        ActivateTextureUnit(0);
        return;
    }
    m_State.lastTextureCombiners = combiners;
    m_State.lastTextureSheet = sheet;

    const int units = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnitsGLES);
    // Null combiners give a count of 0: the first loop is skipped and the second switches off
    // every enabled unit.
    const int count = combiners ? std::min(combiners->GetCount(), units) : 0;
    const TextureStageSource* stages = combiners ? combiners->GetStages() : nullptr;
    for (int unit = 0; unit < count; ++unit)
    {
        stages->ApplyStage(unit, sheet, *this);
        ColorRGBAf constant;
        if (stages->GetConstantColor(unit, sheet, constant))
        {
            // Activated explicitly, because glTexEnvfv writes to whichever unit is active. The
            // constant is sent each time and is not cached like the descriptors.
            ActivateTextureUnit(unit);
            gGL->glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant.GetPtr());
        }
        ApplyCombinerDescriptors(unit, stages->GetColorCombiner(unit), stages->GetAlphaCombiner(unit));
    }
    for (int unit = count; unit < units; ++unit)
    {
        // Only units that are on are switched off, which saves GL calls for those already idle.
        if (m_State.textures[unit].textureEnabled)
            DisableTextureUnit(unit);
    }
    ActivateTextureUnit(0);
}

void GfxDeviceGLES::InvalidateTextureCombiners()
{
    m_State.lastTextureCombiners = nullptr;
    m_State.lastTextureSheet = nullptr;
}

void GfxDeviceGLES::DeleteTextureCombiners(TextureCombinersGLES*& combiners)
{
    // A later set may be allocated at the same address: it must not pass for this one.
    if (combiners && combiners == m_State.lastTextureCombiners)
        InvalidateTextureCombiners();
    // Null is accepted, as deleting it does nothing. The caller's pointer is cleared through the
    // reference.
    delete combiners;
    combiners = nullptr;
}
