/*
 * Draws meshes on an OpenGL ES fixed-function device through client arrays. UpdateVertexData
 * interleaves a mesh into memory the object owns, notes where each channel lies and uploads the
 * copy, while UpdateIndexData keeps the index pointer. Both draw calls meet in DrawIndexed, which
 * binds a cached vertex array object or runs SetupClientArrays before glDrawElements. The draws
 * share the device's client array mask, which must match what GL has enabled outside vertex array
 * objects, because arrays are switched only where the mask shows a difference. Vertex and index
 * data have to be set before DrawVBO.
 */
#include "Runtime/GfxDevice/opengles/VBOGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/Clock.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct ChannelFormat
{
    GLint count;
    GLenum type;
};
// Indexed by channel, not by target. An entry must agree with the channel's size in the
// interleaved stream: four unsigned bytes fill the 4-byte colour, two floats the 8-byte texture
// coordinate.
const ChannelFormat kChannelFormats[kGfxChannelCount] = {{3, GL_FLOAT}, {3, GL_FLOAT}, {4, GL_UNSIGNED_BYTE},
                                                         {2, GL_FLOAT}, {2, GL_FLOAT}, {4, GL_FLOAT}};

// These bits use target numbers, which differ from channel numbers: normals are channel 1 but
// target 3. A channel mask such as missingChannels must not be tested with them.
const UInt32 kTargetVertexBit = 1u << kGfxTargetVertex;
const UInt32 kTargetColorBit = 1u << kGfxTargetColor;
const UInt32 kTargetNormalBit = 1u << kGfxTargetNormal;

int GetTextureUnitCount()
{
    return std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnitsGLES);
}

// Units 2 to 7 exist only on devices with more than two units.
int GetTexCoordUnitCount()
{
    return gGraphicsCaps.maxTexUnits > 2 ? GetTextureUnitCount() : std::min(GetTextureUnitCount(), 2);
}

// Returns the targets to enable: bound by the assignments, fed by a real channel, and that channel
// not missing. With two texture units the loop ends at slot 5 + 2 - 1 = 6, so a binding to slot 7
// is left out.
UInt32 WantedTargets(const VertexChannelAssigns& channels, UInt32 missingChannels)
{
    UInt32 wanted = 0;
    const int lastTarget = kGfxTargetTexCoord0 + GetTexCoordUnitCount() - 1;
    for (int target = kGfxTargetVertex; target <= lastTarget; ++target)
    {
        if (!(channels.GetTargetMap() & (1u << target)))
            continue;
        const int source = channels.GetSourceForTarget(target);
        if (source >= 0 && source < kGfxChannelCount && !(missingChannels & (1u << source)))
            wanted |= 1u << target;
    }
    return wanted;
}

// Switches the array only when its state changes, but sets the pointer of a wanted array every
// time, since stream and stride can differ from the last draw. For texture coordinates the caller
// must select the client unit first.
template <typename PointerFunction>
void UpdateArray(GLenum array, UInt32 bit, UInt32 wanted, UInt32 current, PointerFunction setPointer)
{
    if (wanted & bit)
    {
        if (!(current & bit))
            gGL->glEnableClientState(array);
        setPointer();
    }
    else if (current & bit)
    {
        gGL->glDisableClientState(array);
    }
}

// Feeds positions or normals, both three floats, to the texture coordinate arrays of the units in
// unitMask. Each unit's bit is added to the mask so that a later SetupClientArrays knows to turn
// the array off.
void SetupTexGenArrays(GfxDeviceGLES& device, UInt32 unitMask, const void* stream, int stride,
                       UInt32& current)
{
    const int units = GetTextureUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        if (!(unitMask & (1u << unit)))
            continue;
        gGL->glClientActiveTexture(GL_TEXTURE0 + unit);
        gGL->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gGL->glTexCoordPointer(3, GL_FLOAT, stride, stream);
        current |= 1u << (kGfxTargetTexCoord0 + unit);
    }
}
} // namespace

