#pragma once
// The vertex-lit loop's use of the lights: the light set of one scene node
// appended to the loop's buffers (a 32-bit count, then that many light
// pointers), the set handed to the device, and the scene's ambient light.
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

struct SceneNode;

void AppendVertexLightSet(SceneNode& node, bool lightmapped, std::vector<UInt8>& lights,
                          std::vector<UInt8>& extra);
// Null: no lights.
void SetupVertexLightSet(const UInt8* lightSet);
void ApplyVertexLitAmbient();
