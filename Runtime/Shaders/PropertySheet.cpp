/*
 * Stores a material's values by name, with one map for each kind. A texture entry owns its TexEnv
 * and points at two companion vectors, scale/offset and texel size, which live in the sheet's
 * vector map or in the global built-in table. Setters update the environment and the companion
 * together, so shaders reading the vector agree with the environment. Because raw pointers to
 * companions are held, a companion vector must stay in place as long as its texture entry exists.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include <string>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "External/tintlore/Library/ParserRecords.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Shaders/TexEnvTexture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kDefaultTexelSize(1.0f, 1.0f, 1.0f, 1.0f);
const char kScaleOffsetSuffix[] = "_ST";
const char kTexelSizeSuffix[] = "_TexelSize";
} // namespace

namespace Tintlore
{
PropertySheet::PropertySheet() = default;

// Vectors are copied before textures so that MakeCompanions finds the copied companions. Companion
// pointers cannot be copied, as they would lead into the other sheet; each entry gets its own, and
// the copied environment is redirected to it.
PropertySheet::PropertySheet(const PropertySheet& other)
    : m_Floats(other.m_Floats), m_Vectors(other.m_Vectors), m_Matrices(other.m_Matrices)
{
    for (const auto& [name, source] : other.m_Textures)
    {
        TextureProperty property;
        property.texEnv = std::make_unique<TexEnv>(*source.texEnv);
        MakeCompanions(name, property);
        if (source.scaleOffsetValue)
            *property.scaleOffsetValue = *source.scaleOffsetValue;
        if (source.texelSizeValue)
            *property.texelSizeValue = *source.texelSizeValue;
        m_Textures.emplace(name, std::move(property));
    }
}

PropertySheet::~PropertySheet()
{
    // Environments leave their textures' lists before the companions they point at go.
    m_Textures.clear();
}

void PropertySheet::SetVectorComponent(FastPropertyName name, int component, float value)
{
    // Components are 0 to 3 and others are ignored. A new vector starts at zero, so setting
    // component 3 to 1 on an unknown name gives (0, 0, 0, 1).
    if (component < 0 || component > 3)
        return;
    Vector4f& vector = m_Vectors.try_emplace(name, Vector4f(0, 0, 0, 0)).first->second;
    (&vector.x)[component] = value;
}

bool PropertySheet::HasProperty(FastPropertyName name) const
{
    return m_Floats.count(name) || m_Vectors.count(name) || m_Matrices.count(name) || m_Textures.count(name);
}

// Null means the sheet lacks the name. The pointer leads to the stored value itself, so it follows
// later changes and must not outlive the entry.
const float* PropertySheet::FindFloat(FastPropertyName name) const
{
    Floats::const_iterator found = m_Floats.find(name);
    return found != m_Floats.end() ? &found->second : nullptr;
}

const Vector4f* PropertySheet::FindVector(FastPropertyName name) const
{
    Vectors::const_iterator found = m_Vectors.find(name);
    return found != m_Vectors.end() ? &found->second : nullptr;
}

const Matrix4x4f* PropertySheet::FindMatrix(FastPropertyName name) const
{
    Matrices::const_iterator found = m_Matrices.find(name);
    return found != m_Matrices.end() ? &found->second : nullptr;
}

TexEnv* PropertySheet::GetTexEnv(FastPropertyName name) const
{
    const TextureProperty* property = FindTextureProperty(name);
    return property ? property->texEnv.get() : nullptr;
}

const PropertySheet::TextureProperty* PropertySheet::FindTextureProperty(FastPropertyName name) const
{
    Textures::const_iterator found = m_Textures.find(name);
    return found != m_Textures.end() ? &found->second : nullptr;
}

int PropertySheet::GetMemorySize() const
{
    // An estimate from entry counts; the environments are left out. Two floats and one texture
    // whose companions are both in this sheet give 96 + 16 + 40 + 16 = 168.
    return 96 + 8 * static_cast<int>(m_Floats.size()) + 20 * static_cast<int>(m_Vectors.size()) +
           68 * static_cast<int>(m_Matrices.size()) + 16 * static_cast<int>(m_Textures.size());
}

Vector4f* PropertySheet::GetCompanion(FastPropertyName name, const char* suffix, const Vector4f& initial)
{
    // For "_MainTex" the companions are "_MainTex_ST" and "_MainTex_TexelSize".
    const std::string companion = std::string(name.GetName()) + suffix;
    int builtin;
    // A built-in name uses the global slot, which all sheets share, and its current value is kept:
    // the initial value is not applied.
    if (FindBuiltinShaderParam(companion.c_str(), &builtin))
        return &GetBuiltinShaderParamValues().vectors[builtin];
    FastPropertyName companionName(Property(companion.c_str()));
    // An existing vector keeps its value, so one set before the texture is not overwritten.
    return &m_Vectors.try_emplace(companionName, initial).first->second;
}

void PropertySheet::MakeCompanions(FastPropertyName name, TextureProperty& property)
{
    // Only missing pointers are looked up, so repeated calls are cheap and keep the same
    // companions.
    if (!property.scaleOffsetValue)
        property.scaleOffsetValue = GetCompanion(name, kScaleOffsetSuffix, kDefaultScaleOffset);
    if (!property.texelSizeValue)
        property.texelSizeValue = GetCompanion(name, kTexelSizeSuffix, kDefaultTexelSize);
    // Done on every call, because a copied environment may still hold another sheet's pointer.
    property.texEnv->SetScaleOffsetValue(property.scaleOffsetValue);
}

PropertySheet::TextureProperty& PropertySheet::GetOrCreateTextureProperty(FastPropertyName name)
{
    Textures::iterator found = m_Textures.find(name);
    if (found != m_Textures.end())
        return found->second;
    // Moving the finished property into the map is harmless: the environment is on the heap and
    // the companions lie outside the property, so no pointer changes.
    TextureProperty property;
    property.texEnv = std::make_unique<TexEnv>();
    MakeCompanions(name, property);
    return m_Textures.emplace(name, std::move(property)).first->second;
}

void PropertySheet::SetTexEnv(FastPropertyName name, std::unique_ptr<TexEnv> texEnv)
{
    TextureProperty& property = GetOrCreateTextureProperty(name);
    // The old environment is destroyed here, while the companions and their values stay. The new
    // one must not be null, as it is used at once.
    property.texEnv = std::move(texEnv);
    property.texEnv->SetScaleOffsetValue(property.scaleOffsetValue);
}

// placement: scale x, scale y, offset x, offset y, pivot x, pivot y, degrees; or null.
TexEnv* PropertySheet::BindTexture(FastPropertyName name, TexEnvTexture* texture, const float* placement)
{
    TextureProperty& property = GetOrCreateTextureProperty(name);
    TexEnv& env = *property.texEnv;
    // Clearing a texture resets both companions to their defaults and returns early, so a
    // placement passed along with null is ignored.
    if (!texture)
    {
        env.AssignTexture(nullptr);
        *property.scaleOffsetValue = kDefaultScaleOffset;
        *property.texelSizeValue = kDefaultTexelSize;
        return &env;
    }
    MakeCompanions(name, property);
    env.AssignTexture(texture);
    // Without a placement none of these setters run, and the vector below is built from what the
    // environment holds. The scale is multiplied by the UV scale: 2 with a UV scale of 0.5 stores
    // 1. Offsets are stored as they are.
    if (placement)
    {
        env.SetOffset(placement[2], placement[3]);
        env.SetScale(placement[0], placement[1]);
        env.SetPivot(placement[4], placement[5]);
        env.SetRotation(placement[6]);
    }
    *property.scaleOffsetValue =
        Vector4f(env.GetScaleX() * env.GetUVScaleX(), env.GetScaleY() * env.GetUVScaleY(), env.GetOffsetX(),
                 env.GetOffsetY());
    TexEnvTextureInfo info;
    texture->GetTexEnvInfo(info);
    *property.texelSizeValue = Vector4f(info.texelSizeX, info.texelSizeY, static_cast<float>(info.glWidth),
                                        static_cast<float>(info.glHeight));

    // A mismatch is only reported; the texture stays bound. A property declared with kTexDimAny
    // takes every dimension.
    if (env.GetDeclaredDimension() != kTexDimAny && env.GetDeclaredDimension() != info.dimension)
    {
        ErrorString(
            FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                         GetTextureDimensionName(info.dimension),
                         GetTextureDimensionName(env.GetDeclaredDimension()), name.GetName()));
    }
    return &env;
}

TexEnv* PropertySheet::SetTexture(FastPropertyName name, TexEnvTexture* texture)
{
    return BindTexture(name, texture, nullptr);
}

TexEnv* PropertySheet::SetTextureWithPlacement(FastPropertyName name, TexEnvTexture* texture, float scaleX,
                                               float scaleY, float offsetX, float offsetY, float pivotX,
                                               float pivotY, float degrees)
{
    // The order must match the indices BindTexture reads: offset x, for example, is placement[2].
    const float placement[7] = {scaleX, scaleY, offsetX, offsetY, pivotX, pivotY, degrees};
    return BindTexture(name, texture, placement);
}

void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    TextureProperty& property = GetOrCreateTextureProperty(name);
    TexEnv& env = *property.texEnv;
    // The environment keeps the plain scale while the vector gets the product: x = 3 with a UV
    // scale of 0.5 stores 1.5. The offset half of the vector is untouched.
    env.SetScale(x, y);
    property.scaleOffsetValue->x = x * env.GetUVScaleX();
    property.scaleOffsetValue->y = y * env.GetUVScaleY();
}

void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    TextureProperty& property = GetOrCreateTextureProperty(name);
    TexEnv& env = *property.texEnv;
    // The environment receives the value as given. Only the stored copy of components 0 and 1, the
    // scales, is multiplied by the UV scale; 2 and 3 are offsets.
    env.SetMatrixParam(component, value);
    float stored = value;
    if (component == 0)
        stored = value * env.GetUVScaleX();
    else if (component == 1)
        stored = value * env.GetUVScaleY();
    (&property.scaleOffsetValue->x)[component] = stored;
}

void PropertySheet::SetTextureRotation(FastPropertyName name, float degrees)
{
    // Rotation has no place in the scale/offset vector, so only the environment changes. An
    // unknown name gets a new entry, as in the other texture setters.
    GetOrCreateTextureProperty(name).texEnv->SetRotation(degrees);
}
} // namespace Tintlore
