/*
 * Connects the curves of animation clips to the fields and material properties they drive, then
 * samples, blends and writes them. RebuildBoundCurves gives each distinct curve identity that
 * resolves one slot in m_BoundCurves and fills a matching curve array in the states.
 * SampleInternal rebinds and sorts when the dirty flags ask for it, then blends through a small
 * cache of active states with per-curve masks, or over the whole state list when the cache cannot
 * hold them. Both paths share the layer weighting and the Blender. Destruction of a bound
 * component drops the bindings and requests a rebuild. SampleAnimation applies one clip directly,
 * without states.
 */
#include "Runtime/Animation/Component/AnimationBinding.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "External/tintlore/Library/FastPropertyName.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TypeTree.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

namespace
{
// Weights at or below this count as zero, both when picking states to blend and when guarding a
// division.
constexpr float kWeightEpsilon = 0.0001f;
// Script components may differ in fields from one to the next under this one class ID, so their
// type tree is built for each bind and not cached by class.
constexpr int kTypeTreeUncachedClass = ClassID_MonoBehaviour;

// Scratch room for per-state arrays: on the stack up to 1999 bytes, else on the heap.
template <class T> class Scratch
{
public:
    explicit Scratch(size_t count)
    {
        // The limit is in elements and depends on T: with a 4-byte float, 1999 / 4 gives 499
        // inline slots, so a count of 500 moves to the heap. Inline slots of plain types start
        // uninitialised, so callers must write before they read.
        if (count > sizeof(m_Inline) / sizeof(T))
        {
            m_Heap.resize(count);
            m_Data = m_Heap.data();
        }
    }
    T& operator[](size_t i) { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    T m_Inline[1999 / sizeof(T)];
    std::vector<T> m_Heap;
    // Points into the object itself while the inline array is in use, so a Scratch must not be
    // copied or moved.
    T* m_Data = m_Inline;
};

std::map<int, TypeTree>& TypeTreeCache()
{
    // Map nodes do not move when others are added, so a pointer to a cached tree holds until the
    // cache is cleared.
    static std::map<int, TypeTree> cache;
    return cache;
}

// Reciprocal that yields 0 for a negligible input, so a set of weights summing to nothing scales
// to 0 and not to infinity.
float R(float x)
{
    return x > kWeightEpsilon ? 1.0f / x : 0.0f;
}

// Turns raw weights (0 for states that do not contribute) into final weights.
void FinishLayerWeights(AnimationState* const* states, int count, const UInt8* contributing, float* weights)
{
    // The code below reads states[0] and groupSum[0], so an empty list has to leave here.
    if (count <= 0)
        return;
    Scratch<int> group(count);
    Scratch<float> groupSum(count);
    int groupIndex = 0;
    groupSum[0] = 0.0f;
    // A layer change is judged against the last contributing state, so that a
    // state that has no curve here never merges two layers into one group.
    int comparisonLayer = states[0]->GetLayer();
    for (int i = 0; i < count; ++i)
    {
        // Set for idle states too, because the scaling loop further down reads group for each
        // index.
        group[i] = groupIndex;
        if (!contributing[i])
        {
            weights[i] = 0.0f;
            continue;
        }
        const int layer = states[i]->GetLayer();
        if (layer != comparisonLayer)
        {
            // Groups follow changes between neighbours, so states must arrive sorted by layer. If
            // the first state is idle and sits in another layer, group 0 stays at sum 0 and takes
            // nothing from the groups after it.
            ++groupIndex;
            groupSum[groupIndex] = 0.0f;
            comparisonLayer = layer;
        }
        group[i] = groupIndex;
        weights[i] = states[i]->GetWeight();
        groupSum[groupIndex] += weights[i];
    }
    // Earlier groups take their share first and later ones divide what remains. Say the first
    // group sums to 0.25 and the second holds two states of weight 1: the first scale is 1 and
    // leaves 0.75, the second is 0.75 / 2 = 0.375, and the final weights are 0.25, 0.375 and
    // 0.375.
    Scratch<float> groupScale(groupIndex + 1);
    float remaining = 1.0f;
    for (int g = 0; g <= groupIndex; ++g)
    {
        // Dividing by at least 1 keeps a light group light: a sum of 0.25 is not stretched to fill
        // the remaining share here, while a sum of 2 is halved.
        groupScale[g] = remaining * R(std::max(groupSum[g], 1.0f));
        // A group summing to 1 or more uses up the share, so the groups after it get scale 0.
        remaining = std::max(0.0f, remaining - remaining * groupSum[g]);
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] *= groupScale[group[i]];
        total += weights[i];
    }
    // Brings the weights to a sum of 1 even when no layer fills the share. A lone state of weight
    // 0.25 gets scale 4 and ends at 1, so it writes its full sampled value.
    const float scale = R(total);
    for (int i = 0; i < count; ++i)
        weights[i] *= scale;
}

// Decides which states may take part in a blend; the cached and generic paths both use it, so they
// agree on who counts.
bool IsBlending(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kWeightEpsilon;
}

// "[N].property.suffix" on a renderer's material N.
bool BindMaterialAttribute(const char* attribute, BindingResult& result)
{
    const std::string text = attribute;
    // Without a bracketed prefix the attribute refers to material 0.
    long long index = 0;
    std::string propertyText = text;
    if (!text.empty() && text[0] == '[')
    {
        const size_t dot = text.find('.');
        if (dot == std::string::npos)
            return false;
        size_t digit = 1;
        while (digit < dot && text[digit] >= '0' && text[digit] <= '9')
        {
            // Clamping at INT_MAX keeps a long run of digits from overflowing. Such an index still
            // binds, but WriteMaterial drops it as out of range.
            index = std::min<long long>(index * 10 + (text[digit] - '0'), INT_MAX);
            ++digit;
        }
        // The bracket was not followed by a digit, so there is no index to use.
        if (digit == 1)
            return false;
        propertyText = text.substr(dot + 1);
    }
    int kind;
    int component = 0;
    std::string property;
    const size_t dot = propertyText.find('.');
    if (dot == std::string::npos)
    {
        kind = kBindMaterialFloat;
        property = propertyText;
    }
    else
    {
        property = propertyText.substr(0, dot);
        // For scale and offset, the last character of the whole attribute chooses between the x
        // and y halves of the four-part value.
        const bool endsInX = text.back() == 'x';
        // The first character after the dot selects the case. A dot at the very end gives '\0',
        // which falls to the default and fails the bind.
        const char selector = dot + 1 < propertyText.size() ? propertyText[dot + 1] : '\0';
        kind = kBindMaterialColor;
        switch (selector)
        {
        case 'a':
        case 'w':
            component = 3;
            break;
        case 'b':
        case 'z':
            component = 2;
            break;
        case 'g':
        case 'y':
            component = 1;
            break;
        case 'x':
            component = 0;
            break;
        // A lone "r" is the red channel, component 0; anything longer that starts with r is taken
        // as the texture rotation.
        case 'r':
            if (dot + 2 != propertyText.size())
                kind = kBindMaterialTextureRotation;
            break;
        case 's':
            kind = kBindMaterialTextureScaleOffset;
            component = endsInX ? 0 : 1;
            break;
        case 'o':
            // Offset fills the second half of the vector: a name ending in x gives component 2,
            // any other ending gives 3.
            kind = kBindMaterialTextureScaleOffset;
            component = endsInX ? 2 : 3;
            break;
        default:
            return false;
        }
    }
    const UInt32 id = static_cast<UInt32>(Tintlore::Property(property.c_str()));
    // For materials the target carries the material index, not an address, and must never be
    // dereferenced. RebuildBoundCurves later swaps it for an index into m_MaterialBindings.
    result.target = reinterpret_cast<void*>(static_cast<intptr_t>(index));
    // Packs three values into one word: the kind in the low bits, the property id from bit 4 and
    // the component from bit 28. Id 5 with component 3 gives 0x30000050 plus the kind. An id has
    // to fit in 24 bits or it would run into the component.
    result.type = (id << 4) | (UInt32(component) << 28) | UInt32(kind);
    return true;
}

// Looks the attribute up as a path in the component's type tree and turns the node into a raw
// address. Fails when the path is unknown or the field is not of an animatable type.
bool BindTypeTreeAttribute(Object& component, const char* attribute, BindingResult& result)
{
    const int classID = component.GetClassID();
    TypeTree scriptTree;
    const TypeTree* tree;
    if (classID == kTypeTreeUncachedClass)
    {
        GenerateTypeTree(component, scriptTree, 0);
        tree = &scriptTree;
    }
    else
    {
        // Keyed by the component's own class: a curve naming a base class may
        // find components of several subclasses, whose field offsets differ.
        auto found = TypeTreeCache().find(classID);
        if (found == TypeTreeCache().end())
        {
            // The tree is generated from the first component of this class that gets bound, and
            // its offsets are then reused for later components of the same class.
            found = TypeTreeCache().emplace(classID, TypeTree()).first;
            GenerateTypeTree(component, found->second, 0);
        }
        tree = &found->second;
    }
    const TypeTree* node = FindTypeTreeByPath(tree->m_Children, attribute);
    if (node == nullptr)
        return false;
    // An offset of -1 means the field is not at a fixed place in the native component. That is
    // accepted just for script components, whose node then carries a direct pointer.
    if (node->m_ByteOffset == -1)
    {
        if (classID != kTypeTreeUncachedClass)
            return false;
        MonoObject* instance = static_cast<MonoBehaviour&>(component).GetInstance();
        if (instance == nullptr || node->m_DirectPtr == nullptr)
            return false;
        // The direct pointer is accepted only if it falls inside the script object itself. For an
        // instance size of 64, offsets 0 to 63 pass, while 64 or a negative one fails the bind.
        const ptrdiff_t offset = static_cast<char*>(node->m_DirectPtr) - reinterpret_cast<char*>(instance);
        const int size = mono_class_instance_size(mono_object_get_class(instance));
        if (offset < 0 || offset >= size)
            return false;
    }
    const int kind = GetAnimatableBindingType(*node);
    if (kind == 0)
        return false;
    result.type = UInt32(kind);
    // The result is an address within this particular component, so it is valid only as long as
    // that object lives; that is why bound components are watched for destruction.
    result.target = node->m_ByteOffset != -1 ? reinterpret_cast<char*>(&component) + node->m_ByteOffset
                                             : node->m_DirectPtr;
    return true;
}

void WriteMaterial(Renderer& renderer, int materialIndex, UInt32 type, float value)
{
    // Checked at each write, not at bind time, because the renderer's material count can change
    // after binding.
    if (materialIndex < 0 || materialIndex >= renderer.GetMaterialCount())
        return;
    Zorva::Material* material = renderer.GetMaterialInstance(materialIndex, true);
    if (material == nullptr)
        return;
    const FastPropertyName property(BindingProperty(type));
    switch (BindingKind(type))
    {
    case kBindMaterialFloat:
        material->SetFloat(property, value);
        break;
    case kBindMaterialColor:
        material->SetColorComponent(property, BindingComponent(type), value);
        break;
    case kBindMaterialTextureRotation:
        material->SetTextureRotation(property, value);
        break;
    case kBindMaterialTextureScaleOffset:
        material->SetTextureScaleOffsetComponent(property, BindingComponent(type), value);
        break;
    default:
        break;
    }
}

// Stores a blended value by kind. Material kinds need a renderer, and without one nothing is
// written.
void WriteFloatKind(const BindingResult& bound, float value, Renderer* materialRenderer, int materialIndex)
{
    switch (BindingKind(bound.type))
    {
    case kBindFloat:
        *static_cast<float*>(bound.target) = value;
        break;
    // A blended bool turns on once it leaves a narrow band around zero: 0.3 and -0.5 store 1,
    // while 0.0005 stores 0.
    case kBindBool:
        *static_cast<UInt8*>(bound.target) = (value > 0.001f || value < -0.001f) ? 1 : 0;
        break;
    default:
        if (materialRenderer != nullptr)
            WriteMaterial(*materialRenderer, materialIndex, bound.type, value);
        break;
    }
}

struct CurveIDHasher
{
    // Uses the stored hash as it is, so an identity must have its hash calculated before it is
    // inserted or looked up.
    size_t operator()(const CurveID& id) const { return id.hash; }
};
// Maps each curve identity to its index in m_BoundCurves, so clips that animate the same property
// share one slot.
typedef std::unordered_map<CurveID, int, CurveIDHasher> CurveIDSet;

MonoScript* ResolveScript(const ScriptAssetReference& script)
{
    if (script.instanceID == 0)
        return nullptr;
    PPtr<MonoScript> reference;
    reference.SetInstanceID(script.instanceID);
    return reference.Resolve();
}

const char* const kRotationAttribute = "m_LocalRotation";
const char* const kPositionAttribute = "m_LocalPosition";
const char* const kScaleAttribute = "m_LocalScale";

// Builds the identity of a vector curve and stores its hash in the clip's record, where 0 means
// not yet calculated. A stored hash is used without checking, so code that changes a record's path
// must set the hash back to 0.
template <class Record> CurveID TransformCurveID(Record& record, const char* attribute)
{
    CurveID id(record.path.c_str(), ClassID_Transform, attribute, nullptr, UInt32(record.hash));
    if (record.hash == 0)
    {
        id.CalculateHash();
        record.hash = SInt32(id.hash);
    }
    return id;
}

// Works like TransformCurveID, but class, attribute and script come from the record. The script is
// resolved on each call and takes no part in the stored hash.
CurveID FloatCurveID(FloatCurve& record)
{
    CurveID id(record.path.c_str(), record.classID, record.attribute.c_str(), ResolveScript(record.script),
               UInt32(record.hash));
    if (record.hash == 0)
    {
        id.CalculateHash();
        record.hash = SInt32(id.hash);
    }
    return id;
}

// A float curve on a transform's rotation, position or scale would share the
// vector curves' identity while holding another curve type: it binds nothing.
bool NamesTransformChannel(const FloatCurve& record)
{
    return record.classID == ClassID_Transform &&
           (record.attribute == kRotationAttribute || record.attribute == kPositionAttribute ||
            record.attribute == kScaleAttribute);
}

// Calls visit(id, curve pointer, key count) for each curve of the clip in binding order.
template <class Visit> void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    // RebuildBoundCurves walks clips through this function twice, first to collect identities and
    // then to fill the curve arrays, so both passes see the same curves and skip the same ones.
    for (QuaternionCurve& record : clip.GetRotationCurves())
        visit(TransformCurveID(record, kRotationAttribute), static_cast<void*>(&record.curve),
              record.curve.GetKeyCount());
    for (Vector3Curve& record : clip.GetPositionCurves())
        visit(TransformCurveID(record, kPositionAttribute), static_cast<void*>(&record.curve),
              record.curve.GetKeyCount());
    for (Vector3Curve& record : clip.GetScaleCurves())
        visit(TransformCurveID(record, kScaleAttribute), static_cast<void*>(&record.curve),
              record.curve.GetKeyCount());
    for (FloatCurve& record : clip.GetFloatCurves())
        if (!NamesTransformChannel(record))
            visit(FloatCurveID(record), static_cast<void*>(&record.curve), record.curve.GetKeyCount());
}

