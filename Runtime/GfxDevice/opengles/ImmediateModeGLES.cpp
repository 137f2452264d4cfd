// Immediate mode of GfxDeviceGLES: vertices collected one by one and drawn as
// client arrays from the collection. Long collections are drawn in segments.
#include <algorithm>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

namespace
{
// A segment is drawn once more than this many vertices are collected and the
// count ends a whole primitive.
const size_t kImmediateFlushThreshold = 251;

UInt8 ToColorByte(float value)
{
    return static_cast<UInt8>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}
} // namespace

void GfxDeviceGLES::ImmediateBegin(int primitiveType)
{
    m_State.immediate.mode = primitiveType;
    m_State.immediate.vertices.clear();
}

void GfxDeviceGLES::ImmediateColor(float r, float g, float b, float a)
{
    UInt8* color = m_State.immediate.current.color;
    color[0] = ToColorByte(r);
    color[1] = ToColorByte(g);
    color[2] = ToColorByte(b);
    color[3] = ToColorByte(a);
}

void GfxDeviceGLES::SetImmediateTexCoordAll(float u, float v)
{
    for (float* texCoord : m_State.immediate.current.texCoords)
    {
        texCoord[0] = u;
        texCoord[1] = v;
    }
}

void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeGLES& immediate = m_State.immediate;
    const size_t count = immediate.vertices.size();
    const size_t primitiveSize = immediate.mode == kPrimitiveTriangles ? 3 : 4;
    if (count > kImmediateFlushThreshold && count % primitiveSize == 0)
    {
        const int mode = immediate.mode;
        // A strip goes on from its last two vertices. Its next triangle must keep
        // the winding it would have had: after an odd count the first carried
        // vertex is doubled, which adds one degenerate triangle and flips the parity.
        ImmediateVertexGLES carried[3];
        int carriedCount = 0;
        if (mode == kPrimitiveTriangleStrip)
        {
            if (count % 2)
                carried[carriedCount++] = immediate.vertices[count - 2];
            carried[carriedCount++] = immediate.vertices[count - 2];
            carried[carriedCount++] = immediate.vertices[count - 1];
        }
        ImmediateEnd();
        ImmediateBegin(mode);
        immediate.vertices.insert(immediate.vertices.end(), carried, carried + carriedCount);
    }
    immediate.current.vertex.Set(x, y, z);
    immediate.vertices.push_back(immediate.current);
}

void GfxDeviceGLES::ImmediateEnd()
{
    ImmediateModeGLES& immediate = m_State.immediate;
    const int count = static_cast<int>(immediate.vertices.size());
    if (count == 0)
        return;
    const int mode = immediate.mode;
    if (mode < kPrimitiveTriangles || mode > kPrimitiveLines)
    {
        immediate.vertices.clear();
        return;
    }

    const int stride = sizeof(ImmediateVertexGLES);
    const ImmediateVertexGLES* first = immediate.vertices.data();
    gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gGL->glEnableClientState(GL_VERTEX_ARRAY);
    gGL->glVertexPointer(3, GL_FLOAT, stride, &first->vertex);
    gGL->glEnableClientState(GL_NORMAL_ARRAY);
    gGL->glNormalPointer(GL_FLOAT, stride, &first->normal);
    gGL->glEnableClientState(GL_COLOR_ARRAY);
    gGL->glColorPointer(4, GL_UNSIGNED_BYTE, stride, first->color);
    const int units = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnitsGLES);
    for (int unit = 0; unit < units; ++unit)
    {
        gGL->glClientActiveTexture(GL_TEXTURE0 + unit);
        gGL->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gGL->glTexCoordPointer(2, GL_FLOAT, stride, first->texCoords[unit]);
    }
    ApplyTextureMatrices();

    int primitives = 0;
    switch (mode)
    {
    case kPrimitiveTriangles:
        gGL->glDrawArrays(GL_TRIANGLES, 0, count);
        primitives = count / 3;
        break;
    case kPrimitiveTriangleStrip:
        gGL->glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        primitives = std::max(count - 2, 0);
        break;
    case kPrimitiveQuads:
        // Whole quads only: a partial quad's indices would name vertices that do not exist.
        gGL->glDrawElements(GL_TRIANGLES, (count / 4) * 6, GL_UNSIGNED_SHORT, immediate.quadIndices);
        primitives = (count / 4) * 2;
        break;
    case kPrimitiveLines:
        gGL->glDrawArrays(GL_LINES, 0, count);
        primitives = count / 2;
        break;
    }
    m_Stats.AddDrawCall(primitives, count, primitives, 0);
    DisableAllClientArrays();
    immediate.vertices.clear();
}
