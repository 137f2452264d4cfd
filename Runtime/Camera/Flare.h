#pragma once
// Lens flares: screen-aligned sprites drawn over a camera's finished scene
// for bright sources (a light with a flare asset, or a LensFlare component).
// Flare is the asset (a texture sheet and its elements), LensFlare the
// component, FlareLayer marks the cameras that draw flares, and the
// FlareRegistry keeps one entry per source with a visibility fade per camera:
// each frame a camera tests every source on screen with an any-hit ray from
// the camera (through the physics manager) and fades it in or out.
// Flare and LensFlare have class IDs, factories and stored forms, but the
// start-up list does not register them. Main thread only.
#include <map>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class Texture;
class Shader;
struct VertexChannelAssigns;

struct FlareElement
{
    UInt32 m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One image of a flare texture sheet: s across, t down from the top edge.
struct FlareImageRect
{
    float sStart, tStart, sEnd, tEnd;
};
FlareImageRect GetFlareImageRect(int layout, UInt32 image, float halfTexelX, float halfTexelY);

class Flare : public NamedObject
{
    REGISTER_DERIVED_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(BaseAllocator* allocator, ObjectCreationMode mode);

    void AwakeAfterLoad(int mode) override;
    void Reset() override;

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    bool m_UseFog = true;
    // Half a texel of the texture; -1 until the next draw reads them from it.
    float m_HalfTexelX = -1.0f;
    float m_HalfTexelY = -1.0f;
};

class LensFlare : public Behaviour
{
    REGISTER_DERIVED_CLASS(LensFlare, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LensFlare(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LensFlare() override;

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;
    // Hands position (or direction), asset, colour and layers to the registry.
    void UpdateFlare();
    int GetHandle() const { return m_Handle; }

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    float m_Brightness = 1.0f;
    BitField m_IgnoreLayers;
    bool m_Directional = false;

private:
    int m_Handle = -1;
};

// Stored as a Behaviour (no fields of its own).
class FlareLayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(FlareLayer, Behaviour)
public:
    FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
    void RegisterWithManager() override;
    void UnregisterFromManager() override;
};

struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // A world position, or the world direction the source faces.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    SInt32 flare = 0;
    int layerMask = -1;
    int ignoreLayers = -1;
    float brightness = 0.0f;
    bool directional = false;
    bool used = true;
};

class FlareRegistry
{
public:
    int AddFlare();
    void UpdateFlare(int handle, Flare* flare, const Vector3f& positionOrDirection, bool directional, float brightness,
                     const ColorRGBAf& color, int layerMask, int ignoreLayers);
    void DeleteFlare(int handle);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // For the render manager's current camera: the screen and occlusion tests and the fades.
    void UpdateVisibility();
    // Draws the current camera's flares (after UpdateVisibility).
    void RenderFlares();

    const std::vector<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null for a camera without a flare layer.
    const std::vector<float>* GetFades(const Camera& camera) const;
    Zorva::Material* GetMaterial() const;

private:
    friend FlareRegistry& GetFlareRegistry();
    void DrawFlare(Flare& flare, const Vector3f& p, float brightness, const FlareEntry& entry,
                   const VertexChannelAssigns& channels);

    std::vector<FlareEntry> m_Entries;
    std::map<SInt32, std::vector<float>> m_Fades; // by camera instance ID
    SInt32 m_Material = 0;
};

struct FlareVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

// The four vertices of each element of the flare for a source at p (view space) with the
// brightness; the fog and the half-texel sizes applied as the draw does. Returns the count.
int WriteFlareVertices(Flare& flare, const Vector3f& p, float brightness, const FlareEntry& entry, FlareVertex* out);
// The screen test of a source: v its viewport point (z the view distance); directional
// sources have no depth limit. The viewport's edges count as outside.
bool IsFlareOnScreen(const Vector3f& v, bool directional, float far);

// Created on first use; each call makes the material while it is still missing.
FlareRegistry& GetFlareRegistry();
// The same registry without the material step.
FlareRegistry& TheFlareRegistry();

// Where the flare shader and the play-mode answer come from: the built-in
// "Internal-Flare.shader" and the engine's play mode unless replaced (tests).
typedef Shader* FlareShaderLookup();
void SetFlareShaderLookup(FlareShaderLookup* lookup);
typedef bool FlarePlayModeQuery();
void SetFlarePlayModeQuery(FlarePlayModeQuery* query);

// The light's flare hooks, filled with this registry.
void InstallFlareHooks();

template <class TransferFunction> void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 2048);
    transfer.Transfer(m_Position, "m_Position", 2048);
    transfer.Transfer(m_Size, "m_Size", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

template <class TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 2048);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 2048);
    transfer.Transfer(m_Elements, "m_Elements", 2048);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

template <class TransferFunction> void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}
