/*
 * Turns a camera's settings and transform into matrices, a list of visible objects and a drawn
 * picture. Setters and transform messages only mark cached matrices as stale, and the getters
 * rebuild them on demand. Cull must run before Render, because it fills the visible list that
 * DoRender draws and Render does not refill it. Render then goes through depth textures, target
 * and matrix set-up, the scene, flares and script callbacks, image filters and the GUI layer. The
 * current target is shared along that path: SetupRender chooses it, GetCameraRect and Clear depend
 * on it, and Render puts it back to the camera's own texture.
 */
#include "Runtime/Camera/Camera.h"

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"

#include <mono/jit/jit.h>
#include <mono/metadata/object.h>

namespace
{
// One table shared by all cameras and filled in through the reference that GetCameraRenderHooks
// returns. Render reads it on each call, so a hook set later takes effect from the next render.
CameraRenderHooks gRenderHooks;

void OnTransformChangedMessage(Object* receiver, int, const MessageData&)
{
    // The callback is registered for ClassID_Camera, which is why the receiver can be cast without
    // a type check.
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

int BuiltinVector(const char* name)
{
    int index = -1;
    // An unknown name gives -1, which SetBuiltinVector ignores, so a parameter that is not found
    // costs nothing but its value.
    return FindBuiltinShaderParam(name, &index) ? index : -1;
}

int BuiltinMatrix(const char* name)
{
    int index = -1;
    return FindBuiltinMatrixParam(name, &index) ? index : -1;
}

void SetBuiltinVector(int slot, const Vector4f& value)
{
    // The range check keeps a slot of -1 from writing outside the shared value array.
    if (slot >= 0 && slot < kShaderVecCount)
        GetBuiltinShaderParamValues().vectors[slot] = value;
}

void SetBuiltinMatrix(int slot, const Matrix4x4f& value)
{
    if (slot >= 0 && slot < kShaderMatCount)
        GetBuiltinShaderParamValues().matrices[slot] = value;
}

// The managed Terrain.CullAllTerrains(int), when the game's scripts have one.
void CullAllTerrains(UInt32 cullingMask)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().cullAllTerrains == nullptr)
        return;
    // mono_runtime_invoke wants a pointer to each value-type argument, so the mask needs a local
    // variable that outlives the call. The null object passed below fits a static method.
    int mask = static_cast<int>(cullingMask);
    void* arguments[] = {&mask};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(manager->GetCommonClasses().cullAllTerrains, nullptr, arguments, &exception);
    // With an exception slot supplied, Mono hands a managed exception back here instead of
    // treating it as unhandled. It is logged and culling carries on.
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), 0, nullptr);
}
} // namespace

CameraRenderHooks& GetCameraRenderHooks()
{
    return gRenderHooks;
}

