#pragma once
// Zorva::Material: a shader paired with values for its properties. The values
// saved with the material (textures with their placement, floats, colours)
// are what files hold; the property sheet that the shader's passes read is
// built from the shader's current defaults and the saved values on first use,
// and dropped whenever it may be stale (load, reset, a rebuild). A value set on
// a name that the saved maps do not hold lives only in the current sheet and is
// lost at the next rebuild; saved values of names the shader does not declare
// stay saved but are not applied.
//
// A renderer that changes a material for itself draws with its own copy
// (InstantiateForRenderer, named "<name> (Instance)"). A missing or unloadable
// shader draws as the default shader. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "External/tintlore/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/LinkedList.h"

class Renderer;
class Shader;
class Texture;
struct VertexChannelAssigns;
namespace Tintlore
{
class PropertySheet;
}

// In files a property name is its text (a structure with one string, "name").
template <> struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        std::string name;
        if constexpr (!TransferFunction::kIsReading)
            if (data.IsValid())
                name = data.GetName();
        transfer.Transfer(name, "name");
        if constexpr (TransferFunction::kIsReading)
            data = FastPropertyName(Tintlore::Property(name.c_str()));
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = 4;
};

// A saved texture property. The rotation is not saved.
struct ZorvaTexEnv
{
    PPtr<Texture> m_Texture;
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    float m_Rotation = 0.0f;

    static const char* GetTypeString() { return "ZorvaTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// The saved values of a material, by property name.
struct ZorvaPropertySheet
{
    typedef std::map<FastPropertyName, ZorvaTexEnv> TexEnvs;
    typedef std::map<FastPropertyName, float> Floats;
    typedef std::map<FastPropertyName, ColorRGBAf> Colors;

    TexEnvs m_TexEnvs;
    Floats m_Floats;
    Colors m_Colors;

    static const char* GetTypeString() { return "ZorvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};

namespace Zorva
{
class Material : public NamedObject
{
    REGISTER_DERIVED_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kDefaultRenderQueue = 2000,
        // Set when the material chose its queue itself; nothing in this build sets it.
        kRenderQueueExplicitBit = static_cast<int>(0x80000000u),
    };

    Material(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Material() override;

    // Any mode: the sheet goes; the next use builds it again.
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    int GetMemorySize() const override;

    // The shader of "m_Shader", or the default shader.
    Shader* GetShader() const;
    SInt32 GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void BuildProperties();
    // The sheet, built when missing.
    Tintlore::PropertySheet& GetProperties();
    bool HasBuiltProperties() const { return m_Properties != nullptr; }
    int GetPassCount();
    // The pass's channel assignments for the draw, or null when it draws nothing.
    const VertexChannelAssigns* SetPass(int passIndex);
    // Another shader and sub-shader (replacement rendering) with this material's sheet.
    const VertexChannelAssigns* SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex);
    int GetRenderQueue() const { return m_RenderQueue & ~kRenderQueueExplicitBit; }

    // Each changes the saved value only when the saved maps hold the name, and always the sheet.
    void SetTexture(FastPropertyName name, Texture* texture);
    // The saved texture of the name; null when the name is not saved.
    Texture* GetTexture(FastPropertyName name) const;
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetColorComponent(FastPropertyName name, int component, float value);
    void SetTextureScale(FastPropertyName name, float x, float y);
    // 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    void SetTextureRotation(FastPropertyName name, float degrees);
    bool HasProperty(FastPropertyName name);

    const ZorvaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    SInt32 GetOwnerRenderer() const { return m_OwnerRenderer; }

    // Made with the default allocator and a new instance ID, reset, then awakened with the mode.
    static Material* CreateMaterialObject(int awakeMode);
    // Named after the shader's parsed name, with the shader's defaults saved.
    static Material* CreateMaterial(Shader& shader, int flagBits);
    // One shared material without a shader (it draws with the default shader).
    static Material* GetDefault();
    // The renderer's own copy of the material (the built-in "Default-Diffuse.mat"
    // for none); the material itself when the renderer already owns it.
    static Material* InstantiateForRenderer(Material* material, Object* renderer, bool allowInEditMode);

private:
    void AddShaderDefaults(const Tintlore::PropertySheet& defaults);
    void ApplySavedProperties(Tintlore::PropertySheet& sheet) const;
    // Deletes the sheet and leaves the shader's material list.
    void DropProperties();
    void LinkToShader();

    PPtr<Shader> m_Shader;
    std::unique_ptr<Tintlore::PropertySheet> m_Properties;
    int m_RenderQueue;
    SInt32 m_OwnerRenderer;
    ZorvaPropertySheet m_SavedProperties;
    ListNode<Material> m_ShaderNode;
};
} // namespace Zorva

// Per-renderer values applied to a material's sheet before drawing: up to 48
// words of entries {property name, kind, value}: kind 0 one float (3 words),
// 1 four floats (6 words), 2 sixteen floats (18 words).
struct PropertyBlock
{
    enum
    {
        kMaxWords = 48,
    };
    UInt32 m_Words[kMaxWords] = {};
    int m_UsedBytes = 0;

    // The values stay in the material's sheet. An entry of another kind ends the walk.
    static void ApplyToMaterial(const PropertyBlock& block, Zorva::Material& material);
};

// The built-in resources live above this library: the player installs the
// lookup InstantiateForRenderer uses for "Default-Diffuse.mat".
typedef Object* BuiltinResourceLookup(int classID, const std::string& name);
void SetBuiltinResourceLookup(BuiltinResourceLookup* lookup);
