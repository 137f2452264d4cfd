/*
 * Parses shader texts for the tests and serves them to the shader library by name. Constructing a
 * registry installs a static finder that reaches the instance through a global pointer, so only
 * one registry may live at a time. A name the library asks for goes through the alias table to an
 * entry, which is parsed on the spot if it still waits for that. The entries own their shaders
 * until the registry is destroyed, and the fixture resets the library's global state after the
 * test body.
 */
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include "External/tintlore/Library/ParserRecords.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
ShaderRegistry* gRegistry = nullptr;
} // namespace

bool ParsedShader::HasMessage(const std::string& text) const
{
    // Warnings and errors count alike, but the whole text must match; a fragment is not found.
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
    {
        if (error.message == text)
            return true;
    }
    return false;
}

std::string ParsedShader::Messages() const
{
    std::string text;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        text +=
            std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
    return text;
}

ParsedShader ParseText(const std::string& text)
{
    ParsedShader result;
    std::unique_ptr<Tintlore::ParserShader> parsed;
    result.shader = Tintlore::ParseShader(text.data(), text.size(), parsed, result.errors);
    return result;
}

ShaderRegistry::ShaderRegistry()
{
    gRegistry = this;
    Tintlore::SetIntShaderFinder(&ShaderRegistry::Find);
}

ShaderRegistry::~ShaderRegistry()
{
    Tintlore::SetIntShaderFinder(nullptr);
    gRegistry = nullptr;
    for (auto& [name, entry] : m_Entries)
        delete entry.shader;
}

void ShaderRegistry::Add(const std::string& name, const std::string& text)
{
    // Adding a name again replaces the text and the ID but keeps the parsed shader and its parse
    // state, so the new text takes effect only after Parse or MarkNeedsParse.
    Entry& entry = m_Entries[name];
    entry.text = text;
    entry.instanceID = m_NextInstanceID++;
}

void ShaderRegistry::AddAlias(const std::string& alias, const std::string& name)
{
    m_Aliases[alias] = name;
}

ShaderRegistry::Entry* ShaderRegistry::Lookup(const std::string& name)
{
    // An alias wins over an entry of the same name and is followed one step only, so it must name
    // an entry directly.
    auto alias = m_Aliases.find(name);
    auto found = m_Entries.find(alias != m_Aliases.end() ? alias->second : name);
    return found != m_Entries.end() ? &found->second : nullptr;
}

void ShaderRegistry::ParseEntry(Entry& entry)
{
    // Cleared before parsing, so that a lookup of this same shader during the parse gets the
    // current slot from Find instead of starting another parse.
    entry.needsParse = false;
    ++entry.parseCount;
    std::unique_ptr<Tintlore::ParserShader> parsed;
    if (m_ClearsBeforeParse)
    {
        Tintlore::ReparseShader(entry.shader, nullptr, entry.text.data(), entry.text.size(), parsed,
                                entry.errors);
        return;
    }
    delete entry.shader;
    entry.shader =
        Tintlore::ParseShader(entry.text.data(), entry.text.size(), parsed, entry.errors).release();
}

Tintlore::IntShader* ShaderRegistry::Parse(const std::string& name)
{
    Entry* entry = Lookup(name);
    if (!entry)
        return nullptr;
    ParseEntry(*entry);
    return entry->shader;
}

Tintlore::IntShader* ShaderRegistry::Get(const std::string& name)
{
    Entry* entry = Lookup(name);
    return entry ? entry->shader : nullptr;
}

void ShaderRegistry::MarkNeedsParse(const std::string& name)
{
    if (Entry* entry = Lookup(name))
        entry->needsParse = true;
}

int ShaderRegistry::GetInstanceID(const std::string& name)
{
    Entry* entry = Lookup(name);
    return entry ? entry->instanceID : 0;
}

int ShaderRegistry::GetParseCount(const std::string& name)
{
    Entry* entry = Lookup(name);
    return entry ? entry->parseCount : 0;
}

Tintlore::IntShader* ShaderRegistry::Find(const std::string& name, int& instanceID)
{
    // Set first so that a failed lookup reports 0, which Add, counting up from 1000, does not hand
    // out.
    instanceID = 0;
    Entry* entry = gRegistry ? gRegistry->Lookup(name) : nullptr;
    if (!entry)
        return nullptr;
    if (entry->needsParse)
        gRegistry->ParseEntry(*entry);
    instanceID = entry->instanceID;
    return entry->shader;
}

void ShaderRuntimeTest::TearDown()
{
    // Tests may leave these process-wide settings in place: the stage test for default textures
    // installs a provider and relies on this call to remove it.
    Tintlore::SetGrabPassHost(nullptr);
    Tintlore::SetDefaultTextureIDProvider(nullptr);
    Tintlore::SetSceneFogMode(0);
    GetBuiltinShaderParamValues().Reset();
    Tintlore::CleanupGlobals();
    GfxDeviceTest::TearDown();
}
