/*
 * Keeps the texture and the placement of one texture environment and turns them into what the
 * device needs to draw a stage. The setters store scale, offset, pivot and rotation and rebuild a
 * matrix from them, while a matrix property, if set, takes its place when the stage is prepared.
 * Drawing has two steps: PrepareStage fills a record, substituting a default texture and applying
 * the UV scale, and ApplyStage passes that record to the device. An assigned texture holds the
 * environment in its list of users through an intrusive link, which must follow each change of
 * texture or copy.
 */
#include "Runtime/Shaders/TexEnv.h"

#include <cmath>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ParserRecords.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnvTexture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Differences below this count as none, so rounding in a scale of 1 or an offset of 0 does not
// cost the environment its identity flag.
const float kPlacementEpsilon = 0.000001f;
const float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

bool NearlyEqual(float a, float b)
{
    return std::fabs(a - b) < kPlacementEpsilon;
}

// The drawing ID of the environment that holds a default texture ("white" and the like).
int DefaultTextureDrawingID(int property)
{
    // No default was named. The 0 returned here is also what makes PrepareStage ask for a default
    // texture by dimension.
    if (property == -1)
        return 0;
    const Tintlore::TexEnv* env = nullptr;
    // Built-in environments are kept in an array indexed by the low bits of the property; others
    // are looked up by name among the global properties.
    if (FastPropertyName(property).IsBuiltinTexEnv())
        env = GetBuiltinShaderParamValues().GetTexEnv(property & kShaderPropBuiltinIndexMask);
    else
        env = Tintlore::GetGlobalProperties().GetTexEnv(FastPropertyName(property));
    return env ? env->GetDrawingTextureID() : 0;
}
} // namespace

