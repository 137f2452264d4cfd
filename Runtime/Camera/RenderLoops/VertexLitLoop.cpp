/*
 * Turns sort entries into pass draws in two steps that share the member buffers. Run empties the
 * buffers, notes a technique and a light-set offset for each entry, adds one pass entry for each
 * pass that applies, sorts these and calls Draw. Draw compares each pass with the state last set
 * up and either sets up anew or lets the pass join the current run. Draws wait in the batcher, so
 * it is flushed before the state they rely on changes. Pass records and light sets are found
 * through the entry's index, so the entries array must keep its order from Run to the end of Draw.
 */
#include "Runtime/Camera/RenderLoops/VertexLitLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/RenderLoops/VertexLitLights.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"

namespace
{
bool gCombinerCachingAllowed = false;

// The first value is a bit tested in a pass's options. The others are starting capacities and not
// limits, since the buffers can grow past them.
enum
{
    kRequiresSoftVegetation = 1,
    kInitialLightBufferBytes = 8192,
    kInitialPassRecords = 256,
    kReservedBatchDraws = 128,
};

// True only if the index lies inside the resolved list and that place holds a lightmap. With two
// lightmaps, indices 0 and 1 can qualify, while -1 and 2 do not.
bool IsLightmapped(const BaseRenderer& renderer, const LightmapSettings* settings)
{
    const int index = renderer.GetLightmapIndexInt();
    if (settings == nullptr || index < 0 || index >= static_cast<int>(settings->GetResolvedLightmaps().size()))
        return false;
    return settings->GetResolvedLightmaps()[index].lightmap != 0;
}

// With rgbm false, a lightmapped renderer gets the Always and VertexLM passes and a plain one gets
// Always and Vertex. Any light mode not listed is left out of this loop.
bool PassApplies(const Tintlore::Pass& pass, bool lightmapped, bool softVegetation, bool rgbm)
{
    if ((pass.GetOptions() & kRequiresSoftVegetation) && !softVegetation)
        return false;
    switch (pass.GetLightMode())
    {
    case Tintlore::kLightModeAlways:
        return true;
    case Tintlore::kLightModeVertex:
        return !lightmapped;
    case Tintlore::kLightModeVertexLM:
        return lightmapped && !rgbm;
    case Tintlore::kLightModeVertexLMRGBM:
        return lightmapped && rgbm;
    default:
        return false;
    }
}

// Takes any index: a negative or too large one, or a shader that has not been parsed, gives null.
// Callers can therefore pass on a technique of -1 unchecked.
Tintlore::SubShader* Technique(Shader* shader, int technique)
{
    if (shader == nullptr || technique < 0 || shader->GetIntShader() == nullptr ||
        technique >= shader->GetIntShader()->GetSubShaderCount())
        return nullptr;
    return &shader->GetIntShader()->GetSubShader(technique);
}

int InstanceIDOf(const Zorva::Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}

// Compares a and b by the first key that differs; 0 when all are equal.
template <class T> int Compare(T a, T b)
{
    // Negating the result reverses a key, which is how the sort orders below put larger values
    // first.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The state a pass is drawn in; equal states may share one set-up and one batch.
struct DrawState
{
    int transformType = -1;
    const Zorva::Material* material = nullptr;
    const Shader* shader = nullptr;
    // A queued pass has a technique of at least 0, so this default differs from it and the first
    // pass of a Draw is set up.
    int technique = -1;
    int pass = -1;
    // Points into the loop's light buffer, so it holds only while that buffer does not grow. Run
    // has filled the buffer before Draw takes such pointers.
    const UInt8* lightSet = nullptr;
    int lightmapIndex = -1;
    Vector4f tiling = Vector4f(0, 0, 0, 0);
};

bool SameLightSet(const UInt8* a, const UInt8* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    // A set starts with a 32-bit count followed by that many pointers. The count is copied out
    // because a byte buffer does not promise alignment. The pointers are compared in order, so the
    // same lights in another order count as a different set.
    UInt32 countA, countB;
    std::memcpy(&countA, a, sizeof(countA));
    std::memcpy(&countB, b, sizeof(countB));
    return countA == countB && std::memcmp(a + sizeof(UInt32), b + sizeof(UInt32), countA * sizeof(void*)) == 0;
}

bool SameState(const DrawState& a, const DrawState& b)
{
    return a.transformType == b.transformType && a.material == b.material && a.shader == b.shader &&
           a.technique == b.technique && a.pass == b.pass && a.lightmapIndex == b.lightmapIndex &&
           a.tiling.x == b.tiling.x && a.tiling.y == b.tiling.y && a.tiling.z == b.tiling.z &&
           a.tiling.w == b.tiling.w && SameLightSet(a.lightSet, b.lightSet);
}
} // namespace

void SetCombinerCachingAllowed(bool allowed)
{
    gCombinerCachingAllowed = allowed;
    if (gGfxDevice != nullptr)
        gGfxDevice->SetTextureCombinerPairCache(allowed);
}

bool IsCombinerCachingAllowed()
{
    return gCombinerCachingAllowed;
}

VertexLitLoop::VertexLitLoop(RenderLoopContext& context) : m_Context(context)
{
    m_PassRecords.reserve(kInitialPassRecords);
    m_LightBuffer.reserve(kInitialLightBufferBytes);
    m_SecondLightBuffer.reserve(kInitialLightBufferBytes);
    m_Batcher.Reserve(kReservedBatchDraws);
}

// Within a queue, the first passes of all entries come before any later pass. Batch key, material
// and pass index then bring equal states together, and distance only decides among those, larger
// values first: -5 goes before -9. The entry index settles ties, because std::sort does not keep
// the order of equal elements.
bool VertexLitLoop::OpaqueLess(const RenderObjectData& a, const RenderObjectData& b, const VertexLitPassEntry& pa,
                               const VertexLitPassEntry& pb)
{
    int c = Compare(a.queue, b.queue);
    if (c == 0)
        c = -Compare(pa.passWord & kPassEntryFirst, pb.passWord & kPassEntryFirst);
    if (c == 0)
        c = Compare(a.batchKey, b.batchKey);
    if (c == 0 && a.batchKey == 0 && b.batchKey == 0)
        c = Compare(a.materialIndex, b.materialIndex);
    if (c == 0)
        c = Compare(InstanceIDOf(a.material), InstanceIDOf(b.material));
    if (c == 0)
        c = Compare(pa.passWord & 0xFF, pb.passWord & 0xFF);
    if (c == 0)
        c = -Compare(a.distance, b.distance);
    if (c == 0)
        c = Compare(pa.entryIndex, pb.entryIndex);
    return c < 0;
}

// Distance comes straight after the queue here, smaller values first, so -9 goes before -5.
// Grouping by state may only decide between entries at the same distance, since blended draws
// depend on their order.
bool VertexLitLoop::TransparentLess(const RenderObjectData& a, const RenderObjectData& b,
                                    const VertexLitPassEntry& pa, const VertexLitPassEntry& pb)
{
    int c = Compare(a.queue, b.queue);
    if (c == 0)
        c = Compare(a.distance, b.distance);
    if (c == 0)
        c = -Compare(pa.passWord & kPassEntryFirst, pb.passWord & kPassEntryFirst);
    if (c == 0)
        c = Compare(a.batchKey, b.batchKey);
    if (c == 0 && a.batchKey == 0 && b.batchKey == 0)
        c = Compare(a.materialIndex, b.materialIndex);
    if (c == 0)
        c = Compare(InstanceIDOf(a.material), InstanceIDOf(b.material));
    if (c == 0)
        c = Compare(pa.passWord & 0xFF, pb.passWord & 0xFF);
    if (c == 0)
        c = Compare(pa.entryIndex, pb.entryIndex);
    return c < 0;
}

void VertexLitLoop::Run(std::vector<RenderObjectData>& entries, bool opaque)
{
    // Makes the device forget the combiner set-up it remembers, so the first set-up of this run is
    // not skipped as a repeat of an earlier one.
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateTextureCombiners();
    // Only the address is kept, and Draw reads the entries through it, so the array must stay
    // alive and unchanged in order while Draw runs.
    m_Entries = &entries;
    m_PassRecords.clear();
    m_PassEntries.clear();
    m_LightBuffer.clear();
    m_SecondLightBuffer.clear();

    const QualitySettings* quality = GetQualitySettings();
    const bool softVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    // The fixed-function device never selects the RGBM lightmap passes.
    const bool rgbm = false;
    const LightmapSettings* lightmaps = GetLightmapSettings();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const RenderObjectData& entry = entries[i];
        // Added before any of the exits below, so that m_PassRecords[i] belongs to entries[i] even
        // when the entry draws nothing.
        m_PassRecords.push_back(VertexLitPassRecord{-1, -1});
        // A renderer that left the scene since the entries were made draws no more (Scene.h).
        if (entry.slot->node == nullptr)
            continue;
        BaseRenderer& renderer = *entry.slot->node->renderer;
        const bool lightmapped = IsLightmapped(renderer, lightmaps);
        Tintlore::IntShader* parsed = entry.shader != nullptr ? entry.shader->GetIntShader() : nullptr;
        const int technique =
            parsed != nullptr ? parsed->GetSubShaderForRenderPath(lightmapped ? Tintlore::kRenderPathVertexLitLightmaps
                                                                              : Tintlore::kRenderPathVertexLit)
                              : -1;
        Tintlore::SubShader* subShader = Technique(entry.shader, technique);
        if (subShader == nullptr)
            continue;
        // The buffer's size is read before the append, which makes it the offset where this
        // entry's set begins.
        m_PassRecords.back() = VertexLitPassRecord{static_cast<SInt32>(m_LightBuffer.size()), technique};
        AppendVertexLightSet(*entry.slot->node, lightmapped, m_LightBuffer, m_SecondLightBuffer);

        const int passCount = subShader->GetTotalPassCount();
        int applicable = 0;
        // Counting stops at two, as it only matters whether more than one pass applies.
        for (int k = 0; k < passCount && applicable < 2; ++k)
            if (PassApplies(*subShader->GetPass(k), lightmapped, softVegetation, rgbm))
                ++applicable;
        const bool multi = applicable == 2;
        bool first = true;
        // The pass index has eight bits in the word, hence the bound. Pass 2 as the first of
        // several passes gives 2 | 0x10000 | 0x20000 = 0x30002.
        for (int k = 0; k < passCount && k < 256; ++k)
        {
            if (!PassApplies(*subShader->GetPass(k), lightmapped, softVegetation, rgbm))
                continue;
            UInt32 word = static_cast<UInt32>(k);
            if (first)
                word |= kPassEntryFirst;
            if (multi)
                word |= kPassEntryMulti;
            first = false;
            m_PassEntries.push_back(VertexLitPassEntry{static_cast<SInt32>(i), word});
        }
    }

