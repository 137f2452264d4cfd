// Fixed-function fog, lighting, material and colour of GfxDeviceGLES, cached
// like the rest of the state.
#include <algorithm>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Lies outside the usual 0 to 1 range, so a cache entry holding it differs from an ordinary colour
// and the next set reaches GL.
const ColorRGBAf kUnknownColor(-1.0f, -1.0f, -1.0f, -1.0f);
} // namespace

// Sends only the values that differ from m_FogParams. A mode outside the enabled range turns fog
// off, which also keeps the table index below within bounds.
void GfxDeviceGLES::SetFog(const GfxFogParams& fog)
{
    static const GLfixed kFogModes[] = {0, GL_LINEAR, GL_EXP, GL_EXP2};
    if (fog.mode <= kFogDisabled || fog.mode > kFogExp2)
    {
        DisableFog();
        return;
    }
    if (fog.mode != m_FogParams.mode)
    {
        gGL->glFogx(GL_FOG_MODE, kFogModes[fog.mode]);
        // Enabling can sit inside the mode test because DisableFog and ResetFogState store
        // kFogDisabled, so turning fog back on counts as a mode change.
        gGL->glEnable(GL_FOG);
        m_FogParams.mode = fog.mode;
    }
    if (fog.start != m_FogParams.start)
    {
        gGL->glFogf(GL_FOG_START, fog.start);
        m_FogParams.start = fog.start;
    }
    if (fog.end != m_FogParams.end)
    {
        gGL->glFogf(GL_FOG_END, fog.end);
        m_FogParams.end = fog.end;
    }
    if (fog.density != m_FogParams.density)
    {
        gGL->glFogf(GL_FOG_DENSITY, fog.density);
        m_FogParams.density = fog.density;
    }
    if (fog.color != m_FogParams.color)
    {
        gGL->glFogfv(GL_FOG_COLOR, fog.color.GetPtr());
        m_FogParams.color = fog.color;
    }
}

void GfxDeviceGLES::DisableFog()
{
    if (m_FogParams.mode != kFogDisabled)
    {
        gGL->glFogf(GL_FOG_DENSITY, 0.0f);
        gGL->glDisable(GL_FOG);
        m_FogParams.mode = kFogDisabled;
        // Must match the zero just sent to GL, so that the next SetFog sends its density again.
        // Start, end and colour stay cached because GL keeps them while fog is off.
        m_FogParams.density = 0.0f;
    }
}

// Unlike DisableFog, this calls GL without consulting the cache, and it marks colour, start and
// end as unknown so that the next SetFog sends them.
void GfxDeviceGLES::ResetFogState()
{
    m_FogParams.color = kUnknownColor;
    m_FogParams.start = m_FogParams.end = -1.0f;
    gGL->glFogf(GL_FOG_DENSITY, 0.0f);
    gGL->glDisable(GL_FOG);
    m_FogParams.mode = kFogDisabled;
    m_FogParams.density = 0.0f;
}

void GfxDeviceGLES::SetLightingAndColorMaterial(bool lighting, bool, int colorMaterialMode)
{
    const int lightingValue = lighting ? 1 : 0;
    if (lightingValue != m_State.lighting)
    {
        if (lighting)
            gGL->glEnable(GL_LIGHTING);
        else
            gGL->glDisable(GL_LIGHTING);
        m_State.lighting = lightingValue;
    }
    if (colorMaterialMode == m_State.colorMaterial)
        return;
    if (colorMaterialMode != kColorMatDisabled && colorMaterialMode != kColorMatAmbientAndDiffuse)
        ErrorString("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!");
    // OpenGL ES 1.x can only let the vertex colour drive ambient and diffuse together, so another
    // enabled mode is logged above and then gets that behaviour.
    if (colorMaterialMode != kColorMatDisabled)
    {
        gGL->glEnable(GL_COLOR_MATERIAL);
    }
    else
    {
        gGL->glDisable(GL_COLOR_MATERIAL);
        // While colour material was on, vertex colours overwrote these two in GL. Forgetting them
        // makes the next SetMaterial send both.
        m_State.matAmbient = kUnknownColor;
        m_State.matDiffuse = kUnknownColor;
    }
    m_State.colorMaterial = colorMaterialMode;
}

// The cache keeps the colours as requested, not the opaque copies sent to GL, so that the
// comparisons work on the caller's values. Only diffuse keeps its alpha, because fixed-function
// lighting takes the lit vertex's alpha from it.
void GfxDeviceGLES::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse,
                                const ColorRGBAf& specular, const ColorRGBAf& emissive, float shininess)
{
    if (ambient != m_State.matAmbient)
    {
        const ColorRGBAf opaque(ambient.r, ambient.g, ambient.b, 1.0f);
        gGL->glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, opaque.GetPtr());
        m_State.matAmbient = ambient;
    }
    if (diffuse != m_State.matDiffuse)
    {
        gGL->glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.GetPtr());
        m_State.matDiffuse = diffuse;
    }
    if (specular != m_State.matSpecular)
    {
        const ColorRGBAf opaque(specular.r, specular.g, specular.b, 1.0f);
        gGL->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, opaque.GetPtr());
        m_State.matSpecular = specular;
    }
    if (emissive != m_State.matEmissive)
    {
        const ColorRGBAf opaque(emissive.r, emissive.g, emissive.b, 1.0f);
        gGL->glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, opaque.GetPtr());
        m_State.matEmissive = emissive;
    }
    if (shininess != m_State.matShininess)
    {
        // Maps 0 to 1 onto GL's exponent range of 0 to 128: 0.5 gives 64, and 2 is clamped to 1
        // and gives 128.
        gGL->glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(shininess, 0.0f, 1.0f) * 128.0f);
        m_State.matShininess = shininess;
    }
    // Colour material may change the tracked values behind the cache.
    if (m_State.colorMaterial == kColorMatEmission)
    {
        m_State.matEmissive = kUnknownColor;
    }
    else if (m_State.colorMaterial == kColorMatDisabled ||
             m_State.colorMaterial == kColorMatAmbientAndDiffuse)
    {
        // In these modes ambient and diffuse are therefore sent on each call, while specular,
        // emissive and shininess still profit from the cache.
        m_State.matAmbient = kUnknownColor;
        m_State.matDiffuse = kUnknownColor;
    }
}