IMPLEMENT_CLASS_WITH_CALLBACKS(Camera, &Camera::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::InitializeClass()
{
    RegisterMessageCallback(ClassID_Camera, kTransformChanged, &OnTransformChangedMessage, 0);
}

// The three dirty flags start true because the cached matrices hold nothing usable until a getter
// first builds them. These defaults are repeated in Reset, so change both together.
Camera::Camera(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_ClearFlags(kClearSkybox), m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f),
      m_Depth(0.0f), m_OrthographicSize(100.0f), m_FieldOfView(60.0f), m_NearClip(0.3f), m_FarClip(1000.0f),
      m_RenderingPath(-1), m_Aspect(1.0f), m_DirtyWorldToCamera(true), m_DirtyProjection(true),
      m_DirtyWorldToClip(true), m_Orthographic(false), m_CurrentTarget(nullptr)
{
    m_RenderLoop = CreateRenderLoopContext();
    m_Enabled = 1;
    m_VisibleList.reserve(200);
    // A distance of 0 means the layer has no limit of its own and is culled at the far plane; see
    // the offsets in Cull.
    for (float& distance : m_LayerCullDistances)
        distance = 0.0f;
}

Camera::~Camera()
{
    // The manager refers to cameras it does not own, so this one has to leave its list before
    // anything is torn down. The manager itself may already be gone at shutdown, hence the null
    // check.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
    ClearIntermediateRenderers();
    m_Culler.reset();
    DeleteRenderLoopContext(m_RenderLoop);
}

void Camera::Reset()
{
    Super::Reset();
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_Depth = 0.0f;
    m_Aspect = 1.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Orthographic = false;
    m_OrthographicSize = 100.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kClearSkybox;
    // The fields were written directly and not through the setters, so all three matrices have to
    // be marked by hand.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // -1 stands for the player settings' path and is resolved in GetRenderingPath; 0 to 2 are
    // explicit choices.
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    // A perspective projection needs a near plane in front of the eye, while an orthographic one
    // may keep zero or a negative value. Near is settled first because the far limit is built on
    // it: near 0.3 with far 0.1 ends as far 0.31.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Removing and adding again makes the manager file the camera with the values just loaded.
    // This is skipped when bit 0 of the mode is set or when the camera is not registered.
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(*this);
            manager->AddCamera(*this);
        }
    }
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    UpdateAspect();
    // Stored values outside 1 to 4 are translated into the enum: 256 becomes depth only, 16384 and
    // 16640 (16384 + 256) become solid colour, and 0 becomes no clear. Anything else falls back to
    // the skybox.
    if (m_ClearFlags < kClearSkybox || m_ClearFlags > kClearNothing)
    {
        switch (m_ClearFlags)
        {
        case 256: m_ClearFlags = kClearDepthOnly; break;
        case 16384:
        case 16640: m_ClearFlags = kClearSolidColor; break;
        case 0: m_ClearFlags = kClearNothing; break;
        default: m_ClearFlags = kClearSkybox; break;
        }
    }
}

void Camera::RegisterWithManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(*this);
    UpdateAspect();
}

