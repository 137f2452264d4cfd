#pragma once
// The vertex-lit loop: draws one pass of a camera's render (the opaque or the
// transparent sort entries) with the fixed-function device. For each entry it
// picks the technique that matches the renderer's lightmap state, keeps the
// passes that apply to vertex-lit drawing, gathers the renderer's vertex
// lights, sorts all passes and draws them; consecutive passes in the same
// state join one batch without setting the pass up again. The render
// manager's custom renderables are drawn at their place in the queue order.
// Main thread only.
#include <map>
#include <vector>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/BatchRenderer.h"

// Bits of a pass entry's word above the pass index (bits 0-7).
enum
{
    kPassEntryFirst = 1 << 16,
    kPassEntryMulti = 1 << 17,
};

struct VertexLitPassRecord
{
    SInt32 lightSetOffset;
    SInt32 technique;
};

struct VertexLitPassEntry
{
    SInt32 entryIndex;
    UInt32 passWord;
};

class VertexLitLoop
{
public:
    explicit VertexLitLoop(RenderLoopContext& context);
    VertexLitLoop(const VertexLitLoop&) = delete;
    VertexLitLoop& operator=(const VertexLitLoop&) = delete;

    // Builds the pass entries of the array, sorts them and draws them.
    void Run(std::vector<RenderObjectData>& entries, bool opaque);
    void Draw();

    // What the last Run built, in drawing order.
    const std::vector<VertexLitPassEntry>& GetPassEntries() const { return m_PassEntries; }

    // The sort orders, exposed for their tests.
    static bool OpaqueLess(const RenderObjectData& a, const RenderObjectData& b, const VertexLitPassEntry& pa,
                           const VertexLitPassEntry& pb);
    static bool TransparentLess(const RenderObjectData& a, const RenderObjectData& b, const VertexLitPassEntry& pa,
                                const VertexLitPassEntry& pb);

private:
    const UInt8* LightSetAt(int offset) const;
    // Draws the renderables from the walk's position whose queue is at most
    // the bound (inclusive) or below it, passing over those below the range.
    void WalkCustomRenderables(int bound, bool inclusive);

    RenderLoopContext& m_Context;
    std::vector<RenderObjectData>* m_Entries = nullptr;
    std::vector<VertexLitPassRecord> m_PassRecords;
    std::vector<UInt8> m_LightBuffer;
    std::vector<UInt8> m_SecondLightBuffer;
    std::vector<VertexLitPassEntry> m_PassEntries;
    BatchRenderer m_Batcher;
    // The walk over the render manager's custom renderables during one Draw.
    std::multimap<int, Renderable*>::const_iterator m_Walk;
    std::multimap<int, Renderable*>::const_iterator m_WalkEnd;
};

// While set, the device skips texture-combiner set-ups identical to the last one.
void SetCombinerCachingAllowed(bool allowed);
bool IsCombinerCachingAllowed();
