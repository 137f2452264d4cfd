// Render state objects, viewport, clears and matrices of GfxDeviceGLES: each
// set compares with the cached value and reaches GL only for a change.
#include <algorithm>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// GL factor enums are never negative and GL_ZERO is 0, so -1 cannot be mistaken for a real factor.
const int kUnsupportedFactor = -1;

// GL factor of a BlendMode code as source and as destination (-1: not in OpenGL ES 1.1).
const int kBlendAsSource[kBlendCount] = {GL_ZERO,
                                         GL_ONE,
                                         GL_DST_COLOR,
                                         kUnsupportedFactor,
                                         GL_ONE_MINUS_DST_COLOR,
                                         GL_SRC_ALPHA,
                                         kUnsupportedFactor,
                                         GL_DST_ALPHA,
                                         GL_ONE_MINUS_DST_ALPHA,
                                         GL_SRC_ALPHA_SATURATE,
                                         GL_ONE_MINUS_SRC_ALPHA};
// The gaps differ from those of the source table, so a code can be valid on one side alone: code 2
// works as a source (GL_DST_COLOR) but not here, code 3 works here (GL_SRC_COLOR) but not as a
// source.
const int kBlendAsDestination[kBlendCount] = {GL_ZERO,
                                              GL_ONE,
                                              kUnsupportedFactor,
                                              GL_SRC_COLOR,
                                              kUnsupportedFactor,
                                              GL_SRC_ALPHA,
                                              GL_ONE_MINUS_SRC_COLOR,
                                              GL_DST_ALPHA,
                                              GL_ONE_MINUS_DST_ALPHA,
                                              kUnsupportedFactor,
                                              GL_ONE_MINUS_SRC_ALPHA};

// A code outside 0..kBlendCount-1 gives the same -1 as a gap in the table, so callers need a
// single test for both.
int SourceFactor(int mode)
{
    return mode >= 0 && mode < kBlendCount ? kBlendAsSource[mode] : kUnsupportedFactor;
}

int DestinationFactor(int mode)
{
    return mode >= 0 && mode < kBlendCount ? kBlendAsDestination[mode] : kUnsupportedFactor;
}

GLboolean Bit(int mask, int bit)
{
    return (mask & bit) ? GL_TRUE : GL_FALSE;
}

void SendColorMask(int mask)
{
    gGL->glColorMask(Bit(mask, kColorWriteR), Bit(mask, kColorWriteG), Bit(mask, kColorWriteB),
                     Bit(mask, kColorWriteA));
}

// Negative components lie outside the range of normal colors, so a comparison with a real fog
// color finds a difference.
const ColorRGBAf kUnknownColor(-1.0f, -1.0f, -1.0f, -1.0f);
} // namespace

// Equal descriptions share one map entry and therefore one address, which is what lets
// SetBlendState recognise an unchanged state by comparing pointers. The caller gets a pointer into
// the map and does not own it; it is good for as long as the entry stays there.
const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    auto found = m_State.blendStates.find(state);
    if (found != m_State.blendStates.end())
        return &found->second;
    DeviceBlendState value = {state, GetGLCompareFunction(state.alphaTest)};
    return &m_State.blendStates.emplace(state, value).first->second;
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    auto found = m_State.depthStates.find(state);
    if (found != m_State.depthStates.end())
        return &found->second;
    // The GL compare function is looked up once, at creation, and SetDepthState passes the stored
    // value straight to glDepthFunc.
    DeviceDepthState value = {state, GetGLCompareFunction(state.depthFunc)};
    return &m_State.depthStates.emplace(state, value).first->second;
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    auto found = m_State.rasterStates.find(state);
    if (found != m_State.rasterStates.end())
        return &found->second;
    return &m_State.rasterStates.emplace(state, DeviceRasterState{state}).first->second;
}

