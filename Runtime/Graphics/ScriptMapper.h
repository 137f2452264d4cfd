#pragma once
// ScriptMapper: the shader name map, the global manager of slot 4. Everything
// that finds a shader by name goes through it: scripts, cameras looking for
// their hidden shaders, and the shader parser resolving Fallback, UsePass and
// Dependency names. Its entries are what "mainData" holds (shader reference ->
// name); nothing adds entries at run time, so a shader made at run time is not
// found by name. Old built-in shader names are translated to their current
// names when a lookup finds nothing.
//
// Main thread only.
#include <map>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Shader.h"

namespace Tintlore
{
class IntShader;
}

// A shader reference ordered by instance ID: the key of the stored map.
class ShaderPPtr : public PPtr<Shader>
{
public:
    ShaderPPtr() = default;
    explicit ShaderPPtr(SInt32 instanceID) { SetInstanceID(instanceID); }
    bool operator<(const ShaderPPtr& other) const { return GetInstanceID() < other.GetInstanceID(); }
};

// Reference -> name (serialized), with the reverse index rebuilt after every read.
class NameToObjectMap
{
public:
    typedef std::map<ShaderPPtr, std::string> ObjectToName;
    typedef std::multimap<std::string, ShaderPPtr> NameToObject;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Add(Shader* shader, const std::string& name);
    // Every entry of the shader; true when the reverse index changed.
    bool Remove(SInt32 instanceID);
    void RebuildReverseIndex();
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}

    // The collector of unused assets does not follow the map's references.
    bool IgnoreInReferenceTracking() const override { return true; }

    // The shader of that name (legacy names translated), or null.
    Shader* FindShader(const std::string& name);
    // The parser's lookup: parses a shader that waits for its parse, and keeps
    // the parser's current shader name as it was. Null and 0 when nothing is found.
    Tintlore::IntShader* FindIntShader(const std::string& name, int& instanceID);
    // True when the reverse index changed.
    bool RemoveShader(Shader* shader);

    // Loading fills the map; this builds one in code.
    void AddShader(Shader* shader, const std::string& name) { m_Shaders.Add(shader, name); }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

private:
    // Step one of a lookup: exactly that name.
    Shader* FindShaderWithExactName(const std::string& name);

    NameToObjectMap m_Shaders;
};

ScriptMapper* GetScriptMapper();
// The lookup the shader library calls (ScriptMapper::FindIntShader of the manager in slot 4).
Tintlore::IntShader* FindIntShaderThroughScriptMapper(const std::string& name, int& instanceID);

template <class TransferFunction> void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
    {
        // Keys are references: each goes through the remapping, and a pass that
        // writes stores what comes back.
        ObjectToName remapped;
        for (auto& [shader, name] : m_ObjectToName)
        {
            SInt32 instanceID = shader.GetInstanceID();
            transfer.TransferPPtr(instanceID);
            remapped.insert({ShaderPPtr(instanceID), name});
        }
        m_ObjectToName.swap(remapped);
        RebuildReverseIndex();
    }
    else
    {
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if constexpr (TransferFunction::kIsReading)
            RebuildReverseIndex();
    }
}

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
}
