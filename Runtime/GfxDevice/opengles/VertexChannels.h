#pragma once
// Mesh vertex channels as the graphics device reads them, and the channel
// assignment record a shader pass hands to every draw: which mesh channel
// feeds each vertex input. The shader language builds its own record of the
// same shape and accessors (External/tintlore/Library/ChannelAssigns.h); the
// device keeps this one so that it does not depend on the language.
//
// Element sizes in a vertex stream: vertex 12, normal 12, colour 4 (bytes
// r, g, b, a), texture coordinates 8 each, tangent 16.
#include "Runtime/Utilities/BaseTypes.h"

enum
{
    kGfxChannelVertex = 0,
    kGfxChannelNormal = 1,
    kGfxChannelColor = 2,
    kGfxChannelTexCoord0 = 3,
    kGfxChannelTexCoord1 = 4,
    kGfxChannelTangent = 5,
    kGfxChannelCount = 6,
};

// Vertex inputs (target slots) the device binds; slots 13 to 28 are program
// attributes, which a fixed-function device never reads.
enum
{
    kGfxTargetVertex = 1,
    kGfxTargetColor = 2,
    kGfxTargetNormal = 3,
    kGfxTargetTexCoord0 = 5, // units 0 to 7 are slots 5 to 12
    kGfxTargetCount = 29,
};

int ShaderChannelSize(int channel);

class VertexChannelAssigns
{
public:
    VertexChannelAssigns() : m_TargetMap(0), m_SourceMap(0), m_DirectlyWired(true)
    {
        for (SInt32& source : m_Channels)
            source = -1;
    }

    // Source: a channel 0-5; target: a slot 0-28.
    void Bind(int source, int target)
    {
        if (source < 0 || source >= kGfxChannelCount || target < 0 || target >= kGfxTargetCount)
            return;
        m_Channels[target] = source;
        m_TargetMap |= 1u << target;
        m_SourceMap |= 1u << source;
        m_DirectlyWired = m_DirectlyWired && IsNaturalBinding(source, target);
    }

    int GetSourceForTarget(int target) const { return m_Channels[target]; }
    UInt32 GetTargetMap() const { return m_TargetMap; }
    UInt32 GetSourceMap() const { return m_SourceMap; }
    bool IsDirectlyWired() const { return m_DirectlyWired; }

    static bool IsNaturalBinding(int source, int target)
    {
        static const int kNaturalTarget[kGfxChannelCount] = {1, 3, 2, 5, 6, 7};
        return source >= 0 && source < kGfxChannelCount && kNaturalTarget[source] == target;
    }

private:
    SInt32 m_Channels[kGfxTargetCount];
    UInt32 m_TargetMap;
    UInt32 m_SourceMap;
    bool m_DirectlyWired;
};