// Builds two triangles that share the edge from v to v+2. For firstVertex 4 the result is 5, 6, 4,
// 6, 7, 4. The casts keep 16 bits, so firstVertex + 3 must not exceed 65535.
void FillQuadIndices(UInt16* indices, int firstVertex)
{
    indices[0] = static_cast<UInt16>(firstVertex + 1);
    indices[1] = static_cast<UInt16>(firstVertex + 2);
    indices[2] = static_cast<UInt16>(firstVertex);
    indices[3] = static_cast<UInt16>(firstVertex + 2);
    indices[4] = static_cast<UInt16>(firstVertex + 3);
    indices[5] = static_cast<UInt16>(firstVertex);
}

void SetupClientArrays(GfxDeviceGLES& device, const VertexChannelAssigns& channels, void* const streams[],
                       int stride, UInt32 missingChannels)
{
    UInt32& current = device.GetClientArrayMask();
    const UInt32 wanted = WantedTargets(channels, missingChannels);
    // An unbound target has source -1, which would index outside the arrays. These lambdas run
    // only from setPointer, which UpdateArray calls for wanted targets, and WantedTargets has
    // checked their source.
    auto stream = [&](int target) { return streams[channels.GetSourceForTarget(target)]; };
    auto format = [&](int target) { return kChannelFormats[channels.GetSourceForTarget(target)]; };

    UpdateArray(GL_VERTEX_ARRAY, kTargetVertexBit, wanted, current,
                [&]
                {
                    gGL->glVertexPointer(format(kGfxTargetVertex).count, format(kGfxTargetVertex).type,
                                         stride, stream(kGfxTargetVertex));
                });
    UpdateArray(GL_COLOR_ARRAY, kTargetColorBit, wanted, current,
                [&]
                {
                    gGL->glColorPointer(format(kGfxTargetColor).count, format(kGfxTargetColor).type, stride,
                                        stream(kGfxTargetColor));
                });
    UpdateArray(GL_NORMAL_ARRAY, kTargetNormalBit, wanted, current,
                [&]
                { gGL->glNormalPointer(format(kGfxTargetNormal).type, stride, stream(kGfxTargetNormal)); });
    const int units = GetTexCoordUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        const int target = kGfxTargetTexCoord0 + unit;
        const UInt32 bit = 1u << target;
        // A unit that is neither wanted nor enabled needs no GL call, not even the unit switch.
        if (!((wanted | current) & bit))
            continue;
        gGL->glClientActiveTexture(GL_TEXTURE0 + unit);
        UpdateArray(
            GL_TEXTURE_COORD_ARRAY, bit, wanted, current,
            [&]
            { gGL->glTexCoordPointer(format(target).count, format(target).type, stride, stream(target)); });
    }
    // Must come before the texture generation set-up below, which adds its own unit bits;
    // assigning afterwards would lose them and leave those arrays enabled but untracked.
    current = wanted;

    const DeviceStateGLES& state = device.GetState();
    // Generated coordinates read the raw position stream, so they need a vertex channel among the
    // sources. They run last and replace any pointer set above for the same unit.
    if (device.HasTexGenPosition() && (channels.GetSourceMap() & (1u << kGfxChannelVertex)))
        SetupTexGenArrays(device, state.texGenPositionMask, streams[kGfxChannelVertex], stride, current);
    if (device.HasTexGenNormal() && (channels.GetSourceMap() & (1u << kGfxChannelNormal)))
        SetupTexGenArrays(device, state.texGenNormalMask, streams[kGfxChannelNormal], stride, current);
}

// Forces the known all-off state without consulting the mask, then clears the mask to match.
void GfxDeviceGLES::DisableAllClientArrays()
{
    // Unbinds first, because enable flags belong to the bound vertex array object and the calls
    // below would otherwise change a cached one.
    if (gGraphicsCaps.hasVertexArrayObject)
        gGL->glBindVertexArrayOES(0);
    gGL->glDisableClientState(GL_VERTEX_ARRAY);
    gGL->glDisableClientState(GL_COLOR_ARRAY);
    gGL->glDisableClientState(GL_NORMAL_ARRAY);
    const int units = GetTextureUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        gGL->glClientActiveTexture(GL_TEXTURE0 + unit);
        gGL->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    m_ClientArrayMask = 0;
}

VBO* GfxDeviceGLES::CreateVBO()
{
    return new GLESVBO();
}

