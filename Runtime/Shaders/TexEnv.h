#pragma once
// The run-time value of a texture property: the texture bound to it (by ID),
// its dimension, the default texture that stands in when none is bound, the
// texture matrix built from a placement (scale, offset, pivot, rotation) or
// taken from a matrix property, and the texgen mode. The device's combiner
// set-up asks an environment to fill and apply one texture stage per unit.
//
// Environments live in property sheets, in the built-in values and among the
// library's default environments. Main thread only.
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Utilities/LinkedList.h"

class GfxDeviceGLES;
class TexEnvTexture;

namespace Tintlore
{
class PropertySheet;
struct ParserTexEnv;

// The device's per-stage texture record.
struct TextureStageRecord
{
    Matrix4x4f matrix;
    int textureID = 0;
    int stage = 0;
    float bias = 0.0f;
    UInt8 dimensionAndTexGen = 0; // dimension in the low four bits, texgen mode in the high four
    UInt8 flags = 0;              // bit 0: the matrix is identity
};

class TexEnv
{
public:
    TexEnv();
    // Copies every field; a copy of a bound environment joins the same texture's list.
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv& other);

    void InitFromParsed(const ParserTexEnv& parsed);

    // Binds the texture, or none (the default texture's ID is then drawn).
    // Logs a dimension mismatch with the declared dimension; texelSize, when
    // given, receives the texel size and the texture's allocated size.
    void SetTexture(TexEnvTexture* texture, Vector4f* texelSize);
    // The binding part of SetTexture, without the dimension check.
    void AssignTexture(TexEnvTexture* texture);
    // Draws a texture by ID without binding to it (GUI drawing).
    void SetTextureInfo(int textureID, float uvScaleX, float uvScaleY);

    // Placement: each recomputes the matrix.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetRotation(float degrees);
    void SetPivot(float x, float y);
    // 0 scale x, 1 scale y, 2 offset x, 3 offset y, 4 pivot x, 5 pivot y, 6 rotation.
    void SetMatrixParam(int index, float value);
    void SetMatrix(const Matrix4x4f& matrix);
    // The stage reads its matrix from this property from now on.
    void SetMatrixProperty(int property);
    void SetTexGen(int mode) { m_TexGen = mode; }
    void ResetTransform();

    // The bound texture told the environment of a change.
    void UpdateUVScale(float x, float y);
    void SetMipBias(float bias) { m_LODBias = bias; }
    // The "_ST" value that follows this environment's placement and UV scale, or null.
    void SetScaleOffsetValue(Vector4f* value) { m_ScaleOffsetValue = value; }

    // A stage's own matrix property (-1 none) takes the place of the environment's
    // matrix for this stage only: environments are shared between stages.
    void PrepareStage(int stage, const PropertySheet* sheet, TextureStageRecord& record,
                      int stageMatrixProperty = -1);
    static void ApplyStage(int stage, const TextureStageRecord& record, GfxDeviceGLES& device);
    static bool IsDimensionSupported(int dimension);

    bool HasTexture() const { return m_AssignedTextureID != 0; }
    int GetAssignedTextureID() const { return m_AssignedTextureID; }
    int GetDrawingTextureID() const { return m_DrawingTextureID; }
    int GetDimension() const { return m_Dimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    void SetDimensions(int dimension, int declared)
    {
        m_Dimension = dimension;
        m_DeclaredDimension = declared;
    }
    int GetTexGen() const { return m_TexGen; }
    int GetMatrixProperty() const { return m_MatrixProperty; }
    int GetDefaultTextureProperty() const { return m_DefaultTextureProperty; }
    float GetUVScaleX() const { return m_UVScale[0]; }
    float GetUVScaleY() const { return m_UVScale[1]; }
    float GetLODBias() const { return m_LODBias; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    bool IsIdentity() const { return m_IsIdentity; }
    float GetScaleX() const { return m_Scale[0]; }
    float GetScaleY() const { return m_Scale[1]; }
    float GetOffsetX() const { return m_Offset[0]; }
    float GetOffsetY() const { return m_Offset[1]; }
    bool IsLinked() const { return m_UserLink.IsInList(); }

private:
    void CopyFrom(const TexEnv& other);
    void ComputeMatrix();
    void UpdateScaleOffsetValue();

    int m_Dimension;
    int m_DeclaredDimension;
    int m_AssignedTextureID;
    int m_DrawingTextureID;
    ListNode<TexEnv> m_UserLink;
    float m_UVScale[2];
    float m_LODBias;
    Matrix4x4f m_Matrix;
    int m_MatrixProperty;
    float m_Scale[2];
    float m_Offset[2];
    float m_Pivot[2];
    float m_Rotation;
    bool m_IsIdentity;
    int m_TexGen;
    int m_DefaultTextureProperty;
    Vector4f* m_ScaleOffsetValue;
};
} // namespace Tintlore