void GfxDeviceGLES::SetColor(const ColorRGBAf& color)
{
    if (color == m_State.color)
        return;
    gGL->glColor4f(color.r, color.g, color.b, color.a);
    m_State.color = color;
    // Immediate-mode vertices carry their own colour bytes, so those collected from here on need
    // the new colour too.
    ImmediateColor(color.r, color.g, color.b, color.a);
}

void GfxDeviceGLES::SetAmbient(const ColorRGBAf& ambient)
{
    if (ambient == m_State.ambient)
        return;
    gGL->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient.GetPtr());
    m_State.ambient = ambient;
}

// Position and spot direction are sent on each call because GL transforms them by the modelview
// matrix current at that moment: equal numbers can mean another place. The caller must have loaded
// the right matrix. Attenuation and cone do not depend on it and are cached.
void GfxDeviceGLES::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= kMaxSupportedLightsGLES)
        return;
    LightStateGLES& state = m_State.lights[light];
    const GLenum glLight = GL_LIGHT0 + light;
    if (state.enabled != 1)
    {
        gGL->glEnable(glLight);
        state.enabled = 1;
    }
    // A w of 0 marks a directional light whose xyz is the way the light travels: (0, -1, 0, 0),
    // shining down, reaches GL as (0, 1, 0, 0).
    if (data.position.w != 0.0f)
    {
        gGL->glLightfv(glLight, GL_POSITION, data.position.GetPtr());
    }
    else
    {
        // GL wants the direction towards the light.
        const Vector4f towards(-data.position.x, -data.position.y, -data.position.z, 0.0f);
        gGL->glLightfv(glLight, GL_POSITION, towards.GetPtr());
    }
    if (data.spotAngle != -1.0f)
        gGL->glLightfv(glLight, GL_SPOT_DIRECTION, data.spotDirection.GetPtr());
    gGL->glLightfv(glLight, GL_DIFFUSE, data.color.GetPtr());
    gGL->glLightfv(glLight, GL_SPECULAR, data.color.GetPtr());
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 0.0f);
    gGL->glLightfv(glLight, GL_AMBIENT, black.GetPtr());
    // Intensity is divided by 1 + quadAtten * distance squared: 0.25 at distance 2 halves the
    // light.
    if (data.quadAtten != state.quadAtten)
    {
        gGL->glLightf(glLight, GL_CONSTANT_ATTENUATION, 1.0f);
        gGL->glLightf(glLight, GL_QUADRATIC_ATTENUATION, data.quadAtten);
        state.quadAtten = data.quadAtten;
    }
    if (data.spotAngle != state.spotAngle)
    {
        if (data.spotAngle == -1.0f)
        {
            // 180 is GL's special cutoff for a light without a cone; -1 is the matching mark in
            // the light data.
            gGL->glLightf(glLight, GL_SPOT_CUTOFF, 180.0f);
        }
        else
        {
            // The angle spans the whole cone while GL takes half of it, at most 90. An angle of 60
            // gives cutoff 30 and exponent 12; 180 gives 90 and 0, so wider cones fall off more
            // softly.
            gGL->glLightf(glLight, GL_SPOT_CUTOFF, data.spotAngle * 0.5f);
            gGL->glLightf(glLight, GL_SPOT_EXPONENT, 18.0f - data.spotAngle * 0.1f);
        }
        state.spotAngle = data.spotAngle;
    }
}

// Turns off the lights from firstLight upwards, so a caller that has set n lights passes n. The
// lower of the driver's and the array's limit bounds the loop.
void GfxDeviceGLES::DisableLights(int firstLight)
{
    const int count = std::min(gGraphicsCaps.maxLights, static_cast<int>(kMaxSupportedLightsGLES));
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 0.0f);
    for (int light = std::max(firstLight, 0); light < count; ++light)
    {
        LightStateGLES& state = m_State.lights[light];
        // Only an exact 0 is skipped here, and only an exact 1 in SetLight, so a cached value that
        // is neither forces the GL call in both.
        if (state.enabled == 0)
            continue;
        gGL->glLightfv(GL_LIGHT0 + light, GL_DIFFUSE, black.GetPtr());
        gGL->glDisable(GL_LIGHT0 + light);
        state.enabled = 0;
    }
}
