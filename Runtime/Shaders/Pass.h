#pragma once
// One drawing of an object: a fixed-function state block, texture stages with
// their combiners, the mapping from mesh channels to vertex inputs, tags and
// optionally GPU programs. Sub-shaders hold passes by reference count (a pass
// borrowed by another shader or copied with a fallback is shared, not copied).
// A grab pass draws nothing: it copies the camera's screen region into a
// texture and publishes it as a global texture property (GrabPass.h).
//
// ApplyPass sets the state through the device's cache and the stages through
// its combiners; applying the same pass with the same sheet again reaches GL
// only for what changed in between. Main thread only.
#include <string>
#include <vector>

#include "External/tintlore/Library/ChannelAssigns.h"
#include "External/tintlore/Library/ShaderTags.h"
#include "Runtime/GfxDevice/opengles/TextureStageSource.h"
#include "Runtime/GfxDevice/opengles/VertexChannels.h"
#include "Runtime/Shaders/ShaderState.h"

class TextureCombinersGLES;

namespace Tintlore
{
class TexEnv;

enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeCount = 10,
};

// The light mode named by the text without regard to case, or -1.
int FindLightMode(const std::string& text);
const char* GetLightModeName(int mode);

// One SetTexture block of a pass.
struct TextureStage
{
    int m_TextureName = -1;
    int m_MatrixName = -1;
    UInt32 m_ColorCombiner = 0x01010000;
    UInt32 m_AlphaCombiner = 0x01050004;
    ColorOrProperty m_ConstantColor = ColorOrProperty::Constant(0, 0, 0, 0);
    bool m_HasConstantColor = false;

    // The environment of the stage's texture property (any dimension). The
    // stage's matrix property applies when the stage is prepared (TexEnv::PrepareStage).
    TexEnv* GetTexEnv(const PropertySheet* sheet) const;
};

class Pass : public TextureStageSource
{
public:
    enum Kind
    {
        kPassNormal = 0,
        kPassGrab = 2,
    };

    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // The channel assignments for the draw call, or null for a pass that draws nothing.
    const VertexChannelAssigns* ApplyPass(const PropertySheet* sheet);
    bool IsSupported(const PropertySheet* sheet);
    // Light mode and option bits from the tags; answers the light mode.
    int UpdateLightModeAndOptions();
    void ComputeChannels(ChannelAssigns& output, const PropertySheet* sheet);

    int GetKind() const { return m_Kind; }
    int GetLightMode() const { return m_LightModeAndOptions >> 16; }
    int GetOptions() const { return m_LightModeAndOptions & 0xFFFF; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    const VertexChannelAssigns& GetDeviceChannels() const { return m_DeviceChannels; }
    std::vector<TextureStage>& GetStages() { return m_Stages; }
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int name) { m_GrabTextureName = name; }
    const TextureCombinersGLES* GetCombiners() const { return m_Combiners; }

    // TextureStageSource
    UInt32 GetColorCombiner(int stage) const override { return m_Stages[stage].m_ColorCombiner; }
    UInt32 GetAlphaCombiner(int stage) const override { return m_Stages[stage].m_AlphaCombiner; }
    void GetTextureInfo(int stage, const PropertySheet* sheet, int& dimension,
                        int& texGenMode) const override;
    void ApplyStage(int stage, const PropertySheet* sheet, GfxDeviceGLES& device) const override;
    bool GetConstantColor(int stage, const PropertySheet* sheet, ColorRGBAf& color) const override;

private:
    ~Pass() override;
    void BindDefaultChannels(const PropertySheet* sheet);
    void UpdateDeviceChannels();

    int m_RefCount;
    ShaderState m_State;
    ChannelAssigns m_Channels;
    // The same assignments in the device's record, handed to the draws.
    VertexChannelAssigns m_DeviceChannels;
    std::string m_Name;
    int m_Kind;
    std::vector<TextureStage> m_Stages;
    TextureCombinersGLES* m_Combiners;
    int m_LightModeAndOptions;
    TagMap m_Tags;
    int m_GrabTextureName;
};
} // namespace Tintlore
