/*
 * Keeps one process-wide set of engine values and builds the parameter lists of a GPU program. A
 * matrix whose name is in the device table goes into the fixed slot of that index. Other matrices,
 * vectors and textures are listed under a property number and enlarge the running values size.
 */
#include "Runtime/Shaders/BuiltinShaderParams.h"

#include <cstring>

#include "External/tintlore/Library/FastPropertyName.h"

namespace
{
// The position here is also the index into m_BuiltinMatrices, so the order must match the slots
// that readers ask for.
const char* const kProgramMatrixNames[kShaderInstanceMatCount] = {
    "glstate_matrix_mvp",
    "glstate_matrix_modelview0",
    "_Object2World",
    "glstate_matrix_projection",
    "_World2Object",
    "glstate_matrix_transpose_modelview0",
    "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0",
    "glstate_matrix_texture1",
    "glstate_matrix_texture2",
    "glstate_matrix_texture3",
    "glstate_matrix_texture4",
    "glstate_matrix_texture5",
    "glstate_matrix_texture6",
    "glstate_matrix_texture7",
};

const int kFirstLightPosition = 4;
const int kLightPositionCount = 4;
} // namespace

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    Reset();
}

void BuiltinShaderParamValues::Reset()
{
    for (Vector4f& vector : vectors)
        vector = Vector4f(0, 0, 0, 0);
    // Covers slots 4 to 7, overwriting the zeros set just before.
    for (int i = kFirstLightPosition; i < kFirstLightPosition + kLightPositionCount; ++i)
        vectors[i] = Vector4f(1, 0, 0, 0);
    for (Matrix4x4f& matrix : matrices)
    {
        for (int i = 0; i < 16; ++i)
            matrix[i] = 0.0f;
    }
    for (Tintlore::TexEnv& env : texEnvs)
        env = Tintlore::TexEnv();
}

BuiltinShaderParamValues& GetBuiltinShaderParamValues()
{
    // Never deleted, so the reference stays usable while other statics are destroyed at exit.
    static BuiltinShaderParamValues* values = new BuiltinShaderParamValues;
    return *values;
}

int FindBuiltinProgramMatrix(const char* name)
{
    for (int i = 0; i < kShaderInstanceMatCount; ++i)
    {
        if (std::strcmp(kProgramMatrixNames[i], name) == 0)
            return i;
    }
    return -1;
}

const char* GetBuiltinProgramMatrixName(int index)
{
    return index >= 0 && index < kShaderInstanceMatCount ? kProgramMatrixNames[index] : nullptr;
}

void GpuProgramParameters::AddVectorParam(int index, int dimension, const char* name)
{
    m_ValueParams.push_back({index, Tintlore::Property(name), dimension});
    // The dimension does not matter: a 2-component vector adds 16 just as a 4-component one does.
    m_ValuesSize += 16;
}

void GpuProgramParameters::AddMatrixParam(int index, const char* name, int rowCount, int colCount)
{
    const int builtin = FindBuiltinProgramMatrix(name);
    // A device matrix adds nothing to m_ValuesSize, and a second one of the same name overwrites
    // the slot.
    if (builtin != -1)
    {
        BuiltinMatrixParameter& slot = m_BuiltinMatrices[builtin];
        slot.m_Index = static_cast<SInt16>(index);
        slot.m_RowCount = static_cast<UInt8>(rowCount);
        slot.m_ColCount = static_cast<UInt8>(colCount);
        return;
    }
    m_MatrixParams.push_back({index, Tintlore::Property(name), rowCount, colCount});
    m_ValuesSize += 64;
}

void GpuProgramParameters::AddTextureParam(int index, const char* name, int dimension)
{
    m_TextureParams.push_back({index, Tintlore::Property(name), dimension});
    // One vector, one ordinary matrix and one texture together give 16 + 64 + 80 = 160.
    m_ValuesSize += 80;
}