// Every component bound to each target. A destroyed component's notification
// reaches only the first observer registered for it, so that observer's call
// unbinds every component that writes the object.
std::unordered_multimap<Object*, Animation*>& BoundTargets()
{
    static std::unordered_multimap<Object*, Animation*> targets;
    return targets;
}

void OnBoundComponentDestroyed(Object* observed, void*)
{
    // The list is copied first because ClearBoundCurves erases entries from the same multimap,
    // which would invalidate the iterators of this range.
    std::vector<Animation*> bound;
    auto range = BoundTargets().equal_range(observed);
    for (auto it = range.first; it != range.second; ++it)
        bound.push_back(it->second);
    for (Animation* animation : bound)
        animation->ClearBoundCurves();
}

// Withdraws the component's observers and its entries among the bound targets.
void UnregisterTargets(Animation& animation, const Animation::BoundCurves& curves)
{
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->RemoveObserver(kDestroyedComponent, &animation);
    for (const Animation::BoundCurve& bound : curves)
    {
        // Several bound curves can share one target object. The first of them removes this
        // component's entry and the later ones find nothing, while entries of other components
        // stay.
        auto range = BoundTargets().equal_range(bound.targetObject);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == &animation)
            {
                // The erase invalidates the iterator, so the loop has to stop here.
                BoundTargets().erase(it);
                break;
            }
    }
}
} // namespace