void GfxDeviceGLES::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

// The buffer is created on the first call and kept in the device state, so later calls return the
// same object.
DynamicVBO& GfxDeviceGLES::GetDynamicVBO()
{
    if (!m_State.dynamicVBO)
        m_State.dynamicVBO = new DynamicGLESVBO();
    return *m_State.dynamicVBO;
}

GLESVBO::GLESVBO()
    : m_ChannelMask(0), m_Buffer(0), m_VertexDataSize(0), m_VertexData(nullptr), m_SkipNextUpload(false)
{
}

// Cleanup makes GL calls when a buffer or cached vertex arrays exist, so gGL must still be usable
// when the object is deleted.
GLESVBO::~GLESVBO()
{
    Cleanup();
}

// Forgets the cached set-ups. They hold the buffer, offsets and stride of the time they were
// recorded, so a change to any of these has to end here; the next eligible draw records anew.
void GLESVBO::DropVertexArrays()
{
    if (!gGraphicsCaps.hasVertexArrayObject || m_VertexArrays.empty())
    {
        m_VertexArrays.clear();
        return;
    }
    gGL->glBindVertexArrayOES(0);
    for (const auto& entry : m_VertexArrays)
        gGL->glDeleteVertexArraysOES(1, &entry.second);
    m_VertexArrays.clear();
}

// Sends the whole copy to the existing buffer and leaves no array buffer bound. The statistics are
// skipped while there is no device.
void GLESVBO::Upload()
{
    gGL->glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    gGL->glBufferData(GL_ARRAY_BUFFER, m_VertexDataSize, m_VertexData, GL_STATIC_DRAW);
    gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (gGfxDevice)
    {
        GfxDeviceStats& stats = gGfxDevice->GetFrameStats();
        ++stats.vboUploads;
        stats.vboUploadBytes += m_VertexDataSize;
    }
}

// Takes a fresh interleaved copy, so the caller's vertex arrays are not needed afterwards.
// Pointers handed out earlier by a map call may dangle, since a change of size reallocates the
// copy.
void GLESVBO::UpdateVertexData(const VertexStreamData& data)
{
    VertexStreamData streams = data;
    // OpenGL ES 1.1 has no tangent array.
    streams.channels[kGfxChannelTangent] = nullptr;
    const int size = ComputeVertexBufferSize(streams);
    // The memory is reused while the size stays the same. Asking for at least one byte keeps an
    // empty mesh from getting a null pointer, which is read elsewhere as having no data.
    if (size != m_VertexDataSize || !m_VertexData)
    {
        std::free(m_VertexData);
        m_VertexData = static_cast<UInt8*>(std::malloc(std::max(size, 1)));
        m_VertexDataSize = size;
    }
    m_Stride = CopyVertexStream(streams, m_VertexData);

    // Client memory: real pointers into the copy; otherwise offsets into the GL buffer.
    const uintptr_t base =
        m_StreamMode == kVBOStreamModeClientMemory ? reinterpret_cast<uintptr_t>(m_VertexData) : 0;
    // Offsets grow in channel order and must match the layout CopyVertexStream writes. A mesh with
    // positions, normals and one texture coordinate gets 0, 12 and 24. Since offset 0 looks like a
    // null pointer, the mask is what records presence.
    uintptr_t offset = 0;
    m_ChannelMask = 0;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        m_Streams.channels[channel] = nullptr;
        if (!streams.channels[channel])
            continue;
        m_Streams.channels[channel] = reinterpret_cast<void*>(base + offset);
        m_ChannelMask |= 1u << channel;
        offset += ShaderChannelSize(channel);
    }
    m_Streams.vertexCount = streams.vertexCount;

    if (!m_Buffer)
    {
        if (m_StreamMode == kVBOStreamModeClientMemory)
        {
            DropVertexArrays();
            return;
        }
        gGL->glGenBuffers(1, &m_Buffer);
        if (!m_Buffer)
            return;
    }
    Upload();
    DropVertexArrays();
}