namespace Tintlore
{
TexEnv::TexEnv()
    : m_Dimension(kTexDimNone), m_DeclaredDimension(kTexDimAny), m_AssignedTextureID(0),
      m_DrawingTextureID(0), m_UserLink(this), m_LODBias(0.0f), m_IsIdentity(true), m_TexGen(0),
      m_DefaultTextureProperty(-1), m_ScaleOffsetValue(nullptr)
{
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    ResetTransform();
}

// The link is built with this object as its owner and is not copied from the other; CopyFrom then
// puts it in the right list.
TexEnv::TexEnv(const TexEnv& other) : m_UserLink(this)
{
    CopyFrom(other);
}

TexEnv& TexEnv::operator=(const TexEnv& other)
{
    // Copying onto itself would drop the companion value pointer and try to insert the link
    // relative to itself.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void TexEnv::CopyFrom(const TexEnv& other)
{
    m_Dimension = other.m_Dimension;
    m_DeclaredDimension = other.m_DeclaredDimension;
    m_AssignedTextureID = other.m_AssignedTextureID;
    m_DrawingTextureID = other.m_DrawingTextureID;
    m_UVScale[0] = other.m_UVScale[0];
    m_UVScale[1] = other.m_UVScale[1];
    m_LODBias = other.m_LODBias;
    m_Matrix = other.m_Matrix;
    m_MatrixProperty = other.m_MatrixProperty;
    m_Scale[0] = other.m_Scale[0];
    m_Scale[1] = other.m_Scale[1];
    m_Offset[0] = other.m_Offset[0];
    m_Offset[1] = other.m_Offset[1];
    m_Pivot[0] = other.m_Pivot[0];
    m_Pivot[1] = other.m_Pivot[1];
    m_Rotation = other.m_Rotation;
    m_IsIdentity = other.m_IsIdentity;
    m_TexGen = other.m_TexGen;
    m_DefaultTextureProperty = other.m_DefaultTextureProperty;
    // The companion value belongs to the source's sheet; the copy's owner sets its own.
    m_ScaleOffsetValue = nullptr;
    // The copy draws the same texture, so it joins the same user list, next to the source. If the
    // source is in no list, the copy must also leave the one of its former texture.
    if (other.m_UserLink.IsInList())
        m_UserLink.InsertBefore(*other.m_UserLink.GetNext());
    else
        m_UserLink.RemoveFromList();
}

void TexEnv::InitFromParsed(const ParserTexEnv& parsed)
{
    m_DefaultTextureProperty =
        parsed.m_DefaultTexture.empty() ? -1 : Property(parsed.m_DefaultTexture.c_str());
    m_AssignedTextureID = 0;
    m_DrawingTextureID = 0;
    // Has to run before the matrix name is handled, because it clears the matrix property and
    // raises the identity flag.
    ResetTransform();
    if (!parsed.m_MatrixName.empty())
        m_MatrixProperty = Property(parsed.m_MatrixName.c_str());
    // The value of a named matrix is known only when a stage is prepared, so it cannot be taken
    // for the identity here.
    m_IsIdentity = parsed.m_MatrixName.empty();
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    m_LODBias = 0.0f;
    m_TexGen = parsed.m_TexGen;
    m_Dimension = parsed.m_Dimension;
    m_DeclaredDimension = parsed.m_Dimension;
}

void TexEnv::AssignTexture(TexEnvTexture* texture)
{
    if (!texture)
    {
        m_UserLink.RemoveFromList();
        m_AssignedTextureID = 0;
        m_Dimension = kTexDimNone;
        m_UVScale[0] = m_UVScale[1] = 1.0f;
        m_LODBias = 0.0f;
        // The assigned ID stays 0 while the drawing ID takes the default texture's. It is read
        // once, at this moment, so a default that changes later is not followed until the next
        // assignment.
        m_DrawingTextureID = DefaultTextureDrawingID(m_DefaultTextureProperty);
        return;
    }
    TexEnvTextureInfo info;
    texture->GetTexEnvInfo(info);
    m_AssignedTextureID = info.textureID;
    m_DrawingTextureID = info.textureID;
    m_Dimension = info.dimension;
    m_UVScale[0] = info.uvScaleX;
    m_UVScale[1] = info.uvScaleY;
    m_LODBias = info.mipBias;
    // Being in the list lets the texture reach the environments that hold copies of its values.
    texture->GetTexEnvUsers().PushBack(m_UserLink);
}

void TexEnv::SetTexture(TexEnvTexture* texture, Vector4f* texelSize)
{
    AssignTexture(texture);
    if (!texture)
        return;
    // A mismatch is reported after the assignment and does not undo it. An environment declared as
    // "any" accepts each dimension silently.
    if (m_DeclaredDimension != kTexDimAny && m_Dimension != m_DeclaredDimension)
    {
        ErrorString(FormatString("Error assigning %s texture to %s texture property: Dimensions must match",
                                 GetTextureDimensionName(m_Dimension),
                                 GetTextureDimensionName(m_DeclaredDimension)));
    }
    if (texelSize)
    {
        TexEnvTextureInfo info;
        texture->GetTexEnvInfo(info);
        *texelSize = Vector4f(info.texelSizeX, info.texelSizeY, static_cast<float>(info.glWidth),
                              static_cast<float>(info.glHeight));
    }
}

// Draws a bare texture ID with no texture object behind it, so the link leaves the user list and
// the mip bias returns to 0. The assigned ID and the dimension keep their values.
void TexEnv::SetTextureInfo(int textureID, float uvScaleX, float uvScaleY)
{
    m_DrawingTextureID = textureID;
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
    m_UserLink.RemoveFromList();
    m_LODBias = 0.0f;
}

// The UV scale is left alone because it comes from the texture and not from the placement; callers
// that need it neutral set it themselves.
void TexEnv::ResetTransform()
{
    m_MatrixProperty = -1;
    m_Matrix.SetIdentity();
    m_IsIdentity = true;
    m_Scale[0] = m_Scale[1] = 1.0f;
    m_Offset[0] = m_Offset[1] = 0.0f;
    m_Pivot[0] = m_Pivot[1] = 0.0f;
    m_Rotation = 0.0f;
}

void TexEnv::SetScale(float x, float y)
{
    // Both values must be near 1 to be snapped: (1.0000005, 1) is stored as (1, 1), but
    // (1.0000005, 2) is kept as given. The identity flag is only lowered here; going back to 1
    // does not raise it, ResetTransform does.
    if (NearlyEqual(x, 1.0f) && NearlyEqual(y, 1.0f))
    {
        m_Scale[0] = m_Scale[1] = 1.0f;
    }
    else
    {
        m_Scale[0] = x;
        m_Scale[1] = y;
        m_IsIdentity = false;
    }
    ComputeMatrix();
}

void TexEnv::SetOffset(float x, float y)
{
    if (NearlyEqual(x, 0.0f) && NearlyEqual(y, 0.0f))
    {
        m_Offset[0] = m_Offset[1] = 0.0f;
    }
    else
    {
        m_Offset[0] = x;
        m_Offset[1] = y;
        m_IsIdentity = false;
    }
    ComputeMatrix();
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    // The angle is stored as given even when it is too small to lower the flag.
    if (std::fabs(degrees) >= kPlacementEpsilon)
        m_IsIdentity = false;
    ComputeMatrix();
}

// The identity flag needs no change, since a pivot has no effect by itself: without scale or
// rotation its translation is px - px = 0.
void TexEnv::SetPivot(float x, float y)
{
    m_Pivot[0] = x;
    m_Pivot[1] = y;
    ComputeMatrix();
}

void TexEnv::SetMatrixParam(int index, float value)
{
    switch (index)
    {
    case 0:
        m_Scale[0] = value;
        break;
    case 1:
        m_Scale[1] = value;
        break;
    case 2:
        m_Offset[0] = value;
        break;
    case 3:
        m_Offset[1] = value;
        break;
    case 4:
        m_Pivot[0] = value;
        break;
    case 5:
        m_Pivot[1] = value;
        break;
    case 6:
        m_Rotation = value;
        break;
    default:
        // An unknown index leaves before the flag and the matrix are touched.
        return;
    }
    m_IsIdentity = false;
    if (m_Rotation != 0.0f)
    {
        ComputeMatrix();
        return;
    }
    m_Matrix[0] = m_Scale[0];
    m_Matrix[5] = m_Scale[1];
    m_Matrix[12] = m_Offset[0];
    m_Matrix[13] = m_Offset[1];
}

void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    // A property left in place would win over this matrix in PrepareStage. Scale, offset, pivot
    // and rotation are not derived from the matrix, so a later SetScale or SetOffset rebuilds it
    // from them and discards this one.
    m_MatrixProperty = -1;
    m_Matrix = matrix;
    m_IsIdentity = false;
}

void TexEnv::SetMatrixProperty(int property)
{
    m_MatrixProperty = property;
    m_IsIdentity = false;
}

// Translation by (pivot + offset), rotation, scale, translation by -pivot.
void TexEnv::ComputeMatrix()
{
    // Without rotation the exact 1 and 0 are used, so neutral placement gives an exact identity.
    float c = 1.0f, s = 0.0f;
    if (m_Rotation != 0.0f)
    {
        const float radians = m_Rotation * kDegreesToRadians;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    const float sx = m_Scale[0], sy = m_Scale[1];
    const float px = m_Pivot[0], py = m_Pivot[1];
    for (int i = 0; i < 16; ++i)
        m_Matrix[i] = 0.0f;
    m_Matrix[0] = sx * c;
    m_Matrix[1] = -(sx * s);
    m_Matrix[4] = sy * s;
    m_Matrix[5] = sy * c;
    m_Matrix[10] = 1.0f;
    m_Matrix[15] = 1.0f;
    // Chosen so that the pivot moves by the offset alone. With scale 2, pivot 0.5 and no rotation
    // or offset this is 0.5 - 1 = -0.5, and u = 0.5 maps to 1 - 0.5 = 0.5.
    m_Matrix[12] = px + m_Offset[0] - px * sx * c - sy * s * py;
    m_Matrix[13] = py + m_Offset[1] + s * sx * px - py * sy * c;
}

void TexEnv::UpdateUVScale(float x, float y)
{
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    // The matrix needs no rebuild because the UV scale is applied to the record in PrepareStage,
    // but the companion value includes it and would go stale.
    UpdateScaleOffsetValue();
}

void TexEnv::UpdateScaleOffsetValue()
{
    if (!m_ScaleOffsetValue)
        return;
    *m_ScaleOffsetValue =
        Vector4f(m_Scale[0] * m_UVScale[0], m_Scale[1] * m_UVScale[1], m_Offset[0], m_Offset[1]);
}

void TexEnv::PrepareStage(int stage, const PropertySheet* sheet, TextureStageRecord& record,
                          int stageMatrixProperty)
{
    if (m_DrawingTextureID == 0)
    {
        // The substitute is stored in the environment, so later calls reuse it until another
        // texture is set. The dimension must become a concrete one, as the record is used to bind
        // the texture.
        m_DrawingTextureID = GetDefaultTextureID(m_DeclaredDimension);
        if (m_Dimension == kTexDimNone || m_Dimension == kTexDimAny)
            m_Dimension = kTexDim2D;
    }
    record.textureID = m_DrawingTextureID;
    record.stage = stage;
    // Dimension in the low four bits, texture generation in the high four: codes 2 and 1 pack to
    // 0x12. ApplyStage takes them apart the same way.
    record.dimensionAndTexGen = static_cast<UInt8>((m_Dimension & 0xF) | ((m_TexGen & 0xF) << 4));
    record.bias = m_LODBias;

    bool identity = m_IsIdentity;
    // The caller's property for this stage goes before the environment's own and is not stored.
    const int matrixProperty = stageMatrixProperty != -1 ? stageMatrixProperty : m_MatrixProperty;
    if (matrixProperty != -1)
    {
        record.matrix = Tintlore::GetMatrix(sheet, matrixProperty);
        // A matrix from a property is not compared with the identity; it simply counts as
        // different.
        identity = false;
    }
    else
    {
        record.matrix = m_Matrix;
    }
    if (m_UVScale[0] != 1.0f || m_UVScale[1] != 1.0f)
    {
        identity = false;
        // Scales the x and y results of the whole transform, translation in entries 12 and 13
        // included. It works on the record's copy, so m_Matrix stays unscaled and repeated calls
        // do not multiply the scale up.
        for (int i = 0; i < 16; i += 4)
        {
            record.matrix[i] *= m_UVScale[0];
            record.matrix[i + 1] *= m_UVScale[1];
        }
    }
    record.flags = identity ? 1 : 0;
}

void TexEnv::ApplyStage(int stage, const TextureStageRecord& record, GfxDeviceGLES& device)
{
    const int dimension = record.dimensionAndTexGen & 0xF;
    device.SetTexture(stage, record.textureID, dimension);
    // Stages past this limit still get their texture and bias, but no texture transform.
    if (stage < kMaxSupportedTextureUnitsGLES)
    {
        device.SetTextureTransform(stage, dimension, record.dimensionAndTexGen >> 4, (record.flags & 1) != 0,
                                   record.matrix.GetPtr());
    }
    device.SetTextureBias(stage, record.bias);
}

// Only 3D and cube textures depend on the device's capabilities; other codes, "none" and "any"
// among them, are reported as supported.
bool TexEnv::IsDimensionSupported(int dimension)
{
    if (dimension == kTexDim3D)
        return gGraphicsCaps.has3DTexture;
    if (dimension == kTexDimCube)
        return gGraphicsCaps.hasCubeMap;
    return true;
}
} // namespace Tintlore