// Shifts in four bits per character and folds the top nibble back, so the result stays below 2^28.
// For "ab", h goes from 0x61 to 0x610 + 0x62 = 0x672. The text must not be null.
UInt32 ElfHash(const char* text)
{
    UInt32 h = 0;
    // Reading signed characters makes bytes from 0x80 up sign-extend on every platform, so stored
    // hashes do not depend on whether plain char is signed.
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c)
    {
        h = (h << 4) + static_cast<UInt32>(static_cast<int>(*c));
        const UInt32 g = h & 0xF0000000u;
        h ^= g;
        h ^= g >> 24;
    }
    return h;
}

// Combines path, attribute and class but leaves the script out. Identities that differ only in
// script therefore collide and are told apart by operator==.
void CurveID::CalculateHash()
{
    hash = ElfHash(path) ^ ElfHash(attribute) ^ UInt32(classID);
    // Keeps 0 free, since curve records use it to mean that no hash has been calculated.
    if (hash == 0 || hash == 1)
        hash = 2;
}

bool operator==(const CurveID& a, const CurveID& b)
{
    // The hash goes first as a cheap way to reject most differing pairs; the strings are compared
    // only when all else matches.
    return a.hash == b.hash && a.classID == b.classID && a.script == b.script && std::strcmp(a.path, b.path) == 0 &&
           std::strcmp(a.attribute, b.attribute) == 0;
}