// Keeps the caller's index pointer without copying, so that memory must stay valid for as long as
// DrawVBO may read it. Only narrowed indices are held here.
void GLESVBO::UpdateIndexData(const VertexStreamData& data)
{
    m_Streams.indices = data.indices;
    m_Streams.indexSize = data.indexSize;
    m_Streams.vertexCount = data.vertexCount;
    m_NarrowedIndices.clear();
    if (data.indexSize != 4 || data.indices == nullptr || gGraphicsCaps.hasElementIndexUInt)
        return;
    // Every index is below the vertex count (the mesh keeps that true).
    if (data.vertexCount > 0x10000)
    {
        ErrorString(FormatString("A mesh with 32-bit indices over %d vertices cannot be drawn: this device "
                                 "draws 16-bit indices only",
                                 data.vertexCount));
        m_Streams.indices = nullptr;
        return;
    }
    const UInt32* wide = static_cast<const UInt32*>(data.indices);
    m_NarrowedIndices.assign(wide, wide + data.indexCount);
}

// Turns a byte offset into an index pointer and picks the index type. For narrowed indices, byte
// 24 means index 24 / 4 = 6, hence element 6 of the copy. A range reaching past the copy draws
// nothing, which also covers a mesh refused by UpdateIndexData. Any nonzero topology draws as a
// strip.
void GLESVBO::DrawVBO(const VertexChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount,
                      int topology, int triangleCount, UInt32, UInt32 vertexCount, UInt32 missingChannels)
{
    if (!m_Streams.indices)
        return;
    const void* indices = static_cast<const UInt8*>(m_Streams.indices) + firstIndexByte;
    GLenum type = GL_UNSIGNED_SHORT;
    if (m_Streams.indexSize == 4)
    {
        // The first byte counts 4-byte indices; the narrowed copy holds the same indices in 2 bytes.
        if (gGraphicsCaps.hasElementIndexUInt && m_NarrowedIndices.empty())
            type = GL_UNSIGNED_INT;
        else if (firstIndexByte / 4 + indexCount <= m_NarrowedIndices.size())
            indices = m_NarrowedIndices.data() + firstIndexByte / 4;
        else
            return;
    }
    DrawIndexed(channels, indices, type, indexCount, topology != 0, triangleCount, vertexCount,
                missingChannels);
}

void GLESVBO::DrawCustomIndexed(const VertexChannelAssigns& channels, const UInt16* indices,
                                UInt32 indexCount, bool strip, int triangleCount, UInt32, UInt32,
                                UInt32 vertexCount, UInt32 missingChannels)
{
    DrawIndexed(channels, indices, GL_UNSIGNED_SHORT, indexCount, strip, triangleCount, vertexCount,
                missingChannels);
}

void GLESVBO::DrawIndexed(const VertexChannelAssigns& channels, const void* indices, GLenum indexType,
                          UInt32 indexCount, bool strip, int triangleCount, UInt32 vertexCount,
                          UInt32 missingChannels)
{
    GfxDeviceGLES& device = *gGfxDevice;
    UInt32& clientArrays = device.GetClientArrayMask();
    // The mask describes the default array state. A vertex array object carries its own flags, so
    // the mask is put back once the object is unbound.
    const UInt32 savedClientArrays = clientArrays;
    bool vertexArrayBound = false;
    bool setUp = false;
    if (gGraphicsCaps.hasVertexArrayObject)
    {
        // Texture generation depends on device state that the key does not hold, so those draws
        // use the default arrays. Direct wiring gives each source one fixed target.
        if (m_Buffer && channels.IsDirectlyWired() && !device.HasTexGenPosition() &&
            !device.HasTexGenNormal())
        {
            // Positions, normals and the first texture coordinate set bits 0, 1 and 3, giving key
            // 11.
            const UInt32 key = channels.GetSourceMap();
            auto found = m_VertexArrays.find(key);
            if (found != m_VertexArrays.end())
            {
                gGL->glBindVertexArrayOES(found->second);
                setUp = true;
            }
            else
            {
                // The set-up below is recorded into the new object.
                gGL->glBindVertexArrayOES(0);
                GLuint vertexArray = 0;
                gGL->glGenVertexArraysOES(1, &vertexArray);
                m_VertexArrays[key] = vertexArray;
                // A new object starts with every array disabled. Zeroing the mask makes
                // SetupClientArrays issue all the enables it needs, so they are recorded.
                clientArrays = 0;
                gGL->glBindVertexArrayOES(vertexArray);
            }
            vertexArrayBound = true;
        }
        else
        {
            gGL->glBindVertexArrayOES(0);
        }
    }
    if (!setUp)
    {
        // The pointer calls capture the buffer bound at that moment, so this must precede them.
        // With buffer 0 the stream values are taken as client addresses.
        gGL->glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
        SetupClientArrays(device, channels, m_Streams.channels, m_Stride, missingChannels);
    }
    device.ApplyTextureMatrices();

    // The ticks cover only the time spent inside glDrawElements, not the set-up before it.
    const UInt64 start = GetClockTicks();
    gGL->glDrawElements(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, indexCount, indexType, indices);
    // Six indices make 6 - 2 = 4 triangles as a strip, or 6 / 3 = 2 as a list.
    const int primitives = strip ? static_cast<int>(indexCount) - 2 : static_cast<int>(indexCount / 3);
    device.GetFrameStats().AddDrawCall(triangleCount, vertexCount, primitives, GetClockTicks() - start);

    if (vertexArrayBound)
    {
        gGL->glBindVertexArrayOES(0);
        clientArrays = savedClientArrays;
    }
}