// Applies the parts of a blend state that differ from the cache: write mask, blending, then alpha
// test. The reference value is not part of the state object, so the early return needs both the
// same pointer and the same alphaRef. A null state is just remembered and leaves GL as it is.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == m_State.currentBlendState && alphaRef == m_State.alphaValue)
        return;
    m_State.currentBlendState = state;
    if (!state)
        return;
    const GfxBlendState& desc = state->desc;

    // A surface without color gets mask 0 whatever the state asks for. The cache stores this
    // effective mask, not the requested one.
    const int mask = ActiveSurfaceHasColor() ? desc.renderTargetWriteMask : 0;
    if (mask != m_State.colorWriteMask)
    {
        SendColorMask(mask);
        m_State.colorWriteMask = mask;
    }

    const int srcColor = SourceFactor(desc.srcBlend);
    const int dstColor = DestinationFactor(desc.dstBlend);
    const int srcAlpha = SourceFactor(desc.srcBlendAlpha);
    const int dstAlpha = DestinationFactor(desc.dstBlendAlpha);
    bool blending = true;
    // The destination is tested first, so a state with both color factors unsupported logs one
    // error. Such a state is drawn with blending off, and since it is already the current state,
    // setting it again with the same alphaRef returns early without logging again.
    if (dstColor == kUnsupportedFactor)
    {
        ErrorString("Blend mode not supported by OpenGLES! Check destination factor");
        blending = false;
    }
    else if (srcColor == kUnsupportedFactor)
    {
        ErrorString("Blend mode not supported by OpenGLES! Check source factor");
        // As with a bad destination, geometry is then drawn opaque.
        blending = false;
    }
    else if (desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne &&
             desc.dstBlendAlpha == kBlendZero)
    {
        // One/Zero on both pairs replaces the destination with the source, which is what GL does
        // with blending off, so the blend stage can be skipped.
        blending = false;
    }

    if (!blending)
    {
        // The cached factors stay untouched here because glBlendFunc was not called. They still
        // describe GL when blending is turned on again. Testing against 0 here and 1 below, not
        // for truth, means a cached value that is neither forces the call in both directions.
        if (m_State.blending != 0)
        {
            gGL->glDisable(GL_BLEND);
            m_State.blending = 0;
        }
    }
    else
    {
        if (srcColor != m_State.srcBlend || dstColor != m_State.dstBlend ||
            srcAlpha != m_State.srcBlendAlpha || dstAlpha != m_State.dstBlendAlpha)
        {
            // OpenGL ES 1.1 has no separate alpha factors: the alpha pair is only cached.
            gGL->glBlendFunc(srcColor, dstColor);
            m_State.srcBlend = srcColor;
            m_State.dstBlend = dstColor;
            m_State.srcBlendAlpha = srcAlpha;
            m_State.dstBlendAlpha = dstAlpha;
        }
        if (m_State.blending != 1)
        {
            gGL->glEnable(GL_BLEND);
            m_State.blending = 1;
        }
    }

    // A local copy is needed because the test may be dropped below while the shared state object
    // stays as it is.
    int alphaTest = desc.alphaTest;
    // PowerVR drivers lose the test's cut-off near zero; a near-zero Greater test is dropped instead.
    if (gGraphicsCaps.isPowerVR && alphaTest == kFuncGreater && !(static_cast<double>(alphaRef) > 0.01))
        alphaTest = kFuncDisabled;
    // The function compared and cached is the effective one, after a possible drop. With PowerVR,
    // Greater and 0.01f, the float widens to slightly less than 0.01, so the test counts as
    // disabled; with 0.02f it stays on.
    if (alphaTest == m_State.alphaFunc && alphaRef == m_State.alphaValue)
        return;
    if (alphaTest != kFuncDisabled)
    {
        gGL->glAlphaFunc(GetGLCompareFunction(alphaTest), alphaRef);
        gGL->glEnable(GL_ALPHA_TEST);
    }
    else
    {
        gGL->glDisable(GL_ALPHA_TEST);
    }
    // The reference is stored even when the test is disabled, since the early return at the top
    // compares against it.
    m_State.alphaFunc = alphaTest;
    m_State.alphaValue = alphaRef;
}

// Comparing pointers is enough here because CreateDepthState returns one address for equal
// descriptions. When the pointer is new, function and write flag are still compared one by one, so
// two states that differ in depthWrite alone cost one GL call.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_State.currentDepthState)
        return;
    m_State.currentDepthState = state;
    if (!state)
        return;
    const int function = state->desc.depthFunc;
    if (function != m_State.depthFunc)
    {
        // While the test is disabled GL neither compares nor writes depth, so the function need
        // not be sent. It goes out together with the enable when a later state turns the test on.
        if (function != kFuncDisabled)
        {
            gGL->glDepthFunc(state->depthFunc);
            gGL->glEnable(GL_DEPTH_TEST);
        }
        else
        {
            gGL->glDisable(GL_DEPTH_TEST);
        }
        m_State.depthFunc = function;
    }
    const int write = state->desc.depthWrite ? 1 : 0;
    if (write != m_State.depthWrite)
    {
        gGL->glDepthMask(write ? GL_TRUE : GL_FALSE);
        m_State.depthWrite = write;
    }
}

