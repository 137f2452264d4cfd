#pragma once
// Frame counters of the graphics device: reset by the player loop every frame,
// handed to the shell when a frame is presented. Draw time is in clock ticks
// (Platform/Clock.h).
#include <algorithm>

#include "Runtime/Utilities/BaseTypes.h"

struct GfxDeviceStats
{
    int drawCalls = 0;
    // As the caller reports them.
    int triangles = 0;
    // As drawn; the caller's triangle count when a draw supplies none.
    int primitives = 0;
    int vertices = 0;
    UInt64 drawTime = 0;
    int textureBinds = 0;
    int textureBindsSkipped = 0;
    int renderTargetSwitches = 0;
    int vboUploads = 0;
    int vboUploadBytes = 0;
    // Batched draws: how many, the objects they merged, their triangles and
    // vertices, and the clock ticks spent preparing them.
    int batches = 0;
    int batchedObjects = 0;
    int batchedTriangles = 0;
    int batchedVertices = 0;
    UInt64 batchTime = 0;

    // Screen-memory estimate.
    int screenWidth = 64;
    int screenHeight = 64;
    int colorBytes = 4;
    int depthBytes = 4;
    int stencilBytes = 0;
    int antiAliasing = 0;

    // primitives < 0: none supplied, the triangle count stands for it.
    void AddDrawCall(int tris, int verts, int prims, UInt64 ticks)
    {
        ++drawCalls;
        triangles += tris;
        vertices += verts;
        primitives += prims < 0 ? tris : prims;
        drawTime += ticks;
    }

    void AddBatchStats(int tris, int verts, int objects, UInt64 ticks)
    {
        ++batches;
        batchedObjects += objects;
        batchedTriangles += tris;
        batchedVertices += verts;
        batchTime += ticks;
    }

    int GetScreenBytes() const
    {
        return screenWidth * screenHeight *
               (colorBytes + (depthBytes + stencilBytes) * std::max(1, antiAliasing));
    }

    // Clears the counters; the screen estimate stays.
    void ResetCounters()
    {
        drawCalls = triangles = primitives = vertices = 0;
        drawTime = 0;
        textureBinds = textureBindsSkipped = renderTargetSwitches = vboUploads = vboUploadBytes = 0;
        batches = batchedObjects = batchedTriangles = batchedVertices = 0;
        batchTime = 0;
    }
};

// Accumulated device time over spans the caller marks, read on the startup
// clock (GetTimeSinceStartup). The player starts it once the engine is up.
class GfxDeviceFrameTimer
{
public:
    void Start();
    // Adds the time since Start to the total; nothing when not started.
    void Stop();
    bool IsRunning() const { return m_Running; }
    double GetStartTime() const { return m_Start; }
    double GetTotalTime() const { return m_Total; }

private:
    double m_Start = 0.0;
    double m_Total = 0.0;
    bool m_Running = false;
};
