/*
 * Maps the names of built-in shader parameters to entry indices and back, with one constant table
 * each for vectors, matrices and texture environments. Lookups by name scan a table and give the
 * index stored in the entry, while lookups by index use the position in the table. The two agree
 * because each table begins with one name per index, in order, and puts further names for the same
 * values after them. Nothing is written after start-up.
 */
#include "External/tintlore/Library/BuiltinShaderParamNames.h"

#include <cstring>

namespace
{
struct BuiltinName
{
    const char* name;
    // Several names may share one index, which is how an alias reads the same value.
    int index; // the entry whose value the name reads
};

// Positions 0 to 73 hold their own index and must stay in that order for NameIn. The glstate names
// after them are aliases: "glstate_light0_diffuse" stands at position 74 but reads entry 0, as
// "zorva_LightColor0" does. The number of rows must equal the count: one too many does not
// compile, and one too few leaves a null name that FindIn would pass to strcmp.
const BuiltinName kVectorNames[kShaderVecNameCount] = {
    {"zorva_LightColor0", 0},
    {"zorva_LightColor1", 1},
    {"zorva_LightColor2", 2},
    {"zorva_LightColor3", 3},
    {"zorva_LightPosition0", 4},
    {"zorva_LightPosition1", 5},
    {"zorva_LightPosition2", 6},
    {"zorva_LightPosition3", 7},
    {"glstate_light0_spotDirection", 8},
    {"glstate_light1_spotDirection", 9},
    {"glstate_light2_spotDirection", 10},
    {"glstate_light3_spotDirection", 11},
    {"zorva_LightAtten0", 12},
    {"zorva_LightAtten1", 13},
    {"zorva_LightAtten2", 14},
    {"zorva_LightAtten3", 15},
    {"glstate_lightmodel_ambient", 16},
    {"_WorldSpaceLightPos0", 17},
    {"_LightColor0", 18},
    {"_WorldSpaceCameraPos", 19},
    {"_ProjectionParams", 20},
    {"_ScreenParams", 21},
    {"_ZBufferParams", 22},
    {"_LightPositionRange", 23},
    {"zorva_Ambient", 24},
    {"zorva_LightmapFade", 25},
    {"_ShadowOffsets0", 26},
    {"_ShadowOffsets1", 27},
    {"_ShadowOffsets2", 28},
    {"_ShadowOffsets3", 29},
    {"_LightShadowData", 30},
    {"zorva_LightShadowBias", 31},
    {"_LightSplitsNear", 32},
    {"_LightSplitsFar", 33},
    {"zorva_ShadowSplitSpheres0", 34},
    {"zorva_ShadowSplitSpheres1", 35},
    {"zorva_ShadowSplitSpheres2", 36},
    {"zorva_ShadowSplitSpheres3", 37},
    {"zorva_ShadowSplitSqRadii", 38},
    {"zorva_ShadowFadeCenterAndType", 39},
    {"zorva_Scale", 40},
    {"zorva_SHAr", 41},
    {"zorva_SHAg", 42},
    {"zorva_SHAb", 43},
    {"zorva_SHBr", 44},
    {"zorva_SHBg", 45},
    {"zorva_SHBb", 46},
    {"zorva_SHC", 47},
    {"_Time", 48},
    {"_SinTime", 49},
    {"_CosTime", 50},
    {"_PiTime", 51},
    {"zorva_4LightPosX0", 52},
    {"zorva_4LightPosY0", 53},
    {"zorva_4LightPosZ0", 54},
    {"zorva_4LightAtten0", 55},
    {"zorva_LightmapST", 56},
    {"zorva_FogStart", 57},
    {"zorva_FogEnd", 58},
    {"zorva_FogDensity", 59},
    {"zorva_FogColor", 60},
    {"white_TexelSize", 61},
    {"black_TexelSize", 62},
    {"red_TexelSize", 63},
    {"gray_TexelSize", 64},
    {"grey_TexelSize", 65},
    {"grayscaleRamp_TexelSize", 66},
    {"greyscaleRamp_TexelSize", 67},
    {"bump_TexelSize", 68},
    {"lightmap_TexelSize", 69},
    {"zorva_Lightmap_TexelSize", 70},
    {"zorva_LightmapInd_TexelSize", 71},
    {"_LightTextureB0_TexelSize", 72},
    {"_GUIClipTexture_TexelSize", 73},
    {"glstate_light0_diffuse", 0},
    {"glstate_light1_diffuse", 1},
    {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 4},
    {"glstate_light1_position", 5},
    {"glstate_light2_position", 6},
    {"glstate_light3_position", 7},
    {"glstate_light0_attenuation", 12},
    {"glstate_light1_attenuation", 13},
    {"glstate_light2_attenuation", 14},
    {"glstate_light3_attenuation", 15},
};

// The first twelve names own indices 0 to 11; the last five are aliases for the shadow matrices.
// Both "zorva_World2Shadow" and "zorva_World2Shadow0" read entry 2, the same as "_World2Shadow".
const BuiltinName kMatrixNames[kShaderMatNameCount] = {
    {"_WorldToCamera", 0},         {"_CameraToWorld", 1},
    {"_World2Shadow", 2},          {"_World2Shadow1", 3},
    {"_World2Shadow2", 4},         {"_World2Shadow3", 5},
    {"zorva_LightmapMatrix", 6},   {"_Projector", 7},
    {"_ProjectorDistance", 8},     {"_ProjectorClip", 9},
    {"_GUIClipTextureMatrix", 10}, {"_LightMatrix0", 11},
    {"zorva_World2Shadow", 2},     {"zorva_World2Shadow0", 2},
    {"zorva_World2Shadow1", 3},    {"zorva_World2Shadow2", 4},
    {"zorva_World2Shadow3", 5},
};

// No aliases here: "gray" and "grey" are separate entries, 3 and 4. The order is that of the
// _TexelSize vectors from 61 on, so "bump" is 7 here and "bump_TexelSize" is 61 + 7 = 68.
const BuiltinName kTexEnvNames[kShaderTexEnvCount] = {
    {"white", 0},
    {"black", 1},
    {"red", 2},
    {"gray", 3},
    {"grey", 4},
    {"grayscaleRamp", 5},
    {"greyscaleRamp", 6},
    {"bump", 7},
    {"lightmap", 8},
    {"zorva_Lightmap", 9},
    {"zorva_LightmapInd", 10},
};

// An exact, case-sensitive scan from the top; N comes from the array itself. The name must not be
// null. A null index just asks whether the name exists, and on a miss *index keeps its old value.
template <int N> bool FindIn(const BuiltinName (&table)[N], const char* name, int* index)
{
    for (const BuiltinName& entry : table)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            if (index)
                *index = entry.index;
            return true;
        }
    }
    return false;
}

