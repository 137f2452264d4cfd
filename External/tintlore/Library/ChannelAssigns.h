#pragma once
// Which mesh channel feeds each vertex input of a pass. Shader text names the
// mesh channels (sources) by strings and the inputs (targets) by the channel
// words of the language; which pairs shader text may bind is the language's
// rule, not this record's.
#include <cstdint>

// Mesh channels, as shader text names them.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,    // "VERTEX"
    kShaderChannelNormal = 1,    // "NORMAL"
    kShaderChannelColor = 2,     // "COLOR"
    kShaderChannelTexCoord0 = 3, // "TEXCOORD"
    kShaderChannelTexCoord1 = 4, // "TEXCOORD1"
    kShaderChannelTangent = 5,   // "TANGENT"
    kShaderChannelCount = 6,
};

// Vertex inputs of a pass. Slot 0 is never bound.
enum VertexComponent
{
    kVertexCompNone = 0,
    kVertexCompVertex = 1,
    kVertexCompColor = 2,
    kVertexCompNormal = 3,
    kVertexCompTexCoord = 4, // all texture units of the pass
    kVertexCompTexCoord0 = 5,
    kVertexCompTexCoord7 = 12,
    kVertexCompAttrib0 = 13, // ATTR0 to ATTR15
    kVertexCompAttrib15 = 28,
    kVertexCompCount = 29,
};

// The mesh channel named by the text (upper-cased first), or -1.
ShaderChannel GetShaderChannelFromName(const char* name);
// True only for the natural pairs: vertex, normal, colour, both texture
// coordinates and the tangent each to their own input.
bool IsDirectBinding(int source, int target);

class ChannelAssigns
{
public:
    ChannelAssigns();

    // target must be a slot 0-28. A source of -1 (a name that is no mesh
    // channel) binds nothing: -1 is what an empty slot holds.
    void Bind(int source, int target);
    void Unbind(int target);
    void RecalculateIsDirect();
    void MergeFrom(const ChannelAssigns& other);

    int GetSourceForTarget(int target) const { return m_Channels[target]; }
    uint32_t GetTargetMap() const { return m_TargetMap; }
    uint32_t GetSourceMap() const { return m_SourceMap; }
    bool IsDirectlyWired() const { return m_DirectlyWired; }
    bool IsEmpty() const { return m_TargetMap == 0; }

    bool operator==(const ChannelAssigns& other) const;

private:
    int32_t m_Channels[kVertexCompCount];
    uint32_t m_TargetMap;
    uint32_t m_SourceMap;
    bool m_DirectlyWired;
};