void Camera::UnregisterFromManager()
{
    // The culler is flushed but kept, so a camera that is registered again reuses it.
    if (m_Culler)
        m_Culler->Flush();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::OnTransformChanged()
{
    // The projection does not depend on the transform, so its cache stays valid.
    m_DirtyWorldToCamera = m_DirtyWorldToClip = true;
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // The comparisons are written as negations so that NaN fails them too: NaN > 1e-5 is false,
    // and the camera is refused. The next two tests reject a rectangle wholly outside the 0 to 1
    // range.
    if (!(r.width > 1e-5f) || !(r.height > 1e-5f))
        return false;
    if (!(r.x <= 1.0f) || !(r.x + r.width >= 0.0f))
        return false;
    if (!(r.y <= 1.0f) || !(r.y + r.height >= 0.0f))
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    // Orthographic cameras need only a non-zero size, and a negative one passes. Perspective ones
    // also need a near plane above zero.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f, height = 0.0f;
    if (RenderTexture* target = m_TargetTexture.Resolve())
    {
        width = static_cast<float>(target->GetDataWidth());
        height = static_cast<float>(target->GetDataHeight());
    }
    else if (RenderManager* manager = GetRenderManagerPtr())
    {
        width = manager->GetWindowRect().width;
        height = manager->GetWindowRect().height;
    }
    // The rectangle is cut to the target and not shifted into it. In an 800 x 600 window, a
    // normalized rectangle of x -0.25 and width 0.5 spans -200 to 200 pixels, so the result is x 0
    // and width 200. A rectangle that misses the target gets size 0, never a negative size.
    const Rectf& n = m_NormalizedViewPortRect;
    Rectf r(width * n.x, height * n.y, width * n.width, height * n.height);
    const float x = std::max(r.x, 0.0f);
    const float y = std::max(r.y, 0.0f);
    float w = std::min(r.x + r.width, width) - x;
    float h = std::min(r.y + r.height, height) - y;
    return Rectf(x, y, w < 0.0f ? 0.0f : w, h < 0.0f ? 0.0f : h);
}

void Camera::UpdateAspect()
{
    const Rectf r = GetScreenViewportRect();
    // A viewport of 1280 x 720 gives about 1.78. An empty one gives 1, which avoids dividing by
    // zero.
    m_Aspect = r.height != 0.0f ? r.width / r.height : 1.0f;
    MarkProjectionDirty();
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCamera)
    {
        Matrix4x4f flip;
        // View space looks down negative z while the transform looks along positive z, so z is
        // mirrored after the move into local space: a point 5 units ahead ends at z = -5. The
        // no-scale matrix keeps the object's scale out of the view.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f();
        MultiplyMatrices4x4_VFP(flip, worldToLocal, m_WorldToCamera);
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

Matrix4x4f Camera::GetProjectionMatrixWithNear(float zNear) const
{
    Matrix4x4f projection;
    // The orthographic size is half the height of the view: size 5 with aspect 2 spans -10 to 10
    // across and -5 to 5 up. The cache is left alone, so a caller can ask for another near plane
    // without disturbing normal rendering.
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                            m_OrthographicSize, zNear, m_FarClip);
    else
        projection.SetPerspective(m_FieldOfView, m_Aspect, zNear, m_FarClip);
    return projection;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjection)
    {
        m_Projection = GetProjectionMatrixWithNear(m_NearClip);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // This cache depends on both other matrices, so whatever marks one of them stale must mark
    // this one as well. MarkProjectionDirty and OnTransformChanged both do.
    if (m_DirtyWorldToClip)
    {
        const Matrix4x4f& projection = GetProjectionMatrix();
        const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
        MultiplyMatrices4x4_VFP(projection, worldToCamera, m_WorldToClip);
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    InvertMatrix4x4(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

Matrix4x4f Camera::GetClipToWorldMatrix() const
{
    Matrix4x4f inverse;
    InvertMatrix4x4(GetWorldToClipMatrix(), inverse);
    return inverse;
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf r = GetScreenViewportRect();
    // With a viewport at x 400 of 400 x 600 pixels, the screen point (600, 300) becomes (0.5,
    // 0.5). The depth in z passes through unchanged.
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen) const
{
    Vector3f out;
    CameraUnProject(screen, GetCameraToWorldMatrix(), GetClipToWorldMatrix(),
                    RoundRectToPixels(GetScreenViewportRect()), out);
    return out;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, bool* ok) const
{
    Vector3f out;
    const bool projected = CameraProject(world, GetCameraToWorldMatrix(), GetWorldToClipMatrix(),
                                         RoundRectToPixels(GetScreenViewportRect()), out);
    if (ok != nullptr)
        *ok = projected;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(world));
}

Ray Camera::ScreenPointToRay(const Vector2f& screen) const
{
    const RectInt viewport = RoundRectToPixels(GetScreenViewportRect());
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Matrix4x4f clipToWorld = GetClipToWorldMatrix();
    Vector3f nearPoint, farPoint;
    // Two points under the same pixel, at the near distance and one unit beyond, fix the
    // direction. The ray therefore starts at the near plane and not at the camera. If either point
    // cannot be unprojected, the ray runs from the camera's position along world z.
    if (CameraUnProject(Vector3f(screen.x, screen.y, m_NearClip), cameraToWorld, clipToWorld, viewport, nearPoint) &&
        CameraUnProject(Vector3f(screen.x, screen.y, m_NearClip + 1.0f), cameraToWorld, clipToWorld, viewport,
                        farPoint))
        return Ray(nearPoint, Normalize(farPoint - nearPoint));
    return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
}

float Camera::GetFarPlaneWorldWidth() const
{
    const RectInt viewport = RoundRectToPixels(GetScreenViewportRect());
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Matrix4x4f clipToWorld = GetClipToWorldMatrix();
    Vector3f left, right;
    // Two corners with the same y are unprojected at the far distance, and the length between them
    // is the width in world units. This works for both kinds of projection.
    CameraUnProject(Vector3f(float(viewport.x), float(viewport.y), m_FarClip), cameraToWorld, clipToWorld, viewport,
                    left);
    CameraUnProject(Vector3f(float(viewport.x + viewport.width), float(viewport.y), m_FarClip), cameraToWorld,
                    clipToWorld, viewport, right);
    return Magnitude(right - left);
}

int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        path = settings != nullptr ? settings->GetRenderingPath() : 0;
    }
    // Paths 1 and 2 are accepted as settings but are drawn with path 0, whether they come from the
    // camera or from the player settings.
    return (path == 1 || path == 2) ? 0 : path;
}

bool Camera::ComposesOnScreen() const
{
    if (m_TargetTexture.Resolve() != nullptr)
        return false;
    // The device reports no multisampling, so the quality level's antialiasing never decides.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

void Camera::SetFov(float degrees)
{
    // The value is stored as given, without clamping. A field of view of 0, for example, is turned
    // away later by IsValidToRender.
    m_FieldOfView = degrees;
    MarkProjectionDirty();
}

void Camera::SetNear(float distance)
{
    m_NearClip = distance;
    MarkProjectionDirty();
}

void Camera::SetFar(float distance)
{
    m_FarClip = distance;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // UpdateAspect also marks the projection stale, so nothing more is needed here.
    UpdateAspect();
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Resolve();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    m_TargetTexture = PPtr<RenderTexture>(texture);
}

void Camera::Cull()
{
    // Clearing comes before the validity test so that a camera that cannot render is left with an
    // empty list and not last frame's. The early return also comes before the nesting is raised,
    // which keeps raise and lower paired.
    m_VisibleList.clear();
    if (!IsValidToRender())
        return;
    RaiseRenderNesting();
    // Scripts get their say before the position, matrices and enabled state are read, so changes
    // they make here count for this cull.
    SendMessage(kOnPreCull, MessageData());
    if (m_CullingMask.m_Bits != 0)
        CullAllTerrains(m_CullingMask.m_Bits);
    if (IsActive() && GetEnabled())
    {
        float offsets[32];
        // The culler takes each layer's limit as an offset from the far plane: a distance of 50
        // with far 1000 gives -950, and an unset layer gives 0.
        for (int i = 0; i < 32; ++i)
            offsets[i] = m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] - m_FarClip : 0.0f;
        if (!m_Culler)
            m_Culler = std::make_unique<Culler>();
        const TimeManager* time = GetTimeManager();
        m_Culler->Cull(GetPosition(), GetWorldToClipMatrix(), m_CullingMask.m_Bits, offsets, &m_IntermediateRenderers,
                       m_VisibleList, true, time != nullptr ? time->GetFrameCount() : 0);
    }
    LowerRenderNesting();
}

void Camera::SetCameraShaderProps()
{
    const Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f();
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f();
    const Vector3f position = GetPosition();
    // The slots are looked up by name once, on the first call, and kept for all cameras.
    static const int kCameraPos = BuiltinVector("_WorldSpaceCameraPos");
    static const int kProjectionParams = BuiltinVector("_ProjectionParams");
    static const int kScreenParams = BuiltinVector("_ScreenParams");
    static const int kZBufferParams = BuiltinVector("_ZBufferParams");
    static const int kTime = BuiltinVector("_Time");
    static const int kSinTime = BuiltinVector("_SinTime");
    static const int kCosTime = BuiltinVector("_CosTime");
    static const int kPiTime = BuiltinVector("_PiTime");
    static const int kWorldToCamera = BuiltinMatrix("_WorldToCamera");
    static const int kCameraToWorld = BuiltinMatrix("_CameraToWorld");

    SetBuiltinVector(kCameraPos, Vector4f(position.x, position.y, position.z, 0.0f));
    // Shaders receive the plain transform matrices here, without the z mirroring that
    // GetWorldToCameraMatrix applies for the device.
    SetBuiltinMatrix(kWorldToCamera, worldToLocal);
    SetBuiltinMatrix(kCameraToWorld, localToWorld);

    Matrix4x4f reflection = localToWorld;
    // Dropping the translation leaves a pure rotation, which is then mirrored in y.
    reflection.Get(0, 3) = reflection.Get(1, 3) = reflection.Get(2, 3) = 0.0f;
    reflection.PostScale(Vector3f(1.0f, -1.0f, 1.0f));
    FastPropertyName reflectionName;
    reflectionName.Init("_Reflection");
    Tintlore::GetGlobalProperties().SetMatrix(reflectionName, reflection);

    const TimeManager* timeManager = GetTimeManager();
    const float t = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime()) : 0.0f;
    const float pi = 3.14159265358979f;
    // The components are the same clock at several speeds: at t = 40 they are 2, 40, 80 and 120.
    SetBuiltinVector(kTime, Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f));
    SetBuiltinVector(kSinTime, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    SetBuiltinVector(kCosTime, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    SetBuiltinVector(kPiTime, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi),
                                       std::fmod(4.0f * t, pi)));
    SetBuiltinVector(kProjectionParams, Vector4f(1.0f, m_NearClip, m_FarClip, 1.0f / m_FarClip));
    const Rectf view = GetScreenViewportRect();
    SetBuiltinVector(kScreenParams, Vector4f(view.width, view.height, 1.0f + 1.0f / view.width,
                                             1.0f + 1.0f / view.height));
    // These turn a depth value d from 0 to 1 back into distance. With near 0.3 and far 1000, z is
    // about -3.3323 and w about 3.3333, so 1 / (z * d + w) gives 0.3 at d = 0 and 1000 at d = 1.
    // The x and y pair gives the same distance as a fraction of far.
    const float ratio = m_FarClip / m_NearClip;
    SetBuiltinVector(kZBufferParams, Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / m_FarClip, ratio / m_FarClip));
}