// Takes a table position and not a stored index; anything outside the table gives null. The
// pointer is to a string literal, so it stays valid and must not be freed.
template <int N> const char* NameIn(const BuiltinName (&table)[N], int index)
{
    return (index >= 0 && index < N) ? table[index].name : nullptr;
}
} // namespace

// An alias gives the shared index: "glstate_light3_attenuation" gives 15, as "zorva_LightAtten3"
// does.
bool FindBuiltinShaderParam(const char* name, int* index)
{
    return FindIn(kVectorNames, name, index);
}

bool FindBuiltinMatrixParam(const char* name, int* index)
{
    return FindIn(kMatrixNames, name, index);
}

bool FindBuiltinTexEnvParam(const char* name, int* index)
{
    return FindIn(kTexEnvNames, name, index);
}

// An index from FindBuiltinShaderParam comes back as the main name, so an alias does not survive
// the round trip: "glstate_light0_position" gives 4, and 4 gives "zorva_LightPosition0".
const char* GetBuiltinVectorParamName(int index)
{
    return NameIn(kVectorNames, index);
}

// Positions from 12 up are accepted too and give the alias standing there: 12 gives
// "zorva_World2Shadow", although that name reads entry 2.
const char* GetBuiltinMatrixParamName(int index)
{
    return NameIn(kMatrixNames, index);
}

// With no aliases in this table, a name found by FindBuiltinTexEnvParam comes back unchanged.
const char* GetBuiltinTexEnvParamName(int index)
{
    return NameIn(kTexEnvNames, index);
}
