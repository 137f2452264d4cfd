/*
 * Appends the light set of a scene node to a byte buffer and later reads the set at an offset back
 * for the device, so a caller must note the buffer's size before each append.
 */
#include "Runtime/Camera/RenderLoops/VertexLitLights.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void AppendVertexLightSet(SceneNode& node, bool lightmapped, std::vector<UInt8>& lights, std::vector<UInt8>& extra)
{
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr || node.slot == nullptr)
    {
        // A zero count is still written, so the offset noted by the caller points at a valid,
        // empty set.
        const UInt32 none = 0;
        const UInt8* bytes = reinterpret_cast<const UInt8*>(&none);
        lights.insert(lights.end(), bytes, bytes + sizeof(none));
        return;
    }
    // Kept between calls, which ties this function to one thread.
    static LightImportanceScratch scratch;
    manager->GetLightsForObject(node, lightmapped, lights, scratch);
}

void SetupVertexLightSet(const std::vector<UInt8>& lights, int offset)
{
    Light* set[kMaxVertexLights];
    const int count = offset >= 0 ? ReadLightSet(lights, static_cast<size_t>(offset), set) : 0;
    SetupVertexLights(std::min(count, static_cast<int>(kMaxVertexLights)), set);
}

void ApplyVertexLitAmbient()
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyAmbient();
}