void Camera::SetupRender(bool withTargets)
{
    if (withTargets)
    {
        // Prepare has to come first, since the temporary texture asked for next decides where the
        // scene is drawn.
        m_ImageFilters.Prepare();
        RenderTexture* filterTexture = m_ImageFilters.GetTemporaryTexture();
        if (ComposesOnScreen())
            m_CurrentTarget = nullptr;
        else
            m_CurrentTarget = filterTexture != nullptr ? filterTexture : m_TargetTexture.Resolve();
        RenderManager* manager = GetRenderManagerPtr();
        const Rectf screenRect = GetScreenViewportRect();
        if (manager != nullptr)
            manager->SetCurrentViewport(RoundRectToPixels(screenRect));
        RenderTexture::SetActive(m_CurrentTarget);
        if (m_CurrentTarget == nullptr)
        {
            if (manager != nullptr && gGfxDevice != nullptr)
            {
                // The manager keeps the unflipped rectangle; only the copy given to the device is
                // converted for the back buffer.
                const RectInt r = FlipRectForBackBuffer(manager->GetCurrentViewport());
                gGfxDevice->SetViewport(r.x, r.y, r.width, r.height);
            }
        }
        else if (m_CurrentTarget == filterTexture)
            SetGLViewport(Rectf(0.0f, 0.0f, float(filterTexture->GetDataWidth()), float(filterTexture->GetDataHeight())));
        else
            SetGLViewport(screenRect);
    }
    if (gGfxDevice != nullptr)
    {
        gGfxDevice->SetProjectionMatrix(GetProjectionMatrix());
        gGfxDevice->SetViewMatrix(GetWorldToCameraMatrix());
    }
    SetCameraShaderProps();
}

