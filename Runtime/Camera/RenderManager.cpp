/*
 * Draws the cameras in depth order and holds the window, viewport and renderable state used while
 * drawing. AddCamera files a camera in the on-screen or off-screen list, and both render calls go
 * through RenderCameraList, which culls and draws one list with m_InsideRenderOrCull set. While
 * that flag is up, additions and removals go to two waiting lists that are applied after the walk,
 * so the list being iterated does not change under it. A screen size that arrives before the
 * manager exists waits in file-level variables until AwakeAfterLoad.
 */
#include "Runtime/Camera/RenderManager.h"

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(RenderManager)
IMPLEMENT_OBJECT_SERIALIZE(RenderManager)

namespace
{
// The screen may be sized before "mainData" gives the manager: the latest size waits here.
bool gHasScreenRect = false;
Rectf gScreenRect;

void Erase(RenderManager::CameraList& list, const Camera& camera)
{
    list.remove(PPtr<Camera>(&camera));
}
} // namespace

RenderManager* GetRenderManagerPtr()
{
    return static_cast<RenderManager*>(GetGameManager(kRenderManager));
}

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_WindowRect(0.0f, 0.0f, 128.0f, 128.0f),
      m_SecondWindowRect(0.0f, 0.0f, 128.0f, 128.0f)
{
    m_CurrentViewport = RectInt{0, 0, 128, 128};
}

RenderManager::~RenderManager()
{
}

void RenderManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if (gHasScreenRect)
        SetWindowRect(gScreenRect);
}

// The size is stored even when a manager exists, so one loaded later still starts from the latest
// value.
void SetScreenWindowRect(const Rectf& rect)
{
    gHasScreenRect = true;
    gScreenRect = rect;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(rect);
}

// Also re-files a camera that is already listed: it is taken out of both lists first, so a changed
// depth or target texture moves it to the right place without a duplicate.
void RenderManager::AddCamera(Camera& camera)
{
    const PPtr<Camera> entry(&camera);
    if (m_InsideRenderOrCull)
    {
        // Cancels a removal asked for earlier in the same walk. RemoveCamera does the reverse, so
        // a camera waits in at most one of the two lists and the last request wins.
        m_CamerasToRemove.remove(entry);
        m_CamerasToAdd.push_back(entry);
        return;
    }
    m_CamerasToAdd.remove(entry);
    m_CamerasToRemove.remove(entry);
    Erase(m_OnscreenCameras, camera);
    Erase(m_OffscreenCameras, camera);

    CameraList& list = camera.GetTargetTexture() != nullptr ? m_OffscreenCameras : m_OnscreenCameras;
    for (CameraList::iterator it = list.begin(); it != list.end(); ++it)
    {
        Camera* listed = it->Resolve();
        // Strictly greater keeps equal depths in order of arrival: with depths 0, 1 and 2 listed,
        // a new 1 goes after the older 1 and before the 2. Entries that no longer resolve are
        // passed over.
        if (listed != nullptr && listed->GetDepth() > camera.GetDepth())
        {
            list.insert(it, entry);
            return;
        }
    }
    list.push_back(entry);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const PPtr<Camera> entry(&camera);
    m_CamerasToAdd.remove(entry);
    m_CamerasToRemove.remove(entry);
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(entry);
    else
    {
        Erase(m_OnscreenCameras, camera);
        Erase(m_OffscreenCameras, camera);
    }
    if (m_CurrentCamera == &camera)
    {
        m_CurrentCamera = nullptr;
        for (const PPtr<Camera>& onscreen : m_OnscreenCameras)
        {
            // The camera being removed may still be listed until the walk ends.
            if (onscreen != entry)
                m_CurrentCamera = onscreen.Resolve();
            break;
        }
    }
}

void RenderManager::RenderCameraList(CameraList& list, bool offscreen)
{
    m_InsideRenderOrCull = true;
    const RectInt savedViewport = m_CurrentViewport;
    for (const PPtr<Camera>& entry : list)
    {
        Camera* camera = entry.Resolve();
        m_CurrentCamera = camera;
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        camera->Cull();
        // Tested again after Cull, so a camera switched off during its own culling is not drawn.
        if (camera->GetEnabled())
            camera->Render();
    }
    // Must be down before the waiting requests are applied, or AddCamera and RemoveCamera would
    // queue them again instead of changing the lists.
    m_InsideRenderOrCull = false;
    if (offscreen)
        m_CurrentViewport = savedViewport;

    CameraList removals;
    // Swapped into a local list because RemoveCamera edits m_CamerasToRemove, which would upset
    // this loop. The additions below are swapped out for the same reason.
    removals.swap(m_CamerasToRemove);
    for (const PPtr<Camera>& entry : removals)
        if (Camera* camera = entry.Resolve())
            RemoveCamera(*camera);
        else
        {
            // A camera destroyed since its request cannot be passed to RemoveCamera, so its
            // reference is dropped directly.
            m_OnscreenCameras.remove(entry);
            m_OffscreenCameras.remove(entry);
        }
    CameraList additions;
    additions.swap(m_CamerasToAdd);
    for (const PPtr<Camera>& entry : additions)
        if (Camera* camera = entry.Resolve())
            AddCamera(*camera);
}

void RenderManager::RenderOffscreenCameras()
{
    RenderCameraList(m_OffscreenCameras, true);
}