// Returns 0 for a type that cannot be animated, which BindTypeTreeAttribute treats as a failed
// bind. A UInt8 counts as a bool only when its meta flag has bit 0x100.
int GetAnimatableBindingType(const TypeTree& node)
{
    if (node.m_Type == "float")
        return kBindFloat;
    if (node.m_Type == "bool" || (node.m_Type == "UInt8" && (node.m_MetaFlag & 0x100) != 0))
        return kBindBool;
    return 0;
}

// Existing bindings hold addresses and not tree pointers, so they do not depend on the cache. The
// next bind of a class generates its tree again.
void ClearBindingTypeTreeCache()
{
    TypeTreeCache().clear();
}

// Here classID is the one named by the curve. The component must really be a Transform when it
// says so, because the cast is unchecked; for a material curve the component is the renderer and
// is not touched.
bool BindCurveAttribute(int classID, Object& component, const char* attribute, BindingResult& result)
{
    if (classID == ClassID_Transform)
    {
        Transform& transform = static_cast<Transform&>(component);
        if (std::strcmp(attribute, kPositionAttribute) == 0)
        {
            result.target = transform.GetLocalPositionAddress();
            result.type = kBindPosition;
            return true;
        }
        if (std::strcmp(attribute, kScaleAttribute) == 0)
        {
            result.target = transform.GetLocalScaleAddress();
            result.type = kBindScale;
            return true;
        }
        if (std::strcmp(attribute, kRotationAttribute) == 0)
        {
            result.target = transform.GetLocalRotationAddress();
            result.type = kBindRotation;
            return true;
        }
    }
    else if (classID == ClassID_Material)
        return BindMaterialAttribute(attribute, result);
    // Transform attributes other than the three vectors also end up here and are looked up by path
    // like any other field.
    return BindTypeTreeAttribute(component, attribute, result);
}

