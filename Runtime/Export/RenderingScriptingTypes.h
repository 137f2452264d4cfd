#pragma once
// Value records of the rendering bindings that cross the script boundary and
// have no engine owner yet (the mesh and GUI code that will own them comes
// later). Each is mirrored field for field by a managed struct generated from
// Runtime/Export/RenderingBindings.table, which checks both layouts.
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BaseTypes.h"

// The skin of one vertex: up to four bones with their weights, as a mesh's
// skin channel stores it (32 bytes).
struct BoneWeight
{
    float weight[4];
    SInt32 boneIndex[4];
};

// One element of the managed CombineInstance array (72 bytes): the mesh is
// only named by its instance ID, so the managed array holds no references.
struct ScriptingCombineInstance
{
    SInt32 meshInstanceID;
    SInt32 subMeshIndex;
    Matrix4x4f transform;
};

// What Graphics.DrawTexture hands over by reference. The two object fields
// are managed references, resolved by the binding.
struct ScriptingDrawTextureArguments
{
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    SInt32 leftBorder;
    SInt32 rightBorder;
    SInt32 topBorder;
    SInt32 bottomBorder;
    ColorRGBA32 color;
    MonoObject* material;
};