// Releases the buffer, the copy and the cached arrays, leaving each member reset so that a second
// call does no harm. Recreate cannot restore the buffer afterwards, as the copy is gone;
// UpdateVertexData must run again.
void GLESVBO::Cleanup()
{
    if (m_Buffer)
    {
        gGL->glDeleteBuffers(1, &m_Buffer);
        m_Buffer = 0;
    }
    std::free(m_VertexData);
    m_VertexData = nullptr;
    m_VertexDataSize = 0;
    DropVertexArrays();
}

// Refills the GL buffer from the retained copy, generating a name only if there is none. Client
// memory mode has nothing to upload.
void GLESVBO::Recreate()
{
    if (m_StreamMode != kVBOStreamModeClientMemory && m_VertexData)
    {
        if (!m_Buffer)
            gGL->glGenBuffers(1, &m_Buffer);
        if (m_Buffer)
            Upload();
    }
    DropVertexArrays();
}

// Turns stored offsets into addresses inside the copy: offset 24 becomes m_VertexData + 24. In
// client memory mode the streams hold addresses already, and adding the base again would corrupt
// them.
void GLESVBO::HandOutRealPointers(VertexStreamData& out) const
{
    out = m_Streams;
    if (m_StreamMode == kVBOStreamModeClientMemory)
        return;
    for (int channel = 0; channel < kGfxChannelCount; ++channel)
    {
        if (m_ChannelMask & (1u << channel))
            out.channels[channel] = m_VertexData + reinterpret_cast<uintptr_t>(m_Streams.channels[channel]);
    }
}

// Gives write access to the copy, not to GL memory. The buffer bound here must stay bound until
// UnmapVertexStream, which uploads to whatever is bound.
bool GLESVBO::MapVertexStream(VertexStreamData& out)
{
    gGL->glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    m_IsMapped = true;
    HandOutRealPointers(out);
    return true;
}

// Readers change nothing, so the flag makes the matching unmap skip its upload. Returns the stride
// needed to step through the channels.
int GLESVBO::MapVertexStreamForRead(VertexStreamData& out)
{
    m_IsMapped = true;
    m_SkipNextUpload = true;
    HandOutRealPointers(out);
    return m_Stride;
}

void GLESVBO::UnmapVertexStream()
{
    m_IsMapped = false;
    if (m_SkipNextUpload)
        m_SkipNextUpload = false;
    else if (m_Buffer)
        gGL->glBufferData(GL_ARRAY_BUFFER, m_VertexDataSize, m_VertexData, GL_STATIC_DRAW);
    gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GLESVBO::IsVertexBufferLost() const
{
    return !m_Buffer && m_StreamMode != kVBOStreamModeClientMemory;
}

// Hands out the streams as stored, so outside client memory mode the channels are buffer offsets
// and must not be dereferenced; the map calls give real pointers.
bool GLESVBO::GetVertexStreams(VertexStreamData& out)
{
    out = m_Streams;
    return true;
}
