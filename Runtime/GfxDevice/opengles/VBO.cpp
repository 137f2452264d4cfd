#include "Runtime/GfxDevice/opengles/VBO.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

namespace
{
const int kChannelSizes[kGfxChannelCount] = {12, 12, 4, 8, 8, 16};

VBO* gVBOListHead = nullptr;
VBO* gVBOListTail = nullptr;
} // namespace

int ShaderChannelSize(int channel)
{
    return channel >= 0 && channel < kGfxChannelCount ? kChannelSizes[channel] : 0;
}

int ComputeVertexBufferSize(const VertexStreamData& data)
{
    int stride = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        if (data.channels[channel])
            stride += kChannelSizes[channel];
    }
    return stride * data.vertexCount;
}

int CopyVertexStream(const VertexStreamData& data, void* destination)
{
    const UInt8* sources[kGfxChannelCount];
    int stride = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        sources[channel] = static_cast<const UInt8*>(data.channels[channel]);
        if (sources[channel])
            stride += kChannelSizes[channel];
    }
    const bool swizzleColors = gGraphicsCaps.needsToSwizzleVertexColors;
    UInt8* out = static_cast<UInt8*>(destination);
    for (int vertex = 0; vertex < data.vertexCount; ++vertex)
    {
        for (int channel = 0; channel < kGfxChannelCount; ++channel)
        {
            const UInt8* source = sources[channel];
            if (!source)
                continue;
            const int size = kChannelSizes[channel];
            std::memcpy(out, source, size);
            if (channel == kGfxChannelColor && swizzleColors)
            {
                out[0] = source[2];
                out[2] = source[0];
            }
            sources[channel] += size;
            out += size;
        }
    }
    return stride;
}

VBO::VBO()
    : m_Stride(0), m_IsMapped(false), m_StreamMode(kVBOStreamModeStatic), m_ListPrev(gVBOListTail),
      m_ListNext(nullptr)
{
    if (gVBOListTail)
        gVBOListTail->m_ListNext = this;
    else
        gVBOListHead = this;
    gVBOListTail = this;
}

VBO::~VBO()
{
    if (m_ListPrev)
        m_ListPrev->m_ListNext = m_ListNext;
    else
        gVBOListHead = m_ListNext;
    if (m_ListNext)
        m_ListNext->m_ListPrev = m_ListPrev;
    else
        gVBOListTail = m_ListPrev;
}

VBO* VBO::GetFirstInList()
{
    return gVBOListHead;
}
