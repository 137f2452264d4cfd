/*
 * Holds the shader runtime's global state and resolves property numbers to values. A lookup sends
 * a built-in number to the built-in values and other numbers to the material's sheet and then the
 * global sheet, ending in a neutral default. The global sheet, default environments and LOD limit
 * live in one object that is made on first use and freed by CleanupGlobals, after which references
 * to them are invalid. Keywords, fog mode and the texture provider are kept apart from it.
 */
#include "Runtime/Shaders/ShaderGlobals.h"

#include <climits>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "External/tintlore/Library/ShaderTags.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
// Sizes the array of default environments and bounds the indices into it, codes 0 to 5.
const int kDimensionCount = 6;

struct ShaderGlobalState
{
    Tintlore::PropertySheet properties;
    Tintlore::TexEnv defaultTexEnvs[kDimensionCount];
    // INT_MAX sets no limit in practice.
    int maximumShaderLOD = INT_MAX;
};

// Null before the first use and again after CleanupGlobals, so it is reached through Globals().
ShaderGlobalState* gGlobals = nullptr;
// Lies outside ShaderGlobalState, so CleanupGlobals leaves the mode as it was.
int gSceneFogMode = 0;
Tintlore::DefaultTextureIDProvider* gDefaultTextureIDProvider = nullptr;

ShaderGlobalState& Globals()
{
    if (!gGlobals)
        Tintlore::InitializeGlobals();
    return *gGlobals;
}

// Masks off the bits that mark the kind of built-in, leaving the index into that kind's table.
int BuiltinSlot(int property)
{
    return property & kShaderPropBuiltinIndexMask;
}

// An environment without a texture does not qualify, which lets GetTexEnv move on to the next
// candidate. Null is accepted and fails.
bool Qualifies(const Tintlore::TexEnv* env, int dimension)
{
    return env && env->HasTexture() &&
           (dimension == Tintlore::kTexDimAny || env->GetDimension() == dimension);
}

Tintlore::TexEnv* BuiltinTexEnv(int property)
{
    if (!FastPropertyName(property).IsBuiltinTexEnv())
        return nullptr;
    return GetBuiltinShaderParamValues().GetTexEnv(BuiltinSlot(property));
}

// The environment a default-texture name ("white", or a global texture) stands for.
Tintlore::TexEnv* DefaultTextureTexEnv(int property)
{
    if (property == -1)
        return nullptr;
    // A built-in number that is not a texture gives null here and is not tried in the global
    // sheet.
    if (FastPropertyName(property).IsBuiltin())
        return BuiltinTexEnv(property);
    return Tintlore::GetGlobalProperties().GetTexEnv(FastPropertyName(property));
}
} // namespace