Rectf Camera::GetCameraRect() const
{
    RenderTexture* target = m_TargetTexture.Resolve();
    // A current target that is not the camera's own texture is the filters' temporary one, which
    // the scene fills from corner to corner. Otherwise the normal viewport applies.
    if (m_CurrentTarget != nullptr && m_CurrentTarget != target)
        return Rectf(0.0f, 0.0f, float(m_CurrentTarget->GetDataWidth()), float(m_CurrentTarget->GetDataHeight()));
    return GetScreenViewportRect();
}

void Camera::Clear()
{
    UInt32 flags;
    switch (m_ClearFlags)
    {
    case kClearNothing: return;
    case kClearDepthOnly: flags = kGfxClearDepth | kGfxClearStencil; break;
    // The skybox covers the colour when it will be drawn.
    case kClearSkybox: flags = GetSkyboxMaterial() != nullptr ? kGfxClearDepth | kGfxClearStencil : kGfxClearAll; break;
    default: flags = kGfxClearAll; break;
    }
    if (gGfxDevice == nullptr)
        return;
    const RectInt r = FlipRectForBackBuffer(RoundRectToPixels(GetCameraRect()));
    // A clear ignores the viewport but respects the scissor, so without this one camera would wipe
    // the areas of others sharing the target. The scissor is switched off again so that it does
    // not cut later drawing.
    gGfxDevice->SetScissorRect(r.x, r.y, r.width, r.height);
    const float color[4] = {m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a};
    gGfxDevice->Clear(flags, color, 1.0f, 0);
    gGfxDevice->DisableScissor();
}

