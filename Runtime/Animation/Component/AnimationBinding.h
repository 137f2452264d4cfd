#pragma once
// Binding clip curves to what they animate, and the layer weights of blending.
//
// A curve is identified by its path below the animated root, the class of the
// component it writes, the attribute and, for script fields, the script; its
// hash is computed once and kept in the clip's curve record. Binding finds the
// address (or material slot) a curve writes: a transform's local rotation,
// position or scale; a material property of a renderer's own material
// instance ("[N].property.suffix"); or a float or boolean field found through
// the component's type tree. Curves that do not resolve drop out.
// Main thread only; the type-tree cache is process-wide and unguarded.
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

class AnimationClip;
class AnimationState;
class MonoScript;
class Object;
class Transform;
class TypeTree;
namespace Zorva
{
class GameObject;
}

enum BindingType
{
    kBindFloat = 1,
    kBindRotation = 2,
    kBindPosition = 3,
    kBindScale = 4,
    kBindBool = 5,
    kBindMaterialFloat = 6,
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    kBindMaterialTextureScaleOffset = 9,
};

// The parts of a material binding's type word.
inline int BindingKind(UInt32 type)
{
    return static_cast<int>(type & 0xF);
}
inline int BindingProperty(UInt32 type)
{
    return static_cast<int>((type >> 4) & 0xFFFFF);
}
inline int BindingComponent(UInt32 type)
{
    return static_cast<int>(type >> 28);
}

// The ELF string hash over signed chars.
UInt32 ElfHash(const char* text);

struct CurveID
{
    const char* path = "";
    int classID = 0;
    const char* attribute = "";
    MonoScript* script = nullptr;
    UInt32 hash = 0;

    CurveID() = default;
    CurveID(const char* path, int classID, const char* attribute, MonoScript* script, UInt32 hash)
        : path(path), classID(classID), attribute(attribute), script(script), hash(hash)
    {
    }
    // ElfHash(path) ^ ElfHash(attribute) ^ class ID; 0 and 1 become 2.
    void CalculateHash();
    friend bool operator==(const CurveID& a, const CurveID& b);
};

struct BindingResult
{
    void* target = nullptr;
    UInt32 type = 0;
    Object* targetObject = nullptr;
};

// Finds the curve's transform below root, its component, then its attribute.
bool BindCurve(const CurveID& id, Transform& root, BindingResult& result);
// The attribute of a component of the class: target and type (target object not set).
bool BindCurveAttribute(int classID, Object& component, const char* attribute, BindingResult& result);
// kBindFloat, kBindBool or 0 for a type-tree node.
int GetAnimatableBindingType(const TypeTree& node);
// Forgets the cached type trees (process exit, tests).
void ClearBindingTypeTreeCache();

// Final weights of states in their sorted order: the states whose bit is in the mask contribute.
void ComputeLayerWeights(AnimationState* const* states, int count, UInt32 mask, float* weights);
// The same for one bound curve over all states: those playing with a curve at that index contribute.
void ComputeLayerWeightsGeneric(AnimationState* const* states, int count, int boundCurve, float* weights);

// Writes the clip's values at the time onto the game object's hierarchy, without blending.
void SampleAnimation(Zorva::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
