#pragma once
// Shader: the asset that holds a shader's Tintlore text and the run-time form
// parsed from it. As a text asset its only serialized data is the text; the
// run-time form is rebuilt whenever the text is loaded, copied or replaced.
// A text that does not parse, or leaves nothing this device can draw, draws
// with the shared built-in default shader (every pixel magenta, culling off)
// and the asset stays valid: IsSupported then answers false.
//
// The first shader made in the process starts the shader library (its global
// state, the default-texture provider, the name map's lookup for fallbacks and
// borrowed passes) and parses the default shader; CleanupShaderLibrary ends it.
//
// Materials whose property sheets were built from a shader sit in its material
// list. A shader read on the loading thread only waits for a parse, which the
// main thread does (AwakeAfterLoad, or the name map when another shader needs
// it first). Everything else is main thread only.
#include <cstddef>
#include <string>

#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LinkedList.h"

struct VertexChannelAssigns;
namespace Tintlore
{
class IntShader;
class Pass;
class PropertySheet;
} // namespace Tintlore
namespace Zorva
{
class Material;
}

class Shader : public TextAsset
{
    REGISTER_DERIVED_CLASS(Shader, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Shader() override;

    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;
    // The name written after the keyword Shader, not "m_Name".
    const char* GetName() const override { return m_ParsedName.c_str(); }
    // Keeps every byte of the text; true when the text gives a drawable shader.
    bool SetScriptText(const std::string& text, bool keepRaw) override;
    const std::string& GetScriptClassName() const override { return m_ParsedName; }

    void Parse(const char* text, size_t length);
    void PostParse();
    // Parses the text now when the shader still waits for its parse.
    void ParseIfNeeded();
    bool NeedsParse() const { return m_NeedsParse; }

    bool IsSupported() const;
    // The pass's channel assignments for the draw, or null when it draws nothing.
    const VertexChannelAssigns* ApplyPass(int subShaderIndex, int passIndex,
                                          const Tintlore::PropertySheet* sheet);
    // A new sheet with the shader's declared defaults; the caller owns it.
    Tintlore::PropertySheet* CreatePropertySheet() const;
    int FindSubShaderWithTag(int tagName, int tagValue) const;
    // The first drawing pass whose "LIGHTMODE" tag names the light mode, or null.
    Tintlore::Pass* FindPassWithLightMode(int lightMode) const;

    // Null only while a loaded shader waits for its parse.
    Tintlore::IntShader* GetIntShader() const { return m_Shader; }
    Tintlore::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Tintlore::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    List<Zorva::Material>& GetMaterialUsers() { return m_Materials; }

    // The shared object that draws with the default shader (flag value 13), made on first request.
    static Shader* GetDefault();
    static Tintlore::IntShader* GetDefaultIntShader();
    // Engine shutdown: the default shader and the shader library's global state go.
    static void CleanupShaderLibrary();

private:
    template <class TransferFunction> void TransferReferences(TransferFunction& transfer);

    Tintlore::IntShader* m_Shader;
    Tintlore::Pass* m_ShadowCasterPass;
    Tintlore::Pass* m_ShadowCollectorPass;
    List<Zorva::Material> m_Materials;
    std::string m_ParsedName;
    bool m_NeedsParse;
};