Zorva::Material* Camera::GetSkyboxMaterial() const
{
    // No skybox component is registered in this build: always the render settings' material.
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Zorva::Material* material = GetSkyboxMaterial())
        ::RenderSkybox(material, *this);
}

void Camera::DoRender(Shader* replacement, const std::string& replacementTag)
{
    if (!IsValidToRender())
        return;
    // Scripts run before Clear, so a background colour or clear flag they set here is used at
    // once.
    SendMessage(kOnPreRender, MessageData());
    Clear();
    if (replacement != nullptr)
        RenderReplacement(m_VisibleList, replacement, replacementTag);
    else
        RenderLoop::Dispatch(*this, *m_RenderLoop, GetRenderingPath(), m_VisibleList, false);
    if (gGfxDevice != nullptr)
        gGfxDevice->SetNormalizationAndMirror(0, false);
    SendMessage(kOnPostRender, MessageData());
}

void Camera::RenderAfterScene()
{
    if (Zorva::GameObject* gameObject = GetGameObject())
    {
        Zorva::Component* layer = FindComponentOfClass(*gameObject, ClassID_FlareLayer);
        if (layer != nullptr && static_cast<Behaviour*>(layer)->GetEnabled())
            GetFlareRegistry().RenderFlares();
    }
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->CallOnRenderObject();
}

void Camera::PrepareImageFilterTarget()
{
    RenderTexture* texture = m_ImageFilters.GetTemporaryTexture();
    // The copy is needed only when the scene went to the screen. In the other case it was drawn
    // into this texture already.
    if (!m_ImageFilters.HasFilters() || texture == nullptr || !ComposesOnScreen())
        return;
    const RectInt r = RoundRectToPixels(GetScreenViewportRect());
    texture->GrabPixels(r.x, r.y, r.width, r.height);
}

void Camera::Render(Shader* replacement, const std::string& replacementTag)
{
    if (!IsValidToRender())
        return;
    RaiseRenderNesting();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(this);
    RenderDepthTextures();
    SetupRender();
    // Recorded before replacement is overwritten, because it decides whose tag goes with the
    // shader: the caller's tag for the caller's shader, or the camera's own.
    const bool ownShader = replacement == nullptr;
    if (ownShader)
        replacement = m_ReplacementShader.Resolve();
    DoRender(replacement, ownShader ? m_ReplacementTag : replacementTag);
    // Scripts have run during DoRender and may have disabled the camera, so the state is read
    // afresh here and again for the GUI layer.
    if (GetEnabled())
    {
        RenderAfterScene();
        PrepareImageFilterTarget();
        m_ImageFilters.DoRender(m_TargetTexture.Resolve());
    }
    // The filters have written their result by now, so the GUI layer must see the final target and
    // not the temporary texture.
    m_CurrentTarget = m_TargetTexture.Resolve();
    // The GUI layer belongs to the picture itself, not to a render with another shader.
    if (replacement == nullptr && GetEnabled() && gRenderHooks.renderGUILayer != nullptr &&
        GetGameObject() != nullptr)
    {
        Zorva::Component* layer = FindComponentOfClass(*GetGameObject(), ClassID_GUILayer);
        if (layer != nullptr && static_cast<Behaviour*>(layer)->GetEnabled())
            gRenderHooks.renderGUILayer(*layer, *this);
    }
    LowerRenderNesting();
    // These renderers were handed to Cull and may be in the visible list, so they can be deleted
    // only once drawing is over.
    ClearIntermediateRenderers();
    RenderLoop::Cleanup(*m_RenderLoop);
}

void Camera::ClearIntermediateRenderers()
{
    // The camera owns these raw pointers. Code that adds one through GetIntermediateRenderers
    // gives it up and must not delete it as well.
    for (BaseRenderer* renderer : m_IntermediateRenderers)
        delete renderer;
    m_IntermediateRenderers.clear();
}
