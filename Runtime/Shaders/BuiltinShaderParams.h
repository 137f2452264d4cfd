#pragma once
// Values the engine, not a material, supplies to shaders: light colours and
// positions, fog, camera and screen parameters, shadow matrices and the
// default textures ("white", "lightmap", ...). The renderers write them; the
// value lookups read them under the built-in property numbers
// (FastPropertyName.h), whose low 30 bits are the slot here. The name tables
// are those of BuiltinShaderParamNames.h.
//
// GpuProgramParameters is what a GPU program variant reads: its value, matrix
// and texture parameters bound to properties, and the matrices the device
// computes for it.
#include <vector>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/BaseTypes.h"

struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues();
    // The state at device creation: everything zero except the four light
    // positions (1, 0, 0, 0); environments without texture.
    void Reset();

    const Vector4f* GetVector(int slot) const
    {
        return slot >= 0 && slot < kShaderVecCount ? &vectors[slot] : nullptr;
    }
    const Matrix4x4f* GetMatrix(int slot) const
    {
        return slot >= 0 && slot < kShaderMatCount ? &matrices[slot] : nullptr;
    }
    Tintlore::TexEnv* GetTexEnv(int slot)
    {
        return slot >= 0 && slot < kShaderTexEnvCount ? &texEnvs[slot] : nullptr;
    }

    Vector4f vectors[kShaderVecCount];
    Matrix4x4f matrices[kShaderMatCount];
    Tintlore::TexEnv texEnvs[kShaderTexEnvCount];
};

BuiltinShaderParamValues& GetBuiltinShaderParamValues();

// The 15 matrices a GPU program gets from the device ("glstate_matrix_mvp", ...);
// -1 when the name is none of them.
int FindBuiltinProgramMatrix(const char* name);
const char* GetBuiltinProgramMatrixName(int index);

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int m_Index;
        int m_Property;
        int m_Dimension;
    };
    struct MatrixParameter
    {
        int m_Index;
        int m_Property;
        int m_RowCount;
        int m_ColCount;
    };
    struct TextureParameter
    {
        int m_Index;
        int m_Property;
        int m_Dimension;
    };
    struct BuiltinMatrixParameter
    {
        SInt16 m_Index = -1; // -1 unbound
        UInt8 m_RowCount = 0;
        UInt8 m_ColCount = 0;
    };

    void AddVectorParam(int index, int dimension, const char* name);
    void AddMatrixParam(int index, const char* name, int rowCount, int colCount);
    void AddTextureParam(int index, const char* name, int dimension);

    const std::vector<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<MatrixParameter>& GetMatrixParams() const { return m_MatrixParams; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const BuiltinMatrixParameter& GetBuiltinMatrixParam(int index) const { return m_BuiltinMatrices[index]; }
    int GetValuesSize() const { return m_ValuesSize; }

private:
    std::vector<ValueParameter> m_ValueParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    BuiltinMatrixParameter m_BuiltinMatrices[kShaderInstanceMatCount];
    int m_ValuesSize = 0;
};
