#pragma once
// The constant name tables of the values the engine supplies to shaders rather
// than a material: built-in vectors, matrices and default textures. Lookups are
// exact and case sensitive; an alias answers the index of the entry it stands for.
// The device keeps the values under the same indices.

enum
{
    kShaderVecCount = 74,         // vectors with a value slot of their own
    kShaderVecNameCount = 86,     // including the twelve light aliases
    kShaderMatCount = 12,         // matrices with a value slot of their own
    kShaderMatNameCount = 17,     // including the five shadow-matrix aliases
    kShaderTexEnvCount = 11,      // default textures ("white", "black", ...)
    kShaderInstanceMatCount = 15, // matrices a GPU program gets from the device
};

// index may be null; it is written only when the name is found.
bool FindBuiltinShaderParam(const char* name, int* index);
bool FindBuiltinMatrixParam(const char* name, int* index);
bool FindBuiltinTexEnvParam(const char* name, int* index);

// The table text at the index; null outside the table.
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexEnvParamName(int index);