    const std::vector<RenderObjectData>& all = entries;
    if (opaque)
        std::sort(m_PassEntries.begin(), m_PassEntries.end(),
                  [&all](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  { return OpaqueLess(all[a.entryIndex], all[b.entryIndex], a, b); });
    else
        std::sort(m_PassEntries.begin(), m_PassEntries.end(),
                  [&all](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  { return TransparentLess(all[a.entryIndex], all[b.entryIndex], a, b); });
    Draw();
}

// An offset of -1, as in the record of a skipped entry, gives null, which SameLightSet can
// compare.
const UInt8* VertexLitLoop::LightSetAt(int offset) const
{
    return offset >= 0 && offset < static_cast<int>(m_LightBuffer.size()) ? m_LightBuffer.data() + offset : nullptr;
}

// Goes on from where the last call stopped, so each renderable is passed once per Draw. With a
// range starting at 1000 and renderables at 500, 2000 and 3000, an inclusive bound of 2000 skips
// the first, draws the second and stops at the third.
void VertexLitLoop::WalkCustomRenderables(int bound, bool inclusive)
{
    for (; m_Walk != m_WalkEnd; ++m_Walk)
    {
        const int queue = m_Walk->first;
        if (inclusive ? queue > bound : queue >= bound)
            break;
        if (queue >= m_Context.queueStart)
            m_Walk->second->RenderRenderable(queue);
    }
}

void VertexLitLoop::Draw()
{
    if (gGfxDevice != nullptr)
        gGfxDevice->SetViewMatrix(m_Context.worldToCamera);
    DrawState remembered;
    SetCombinerCachingAllowed(true);
    RenderManager* manager = GetRenderManagerPtr();
    const bool walk = manager != nullptr && !m_Context.skipCustomRenderables;
    if (manager != nullptr)
    {
        m_Walk = manager->GetRenderables().begin();
        m_WalkEnd = manager->GetRenderables().end();
    }
    int currentQueue = m_Context.queueStart;
    int runLength = 0;
    const Tintlore::Pass* lastPass = nullptr;
    const LightmapSettings* lightmaps = GetLightmapSettings();
    std::vector<RenderObjectData>& entries = *m_Entries;

    for (const VertexLitPassEntry& passEntry : m_PassEntries)
    {
        const RenderObjectData& e = entries[passEntry.entryIndex];
        // Run makes no pass entry for an empty node, so this catches a renderer that left the
        // scene after the entries were built.
        if (e.slot->node == nullptr)
            continue;
        BaseRenderer& renderer = *e.slot->node->renderer;
        if (e.queue > currentQueue)
        {
            // Batched draws of the lower queue must reach the device before the custom renderables
            // draw. Caching is off meanwhile, since a renderable may change combiner state itself,
            // and the run length of 0 forces a new set-up afterwards.
            m_Batcher.Flush();
            SetCombinerCachingAllowed(false);
            if (walk)
                WalkCustomRenderables(e.queue, true);
            SetCombinerCachingAllowed(true);
            currentQueue = e.queue;
            runLength = 0;
        }

        const VertexLitPassRecord& record = m_PassRecords[passEntry.entryIndex];
        DrawState state;
        state.transformType = e.slot->transformType;
        state.material = e.material;
        state.shader = e.shader;
        state.technique = record.technique;
        state.pass = static_cast<int>(passEntry.passWord & 0xFF);
        state.lightSet = LightSetAt(record.lightSetOffset);
        state.lightmapIndex = renderer.GetLightmapIndexInt();
        // Renderers with a batch key share one fixed tiling, so their own tilings do not split a
        // run.
        state.tiling = renderer.GetBatchKey() != 0 ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();

        if (state.lightmapIndex != remembered.lightmapIndex && gGfxDevice != nullptr)
            gGfxDevice->InvalidateTextureCombiners();
        // An unbatched entry with several passes starts a new run each time, even if its state
        // equals the one before.
        if ((e.batchKey == 0 && (passEntry.passWord & kPassEntryMulti)) || !SameState(state, remembered))
        {
            m_Batcher.Flush();
            remembered = state;
            runLength = 0;
        }
        else
        {
            ++runLength;
        }

        if (gGfxDevice != nullptr)
            gGfxDevice->SetWorldMatrix(Matrix4x4f::identity);
        ApplyVertexLitAmbient();

        if (renderer.ApplyCustomProperties(e.materialIndex))
        {
            m_Batcher.Flush();
            // No drawable pass has a null material, so the next pass cannot match this state and
            // is set up again instead of sharing these custom properties.
            remembered.material = nullptr;
            runLength = 0;
        }

        Renderer* component = dynamic_cast<Renderer*>(&renderer);
        // A run length of 0 means that the state is new. Later passes of the run skip this block
        // and reuse lastPass.
        if (runLength == 0)
        {
            SetupLightmaps(lightmaps, state.lightmapIndex, state.tiling, true);
            SetupVertexLightSet(m_LightBuffer, record.lightSetOffset);
            Tintlore::SubShader* subShader = Technique(e.shader, record.technique);
            // Cleared first, so a failed set-up leaves it null and the rest of the run is skipped
            // too, not drawn with the previous pass.
            lastPass = nullptr;
            if (subShader != nullptr && state.pass < subShader->GetTotalPassCount() &&
                e.material->SetPassWithShader(state.pass, e.shader, record.technique) != nullptr)
                lastPass = subShader->GetPass(state.pass);
        }
        if (lastPass == nullptr)
            continue;
        if (component != nullptr)
        {
            m_Batcher.Add(component, e.subsetIndex, lastPass, e.slot->worldMatrix, e.slot->transformType);
        }
        else
        {
            // Renderers outside the component model (intermediate ones) draw alone.
            m_Batcher.Flush();
            ApplyObjectMatrix(e.slot->worldMatrix, e.slot->transformType);
            renderer.Render(e.subsetIndex, lastPass);
        }
    }

    // The last run is still pending here and must be drawn before caching ends and the remaining
    // renderables are walked.
    m_Batcher.Flush();
    SetCombinerCachingAllowed(false);
    if (gGfxDevice != nullptr)
        gGfxDevice->SetViewMatrix(m_Context.worldToCamera);
    // The bound is exclusive: with a queueEnd of 2500, a renderable at 2499 is drawn and one at
    // 2500 is left out of this range.
    if (walk)
        WalkCustomRenderables(m_Context.queueEnd, false);
}
