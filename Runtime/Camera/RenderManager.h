#pragma once
// RenderManager: the global manager (slot 6) that keeps every camera ready to
// render in render order (off-screen cameras, those with a target texture,
// before on-screen ones; each list by depth, equal depths in the order they
// were added) and renders them once a frame. It is where the engine finds the
// camera being rendered, the window rectangle and the current pixel viewport.
// Changes asked for while a list is walked wait for the end of the walk.
// Also the custom renderables drawn at a fixed queue and the object-matrix
// and lightmap helpers of the render loop. Main thread only.
#include <list>
#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/MathTypes/Vector4.h"

class Camera;
class LightmapSettings;

class Renderable
{
public:
    virtual ~Renderable() {}
    virtual void RenderRenderable(int queue) = 0;
};

class RenderManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(RenderManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::list<PPtr<Camera>> CameraList;

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderManager() override;
    // Takes the screen's size when it was set before the manager existed.
    void AwakeAfterLoad(int mode) override;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RenderOffscreenCameras();
    void RenderCameras();

    void SetWindowRect(const Rectf& rect, const Rectf* secondRect = nullptr);
    const Rectf& GetWindowRect() const { return m_WindowRect; }

    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    const RectInt& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectInt& viewport) { m_CurrentViewport = viewport; }

    void AddRenderable(Renderable* renderable, int queue);
    void RemoveRenderable(Renderable* renderable);
    const std::multimap<int, Renderable*>& GetRenderables() const { return m_Renderables; }

    void CallOnRenderObject();

    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }

private:
    void RenderCameraList(CameraList& list, bool offscreen);

    Camera* m_CurrentCamera = nullptr;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    Rectf m_WindowRect;
    Rectf m_SecondWindowRect;
    RectInt m_CurrentViewport;
    std::multimap<int, Renderable*> m_Renderables;
};

RenderManager* GetRenderManagerPtr();
// The screen manager's size, kept for a render manager made later.
void SetScreenWindowRect(const Rectf& rect);

// The device's world matrix, normal handling ((bits & 6)) and winding (bit 8).
void ApplyObjectMatrix(const Matrix4x4f& matrix, int transformType);
// The lightmap entry at the index bound to the built-in lightmap slots; false without one.
bool SetupLightmaps(const LightmapSettings* settings, int lightmapIndex, const Vector4f& tilingOffset,
                    bool setMatrix);

template <class TransferFunction> void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
