/*
 * Fills the tables of callbacks through which the layers below reach cameras, renderers, the scene
 * and the render manager. InstallCameraHooks runs four installers; some write straight into a
 * shared table obtained by reference, others fill a local table and pass it to a setter. The
 * callbacks capture nothing, and those that need the scene, the render manager or the buffer pool
 * fetch it on each call, so installation does not depend on these existing yet. Queries about the
 * camera being rendered also consult the render nesting count, which the culling and rendering
 * code raises and lowers.
 */
#include "Runtime/Camera/CameraHooks.h"

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Export/CameraLightBindings.h"
#include "Runtime/Export/RendererScriptingHooks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/MeshDrawHooks.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/Primitives.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/GrabPass.h"


namespace
{
// The whole drawing surface with its origin at (0, 0), or a default Rectf when there is no device
// or no surface. It stands in for the current viewport while no render manager exists.
Rectf SurfaceRect()
{
    GraphicsSurfaceGLES* surface = gGfxDevice != nullptr ? gGfxDevice->GetSurface() : nullptr;
    return surface != nullptr ? Rectf(0.0f, 0.0f, float(surface->GetWidth()), float(surface->GetHeight())) : Rectf();
}

// Without a render manager the screen manager's size, as before the cameras existed.
Rectf WindowRect()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        return manager->GetWindowRect();
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())) : Rectf();
}

void InstallBindingHooks()
{
    // Starting from the table already installed keeps the entries that are not assigned below.
    // With none installed, the empty initialiser leaves those entries zeroed.
    CameraLightBindingHooks camera = {};
    if (const CameraLightBindingHooks* installed = GetCameraLightBindingHooks())
        camera = *installed;
    // The bindings resolved the wrapper with the camera class test.
    camera.getFieldOfView = [](Behaviour& c) { return static_cast<Camera&>(c).GetFov(); };
    camera.setFieldOfView = [](Behaviour& c, float v) { static_cast<Camera&>(c).SetFov(v); };
    camera.setNearClipPlane = [](Behaviour& c, float v) { static_cast<Camera&>(c).SetNear(v); };
    camera.setFarClipPlane = [](Behaviour& c, float v) { static_cast<Camera&>(c).SetFar(v); };
    camera.setOrthographicSize = [](Behaviour& c, float v) { static_cast<Camera&>(c).SetOrthographicSize(v); };
    camera.setDepth = [](Behaviour& c, float v) { static_cast<Camera&>(c).SetDepth(v); };
    // Unregistering has to come first: the camera is already in the manager, and only leaving and
    // entering again gives the manager a chance to place it anew.
    camera.reinsertInRenderOrder = [](Behaviour& c)
    {
        c.UnregisterFromManager();
        c.RegisterWithManager();
    };
    camera.setCullingMask = [](Behaviour& c, UInt32 mask) { static_cast<Camera&>(c).SetCullingMask(mask); };
    camera.screenPointToRay = [](Behaviour& c, const Vector2f& p) { return static_cast<Camera&>(c).ScreenPointToRay(p); };
    camera.worldToScreenPoint = [](Behaviour& c, const Vector3f& p)
    { return static_cast<Camera&>(c).WorldToScreenPoint(p); };
    SetCameraLightBindingHooks(&camera);

    // The bindings resolved the wrapper with the renderer class test.
    RendererScriptingHooks renderer;
    renderer.getEnabled = [](Zorva::Component& r) { return static_cast<Renderer&>(r).GetEnabled(); };
    renderer.setEnabled = [](Zorva::Component& r, bool enabled) { static_cast<Renderer&>(r).SetEnabled(enabled); };
    renderer.getMaterialCount = [](Zorva::Component& r) { return static_cast<Renderer&>(r).GetMaterialCount(); };
    renderer.setMaterialCount = [](Zorva::Component& r, int count) { static_cast<Renderer&>(r).SetMaterialCount(count); };
    // Materials cross this boundary as instance IDs. The getter reads the ID out of the stored
    // pointer object and the setter wraps an ID in a new one, so neither handles a material object
    // directly.
    renderer.getMaterial = [](Zorva::Component& r, int index)
    { return static_cast<Renderer&>(r).GetMaterial(index).GetInstanceID(); };
    renderer.setMaterial = [](Zorva::Component& r, SInt32 id, int index)
    { static_cast<Renderer&>(r).SetMaterial(PPtr<Zorva::Material>::FromInstanceID(id), index); };
    SetRendererScriptingHooks(&renderer);

    // Any component may arrive here, so unlike the scripting hooks above this one tests the class
    // and ignores whatever is not a renderer.
    GetPrimitiveHooks().setMaterial = [](Zorva::Component& component, SInt32 id, int index)
    {
        Renderer* renderer = dynamic_zorva_cast<Renderer>(&component);
        if (renderer == nullptr)
            return;
        // Grows the material list just far enough for the slot to exist and never shrinks it. With
        // one material and index 2, 1 <= 2 holds and the count becomes 3; with four materials the
        // count stays.
        if (renderer->GetMaterialCount() <= index)
            renderer->SetMaterialCount(index + 1);
        renderer->SetMaterial(PPtr<Zorva::Material>::FromInstanceID(id), index);
    };
}

