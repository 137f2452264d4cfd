#pragma once
// AnimationClip (class 74): one piece of recorded animation. Rotation,
// position and scale curves for transforms below the animated object, float
// curves for component properties, events at given times, the clip's own wrap
// mode and the box of what it moves. Clips come from data files; scripts
// cannot make or edit them.
//
// Rotation curves may be stored compressed; the clip expands them on reading,
// so everything after loading sees plain quaternion curves. The animation
// states that play a clip link themselves into its state list and hear of
// reloads and destruction through the one process-wide clip-changed callback.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Utilities/LinkedList.h"

class AnimationState;
class CompressedAnimationCurve;

// A reference to a script asset (the script classes live above this library).
struct ScriptAssetReference
{
    SInt32 instanceID = 0;

    static const char* GetTypeString();
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

// hash is not stored: 0 until the Animation component binds the curve.
struct QuaternionCurve
{
    std::string path;
    AnimationCurveQuat curve;
    SInt32 hash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct Vector3Curve
{
    std::string path;
    AnimationCurveVec3 curve;
    SInt32 hash = 0;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    std::string path;
    std::string attribute;
    SInt32 classID = 0;
    ScriptAssetReference script;
    AnimationCurve curve;
    SInt32 hash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    SInt32 intParameter = 0;
    // Stored with the event; firing does not use it.
    SInt32 messageOptions = 0;
    // The state firing the event, only while its function is being called.
    AnimationState* stateSender = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

class AnimationClip : public NamedObject
{
    REGISTER_DERIVED_CLASS(AnimationClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef List<AnimationState> StateList;
    // (the clip, its state list) after a load; (null, the state list) while the clip is destroyed.
    typedef void ClipChangedCallback(AnimationClip* clip, StateList& states);

    AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationClip() override;

    // Forgets the cached range and tells the clip's states that it changed.
    void AwakeAfterLoad(int mode) override;
    int GetMemorySize() const override { return sizeof(AnimationClip); }

    // The time span of the curves' keys and the first and last events; (0, 1)
    // for a clip with neither. Cached until the clip is loaded again.
    void GetRange(float& start, float& end);

    static void SetClipChangedCallback(ClipChangedCallback* callback);

    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<AnimationEvent> Events;

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    Events& GetEvents() { return m_Events; }
    const Events& GetEvents() const { return m_Events; }
    StateList& GetStateList() { return m_StateList; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    // Whether the rotation curves are written compressed.
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    // One compressed record per rotation curve; logs once when a curve starts below zero.
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed);

private:
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    // Expands every record into the rotation curve of its index; a record
    // whose counts disagree is refused with an error and leaves an empty curve.
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed);
    void InvalidateRange();

    StateList m_StateList;
    float m_SampleRate;
    bool m_Compressed;
    SInt32 m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    float m_CachedRangeStart;
    float m_CachedRangeEnd;
    AABB m_Bounds;
};
