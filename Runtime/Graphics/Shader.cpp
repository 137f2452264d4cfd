/*
 * Turns shader text into a parsed form and keeps the form usable through loading, script changes
 * and shutdown. Text reaches Parse from AwakeAfterLoad, SetScriptText or ParseIfNeeded, and
 * PostParse must follow each time to find the shadow passes again. A shader owns its form, except
 * when m_Shader is the shared gDefaultIntShader, which stands in for text that cannot run. The
 * first shader constructed starts the library; CleanupShaderLibrary takes the shared form away
 * from the remaining shaders before deleting it.
 */
#include "Runtime/Graphics/Shader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "External/tintlore/Library/ParserRecords.h"
#include "External/tintlore/Library/ShaderErrors.h"
#include "External/tintlore/Library/ShaderParser.h"
#include "External/tintlore/Library/ShaderTags.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kDefaultShaderSource[] =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off "
    "SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}";

bool gLibraryStarted = false;
Tintlore::IntShader* gDefaultIntShader = nullptr;
Shader* gDefaultShader = nullptr;

int DefaultTextureForDimension(int dimension)
{
    return GetDefaultTextureForDimension(dimension);
}

void StartShaderLibrary()
{
    if (gLibraryStarted)
        return;
    // The flag is set before the work, so a nested call during start-up returns at once.
    gLibraryStarted = true;
    Tintlore::InitializeGlobals();
    Tintlore::SetDefaultTextureIDProvider(&DefaultTextureForDimension);
    Tintlore::SetIntShaderFinder(&FindIntShaderThroughScriptMapper);

    ShaderErrors errors;
    std::unique_ptr<Tintlore::ParserShader> parsed;
    // The length leaves out the terminating zero. After release() the global owns the form until
    // CleanupShaderLibrary deletes it.
    gDefaultIntShader =
        Tintlore::ParseShader(kDefaultShaderSource, sizeof(kDefaultShaderSource) - 1, parsed, errors)
            .release();
    // Without a device (the data tool, the headless player) no pass can be
    // drawn, so the parse's "nothing can run here" is expected, not a fault.
    if (!errors.GetErrors().empty() && gGfxDevice != nullptr)
        ErrorString("Default Shader has errors! Something is wrong.");
}
} // namespace

IMPLEMENT_CLASS(Shader)

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        TransferReferences(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)

// The shaders this one borrows from or falls back to are reported to the
// remapping (the unused-asset collection keeps them); nothing is stored back.
template <class TransferFunction> void Shader::TransferReferences(TransferFunction& transfer)
{
    // A shader still waiting for its parse has no form and reports no references.
    if (m_Shader == nullptr)
        return;
    for (int instanceID : m_Shader->GetUsedShaderIDs())
    {
        PPtr<Object> used = PPtr<Object>::FromInstanceID(instanceID);
        transfer.Transfer(used, "usedScriptsPPtrHack", 1);
    }
    const std::string& fallbackName = m_Shader->GetFallbackName();
    ScriptMapper* mapper = GetScriptMapper();
    if (fallbackName.empty() || mapper == nullptr)
        return;
    // The form knows its fallback only by name, so the name map has to supply the reference.
    PPtr<Shader> fallback = mapper->FindShader(fallbackName);
    transfer.Transfer(fallback, "m_Fallback", 1);
}

Shader::Shader(BaseAllocator* allocator, ObjectCreationMode mode)
    : TextAsset(allocator, mode), m_Shader(nullptr), m_ShadowCasterPass(nullptr),
      m_ShadowCollectorPass(nullptr), m_NeedsParse(false)
{
    StartShaderLibrary();
    // The shared form is borrowed, not owned, until Parse builds one for this shader.
    m_Shader = gDefaultIntShader;
    // On another thread the pass lookup is left out; it follows with the parse, in AwakeAfterLoad
    // or ParseIfNeeded.
    if (mode != kCreateObjectFromNonMainThread)
        PostParse();
}

Shader::~Shader()
{
    if (m_Shader != gDefaultIntShader)
        delete m_Shader;
    // A persistent shader keeps its entry in the name map, so a later lookup by name can still
    // resolve the reference.
    if (!IsPersistent())
        if (ScriptMapper* mapper = GetScriptMapper())
            mapper->RemoveShader(this);
    m_Materials.Clear();
    // Otherwise GetDefault would go on returning the destroyed object.
    if (gDefaultShader == this)
        gDefaultShader = nullptr;
}

void Shader::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
    PostParse();
}

void Shader::AwakeOnLoadingThread()
{
    // A shader that already has a form of its own is left as it is.
    if (m_Shader != gDefaultIntShader)
        return;
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // An empty slot together with this flag means waiting for the parse: IsSupported is false and
    // the pass lookups find nothing until ParseIfNeeded or AwakeAfterLoad runs.
    m_NeedsParse = true;
}

bool Shader::SetScriptText(const std::string& text, bool)
{
    m_Script = text;
    // Both pointers lead into the form that the parse is about to replace.
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    Parse(m_Script.data(), m_Script.size());
    PostParse();
    // False means that the text gave no usable form and the shader fell back to the shared one.
    return IsSupported();
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the parse, so that a text which leads back to this shader, for instance by
    // naming itself as its fallback, does not start a second parse through ParseIfNeeded.
    m_NeedsParse = false;
    ShaderErrors errors;
    std::unique_ptr<Tintlore::ParserShader> parsed;
    // The slot is cleared before the parse, so that a lookup made while this
    // text builds never hands out the form being replaced.
    Tintlore::ReparseShader(m_Shader, gDefaultIntShader, text, length, parsed, errors);
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // The parser keeps one current name for all shaders, so it is copied before another parse
    // replaces it.
    m_ParsedName = Tintlore::GetCurrentShaderName();

    if (!gGraphicsCaps.hasFixedFunction && m_Shader != nullptr && gDefaultIntShader != nullptr &&
        m_Shader->GetSubShader(0).IsShadowOnly())
    {
        // Only shadow passes are left: the default pass draws the object itself.
        ConsolePrintf("Unsupported: %s\n", m_ParsedName.c_str());
        m_Shader->GetSubShader(0).InsertPass(gDefaultIntShader->GetSubShader(0).GetPass(0));
    }
    if (m_Shader == nullptr)
    {
        ConsolePrintf("Unsupported: %s\n", m_ParsedName.c_str());
        // IsSupported recognises this case by comparing the pointers.
        m_Shader = gDefaultIntShader;
    }
}