namespace Tintlore
{
void InitializeGlobals()
{
    if (gGlobals)
        return;
    gGlobals = new ShaderGlobalState;
    // Each default environment reports its own index as its dimension, so a caller gets the
    // dimension it asked for.
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
        gGlobals->defaultTexEnvs[dimension].SetDimensions(dimension, dimension);
}

namespace
{
// Bits can be switched before the globals exist; CleanupGlobals therefore has to clear them
// itself.
UInt32 gGlobalKeywords = 0;
}

UInt32 GetGlobalKeywords()
{
    return gGlobalKeywords;
}

void SetGlobalKeyword(int index, bool enabled)
{
    // Also keeps the shifts below defined, as shifting a 32-bit value by 32 or more is not.
    if (index < 0 || index > 31)
        return;
    // Index 3 sets or clears the value 8. The unsigned 1u keeps index 31 valid.
    if (enabled)
        gGlobalKeywords |= 1u << index;
    else
        gGlobalKeywords &= ~(1u << index);
}

// The global sheet is keyed by property names, so it goes before the name table is emptied. A
// later accessor starts over with a fresh state.
void CleanupGlobals()
{
    gGlobalKeywords = 0;
    delete gGlobals;
    gGlobals = nullptr;
    CleanupShaderTags();
    CleanupShaderKeywords();
    CleanupPropertyNames();
}

PropertySheet& GetGlobalProperties()
{
    return Globals().properties;
}

TexEnv& GetDefaultTexEnv(int dimension)
{
    // An unknown code falls back to the "any" entry, so the index stays inside the array.
    if (dimension < 0 || dimension >= kDimensionCount)
        dimension = kTexDimAny;
    return Globals().defaultTexEnvs[dimension];
}

int GetGlobalMaximumShaderLOD()
{
    return Globals().maximumShaderLOD;
}

float GetFloat(const PropertySheet* sheet, int property)
{
    if (property == -1)
        return 0.0f;
    const FastPropertyName name(property);
    if (name.IsBuiltin())
    {
        // Built-ins have no single floats, so the x of a built-in vector stands in; other kinds of
        // built-in read as 0.
        const Vector4f* vector =
            name.IsBuiltinVector() ? GetBuiltinShaderParamValues().GetVector(BuiltinSlot(property)) : nullptr;
        return vector ? vector->x : 0.0f;
    }
    const float* value = sheet ? sheet->FindFloat(name) : nullptr;
    // Tests the pointer and not the value, so a 0 set in the material still hides the global one.
    if (!value)
        value = GetGlobalProperties().FindFloat(name);
    return value ? *value : 0.0f;
}

Vector4f GetVector(const PropertySheet* sheet, int property)
{
    if (property == -1)
        return Vector4f(0, 0, 0, 0);
    const FastPropertyName name(property);
    // Built-in numbers are settled here, so a sheet entry under such a number is not consulted.
    if (name.IsBuiltin())
    {
        const Vector4f* vector =
            name.IsBuiltinVector() ? GetBuiltinShaderParamValues().GetVector(BuiltinSlot(property)) : nullptr;
        return vector ? *vector : Vector4f(0, 0, 0, 0);
    }
    const Vector4f* value = sheet ? sheet->FindVector(name) : nullptr;
    if (!value)
        value = GetGlobalProperties().FindVector(name);
    return value ? *value : Vector4f(0, 0, 0, 0);
}

// Same search as GetVector, but a miss gives the identity, which leaves positions unchanged when
// multiplied.
Matrix4x4f GetMatrix(const PropertySheet* sheet, int property)
{
    if (property == -1)
        return Matrix4x4f::identity;
    const FastPropertyName name(property);
    if (name.IsBuiltin())
    {
        const Matrix4x4f* matrix =
            name.IsBuiltinMatrix() ? GetBuiltinShaderParamValues().GetMatrix(BuiltinSlot(property)) : nullptr;
        return matrix ? *matrix : Matrix4x4f::identity;
    }
    const Matrix4x4f* value = sheet ? sheet->FindMatrix(name) : nullptr;
    if (!value)
        value = GetGlobalProperties().FindMatrix(name);
    return value ? *value : Matrix4x4f::identity;
}

// Tries the built-in value, the material's own, the material's declared default texture, the
// global one and last the empty default. A candidate needs a texture of the wanted dimension, so a
// 2D texture is passed over when a cube map is asked for.
TexEnv* GetTexEnv(const PropertySheet* sheet, int property, int dimension)
{
    if (property != -1)
    {
        TexEnv* builtin = BuiltinTexEnv(property);
        if (Qualifies(builtin, dimension))
            return builtin;
        const FastPropertyName name(property);
        TexEnv* own = sheet ? sheet->GetTexEnv(name) : nullptr;
        if (Qualifies(own, dimension))
            return own;
        // Reached when the material has the property but its texture is missing or of another
        // dimension, so the default texture it names is tried.
        if (own)
        {
            TexEnv* fallback = DefaultTextureTexEnv(own->GetDefaultTextureProperty());
            if (Qualifies(fallback, dimension))
                return fallback;
        }
        TexEnv* global = GetGlobalProperties().GetTexEnv(name);
        if (Qualifies(global, dimension))
            return global;
    }
    return &GetDefaultTexEnv(dimension);
}

// Takes the first environment found, with or without a texture, because it reports the
// environment's settings and does not choose something to draw. Default textures are therefore not
// tried.
void GetTexEnvDimensionAndTexGen(const PropertySheet* sheet, int property, int& dimension, int& texGen)
{
    dimension = texGen = -1;
    if (property == -1)
        return;
    const FastPropertyName name(property);
    const TexEnv* env = nullptr;
    if (name.IsBuiltin())
        env = BuiltinTexEnv(property);
    else
    {
        env = sheet ? sheet->GetTexEnv(name) : nullptr;
        if (!env)
            env = GetGlobalProperties().GetTexEnv(name);
    }
    if (!env)
        return;
    dimension = env->GetDimension();
    texGen = env->GetTexGen();
}

float ResolveFloat(const FloatOrProperty& value, const PropertySheet* sheet)
{
    return value.m_Property == -1 ? value.m_Value : GetFloat(sheet, value.m_Property);
}

ColorRGBAf ResolveColor(const ColorOrProperty& value, const PropertySheet* sheet)
{
    if (value.m_Property != -1)
    {
        // Colours are stored as vectors, with x, y, z, w read as red, green, blue, alpha.
        const Vector4f vector = GetVector(sheet, value.m_Property);
        return ColorRGBAf(vector.x, vector.y, vector.z, vector.w);
    }
    return ColorRGBAf(ResolveFloat(value.m_Components[0], sheet), ResolveFloat(value.m_Components[1], sheet),
                      ResolveFloat(value.m_Components[2], sheet), ResolveFloat(value.m_Components[3], sheet));
}

void SetSceneFogMode(int mode)
{
    gSceneFogMode = mode;
}

int GetSceneFogMode()
{
    return gSceneFogMode;
}

void SetDefaultTextureIDProvider(DefaultTextureIDProvider* provider)
{
    gDefaultTextureIDProvider = provider;
}

int GetDefaultTextureID(int dimension)
{
    // Without a provider the answer is 0, so the stage binds texture 0.
    return gDefaultTextureIDProvider ? gDefaultTextureIDProvider(dimension) : 0;
}
} // namespace Tintlore