// Unlike the blend and depth setters this one does not return early for the same pointer; it
// compares the fields on each call. Null clears the current pointer and changes nothing in GL.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (!state)
    {
        m_State.currentRasterState = nullptr;
        return;
    }
    m_State.currentRasterState = state;
    const GfxRasterState& desc = state->desc;
    if (desc.cullMode != m_State.culling)
    {
        switch (desc.cullMode)
        {
        case kCullFront:
            gGL->glCullFace(GL_FRONT);
            gGL->glEnable(GL_CULL_FACE);
            break;
        case kCullBack:
            gGL->glCullFace(GL_BACK);
            gGL->glEnable(GL_CULL_FACE);
            break;
        case kCullOff:
            gGL->glDisable(GL_CULL_FACE);
            break;
        default:
            break;
        }
        m_State.culling = desc.cullMode;
    }
    // The integer bias is converted first so that the cache compares the same float that
    // glPolygonOffset receives.
    const float factor = desc.slopeScaledDepthBias;
    const float units = static_cast<float>(desc.depthBias);
    if (factor != m_State.offsetFactor || units != m_State.offsetUnits)
    {
        gGL->glPolygonOffset(factor, units);
        // One nonzero term is enough to need the offset: (0, 2) enables it, and going back to (0,
        // 0) disables it.
        if (factor != 0.0f || units != 0.0f)
            gGL->glEnable(GL_POLYGON_OFFSET_FILL);
        else
            gGL->glDisable(GL_POLYGON_OFFSET_FILL);
        m_State.offsetFactor = factor;
        m_State.offsetUnits = units;
    }
}

// Forgets the cached values and then puts texture units, lights, fog, winding and client arrays
// into a known GL state. Fog is first marked unknown and then, once GL has been told, recorded as
// disabled, so the fog cache ends up matching GL in mode and density while color, start and end
// stay unknown.
void GfxDeviceGLES::InvalidateState()
{
    m_FogParams.mode = -1;
    m_FogParams.color = kUnknownColor;
    m_FogParams.start = m_FogParams.end = m_FogParams.density = -1.0f;
    m_State.Invalidate();

    // Bounded by the units the hardware has and by the number this device supports, whichever is
    // smaller.
    const int units = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnitsGLES);
    for (int unit = 0; unit < units; ++unit)
    {
        gGL->glActiveTexture(GL_TEXTURE0 + unit);
        gGL->glDisable(GL_TEXTURE_2D);
    }
    // The loop leaves the last unit active, so unit 0 is selected again for the texture calls that
    // follow.
    gGL->glActiveTexture(GL_TEXTURE0);
    for (int light = 0; light < kMaxSupportedLightsGLES; ++light)
        gGL->glDisable(GL_LIGHT0 + light);
    gGL->glDisable(GL_LIGHTING);
    gGL->glHint(GL_FOG_HINT, GL_NICEST);
    gGL->glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    gGL->glFrontFace(GL_CW);
    delete m_State.dynamicVBO;
    // Cleared so that a second invalidation deletes null, which does nothing, instead of the same
    // buffer twice.
    m_State.dynamicVBO = nullptr;
    DisableAllClientArrays();
    gGL->glFogf(GL_FOG_DENSITY, 0.0f);
    gGL->glDisable(GL_FOG);
    m_FogParams.mode = kFogDisabled;
    m_FogParams.density = 0.0f;
}

