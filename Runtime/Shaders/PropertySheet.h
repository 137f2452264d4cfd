#pragma once
// Shader property values keyed by fast property name: floats, vectors (colours
// included), matrices and textures. A parsed shader owns one with its declared
// defaults, a material one copied from its shader's, and the library one
// global sheet behind them all. Passes never read a sheet directly: they go
// through the value lookups of ShaderGlobals.h, which fall back from the
// material's sheet to the global sheet and the built-in values.
//
// A texture property owns its texture environment and keeps two companion
// vectors current: "<name>_ST" (placement scale and offset) and
// "<name>_TexelSize" (texel size and size in texels). A companion whose name is
// a built-in vector ("lightmap_TexelSize") is the built-in value itself. The
// records point at the companions' map entries, so vector entries are never
// erased while the sheet lives.
#include <map>
#include <memory>

#include "External/tintlore/Library/FastPropertyName.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector4.h"

class TexEnvTexture;

namespace Tintlore
{
class TexEnv;

class PropertySheet
{
public:
    struct TextureProperty
    {
        std::unique_ptr<TexEnv> texEnv;
        Vector4f* scaleOffsetValue = nullptr; // "_ST"
        Vector4f* texelSizeValue = nullptr;   // "_TexelSize"
    };
    typedef std::map<FastPropertyName, float> Floats;
    typedef std::map<FastPropertyName, Vector4f> Vectors;
    typedef std::map<FastPropertyName, Matrix4x4f> Matrices;
    typedef std::map<FastPropertyName, TextureProperty> Textures;

    PropertySheet();
    // Own environments and companions with the source's values.
    PropertySheet(const PropertySheet& other);
    PropertySheet& operator=(const PropertySheet&) = delete;
    ~PropertySheet();

    void SetFloat(FastPropertyName name, float value) { m_Floats[name] = value; }
    void SetVector(FastPropertyName name, const Vector4f& value) { m_Vectors[name] = value; }
    void SetVectorComponent(FastPropertyName name, int component, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value) { m_Matrices[name] = value; }

    bool HasProperty(FastPropertyName name) const;
    const float* FindFloat(FastPropertyName name) const;
    const Vector4f* FindVector(FastPropertyName name) const;
    const Matrix4x4f* FindMatrix(FastPropertyName name) const;
    TexEnv* GetTexEnv(FastPropertyName name) const;
    const TextureProperty* FindTextureProperty(FastPropertyName name) const;
    int GetMemorySize() const;

    TextureProperty& GetOrCreateTextureProperty(FastPropertyName name);
    // Takes the environment (a shader's declared default) as the property's, with its companions.
    void SetTexEnv(FastPropertyName name, std::unique_ptr<TexEnv> texEnv);
    // Binds the texture (or none); a dimension that differs from the declared one is
    // reported and bound anyway. Answers the property's environment.
    TexEnv* SetTexture(FastPropertyName name, TexEnvTexture* texture);
    TexEnv* SetTextureWithPlacement(FastPropertyName name, TexEnvTexture* texture, float scaleX, float scaleY,
                                    float offsetX, float offsetY, float pivotX, float pivotY, float degrees);
    void SetTextureScale(FastPropertyName name, float x, float y);
    // 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    void SetTextureRotation(FastPropertyName name, float degrees);

    const Floats& GetFloats() const { return m_Floats; }
    const Vectors& GetVectors() const { return m_Vectors; }
    const Matrices& GetMatrices() const { return m_Matrices; }
    const Textures& GetTextures() const { return m_Textures; }

private:
    void MakeCompanions(FastPropertyName name, TextureProperty& property);
    Vector4f* GetCompanion(FastPropertyName name, const char* suffix, const Vector4f& initial);
    TexEnv* BindTexture(FastPropertyName name, TexEnvTexture* texture, const float* placement);

    Floats m_Floats;
    Vectors m_Vectors;
    Matrices m_Matrices;
    Textures m_Textures;
};
} // namespace Tintlore
