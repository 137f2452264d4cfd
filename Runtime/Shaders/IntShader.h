#pragma once
// The run-time form of a parsed shader: a list of alternative sub-shaders,
// best first, each a list of passes in drawing order. The first sub-shader that
// survives the device's support checks is the one materials draw with; later
// ones (those copied from the fallback shader among them) are what remains
// when earlier ones are dropped. Built by ParseShader (ShaderBuilder.h); the
// owning shader asset runs PostParse once, which picks a sub-shader per render
// path by LOD and reads the queue and projector tags.
//
// Passes are shared between sub-shaders by reference count, so destroying one
// shader leaves the passes it lent to another intact. Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/tintlore/Library/ChannelAssigns.h"
#include "External/tintlore/Library/ShaderTags.h"

namespace Tintlore
{
class Pass;
class PropertySheet;

enum RenderPath
{
    kRenderPathVertexLit = 1,
    kRenderPathVertexLitLightmaps = 2,
    kRenderPathForward = 3,
    kRenderPathDeferred = 4,
    kRenderPathCount = 4,
};

enum
{
    kDefaultRenderQueue = 2000,
};

class SubShader
{
public:
    SubShader() = default;
    // A fallback's copy: shares the passes, copies tags, channels and LOD; the
    // pass count becomes the number of passes and the light-mode results reset.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes the caller's reference.
    void AppendPass(Pass* pass, bool renders);
    // Inserts a retained pass at the front.
    void InsertPass(Pass* pass);
    // Appends (retained) every pass whose name equals the name byte for byte; answers how many.
    int AddPassesNamed(const std::string& name, SubShader& target) const;
    // Drops what the device cannot draw; false when the sub-shader cannot be used.
    bool RemoveUnsupportedPasses(const PropertySheet* sheet);
    void UpdateLightModeMask();
    void ComputeChannels(ChannelAssigns& output, const PropertySheet* sheet);

    int GetTotalPassCount() const { return static_cast<int>(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[index]; }
    int GetValidPassCount() const { return m_ValidPassCount; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    // -1 when the sub-shader lacks the tag.
    int GetTag(int tagName) const;
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    int GetRenderPathMask() const { return m_RenderPathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool HasForwardAddShadowPrograms() const { return m_HasForwardAddShadowPrograms; }
    bool IsShadowOnly() const { return m_ShadowOnly; }

private:
    std::vector<Pass*> m_Passes;
    int m_ValidPassCount = 0;
    TagMap m_Tags;
    ChannelAssigns m_Channels;
    int m_LOD = 0;
    int m_RenderPathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_HasForwardAddShadowPrograms = false;
    bool m_ShadowOnly = false;
};

class IntShader
{
public:
    struct Dependency
    {
        std::string name;
        std::string shaderName;
    };

    IntShader();
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    void PostParse();
    // Appends copies of the fallback shader's sub-shaders.
    void ResolveFallback(const std::string& shaderName);
    // Records the dependency shaders, drops the sub-shaders the device cannot
    // use and computes the channels of the others.
    void ResolveDependencies(const std::string& shaderName);

    // The value ID of the tag on the first sub-shader (firstOnly), or on the
    // first sub-shader that has it; -1 when none has it.
    int GetTag(int tagName, bool firstOnly) const;
    int FindSubShaderWithTag(int tagName, int tagValue) const;

    void AppendSubShader(std::unique_ptr<SubShader> subShader)
    {
        m_SubShaders.push_back(std::move(subShader));
    }
    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[index]; }
    // The chosen sub-shader of a render path 1-4, or -1.
    int GetSubShaderForRenderPath(int path) const;
    int GetRenderQueue() const { return m_RenderQueue; }
    int GetShaderLOD() const { return m_ShaderLOD; }
    // -1: the library's global maximum.
    void SetShaderLOD(int lod) { m_ShaderLOD = lod; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    PropertySheet& GetDefaultProperties() const { return *m_DefaultProperties; }
    void SetDefaultProperties(std::unique_ptr<PropertySheet> sheet);
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    std::vector<Dependency>& GetDependencies() { return m_Dependencies; }
    std::vector<int>& GetUsedShaderIDs() { return m_UsedShaderIDs; }
    const std::vector<int>& GetUsedShaderIDs() const { return m_UsedShaderIDs; }

private:
    std::vector<std::unique_ptr<SubShader>> m_SubShaders;
    int m_SubShaderForPath[kRenderPathCount];
    int m_RenderQueue;
    int m_ShaderLOD;
    bool m_IgnoreProjector;
    std::unique_ptr<PropertySheet> m_DefaultProperties;
    std::string m_FallbackName;
    std::vector<Dependency> m_Dependencies;
    std::vector<int> m_UsedShaderIDs;
};

// The queue of a name such as "Transparent+1" (3001), without regard to case;
// false for a name that is no queue.
bool GetQueueFromName(const std::string& name, int& queue);
} // namespace Tintlore