bool BindCurve(const CurveID& id, Transform& root, BindingResult& result)
{
    // An empty path means the root itself; other paths are looked up from the root.
    Transform* transform = id.path[0] == 0 ? &root : root.Find(id.path);
    if (transform == nullptr)
        return false;
    Zorva::GameObject* gameObject = transform->GetGameObject();
    if (gameObject == nullptr)
        return false;
    // Materials are not components, so a material curve is bound through the renderer on the same
    // object.
    const int componentClass = id.classID == ClassID_Material ? ClassID_Renderer : id.classID;
    Zorva::Component* component = gameObject->FindComponentByClassID(componentClass, id.script);
    if (component == nullptr)
        return false;
    if (!BindCurveAttribute(id.classID, *component, id.attribute, result))
        return false;
    result.targetObject = component;
    return true;
}

// Weights for one bound curve in the cached path. Bit i of the mask speaks for states[i], and
// count may not exceed kBlendCacheSize, the size of the local array.
void ComputeLayerWeights(AnimationState* const* states, int count, UInt32 mask, float* weights)
{
    UInt8 contributing[Animation::kBlendCacheSize];
    for (int i = 0; i < count; ++i)
        contributing[i] = (mask & (1u << i)) != 0;
    FinishLayerWeights(states, count, contributing, weights);
}

// Weights for one bound curve over the full state list. Since idle states are in that list too,
// each is tested for blending as well as for having the curve.
void ComputeLayerWeightsGeneric(AnimationState* const* states, int count, int boundCurve, float* weights)
{
    Scratch<UInt8> contributing(count);
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *states[i];
        contributing[i] = IsBlending(state) && state.GetCurves() != nullptr && state.GetCurves()[boundCurve] != nullptr;
    }
    FinishLayerWeights(states, count, contributing.data(), weights);
}

// ---------------------------------------------------------------------------
// The component's binding and blending

void Animation::ClearBoundCurves()
{
    // With nothing bound there are no registrations to withdraw, and the dirty flag is left as it
    // is.
    if (m_BoundCurves.empty())
        return;
    // Must come before the clear, since it reads the bound list to find the entries to remove.
    UnregisterTargets(*this, m_BoundCurves);
    m_BoundCurves.clear();
    m_MaterialBindings.clear();
    m_Dirty |= kRebindDirty;
}

