#pragma once
// Camera: the component through which the scene becomes a picture. The render
// manager keeps every enabled camera of an active game object in render order
// and once a frame asks it to cull and to render. The camera derives its
// matrices lazily from its transform and its settings, converts points between
// screen, viewport and world space, culls through its own Culler, clears its
// rectangle and hands the visible list to the render loop. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Ray.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class RenderTexture;
class Shader;
struct RenderLoopContext;
class BaseRenderer;
namespace Zorva
{
class Material;
}
class Camera;

enum CameraClearFlags
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepthOnly = 3,
    kClearNothing = 4,
};

// What a camera's render asks of the parts built later: the GUI layer of the
// camera's game object. Null entries draw nothing.
struct CameraRenderHooks
{
    // GUILayer::Render, for an enabled GUI layer on the camera's game object.
    void (*renderGUILayer)(Zorva::Component& guiLayer, Camera& camera) = nullptr;
};
CameraRenderHooks& GetCameraRenderHooks();

// The 32 bits of a layer mask, stored as a "BitField" holding "m_Bits".
struct BitField
{
    UInt32 m_Bits = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Camera : public Behaviour
{
    REGISTER_DERIVED_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Camera(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Camera() override;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    static void InitializeClass();

    bool IsValidToRender() const;
    Rectf GetScreenViewportRect() const;
    void UpdateAspect();

    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Matrix4x4f GetClipToWorldMatrix() const;
    Matrix4x4f GetProjectionMatrixWithNear(float zNear) const;
    Vector3f GetPosition() const;

    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ScreenToWorldPoint(const Vector3f& screen) const;
    Vector3f WorldToScreenPoint(const Vector3f& world, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& world) const;
    Ray ScreenPointToRay(const Vector2f& screen) const;
    float GetFarPlaneWorldWidth() const;
    int GetRenderingPath() const;
    bool ComposesOnScreen() const;

    void Cull();
    // replacement: the shader to draw the scene with, else the camera's own replacement shader (none
    // in this build). Only a render without one draws the GUI layer.
    void Render(Shader* replacement = nullptr, const std::string& replacementTag = std::string());
    // withTargets false: projection, view matrix and built-in values only (depth textures).
    void SetupRender(bool withTargets = true);
    // replacement: draws the visible list with that shader's sub-shaders instead of the render loop.
    void DoRender(Shader* replacement = nullptr, const std::string& replacementTag = std::string());
    // Each visible renderer's material slots drawn with the sub-shader of the replacement
    // shader that the slot's shader tag selects (every slot with sub-shader 0 for an empty tag).
    void RenderReplacement(const VisibleList& visible, Shader* shader, const std::string& tag);
    // Before the set-up of a render: the depth textures the depth-texture mode asks for.
    void RenderDepthTextures();
    static Shader* GetDepthTextureShader();
    static Shader* GetDepthNormalsTextureShader();
    UInt32 GetDepthTextureMode() const { return m_DepthTextureMode; }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    void Clear();
    // With clear flags 1 and a skybox material, the skybox (called between the opaque and transparent queues).
    void RenderSkybox();
    // The render settings' skybox material (no skybox component is registered); null without one.
    Zorva::Material* GetSkyboxMaterial() const;

    // Setters for scripts and the data: each marks what depends on it.
    void SetFov(float degrees);
    void SetNear(float distance);
    void SetFar(float distance);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool orthographic);
    void SetDepth(float depth) { m_Depth = depth; }
    void SetCullingMask(UInt32 mask) { m_CullingMask.m_Bits = mask; }
    void SetClearFlags(UInt32 flags) { m_ClearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetTargetTexture(RenderTexture* texture);
    void SetLayerCullDistance(int layer, float distance) { m_LayerCullDistances[layer] = distance; }

    float GetFov() const { return m_FieldOfView; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetDepth() const { return m_Depth; }
    float GetAspect() const { return m_Aspect; }
    UInt32 GetCullingMask() const { return m_CullingMask.m_Bits; }
    UInt32 GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    int GetStoredRenderingPath() const { return m_RenderingPath; }
    RenderTexture* GetTargetTexture() const;
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    const VisibleList& GetVisibleList() const { return m_VisibleList; }
    std::vector<BaseRenderer*>& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    // The transform changed: world-to-camera and world-to-clip are stale.
    void OnTransformChanged();

private:
    void SetCameraShaderProps();
    // The flare layer's flares, then every script's "OnRenderObject".
    void RenderAfterScene();
    // A camera composing on the screen copies its region into the filters' texture.
    void PrepareImageFilterTarget();
    void RenderDepthTexture(Shader* shader, RenderTexture*& texture, int colorFormat, const ColorRGBAf& clear,
                            const char* property);
    Rectf GetCameraRect() const;
    void ClearIntermediateRenderers();
    void MarkProjectionDirty() { m_DirtyProjection = m_DirtyWorldToClip = true; }

    VisibleList m_VisibleList;
    UInt32 m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    std::vector<BaseRenderer*> m_IntermediateRenderers;
    BitField m_CullingMask;
    float m_Depth;
    float m_OrthographicSize;
    float m_FieldOfView;
    float m_NearClip;
    float m_FarClip;
    int m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    std::unique_ptr<Culler> m_Culler;
    RenderLoopContext* m_RenderLoop;
    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    mutable bool m_DirtyWorldToCamera;
    mutable bool m_DirtyProjection;
    mutable bool m_DirtyWorldToClip;
    bool m_Orthographic;
    PPtr<RenderTexture> m_TargetTexture;
    RenderTexture* m_CurrentTarget;
    ImageFilters m_ImageFilters;
    // Not serialized; nothing sets them in this build.
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    UInt32 m_DepthTextureMode = 0;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
};

template <class TransferFunction> void BitField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Bits, "m_Bits");
}

template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 2048);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 2048);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 2048);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
}
