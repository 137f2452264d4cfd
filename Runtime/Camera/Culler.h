#pragma once
// Culler: one per camera. A cull turns the camera's world-to-clip matrix into
// frustum planes, lets the scene hand over the renderers that pass, gives each
// a SceneSlot for the frame and collects the slots in the camera's visible
// list; renderers whose game object wants "OnWillRenderObject" get it once the
// cull is complete. Also the process-wide render nesting counter: non-zero
// while any cull or render is in progress. Main thread only.
#include <vector>

#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

struct SceneSlot;
struct SceneNode;
class BaseRenderer;

typedef std::vector<SceneSlot*> VisibleList;

class Culler
{
public:
    Culler();
    ~Culler();
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    void Cull(const Vector3f& cameraPosition, const Matrix4x4f& worldToClip, UInt32 cullingMask,
              const float layerFarOffsets[32], const std::vector<BaseRenderer*>* intermediates,
              VisibleList& output, bool useOcclusion, int frame);
    // Empties the output list (with an error when that happens mid-render).
    void Flush();
    // Every culler flushed, then every slot of the scene released.
    static void FlushAll();

    bool IsBusy() const { return m_Busy; }

private:
    static void OnVisibleRenderer(void* data, SceneNode& node, const struct Plane* planes, int frame,
                                  bool intermediate);

    VisibleList* m_Output = nullptr;
    VisibleList* m_WillRenderList = nullptr;
    bool m_Busy = false;
};

// Raised and lowered around Camera::Render, Camera::Cull and Culler::Cull.
int GetRenderNestingCount();
void RaiseRenderNesting();
void LowerRenderNesting();