// Collects the distinct curve identities of all clips, binds them, closes the gaps left by
// failures, registers for destruction notices and then fills each state's curve array. The arrays
// come last because they are indexed by the final slot numbers.
void Animation::RebuildBoundCurves()
{
    CurveIDSet set;
    set.reserve(1024);
    std::vector<CurveID> ids;
    // The old list is about to be overwritten, and with it the record of which targets were
    // registered.
    if (!m_BoundCurves.empty())
        UnregisterTargets(*this, m_BoundCurves);

    Transform* root = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        for (AnimationState* state : m_States)
        {
            if (state->GetClip() == nullptr)
                continue;
            ForEachClipCurve(*state->GetClip(), [&](const CurveID& id, void*, int) {
                if (set.emplace(id, static_cast<int>(ids.size())).second)
                    ids.push_back(id);
            });
        }

        // Bind every identifier; those that do not resolve drop out.
        m_BoundCurves.assign(ids.size(), BoundCurve());
        m_MaterialBindings.clear();
        m_AnimatedTransforms.clear();
        m_TransformChangeMask = 0;
        std::unordered_set<Transform*> marked;
        bool removed = false;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            BindingResult result;
            if (!BindCurve(ids[i], *root, result))
            {
                // Without its identity in the set, the later pass finds no slot for this curve and
                // skips it.
                set.erase(ids[i]);
                removed = true;
                continue;
            }
            BoundCurve& bound = m_BoundCurves[i];
            const int kind = BindingKind(result.type);
            if (kind == kBindRotation || kind == kBindPosition || kind == kBindScale)
            {
                marked.insert(static_cast<Transform*>(result.targetObject));
                // Collects which channels are animated at all: 1 for position, 2 for rotation and
                // 8 for scale. SendTransformChanged passes the same mask for each transform.
                m_TransformChangeMask |= kind == kBindRotation ? 2 : (kind == kBindPosition ? 1 : 8);
            }
            bound.target = result.target;
            bound.type = result.type;
            bound.targetObject = result.targetObject;
            // Relies on the material kinds being numbered from kBindMaterialFloat upwards, above
            // the other kinds.
            if (kind >= kBindMaterialFloat)
            {
                const MaterialBinding binding{static_cast<int>(reinterpret_cast<intptr_t>(result.target)),
                                              static_cast<Renderer*>(result.targetObject)};
                auto found = std::find_if(m_MaterialBindings.begin(), m_MaterialBindings.end(),
                                          [&](const MaterialBinding& b) {
                                              return b.materialIndex == binding.materialIndex &&
                                                     b.renderer == binding.renderer;
                                          });
                if (found == m_MaterialBindings.end())
                    found = m_MaterialBindings.insert(m_MaterialBindings.end(), binding);
                // An index is stored because the vector may reallocate while it grows. Two curves
                // on the same material of one renderer, such as its red and green channels, share
                // one entry.
                bound.target = reinterpret_cast<void*>(found - m_MaterialBindings.begin());
            }
        }
        if (removed)
        {
            // Moves the bound entries down over the failed ones, which are recognised by type 0.
            // With three identities and the second failing, newIndex becomes 0, -1, 1, and the
            // identity that pointed to slot 2 now points to slot 1.
            std::vector<int> newIndex(ids.size(), -1);
            size_t kept = 0;
            for (size_t i = 0; i < m_BoundCurves.size(); ++i)
            {
                if (m_BoundCurves[i].type == 0)
                    continue;
                newIndex[i] = static_cast<int>(kept);
                m_BoundCurves[kept++] = m_BoundCurves[i];
            }
            m_BoundCurves.resize(kept);
            for (auto& entry : set)
                entry.second = newIndex[entry.second];
        }

        // The top-most marked transforms: a marked one ends its branch of the walk.
        std::vector<Transform*> walk{root};
        while (!walk.empty())
        {
            Transform* transform = walk.back();
            walk.pop_back();
            if (marked.count(transform) != 0)
            {
                m_AnimatedTransforms.push_back(transform);
                continue;
            }
            // Children go onto the stack in reverse, so the first child is visited first.
            for (int c = transform->GetChildCount() - 1; c >= 0; --c)
                if (Transform* child = transform->GetChild(c))
                    walk.push_back(child);
        }

        // Destroying a written component unbinds everything; one registration per object.
        NotificationManager* notifications = GetNotificationManager();
        std::unordered_set<Object*> observed;
        for (const BoundCurve& bound : m_BoundCurves)
        {
            if (bound.targetObject == nullptr || !observed.insert(bound.targetObject).second)
                continue;
            // Added even when there is no notification manager, so the table lists each component
            // that writes the object either way.
            BoundTargets().emplace(bound.targetObject, this);
            if (notifications != nullptr)
                notifications->AddObserver(kDestroyedComponent, &OnBoundComponentDestroyed, this,
                                           bound.targetObject);
        }
    }
    else
    {
        // Without a root transform nothing can be bound, but the states below still get their old
        // curve arrays replaced.
        m_BoundCurves.clear();
        m_MaterialBindings.clear();
        m_AnimatedTransforms.clear();
        m_TransformChangeMask = 0;
    }

    const int boundCount = static_cast<int>(m_BoundCurves.size());
    for (AnimationState* state : m_States)
    {
        state->ReleaseCurves();
        // Done even for a state without a clip, so that each array matches the bound count. A slot
        // left null later means that the state has no such curve.
        state->AllocateCurves(boundCount);
        if (state->GetClip() == nullptr)
            continue;
        void** curves = state->GetCurves();
        ForEachClipCurve(*state->GetClip(), [&](const CurveID& id, void* curve, int keys) {
            // A curve with fewer than two keys never contributes, though its identity may still
            // hold a slot. If no other state fills that slot, the property is left alone.
            if (keys < 2)
                return;
            auto found = set.find(id);
            if (found == set.end() || found->second < 0)
                return;
            const BoundCurve& bound = m_BoundCurves[found->second];
            const int kind = BindingKind(bound.type);
            // The mixing choice applies to transform channels alone; float and material curves
            // pass whatever the state mixes.
            if ((kind == kBindRotation || kind == kBindPosition || kind == kBindScale) &&
                !state->ShouldMixTransform(static_cast<Transform*>(bound.targetObject)))
                return;
            curves[found->second] = curve;
        });
    }
    // A count of 0 makes BuildBlendCache recompute the state masks, which refer to the old slots.
    m_BlendCacheCount = 0;
    m_Dirty &= ~kRebindDirty;
}

// Higher layers come first because FinishLayerWeights hands out the share from the front. Names
// break ties within a layer. Curve arrays belong to the states, so reordering leaves the bindings
// intact.
void Animation::SortStatesByLayer()
{
    std::sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName() > b->GetName();
    });
    m_Dirty &= ~kLayersDirty;
    m_BlendCacheCount = 0;
}