void Shader::PostParse()
{
    if (m_Shader == nullptr)
        return;
    m_Shader->PostParse();
    // The cached passes belong to the current form, which is why this has to run again after every
    // parse.
    m_ShadowCasterPass = FindPassWithLightMode(Tintlore::kLightModeShadowCaster);
    m_ShadowCollectorPass = FindPassWithLightMode(Tintlore::kLightModeShadowCollector);
}

void Shader::ParseIfNeeded()
{
    if (!m_NeedsParse)
        return;
    Parse(m_Script.data(), m_Script.size());
    PostParse();
}

bool Shader::IsSupported() const
{
    return m_Shader != gDefaultIntShader && m_Shader != nullptr;
}

const VertexChannelAssigns* Shader::ApplyPass(int subShaderIndex, int passIndex,
                                              const Tintlore::PropertySheet* sheet)
{
    // A missing form or an index out of range gives null, and nothing is applied.
    if (m_Shader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_Shader->GetSubShaderCount())
        return nullptr;
    Tintlore::SubShader& subShader = m_Shader->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetTotalPassCount())
        return nullptr;
    return subShader.GetPass(passIndex)->ApplyPass(sheet);
}

Tintlore::PropertySheet* Shader::CreatePropertySheet() const
{
    // A shader waiting for its parse gets the shared form's default properties; with no form at
    // all the sheet is empty. The caller receives a newly allocated sheet.
    const Tintlore::IntShader* shader = m_Shader != nullptr ? m_Shader : gDefaultIntShader;
    if (shader == nullptr)
        return new Tintlore::PropertySheet;
    return new Tintlore::PropertySheet(shader->GetDefaultProperties());
}

int Shader::FindSubShaderWithTag(int tagName, int tagValue) const
{
    return m_Shader != nullptr ? m_Shader->FindSubShaderWithTag(tagName, tagValue) : -1;
}

Tintlore::Pass* Shader::FindPassWithLightMode(int lightMode) const
{
    if (m_Shader == nullptr)
        return nullptr;
    const int lightModeTag = Tintlore::GetShaderTagID("LIGHTMODE");
    const char* wanted = Tintlore::GetLightModeName(lightMode);
    for (int s = 0; s < m_Shader->GetSubShaderCount(); ++s)
    {
        const Tintlore::SubShader& subShader = m_Shader->GetSubShader(s);
        // Only the valid passes at the front are searched: with 2 valid of 3, passes 0 and 1.
        // Taking the smaller count keeps the index in range.
        const int count = std::min(subShader.GetValidPassCount(), subShader.GetTotalPassCount());
        for (int p = 0; p < count; ++p)
        {
            Tintlore::Pass* pass = subShader.GetPass(p);
            auto tag = pass->GetTags().find(lightModeTag);
            // The tag's value is an ID, so it is turned back into text and compared without regard
            // to case. The first match in subshader and pass order wins.
            if (tag != pass->GetTags().end() &&
                StrICmp(Tintlore::GetShaderTagName(tag->second).c_str(), wanted) == 0)
                return pass;
        }
    }
    return nullptr;
}

Shader* Shader::GetDefault()
{
    if (gDefaultShader != nullptr)
        return gDefaultShader;
    Object* object = CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectDefault);
    Shader* shader = static_cast<Shader*>(object);
    shader->Reset();
    shader->m_Shader = gDefaultIntShader;
    shader->PostParse();
    // These are the bits by which ScriptMapper recognises a hidden built-in shader.
    shader->SetFlagBits(kEngineOwnedFlagBits);
    gDefaultShader = shader;
    return shader;
}

Tintlore::IntShader* Shader::GetDefaultIntShader()
{
    // This may be called before any shader exists, so it starts the library itself.
    StartShaderLibrary();
    return gDefaultIntShader;
}

void Shader::CleanupShaderLibrary()
{
    // The default shader goes first, while the shared form still exists for its destructor to
    // compare with.
    if (gDefaultShader != nullptr)
        DestroyObject(gDefaultShader);
    if (!gLibraryStarted)
        return;
    // Shaders that outlive the library must not keep the shared form they are about to lose.
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjects(ClassID_Shader, &shaders);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        // Once the global is null, a shader still holding the old pointer would take it for its
        // own form and delete it a second time in its destructor. Forms that shaders own are left
        // to them.
        if (shader->m_Shader == gDefaultIntShader)
        {
            shader->m_Shader = nullptr;
            shader->m_ShadowCasterPass = shader->m_ShadowCollectorPass = nullptr;
        }
    }
    delete gDefaultIntShader;
    gDefaultIntShader = nullptr;
    Tintlore::SetIntShaderFinder(nullptr);
    Tintlore::SetDefaultTextureIDProvider(nullptr);
    Tintlore::CleanupGlobals();
    // A shader constructed after this starts the library afresh.
    gLibraryStarted = false;
}
