/*
 * Gives the script bindings three functions that forward range, intensity and colour to the
 * setters of Light.
 */
#include "Runtime/Camera/LightHooks.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Export/CameraLightBindings.h"

void InstallLightHooks()
{
    // Starts from a copy of the installed table, so hooks set by others survive; with none
    // installed the other entries stay null.
    CameraLightBindingHooks hooks = {};
    if (const CameraLightBindingHooks* installed = GetCameraLightBindingHooks())
        hooks = *installed;
    // The bindings resolved the wrapper with the light class test.
    hooks.setLightRange = [](Behaviour& light, float range) { static_cast<Light&>(light).SetRange(range); };
    hooks.setLightIntensity = [](Behaviour& light, float intensity)
    { static_cast<Light&>(light).SetIntensity(intensity); };
    hooks.setLightColor = [](Behaviour& light, const ColorRGBAf& color) { static_cast<Light&>(light).SetColor(color); };
    SetCameraLightBindingHooks(&hooks);
}