// Gathers the blending states and, if they changed, the mask of contributors for each bound curve.
// Returns false when the cache is full and states are still left to look at, which sends
// SampleInternal to the generic path.
bool Animation::BuildBlendCache()
{
    AnimationState* cache[kBlendCacheSize];
    int count = 0;
    for (AnimationState* state : m_States)
    {
        if (count == kBlendCacheSize)
            return false;
        if (IsBlending(*state))
            cache[count++] = state;
    }
    // The same states in the same order mean the masks still hold. With no blending state at all,
    // old masks may remain, but SampleInternal then skips BlendCached and does not read them.
    if (count == m_BlendCacheCount && std::equal(cache, cache + count, m_BlendCache))
        return true;
    m_BlendCacheCount = count;
    std::copy(cache, cache + count, m_BlendCache);
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        // Bit j is set when the cached state j has a curve in slot i, so cached states 0 and 2
        // contributing give a mask of 5.
        UInt32 mask = 0;
        for (int j = 0; j < count; ++j)
            if (m_BlendCache[j]->GetCurves() != nullptr && m_BlendCache[j]->GetCurves()[i] != nullptr)
                mask |= 1u << j;
        m_BoundCurves[i].stateMask = mask;
    }
    return true;
}

namespace
{
// Blends one bound curve over the given states and weights and writes it; false when no state contributed.
// Float kinds hand their object to the awake run.
struct Blender
{
    Animation::MaterialBindings& materials;
    // Object whose fields were written last and whose AwakeAfterLoad call is still owed.
    Object* pendingAwake = nullptr;

    // Delays the call until the writes move on to another object, so a run of curves on one
    // component triggers it once. Targets A, A, B call A when B arrives and B in Finish. It must
    // be given the new object before that object is written.
    void Awake(Object* next)
    {
        if (next == pendingAwake)
            return;
        if (pendingAwake != nullptr)
            pendingAwake->AwakeAfterLoad(0);
        pendingAwake = next;
    }

    template <class Contributes>
    bool Blend(const Animation::BoundCurve& bound, int index, AnimationState* const* states, int count,
               const float* weights, Contributes contributes)
    {
        const int kind = BindingKind(bound.type);
        bool any = false;
        switch (kind)
        {
        case kBindRotation:
        {
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int j = 0; j < count; ++j)
            {
                if (!contributes(j))
                    continue;
                any = true;
                Quaternionf q = static_cast<AnimationCurveQuat*>(states[j]->GetCurves()[index])
                                    ->SampleClamped(states[j]->GetWrappedTime());
                // q and -q are the same rotation, but summing opposite signs would cancel them
                // out. Flipping keeps each sample on the side of the sum so far; the first sample
                // meets a zero sum and is kept as it is.
                if (Dot(q, sum) < 0.0f)
                    q = -q;
                sum = sum + q * weights[j];
            }
            // A weighted sum of quaternions is generally not of unit length, so it is normalised
            // before it is stored.
            if (any)
                *static_cast<Quaternionf*>(bound.target) = NormalizeSafe(sum);
            return any;
        }
        case kBindPosition:
        case kBindScale:
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int j = 0; j < count; ++j)
            {
                if (!contributes(j))
                    continue;
                any = true;
                sum += static_cast<AnimationCurveVec3*>(states[j]->GetCurves()[index])
                           ->SampleClamped(states[j]->GetWrappedTime()) *
                       weights[j];
            }
            if (!any)
                return false;
            *static_cast<Vector3f*>(bound.target) = sum;
            // The new scale was written straight into memory, so the transform has to be told to
            // update what it derives from it.
            if (kind == kBindScale)
                static_cast<Transform*>(bound.targetObject)->UpdateScaleType();
            return true;
        }
        default:
        {
            float sum = 0.0f;
            for (int j = 0; j < count; ++j)
            {
                if (!contributes(j))
                    continue;
                any = true;
                sum += static_cast<AnimationCurve*>(states[j]->GetCurves()[index])
                           ->SampleClamped(states[j]->GetWrappedTime()) *
                       weights[j];
            }
            if (!any)
                return false;
            if (kind == kBindFloat || kind == kBindBool)
            {
                Awake(bound.targetObject);
                BindingResult result{bound.target, bound.type, bound.targetObject};
                WriteFloatKind(result, sum, nullptr, 0);
            }
            else
            {
                // For materials the bound target is an index into this list, not an address.
                const Animation::MaterialBinding& binding =
                    materials[static_cast<size_t>(reinterpret_cast<intptr_t>(bound.target))];
                WriteMaterial(*binding.renderer, binding.materialIndex, bound.type, sum);
            }
            return true;
        }
        }
    }

    // Must follow the last Blend call, or the last object written would miss its AwakeAfterLoad.
    void Finish() { Awake(nullptr); }
};
} // namespace

