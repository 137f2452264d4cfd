/*
 * Sizes and interleaves separate channel arrays into one vertex stream, and keeps every live
 * vertex buffer in a doubly linked list. Sizing and copying both add up the sizes of the non-null
 * channels, so a buffer sized by ComputeVertexBufferSize holds exactly what CopyVertexStream
 * writes for the same data. The list's two end pointers are shared by all buffers; the constructor
 * appends at the tail and the destructor unlinks.
 */
#include "Runtime/GfxDevice/opengles/VBO.h"

#include <cstring>
#include <utility>

#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

namespace
{
// Bytes per channel, in channel order. CopyVertexStream copies any size other than 4, 8 or 12 as
// 16 bytes, so a new size needs its own case.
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

namespace
{
// One channel into its place in every interleaved vertex; a fixed size lets
// the compiler turn each copy into plain loads and stores.
template <int Size> void CopyChannel(const UInt8* source, UInt8* destination, int count, int stride)
{
    for (int vertex = 0; vertex < count; ++vertex)
    {
        std::memcpy(destination, source, Size);
        source += Size;
        destination += stride;
    }
}
} // namespace

// With only channels 0 and 2 present the stride is 16: channel 0 lands at bytes 0, 16, 32 and
// channel 2 at 12, 28, 44.
int CopyVertexStream(const VertexStreamData& data, void* destination)
{
    int stride = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
        if (data.channels[channel])
            stride += kChannelSizes[channel];
    const bool swizzleColors = gGraphicsCaps.needsToSwizzleVertexColors;
    UInt8* out = static_cast<UInt8*>(destination);
    const int count = data.vertexCount;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        const UInt8* source = static_cast<const UInt8*>(data.channels[channel]);
        if (!source)
            continue;
        switch (kChannelSizes[channel])
        {
        case 4:
            CopyChannel<4>(source, out, count, stride);
            break;
        case 8:
            CopyChannel<8>(source, out, count, stride);
            break;
        case 12:
            CopyChannel<12>(source, out, count, stride);
            break;
        default:
            CopyChannel<16>(source, out, count, stride);
            break;
        }
        // Swapped in the destination, so the caller's arrays stay untouched, and before out moves
        // on to the next channel.
        if (channel == kGfxChannelColor && swizzleColors)
            for (int vertex = 0; vertex < count; ++vertex)
                std::swap(out[vertex * stride], out[vertex * stride + 2]);
        out += kChannelSizes[channel];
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

// A missing neighbour means this buffer was at that end, so the head or tail pointer moves
// instead.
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
