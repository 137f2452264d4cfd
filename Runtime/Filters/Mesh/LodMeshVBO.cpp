// The mesh's vertex buffer: lazy, coalesced refills of the channels asked for.
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

// The position bit is set without looking at m_Vertices; the other bits depend on whether their
// arrays hold data.
UInt32 Mesh::GetAvailableChannels() const
{
    UInt32 channels = kMeshVertexMask;
    if (!m_Normals.empty())
        channels |= kMeshNormalMask;
    if (!m_Colors.empty())
        channels |= kMeshColorMask;
    if (!m_UV.empty())
        channels |= kMeshTexCoord0Mask;
    if (!m_UV1.empty())
        channels |= kMeshTexCoord1Mask;
    return channels;
}

// Hands out pointers into the mesh's own arrays and copies nothing, so out is good only until one
// of those arrays is resized or freed. Channels that are asked for but have no data are reported
// in missing. Not const, because the colour branch may fill m_Colors.
int Mesh::FillVertexStreamData(VertexStreamData& out, UInt32 channels, UInt32& missing)
{
    out = VertexStreamData();
    missing = 0;
    out.indices = m_IndexBuffer.empty() ? nullptr : m_IndexBuffer.data();
    out.indexSize = GetIndexSize();
    out.indexCount = GetIndexCount();
    out.vertexCount = GetVertexCount();
    if (channels & kMeshVertexMask)
        out.channels[kGfxChannelVertex] = m_Vertices.empty() ? nullptr : m_Vertices.data();
    if (channels & kMeshTangentMask)
    {
        if (m_Tangents.empty())
            missing |= kMeshTangentMask;
        else
            out.channels[kGfxChannelTangent] = m_Tangents.data();
    }
    if (channels & kMeshNormalMask)
    {
        if (m_Normals.empty())
            missing |= kMeshNormalMask;
        else
            out.channels[kGfxChannelNormal] = m_Normals.data();
    }
    if (channels & kMeshTexCoord0Mask)
    {
        if (m_UV.empty())
            missing |= kMeshTexCoord0Mask;
        else
            out.channels[kGfxChannelTexCoord0] = m_UV.data();
    }
    if (channels & kMeshTexCoord1Mask)
    {
        // The first set stands in for a missing second set.
        if (!m_UV1.empty())
            out.channels[kGfxChannelTexCoord1] = m_UV1.data();
        else if (!m_UV.empty())
            out.channels[kGfxChannelTexCoord1] = m_UV.data();
        else
            missing |= kMeshTexCoord1Mask;
    }
    if (channels & kMeshColorMask)
    {
        // A pass that reads colours gets opaque white, which the mesh keeps from then on.
        if (m_Colors.empty())
            m_Colors.assign(m_Vertices.size(), ColorRGBA32(255, 255, 255, 255));
        // Still empty only when the mesh has no vertices.
        if (m_Colors.empty())
            missing |= kMeshColorMask;
        else
            out.channels[kGfxChannelColor] = m_Colors.data();
    }
    return out.vertexCount;
}

// Returns the mesh's own buffer, filling it only when something changed. On a null return
// missingChannels is not written.
VBO* Mesh::GetSharedVBO(UInt32 wantedChannels, UInt32& missingChannels)
{
    if (m_IndexBuffer.empty())
        return nullptr;
    if (m_VBO == nullptr)
    {
        if (gGfxDevice == nullptr)
            return nullptr;
        m_VBO = gGfxDevice->CreateVBO();
        // A new buffer holds nothing, so both flags are raised to force a full first fill below.
        m_VertexDataDirty = true;
        m_IndexDataDirty = true;
    }
    // Channels only accumulate. With positions and normals in the buffer, a request for positions
    // and UVs refills it with all three, and later requests for either pair return early instead
    // of refilling in turn.
    const UInt32 wanted = wantedChannels | m_ChannelsInVBO;
    // A buffer the device lost is filled again rather than drawn empty.
    const bool lost = m_VBO->IsVertexBufferLost();
    if (!m_VertexDataDirty && !m_IndexDataDirty && wanted == m_ChannelsInVBO && !lost)
    {
        missingChannels = m_MissingChannelsInVBO & wantedChannels;
        return m_VBO;
    }
    VertexStreamData data;
    UInt32 missing = 0;
    FillVertexStreamData(data, wanted, missing);
    // Indices don't depend on the channels, so a wider channel set or a lost vertex buffer refills
    // the vertices alone.
    if (m_VertexDataDirty || wanted != m_ChannelsInVBO || lost)
        m_VBO->UpdateVertexData(data);
    if (m_IndexDataDirty)
        m_VBO->UpdateIndexData(data);
    m_VertexDataDirty = false;
    m_IndexDataDirty = false;
    // Channels the mesh lacks are recorded here too, so asking for them again doesn't cause a
    // refill; m_MissingChannelsInVBO remembers which they were.
    m_ChannelsInVBO = wanted;
    m_MissingChannelsInVBO = missing;
    missingChannels = missing & wantedChannels;
    return m_VBO;
}

// Fills a buffer the caller supplies and leaves m_VBO, its dirty flags and its channel record
// untouched.
bool Mesh::UploadToVBO(UInt32 channels, UInt32& missingChannels, VBO& target)
{
    if (m_IndexBuffer.empty())
        return false;
    VertexStreamData data;
    FillVertexStreamData(data, channels, missingChannels);
    target.UpdateVertexData(data);
    target.UpdateIndexData(data);
    return true;
}
