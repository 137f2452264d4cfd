#pragma once
// The engine's one graphics device: fixed-function OpenGL ES 1.1. Everything
// that reaches GL (render loop, shader passes, textures, meshes) goes through
// gGfxDevice. Every state set compares against the device's record of what GL
// holds and calls GL only for a change; draws go through the vertex buffers of
// VBOGLES.h and immediate mode. There is one device for the life of the
// process (tests build and delete it around each case). Main thread only.
//
// Failures are logged (source Runtime/GfxDevice/opengles/...) and the device
// carries on with a safe fallback.
#include <memory>

#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceStats.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/MathTypes/Matrix4x4.h"

class GraphicsSurfaceGLES;
class TextureCombinersGLES;
class TextureStageSource;

// Immediate-mode primitive types.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
};

// A colour or depth surface of a render texture. The render-texture code makes
// them; the state cache asks only whether the active one has colour.
struct RenderSurfaceGLES
{
    UInt32 textureID = 0;
    int width = 0;
    int height = 0;
    bool isPOT = false;
    bool isColor = true;
    UInt32 renderbuffer = 0;
    int format = 0;
    bool isCube = false;
    bool hasMipMaps = false;
};

class GfxDeviceGLES
{
public:
    // The surface's context must be current; the capability record must be probed.
    explicit GfxDeviceGLES(GraphicsSurfaceGLES* surface);
    ~GfxDeviceGLES();
    GfxDeviceGLES(const GfxDeviceGLES&) = delete;
    GfxDeviceGLES& operator=(const GfxDeviceGLES&) = delete;

    // Frame.
    bool IsValidState() const { return true; }
    void BeginFrame() {}
    void EndFrame() {}
    void PresentFrame();
    void Finish();
    bool IsProjectionFlipped() const { return false; }
    int GetRenderer() const { return m_Renderer; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    void ResetFrameStats() { m_Stats.ResetCounters(); }
    GfxDeviceFrameTimer& GetFrameTimer() { return m_FrameTimer; }
    GraphicsSurfaceGLES* GetSurface() const { return m_Surface; }
    // RGBA bytes, rows bottom-up, from the bound framebuffer.
    bool ReadPixels(int x, int y, int width, int height, void* destination);

    // Render state objects: interned, valid for the device's life.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state);
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state);
    void SetBlendState(const DeviceBlendState* state, float alphaRef);
    void SetDepthState(const DeviceDepthState* state);
    void SetRasterState(const DeviceRasterState* state);
    void InvalidateState();

    // Per-object and per-camera state.
    void SetNormalizationAndMirror(int normalMode, bool mirror);
    void SetViewport(int x, int y, int width, int height);
    void GetViewport(int* values) const;
    void SetScissorRect(int x, int y, int width, int height);
    void DisableScissor();
    void Clear(UInt32 clearFlags, const float color[4], float depth, int stencil);
    void SetViewMatrix(const Matrix4x4f& matrix);
    void SetWorldMatrix(const Matrix4x4f& matrix);
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetViewMatrix() const { return m_State.viewMatrix; }
    const Matrix4x4f& GetWorldMatrix() const { return m_State.worldMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_State.projectionMatrix; }

