#pragma once
// Fixtures for the shader runtime tests: the device fixture of the GL tests
// (a fresh device per test on the headless surface), shader texts parsed into
// run-time shaders, a small by-name registry standing in for the shader name
// map (it parses on demand and re-parses through ReparseShader), and textures
// that only carry the values an environment reads.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "External/tintlore/Library/ShaderErrors.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/TexEnvTexture.h"

struct FakeTexture : public TexEnvTexture
{
    TexEnvTextureInfo info;

    FakeTexture(int textureID, int dimension, int width, int height)
    {
        info.textureID = textureID;
        info.dimension = dimension;
        info.glWidth = width;
        info.glHeight = height;
        info.texelSizeX = 1.0f / width;
        info.texelSizeY = 1.0f / height;
    }
    ~FakeTexture() override = default;
    void GetTexEnvInfo(TexEnvTextureInfo& out) const override { out = info; }
};

struct ParsedShader
{
    std::unique_ptr<Tintlore::IntShader> shader;
    ShaderErrors errors;

    bool HasMessage(const std::string& text) const;
    std::string Messages() const;
};

ParsedShader ParseText(const std::string& text);

// Shaders by name, installed as the builder's finder while it lives. A shader
// is parsed on its first lookup (or by Parse), as a loaded shader asset is.
class ShaderRegistry
{
public:
    ShaderRegistry();
    ~ShaderRegistry();

    void Add(const std::string& name, const std::string& text);
    // Another name under which the same shader is found.
    void AddAlias(const std::string& alias, const std::string& name);
    // Parses (again) now.
    Tintlore::IntShader* Parse(const std::string& name);
    // Off: a re-parse deletes the old form but leaves the slot pointing at it
    // until the new one is built, as a careless host would.
    void SetClearsBeforeParse(bool clears) { m_ClearsBeforeParse = clears; }
    Tintlore::IntShader* Get(const std::string& name);
    // The shader waits for a parse again, as a freshly loaded one does.
    void MarkNeedsParse(const std::string& name);
    int GetInstanceID(const std::string& name);
    int GetParseCount(const std::string& name);

private:
    struct Entry
    {
        std::string text;
        Tintlore::IntShader* shader = nullptr;
        bool needsParse = true;
        int instanceID = 0;
        int parseCount = 0;
        ShaderErrors errors;
    };
    static Tintlore::IntShader* Find(const std::string& name, int& instanceID);
    Entry* Lookup(const std::string& name);
    void ParseEntry(Entry& entry);

    std::map<std::string, Entry> m_Entries;
    std::map<std::string, std::string> m_Aliases;
    int m_NextInstanceID = 1000;
    bool m_ClearsBeforeParse = true;
};

// A device per test; the shader library's global state is released after each.
class ShaderRuntimeTest : public GfxDeviceTest
{
protected:
    void TearDown() override;
};
