/*
 * Keeps a clip's curves and events consistent across loading, saving and destruction, and answers
 * what time span they cover. Transfer reads or writes the fields in a fixed order, sending
 * rotation curves through a path that expands compressed records on reading and builds them on
 * writing. After a load, AwakeAfterLoad drops the cached span and then notifies the states linked
 * to the clip; the destructor notifies them with a null clip. The callback is one global shared by
 * all clips, while the span and the state list belong to each clip.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <limits>

#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AnimationClip)
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The earliest first key a compressed rotation curve takes without a warning.
constexpr float kNegativeTimeTolerance = -0.00001f;

// Null until SetClipChangedCallback is called, so both callers test it first.
AnimationClip::ClipChangedCallback* gClipChangedCallback = nullptr;

// Widens start and end without resetting them, so calls for several curve lists add up to one
// span. The caller has to seed the pair.
template <class Curves> void UniteCurveRanges(Curves& curves, float& start, float& end)
{
    for (auto& record : curves)
    {
        float first, last;
        record.curve.GetRange(first, last);
        start = std::min(start, first);
        end = std::max(end, last);
    }
}
} // namespace

const char* ScriptAssetReference::GetTypeString()
{
    return "PPtr<MonoScript>";
}

AnimationClip::AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_SampleRate(60.0f), m_Compressed(false), m_WrapMode(0),
      m_CachedRangeStart(kInfinity), m_CachedRangeEnd(-kInfinity),
      m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

AnimationClip::~AnimationClip()
{
    // The states let go of the clip before its curves and events go.
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(nullptr, m_StateList);
    // Cleared only after the callback, which is handed this list and needs its entries to reach
    // the states.
    m_StateList.Clear();
}

void AnimationClip::SetClipChangedCallback(ClipChangedCallback* callback)
{
    gClipChangedCallback = callback;
}

void AnimationClip::InvalidateRange()
{
    // An inverted infinite pair stands for "not computed". GetRange tests for exactly this pair,
    // so both values have to be set together.
    m_CachedRangeStart = kInfinity;
    m_CachedRangeEnd = -kInfinity;
}

void AnimationClip::AwakeAfterLoad(int mode)
{
    // The range is dropped before the callback runs, so a state that asks for it there gets the
    // reloaded one.
    InvalidateRange();
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(this, m_StateList);
}

void AnimationClip::GetRange(float& start, float& end)
{
    if (m_CachedRangeStart != kInfinity || m_CachedRangeEnd != -kInfinity)
    {
        start = m_CachedRangeStart;
        end = m_CachedRangeEnd;
        return;
    }
    // Starting inverted lets the first real range replace both ends. Curves over 0.5 to 2 and a
    // last event at 3 give (0.5, 3).
    start = kInfinity;
    end = -kInfinity;
    UniteCurveRanges(m_RotationCurves, start, end);
    UniteCurveRanges(m_PositionCurves, start, end);
    UniteCurveRanges(m_ScaleCurves, start, end);
    UniteCurveRanges(m_FloatCurves, start, end);
    // Events are expected in time order: only the first and the last are looked at.
    if (!m_Events.empty())
    {
        start = std::min(start, m_Events.front().time);
        end = std::max(end, m_Events.back().time);
    }
    // Still inverted means nothing contributed a time. The (0, 1) substitute is cached as well, so
    // an empty clip is not scanned again.
    if (start == kInfinity && end == -kInfinity)
    {
        start = 0.0f;
        end = 1.0f;
    }
    m_CachedRangeStart = start;
    m_CachedRangeEnd = end;
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed)
{
    // Fresh records replace whatever the caller's vector held, and record i belongs to rotation
    // curve i.
    compressed.assign(m_RotationCurves.size(), CompressedAnimationCurve());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        // Looking at the first key is enough because keys are in time order. A first key at
        // -0.000005 passes quietly, one at -0.5 is logged; the curve is compressed either way.
        if (!warned && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < kNegativeTimeTolerance)
        {
            LogMessageString(FormatString("Animation Clip %s contains negative time keys. This may cause your "
                                          "animation to look wrong, as negative time keys are not supported in "
                                          "compressed animation clips!",
                                          GetName()),
                             0, "Runtime/Animation/AnimationClip", 995, kLog, GetInstanceID(), 0);
            warned = true;
        }
        compressed[i].CompressQuaternionCurve(record.path, record.curve);
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
    {
        QuaternionCurve& record = m_RotationCurves[i];
        // On success the record's path and curve are both filled in, and the error path below is
        // skipped.
        if (compressed[i].DecompressQuaternionCurve(record.path, record.curve))
            continue;
        ErrorStringObject(FormatString("Animation clip '%s': the compressed rotation curve '%s' is damaged (its "
                                       "item counts do not agree) and is left empty",
                                       GetName(), compressed[i].GetPath().c_str()),
                          GetInstanceID());
        // The path is kept and only the keys are dropped, so the later curves stay at the index of
        // their record.
        record.path = compressed[i].GetPath();
        record.curve = AnimationCurveQuat();
    }
}

// Both fields are transferred in the same order whatever the flag says, so the stored layout does
// not depend on it. Only the field that carries the data changes.
template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    std::vector<CompressedAnimationCurve> compressed;
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_Compressed)
        {
            // The plain curves still have to be read to move past them, but the compressed records
            // are what fills the clip.
            QuaternionCurves dropped;
            transfer.Transfer(dropped, "m_RotationCurves", 1);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
            DecompressRotationCurves(compressed);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            // Read only to consume the field; these records are discarded.
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
        }
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        if (m_Compressed)
        {
            // An empty list takes the place of the plain curves, so the rotations are not stored
            // twice. The clip's own curves stay expanded in memory.
            QuaternionCurves empty;
            transfer.Transfer(empty, "m_RotationCurves", 1);
            CompressRotationCurves(compressed);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
        }
    }
    else
    {
        // The type tree lists both fields whatever the flag; compressed clips show scratch vectors.
        QuaternionCurves scratch;
        transfer.Transfer(m_Compressed ? scratch : m_RotationCurves, "m_RotationCurves", 1);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
    }
}

template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Has to come before the rotation curves: on reading, TransferRotationCurves branches on the
    // value that was just loaded.
    transfer.Transfer(m_Compressed, "m_Compressed", 16);
    // Pads after the one-byte flag so that the curve data starts aligned.
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", 1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", 1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", 1);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Events, "m_Events", 1);
}