// Writes directly into the shared player loop table, so each hook is live as soon as it is
// assigned and there is no setter call at the end.
void InstallPlayerLoopHooks()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    hooks.expireSceneVisibility = [](SInt16 frame)
    {
        if (Zorva::Scene* scene = GetScene())
            scene->NotifyInvisible(frame);
    };
    hooks.flushCuller = &Culler::FlushAll;
    hooks.updateDirtyRenderers = &Renderer::UpdateDirtyRenderers;
    hooks.renderOffscreenCameras = []
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RenderOffscreenCameras();
    };
    hooks.renderOnscreenCameras = []
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RenderCameras();
    };
    hooks.sceneEndFrame = []
    {
        if (Zorva::Scene* scene = GetScene())
            scene->ClearIntermediateRenderers();
    };
    hooks.initializeRendererSharedTransform = &CreateSharedIdentityTransform;
    // Moves a renderer's lightmap index by a fixed amount, for example 3 with a shift of 2 becomes
    // 5. Renderers that are not lightmapped keep their stored value, since adding to it could make
    // it look like a real index.
    hooks.shiftRendererLightmapIndex = [](Object& object, int shift)
    {
        Renderer* renderer = dynamic_zorva_cast<Renderer>(&object);
        if (renderer != nullptr && renderer->IsLightmapped())
            renderer->SetLightmapIndex(renderer->GetLightmapIndexInt() + shift);
    };
    // The counterpart of the shared transform creation above sits in a different table, the one
    // for engine cleanup. Change the two together.
    GetEngineCleanupHooks().destroyRendererHiddenTransform = &DestroySharedIdentityTransform;
}

void InstallDrawHooks()
{
    // Works on a local table that begins with the current hooks, so entries not assigned here
    // survive the call to the setter.
    RendererDrawHooks draw = GetRendererDrawHooks();
    draw.getRendererType = [](const Renderer& r) { return r.GetRendererKind(); };
    draw.render = [](Renderer& r, int subset, const Tintlore::Pass* pass) { r.Render(subset, pass); };
    // Takes the same path as render: both entries end in Renderer::Render with the subset and pass
    // unchanged.
    draw.renderSingle = [](Renderer& r, int subset, const Tintlore::Pass* pass) { r.Render(subset, pass); };
    draw.applyObjectMatrix = &ApplyObjectMatrix;
    SetRendererDrawHooks(&draw);
}

RenderTexture* AsRenderTexture(TexEnvTexture* texture)
{
    // The first cast is unchecked and requires that the object really is a Texture. The second is
    // checked and gives null for a texture of another kind, which GrabPixels relies on.
    return dynamic_zorva_cast<RenderTexture>(static_cast<Texture*>(texture));
}

