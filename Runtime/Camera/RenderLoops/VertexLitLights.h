#pragma once
// The vertex-lit loop's use of the lights: the light set of one scene node
// appended to the loop's buffer (LightManager.h gives its layout), the set at
// an offset handed to the device, and the level's ambient light.
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

struct SceneNode;

void AppendVertexLightSet(SceneNode& node, bool lightmapped, std::vector<UInt8>& lights, std::vector<UInt8>& extra);
// A negative offset: no lights.
void SetupVertexLightSet(const std::vector<UInt8>& lights, int offset);
void ApplyVertexLitAmbient();