void Animation::BlendCached()
{
    float weights[kBlendCacheSize];
    Blender blender{m_MaterialBindings};
    bool haveMask = false;
    UInt32 lastMask = 0;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurve& bound = m_BoundCurves[i];
        const UInt32 mask = bound.stateMask;
        // No active state animates this property, so it keeps its current value.
        if (mask == 0)
            continue;
        // Weights depend only on which states contribute, so neighbouring curves with the same
        // mask reuse them.
        if (!haveMask || mask != lastMask)
        {
            ComputeLayerWeights(m_BlendCache, m_BlendCacheCount, mask, weights);
            lastMask = mask;
            haveMask = true;
        }
        blender.Blend(bound, static_cast<int>(i), m_BlendCache, m_BlendCacheCount, weights,
                      [mask](int j) { return (mask & (1u << j)) != 0; });
    }
    blender.Finish();
}

// Slower route that works out the weights afresh for each bound curve, with no limit on the number
// of states.
void Animation::BlendGeneric()
{
    const int count = static_cast<int>(m_States.size());
    Scratch<float> weights(count);
    Blender blender{m_MaterialBindings};
    AnimationState* const* states = m_States.data();
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        ComputeLayerWeightsGeneric(states, count, static_cast<int>(i), weights.data());
        float* w = weights.data();
        // FinishLayerWeights sets the weight to 0 for states without this curve, so a weight above
        // the threshold also guarantees that the curve pointer is not null.
        blender.Blend(m_BoundCurves[i], static_cast<int>(i), states, count, w,
                      [w](int j) { return w[j] > kWeightEpsilon; });
    }
    blender.Finish();
}

void Animation::SendTransformChanged()
{
    // Adds 16 to the channel bits when the component animates physics.
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? 16 : 0);
    for (Transform* transform : m_AnimatedTransforms)
        transform->SendTransformChanged(mask);
}

// Rebinding and sorting both reset the blend cache, so they run before BuildBlendCache. Transform
// notices go out last, once all values are written.
void Animation::SampleInternal()
{
    if ((m_Dirty & kRebindDirty) != 0)
        RebuildBoundCurves();
    if ((m_Dirty & kLayersDirty) != 0)
        SortStatesByLayer();
    if (m_BoundCurves.empty())
        return;
    if (BuildBlendCache())
    {
        if (m_BlendCacheCount > 0)
            BlendCached();
    }
    else
        BlendGeneric();
    SendTransformChanged();
}

// Applies one clip at one time without states, weights or stored bindings. Each curve is bound
// anew on every call, which suits a single sample better than continuous playback.
void SampleAnimation(Zorva::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    float start, end;
    clip.GetRange(start, end);
    // The time is wrapped once against the range of the whole clip, so curves of different lengths
    // stay in step.
    const float t = WrapTime(time, start, end, wrapMode);
    auto bind = [&](const CurveID& id, BindingResult& result) { return BindCurve(id, *root, result); };

    for (QuaternionCurve& record : clip.GetRotationCurves())
    {
        BindingResult result;
        // The hash is passed as 0 because this identity is only used for binding and never looked
        // up in a hash table.
        if (record.curve.GetKeyCount() < 2 ||
            !bind(CurveID(record.path.c_str(), ClassID_Transform, kRotationAttribute, nullptr, 0), result) ||
            BindingKind(result.type) != kBindRotation)
            continue;
        *static_cast<Quaternionf*>(result.target) = NormalizeSafe(record.curve.SampleClamped(t));
        // Called after each written curve here, whereas the Blender merges consecutive calls for
        // one object.
        result.targetObject->AwakeAfterLoad(0);
    }
    // Positions and scales are both three-part vectors, so one loop handles them and differs only
    // in attribute and list.
    for (int pass = 0; pass < 2; ++pass)
    {
        const char* attribute = pass == 0 ? kPositionAttribute : kScaleAttribute;
        for (Vector3Curve& record : pass == 0 ? clip.GetPositionCurves() : clip.GetScaleCurves())
        {
            BindingResult result;
            if (record.curve.GetKeyCount() < 2 ||
                !bind(CurveID(record.path.c_str(), ClassID_Transform, attribute, nullptr, 0), result))
                continue;
            *static_cast<Vector3f*>(result.target) = record.curve.SampleClamped(t);
            result.targetObject->AwakeAfterLoad(0);
        }
    }
    for (FloatCurve& record : clip.GetFloatCurves())
    {
        BindingResult result;
        if (record.curve.GetKeyCount() < 2 || NamesTransformChannel(record) ||
            !bind(CurveID(record.path.c_str(), record.classID, record.attribute.c_str(),
                          ResolveScript(record.script), 0),
                  result))
            continue;
        const float value = record.curve.SampleClamped(t);
        const int kind = BindingKind(result.type);
        // The target is still the material index set by the bind, since no m_MaterialBindings list
        // is involved on this route. Material writes need no AwakeAfterLoad on the renderer, as in
        // the Blender.
        if (kind >= kBindMaterialFloat)
        {
            WriteMaterial(*static_cast<Renderer*>(result.targetObject),
                          static_cast<int>(reinterpret_cast<intptr_t>(result.target)), result.type, value);
            continue;
        }
        WriteFloatKind(result, value, nullptr, 0);
        result.targetObject->AwakeAfterLoad(0);
    }
}
