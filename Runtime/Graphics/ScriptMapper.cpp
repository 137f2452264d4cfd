/*
 * Answers shader lookups by name from a pair of maps, one from reference to name and one from name
 * to reference. The first is the stored data; the second is derived from it and is rebuilt
 * whenever entries are added or read. A lookup tries the exact name, then one translation of an
 * old name, and resolving a match may load the shader. The parser's lookup goes one step further
 * and makes sure that the shader found has been parsed.
 */
#include "Runtime/Graphics/ScriptMapper.h"

#include "External/tintlore/Library/ShaderParser.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Names are compared exactly, leading spaces included. A translated name is not looked up in the
// table again, so currentName has to be the final one.
struct LegacyShaderName
{
    const char* oldName;
    const char* currentName;
};

// Tried in this order when a name finds nothing; only the first matching row counts.
const LegacyShaderName kLegacyShaderNames[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
};

// Every bit of the engine-owned flag value: the hidden built-in shaders.
bool IsHiddenBuiltin(const Object& object)
{
    return (object.GetFlagBits() & Object::kEngineOwnedFlagBits) == Object::kEngineOwnedFlagBits;
}
} // namespace

void NameToObjectMap::Add(Shader* shader, const std::string& name)
{
    // A shader that already has an entry keeps its first name, because insert leaves an existing
    // key alone. A null shader is filed under ID 0.
    m_ObjectToName.insert({ShaderPPtr(shader ? shader->GetInstanceID() : 0), name});
    RebuildReverseIndex();
}

bool NameToObjectMap::Remove(SInt32 instanceID)
{
    bool changed = false;
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        // The index is sorted by name, so finding an ID means walking all of it.
        if (it->second.GetInstanceID() == instanceID)
        {
            it = m_NameToObject.erase(it);
            changed = true;
        }
        else
            ++it;
    }
    // The stored entry has to go as well, or the next rebuild would bring the name back.
    m_ObjectToName.erase(ShaderPPtr(instanceID));
    return changed;
}

void NameToObjectMap::RebuildReverseIndex()
{
    m_NameToObject.clear();
    // References come in order of instance ID and equal names keep their order of insertion, so
    // shaders sharing a name stand in ID order. FindShaderWithExactName depends on this for ties.
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.insert({name, shader});
}

IMPLEMENT_CLASS(ScriptMapper)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

Shader* ScriptMapper::FindShaderWithExactName(const std::string& name)
{
    Shader* result = nullptr;
    auto range = m_Shaders.GetNameToObject().equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Resolve();
        // A hidden built-in shader counts only while nothing else is found, and a later ordinary
        // shader replaces it: both (hidden, ordinary) and (ordinary, hidden) give the ordinary
        // one. Of two ordinary shaders the higher ID wins; of two hidden ones, the lower.
        if (shader == nullptr || (IsHiddenBuiltin(*shader) && result != nullptr))
            continue;
        result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const std::string& name)
{
    // The exact name goes first, so a project shader that bears an old built-in name is found
    // under it.
    if (Shader* shader = FindShaderWithExactName(name))
        return shader;
    for (const LegacyShaderName& row : kLegacyShaderNames)
        if (name == row.oldName)
            return FindShaderWithExactName(row.currentName);
    return nullptr;
}

Tintlore::IntShader* ScriptMapper::FindIntShader(const std::string& name, int& instanceID)
{
    // Finding a shader may load and parse it, which replaces the parser's current name.
    const std::string currentName = Tintlore::GetCurrentShaderName();
    Shader* shader = FindShader(name);
    // A shader prepared on the loading thread has no parsed form until this call.
    if (shader != nullptr)
        shader->ParseIfNeeded();
    Tintlore::SetCurrentShaderName(currentName);
    instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    // The form can be null although the ID is set: a shader looked up while its own text is being
    // parsed has an empty slot.
    return shader != nullptr ? shader->GetIntShader() : nullptr;
}

bool ScriptMapper::RemoveShader(Shader* shader)
{
    return shader != nullptr && m_Shaders.Remove(shader->GetInstanceID());
}

ScriptMapper* GetScriptMapper()
{
    return dynamic_zorva_cast<ScriptMapper>(GetGameManager(kScriptMapper));
}

Tintlore::IntShader* FindIntShaderThroughScriptMapper(const std::string& name, int& instanceID)
{
    // The ID is cleared first so that a lookup without a manager still reports 0.
    instanceID = 0;
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindIntShader(name, instanceID) : nullptr;
}