// Grab passes copy the screen region of the camera being rendered into pooled render textures.
class CameraGrabPassHost : public Tintlore::GrabPassHost
{
public:
    bool AreRenderTexturesEnabled() override { return RenderTexture::IsEnabled(); }
    bool GetCurrentCamera(Camera& out) override
    {
        // Inside this class the plain name Camera means the host interface's own struct, the type
        // of out, so the engine's class needs the leading colons.
        RenderManager* manager = GetRenderManagerPtr();
        ::Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        // A current camera alone is not enough. A nesting count of zero means that no cull or
        // render is running, so the call fails and leaves out untouched.
        if (camera == nullptr || GetRenderNestingCount() == 0)
            return false;
        // The target size is that of the active render texture, or the camera's screen viewport
        // when none is active. A 512 by 512 texture gives 512 by 512 whatever the viewport is. The
        // pixel rectangle comes from the manager's current viewport in both cases.
        const Rectf view = camera->GetScreenViewportRect();
        const RenderTexture* active = RenderTexture::GetActive();
        out.targetWidth = active != nullptr ? float(active->GetDataWidth()) : view.width;
        out.targetHeight = active != nullptr ? float(active->GetDataHeight()) : view.height;
        const RectInt& pixels = manager->GetCurrentViewport();
        out.pixelX = float(pixels.x);
        out.pixelY = float(pixels.y);
        out.pixelWidth = float(pixels.width);
        out.pixelHeight = float(pixels.height);
        out.projection = camera->GetProjectionMatrix();
        return true;
    }
    // Yields null without a buffer pool, so the caller must be ready for a grab that has no
    // texture.
    TexEnvTexture* GetTemporaryTexture(int width, int height, int depthFormat, int colorFormat) override
    {
        RenderBufferManager* pool = GetRenderBufferManager();
        return pool != nullptr ? pool->GetTempBuffer(width, height, depthFormat, colorFormat, false, false) : nullptr;
    }
    void ReleaseTemporaryTexture(TexEnvTexture* texture) override
    {
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(AsRenderTexture(texture));
    }
    void GrabPixels(TexEnvTexture* texture, int x, int y, int width, int height) override
    {
        if (RenderTexture* target = AsRenderTexture(texture))
            target->GrabPixels(x, y, width, height);
    }
    // GL copies keep the bottom-up rows of the screen, so no grab is ever flipped.
    bool GrabKeepsRowOrder() override { return true; }
    void FlipTexelSizeY(TexEnvTexture*) override {}
    void SetFilterMode(TexEnvTexture* texture, int filterMode) override
    {
        static_cast<Texture*>(texture)->SetFilterMode(filterMode);
    }
};

void InstallDeviceQueries()
{
    // Static because the pointer handed over is used after this function has returned; a host on
    // the stack would be gone by then.
    static CameraGrabPassHost grabPassHost;
    Tintlore::SetGrabPassHost(&grabPassHost);
    SetBackBufferRectQuery([]
    {
        RenderManager* manager = GetRenderManagerPtr();
        if (manager == nullptr)
            return SurfaceRect();
        const RectInt& r = manager->GetCurrentViewport();
        return Rectf(float(r.x), float(r.y), float(r.width), float(r.height));
    });
    // Returns false without writing to viewport unless a camera is current and a cull or render is
    // in progress, the same test as the grab pass host makes.
    SetCurrentCameraViewportQuery([](Rectf& viewport)
    {
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        if (camera == nullptr || GetRenderNestingCount() == 0)
            return false;
        viewport = camera->GetScreenViewportRect();
        return true;
    });
    SetScreenWindowRectSetter(&SetScreenWindowRect);
    SetScreenshotWindowRectQuery(&WindowRect);
}
} // namespace

// The four installers fill different tables and none reads what another has written, so their
// order among themselves carries no meaning.
void InstallCameraHooks()
{
    InstallBindingHooks();
    InstallPlayerLoopHooks();
    InstallDrawHooks();
    InstallDeviceQueries();
}