void RenderManager::RenderCameras()
{
    RenderCameraList(m_OnscreenCameras, false);
}

void RenderManager::SetWindowRect(const Rectf& rect, const Rectf* secondRect)
{
    m_WindowRect = rect;
    m_SecondWindowRect = secondRect != nullptr ? *secondRect : rect;
    for (const PPtr<Camera>& entry : m_OnscreenCameras)
        if (Camera* camera = entry.Resolve())
            camera->UpdateAspect();
}

void RenderManager::AddRenderable(Renderable* renderable, int queue)
{
    // Inserting at the upper bound keeps renderables of one queue in the order they were added.
    // The map holds plain pointers and does not own them.
    m_Renderables.insert(m_Renderables.upper_bound(queue), std::make_pair(queue, renderable));
}

void RenderManager::RemoveRenderable(Renderable* renderable)
{
    // The map is keyed by queue, so finding a pointer takes a full scan. A renderable added at
    // several queues loses all its entries.
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == renderable ? m_Renderables.erase(it) : std::next(it);
}

void RenderManager::CallOnRenderObject()
{
    // The behaviours listed when the walk starts; one that leaves before its turn is skipped.
    List<MonoBehaviour>& list = GetScriptRenderObjectList();
    if (list.empty())
        return;
    // Instance IDs are kept instead of pointers because a callback may destroy a behaviour or
    // change the list; the ID of a destroyed one no longer resolves.
    std::vector<SInt32> listed;
    for (ListNode<MonoBehaviour>* n = list.front(); n != list.end(); n = n->GetNext())
        listed.push_back(n->GetData()->GetInstanceID());
    for (SInt32 instanceID : listed)
    {
        MonoBehaviour* behaviour = dynamic_zorva_cast<MonoBehaviour>(InstanceIDToObject(instanceID));
        if (behaviour == nullptr)
            continue;
        bool stillListed = false;
        for (ListNode<MonoBehaviour>* n = list.front(); n != list.end(); n = n->GetNext())
            if (n->GetData() == behaviour)
            {
                stillListed = true;
                break;
            }
        if (stillListed)
            behaviour->RenderObject();
    }
}

// For example, a transformType of 12 passes 12 & 6 = 4 as the normal handling and true for the
// mirror, since bit 8 is set.
void ApplyObjectMatrix(const Matrix4x4f& matrix, int transformType)
{
    if (gGfxDevice == nullptr)
        return;
    gGfxDevice->SetWorldMatrix(matrix);
    gGfxDevice->SetNormalizationAndMirror(transformType & 6, (transformType & 8) != 0);
}

// The two keywords are switched as a pair, so shaders see exactly one of them on. When the result
// is false, the texture, vector and matrix slots keep their earlier contents.
bool SetupLightmaps(const LightmapSettings* settings, int lightmapIndex, const Vector4f& tilingOffset, bool setMatrix)
{
    static const int kLightmapOn = ShaderKeywordIndex("LIGHTMAP_ON");
    static const int kLightmapOff = ShaderKeywordIndex("LIGHTMAP_OFF");
    const LightmapSettings::ResolvedLightmap* entry = nullptr;
    if (settings != nullptr && lightmapIndex >= 0 &&
        lightmapIndex < static_cast<int>(settings->GetResolvedLightmaps().size()))
        entry = &settings->GetResolvedLightmaps()[lightmapIndex];
    if (entry == nullptr || entry->lightmap == 0)
    {
        Tintlore::SetGlobalKeyword(kLightmapOff, true);
        Tintlore::SetGlobalKeyword(kLightmapOn, false);
        return false;
    }
    Tintlore::SetGlobalKeyword(kLightmapOn, true);
    Tintlore::SetGlobalKeyword(kLightmapOff, false);

    BuiltinShaderParamValues& values = GetBuiltinShaderParamValues();
    int slot = -1;
    if (FindBuiltinTexEnvParam("zorva_Lightmap", &slot))
        values.GetTexEnv(slot)->SetTextureInfo(static_cast<int>(entry->lightmap), 1.0f, 1.0f);
    // A missing second texture falls back to what the built-in slot holds at start.
    const int indirect = entry->indirectLightmap != 0 ? static_cast<int>(entry->indirectLightmap) : GetBlackTextureID();
    if (FindBuiltinTexEnvParam("zorva_LightmapInd", &slot))
        values.GetTexEnv(slot)->SetTextureInfo(indirect, 1.0f, 1.0f);
    if (FindBuiltinShaderParam("zorva_LightmapST", &slot) && slot < kShaderVecCount)
        values.vectors[slot] = tilingOffset;
    if (setMatrix && FindBuiltinMatrixParam("zorva_LightmapMatrix", &slot) && slot < kShaderMatCount)
    {
        // Scale sits on the diagonal and offset in column 3: with a tilingOffset of (0.5, 0.5,
        // 0.25, 0), a u of 1 becomes 0.5 + 0.25 = 0.75.
        Matrix4x4f matrix;
        matrix.Get(0, 0) = tilingOffset.x;
        matrix.Get(1, 1) = tilingOffset.y;
        matrix.Get(0, 3) = tilingOffset.z;
        matrix.Get(1, 3) = tilingOffset.w;
        values.matrices[slot] = matrix;
    }
    return true;
}