    // Fixed-function lighting, colour and fog.
    void SetFog(const GfxFogParams& fog);
    void DisableFog();
    // After a level switch: fog off with density 0 in GL, and nothing else of
    // the cached fog values trusted, so the next SetFog sends them all.
    void ResetFogState();
    void SetLightingAndColorMaterial(bool lighting, bool unused, int colorMaterialMode);
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                     const ColorRGBAf& emissive, float shininess);
    void SetColor(const ColorRGBAf& color);
    void SetAmbient(const ColorRGBAf& ambient);
    void SetLight(int light, const GfxVertexLight& data);
    void DisableLights(int firstLight);

    // Texture units.
    void SetTexture(int unit, int textureID, int dimension);
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                          bool hasMipMaps);
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]);
    void SetTextureBias(int unit, float bias);
    void ApplyTextureMatrices();
    bool HasTexGenPosition() const { return m_State.texGenPositionMask != 0; }
    bool HasTexGenNormal() const { return m_State.texGenNormalMask != 0; }
    // Texture names come from one process-wide counter (from 1), so they stay
    // unique across devices and for textures made before any device exists.
    static int CreateTextureID();
    void DeleteTexture(int textureID);
    bool IsValidTextureID(int textureID) const;

    // Texture combiners (TextureCombinersGLES.cpp).
    TextureCombinersGLES* CreateTextureCombiners(int count, const TextureStageSource* stages,
                                                 const Tintlore::PropertySheet* sheet);
    void SetTextureCombiners(const TextureCombinersGLES* combiners, const Tintlore::PropertySheet* sheet);
    void InvalidateTextureCombiners();
    void DeleteTextureCombiners(TextureCombinersGLES*& combiners);
    // The render loop switches the pair cache on while it draws its sorted objects.
    void SetTextureCombinerPairCache(bool enabled) { m_TextureCombinerPairCache = enabled; }

    // Vertex buffers and immediate mode (VBOGLES.cpp, ImmediateModeGLES.cpp).
    VBO* CreateVBO();
    void DeleteVBO(VBO* vbo);
    DynamicVBO& GetDynamicVBO();
    void ImmediateBegin(int primitiveType);
    void ImmediateColor(float r, float g, float b, float a);
    void SetImmediateTexCoordAll(float u, float v);
    void ImmediateVertex(float x, float y, float z);
    void ImmediateEnd();

    // Texture upload (TexturesGLES.cpp): every mip level, consecutive in the
    // source in the engine's format, converted or decoded where GL lacks the
    // format; the top skipLevels levels are left out and the rest shift down.
    void UploadTexture2D(int textureID, int dimension, const UInt8* pixels, int width, int height, int format,
                         int mipCount, bool newTexture, int skipLevels);
    void UploadTextureSubData2D(int textureID, const UInt8* pixels, int mipLevel, int x, int y, int width,
                                int height, int format);
    void UploadTextureCube(int textureID, const UInt8* pixels, int faceBytes, int size, int format,
                           int mipCount, bool newTexture);
    void UploadTexture3D(int textureID, const UInt8* pixels, int width, int height, int depth, int format,
                         int mipCount, bool newTexture);

    // Render surfaces of render textures (RenderTextureGLES.cpp); null when the
    // device cannot make one, with 0 bytes.
    RenderSurfaceGLES* CreateRenderColorSurface(int textureID, int width, int height, int format, bool isPOT,
                                                bool isCube, bool mipMaps, int& bytes);
    RenderSurfaceGLES* CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat,
                                                bool isPOT, bool shadowMap, int& bytes);
    void DestroyRenderSurface(RenderSurfaceGLES*& surface, int bytes);
    // True when the targets changed; both null means the surface's framebuffer.
    bool SetRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face);
    // Render textures and the back buffer share one orientation here.
    void SetRenderTargetFlip(bool) {}
    bool ResolveColorSurface(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width,
                             int height);
    int GetDefaultRenderTextureFormat();
    int GetRenderSurfaceBytes() const { return m_RenderSurfaceBytes; }

    // Render targets: none active means the surface's framebuffer.
    RenderSurfaceGLES* GetActiveRenderColorSurface() const { return m_ActiveColorSurface; }
    RenderSurfaceGLES* GetActiveRenderDepthSurface() const { return m_ActiveDepthSurface; }

    // The device's internals, for its vertex buffers and tests.
    DeviceStateGLES& GetState() { return m_State; }
    UInt32& GetClientArrayMask() { return m_ClientArrayMask; }
    void ActivateTextureUnit(int unit);
    void DisableAllClientArrays();

private:
    bool ActiveSurfaceHasColor() const;
    void ApplyTexGenMatrix(int unit, TextureUnitStateGLES& state);
    void RefreshTexGenMasks(int unit);
    void DisableTextureUnit(int unit);
    void ApplyCombinerDescriptors(int unit, UInt32 colorCombiner, UInt32 alphaCombiner);

    GraphicsSurfaceGLES* m_Surface;
    DeviceStateGLES m_State;
    GfxFogParams m_FogParams;
    GfxDeviceStats m_Stats;
    GfxDeviceFrameTimer m_FrameTimer;
    int m_Renderer;
    bool m_TextureCombinerPairCache;
    UInt32 m_ClientArrayMask;
    RenderSurfaceGLES* m_ActiveColorSurface;
    RenderSurfaceGLES* m_ActiveDepthSurface;
    int m_ActiveCubeFace = -1;
    // The shell's framebuffer, read from GL the first time a target switch needs it.
    int m_ShellFramebuffer = -1;
    int m_RenderSurfaceBytes = 0;

    // RenderTextureGLES.cpp
    void EnsureRenderTextureFramebuffer();
    bool SwitchRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face);
};

extern GfxDeviceGLES* gGfxDevice;

// Probes gGraphicsCaps, then builds the device on the surface.
GfxDeviceGLES* CreateGfxDeviceGLES(GraphicsSurfaceGLES* surface);
// Start-up: the shell's surface (SetCreateGraphicsSurface), then the device
// when the surface's context is OpenGL ES 1.x. Answers whether a device exists.
bool InitializeGfxDevice();
// Deletes the device and the surface InitializeGfxDevice made.
void ShutdownGfxDevice();

// Renderer kind of this device.
enum
{
    kGfxRendererOpenGLES = 7
};
