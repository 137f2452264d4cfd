#pragma once
// HaloManager: the level manager (slot 19) that keeps the halos of the level's
// lights and, registered with the render manager as a renderable at queue
// 3000, draws the current camera's halos in one batch with the built-in halo
// shader (which samples "_HaloFalloff"). Handles grow while entries exist and
// restart at 1 once the list is empty. Main thread only.
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Vector3.h"

namespace Zorva
{
class Material;
}

struct HaloEntry
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    // The disc's half-width, world units.
    float size = 1.0f;
    int handle = 0;
    UInt32 layerBit = 1;
};

class HaloManager : public LevelGameManager, public Renderable
{
    REGISTER_DERIVED_CLASS(HaloManager, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kRenderQueue = 3000,
        kVerticesPerHalo = 21,
        kTrianglesPerHalo = 19,
        // 3120 × 21 vertices stay below 65,536.
        kMaxHalosPerCamera = 3120,
    };

    HaloManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HaloManager() override;

    void AwakeAfterLoad(int mode) override;

    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, UInt32 layerBit);
    void DeleteHalo(int handle);

    // Draws the halos of the render manager's current camera.
    void Render();
    void RenderRenderable(int) override { Render(); }

    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

private:
    std::vector<HaloEntry> m_Halos;
};

HaloManager* GetHaloManagerPtr();
// Where the halo material's shader comes from: the built-in "Internal-Halo.shader"
// unless replaced (tests load the shader text themselves).
class Shader;
typedef Shader* HaloShaderLookup();
void SetHaloShaderLookup(HaloShaderLookup* lookup);
// The shared halo material; null when the built-in halo shader is missing or before a manager awoke.
Zorva::Material* GetHaloMaterial();

template <class TransferFunction> void HaloManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
