#include "Runtime/Camera/RenderLoops/VertexLitLights.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void AppendVertexLightSet(SceneNode&, bool, std::vector<UInt8>& lights, std::vector<UInt8>&)
{
    const UInt32 count = 0;
    const UInt8* bytes = reinterpret_cast<const UInt8*>(&count);
    lights.insert(lights.end(), bytes, bytes + sizeof(count));
}

void SetupVertexLightSet(const UInt8*)
{
    if (gGfxDevice != nullptr)
        gGfxDevice->DisableLights(0);
}

void ApplyVertexLitAmbient() {}