// Keeps at most one of the two GL normal corrections enabled. Rescaling is the cheaper one and
// suits uniform scale; full normalization also handles uneven scale. Any mode other than disabled
// or rescale selects full normalization.
void GfxDeviceGLES::SetNormalizationAndMirror(int normalMode, bool mirror)
{
    if (normalMode != m_State.normalization)
    {
        if (normalMode == kNormalizationDisabled)
        {
            gGL->glDisable(GL_NORMALIZE);
            gGL->glDisable(GL_RESCALE_NORMAL);
        }
        else if (normalMode == kNormalizationRescale)
        {
            gGL->glDisable(GL_NORMALIZE);
            gGL->glEnable(GL_RESCALE_NORMAL);
        }
        else
        {
            gGL->glEnable(GL_NORMALIZE);
            gGL->glDisable(GL_RESCALE_NORMAL);
        }
        m_State.normalization = normalMode;
    }
    // A mirroring transform reverses the winding on screen, so the front face has to flip with it
    // or culling would remove the wrong side.
    if (mirror != m_State.appBackfaceMode)
    {
        m_State.appBackfaceMode = mirror;
        // Clockwise is the front face of unmirrored geometry in this engine.
        gGL->glFrontFace(mirror ? GL_CCW : GL_CW);
    }
}

// Sent to GL on each call, with no comparison. The stored copy lets GetViewport answer without
// querying GL.
void GfxDeviceGLES::SetViewport(int x, int y, int width, int height)
{
    m_State.viewport[0] = x;
    m_State.viewport[1] = y;
    m_State.viewport[2] = width;
    m_State.viewport[3] = height;
    gGL->glViewport(x, y, width, height);
}

void GfxDeviceGLES::GetViewport(int* values) const
{
    for (int i = 0; i < 4; ++i)
        values[i] = m_State.viewport[i];
}

// Only the enable is cached; the rectangle goes to GL each time, even when it has not changed.
void GfxDeviceGLES::SetScissorRect(int x, int y, int width, int height)
{
    if (m_State.scissor != 1)
    {
        gGL->glEnable(GL_SCISSOR_TEST);
        m_State.scissor = 1;
    }
    m_State.scissorRect[0] = x;
    m_State.scissorRect[1] = y;
    m_State.scissorRect[2] = width;
    m_State.scissorRect[3] = height;
    gGL->glScissor(x, y, width, height);
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_State.scissor != 0)
    {
        gGL->glDisable(GL_SCISSOR_TEST);
        m_State.scissor = 0;
    }
}

// GL clears obey the color and depth write masks, so each mask is opened before its buffer is
// cleared. They also obey the scissor test, which is left alone here: an active scissor rectangle
// limits the clear.
void GfxDeviceGLES::Clear(UInt32 clearFlags, const float color[4], float depth, int stencil)
{
    if (!ActiveSurfaceHasColor())
        clearFlags &= ~kGfxClearColor;
    GLbitfield mask = 0;
    if (clearFlags & kGfxClearColor)
    {
        if (m_State.colorWriteMask != kColorWriteAll)
        {
            gGL->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_State.colorWriteMask = kColorWriteAll;
            // The next blend state set re-applies its own mask.
            m_State.currentBlendState = nullptr;
        }
        gGL->glClearColor(color[0], color[1], color[2], color[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        gGL->glDepthMask(GL_TRUE);
        m_State.depthWrite = 1;
        // Without this, setting the same depth state again would return early and leave depth
        // writes on. With a state whose depthWrite is off, the next set finds 1 in the cache,
        // wants 0 and sends glDepthMask.
        m_State.currentDepthState = nullptr;
        gGL->glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        gGL->glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // If no flag is left, for example a color clear on a surface without color, the mask is 0 and
    // GL clears nothing.
    gGL->glClear(mask);
}

// Resets the world matrix to identity, so the view matrix alone is the model-view matrix. The view
// must therefore be set before the world matrix; a world matrix set earlier is lost.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    gGL->glMatrixMode(GL_MODELVIEW);
    gGL->glLoadMatrixf(matrix.GetPtr());
    m_State.worldMatrix.SetIdentity();
    m_State.viewMatrix = matrix;
}

// GL ES 1.1 has one model-view matrix, so the world matrix is combined with the cached view matrix
// before loading. No matrix mode is selected here: the call relies on GL_MODELVIEW being current,
// as the other two setters leave it.
void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldMatrix = matrix;
    Matrix4x4f modelView;
    MultiplyMatrices4x4_VFP(m_State.viewMatrix, matrix, modelView);
    gGL->glLoadMatrixf(modelView.GetPtr());
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projectionMatrix = matrix;
    gGL->glMatrixMode(GL_PROJECTION);
    gGL->glLoadMatrixf(matrix.GetPtr());
    // SetWorldMatrix loads without choosing a mode, so staying in GL_PROJECTION would make it
    // overwrite the projection.
    gGL->glMatrixMode(GL_MODELVIEW);
}
