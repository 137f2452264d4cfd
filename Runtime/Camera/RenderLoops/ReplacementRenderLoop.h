#pragma once
// Drawing a visible list with a replacement shader: each renderer's material
// slots are drawn with the replacement shader's sub-shader whose tag value
// matches the value the slot's own shader carries for the tag (every slot
// with sub-shader 0 for an empty tag); slots without a match are not drawn.
// No batching, per-object lights or lightmaps on this path. The camera's
// depth textures are drawn this way.
#include <string>
#include <vector>

#include "Runtime/Camera/Culler.h"
#include "Runtime/MathTypes/Matrix4x4.h"

class Shader;
struct SceneSlot;
namespace Zorva
{
class Material;
}

struct ReplacementEntry
{
    // View-space z of the renderer's bounds centre: larger is nearer.
    float viewDepth;
    int subShaderIndex;
    Zorva::Material* material;
    SceneSlot* slot;
    Shader* shader;
    int materialIndex;
};

// The entries of one draw, sorted by sub-shader, then nearest first.
void BuildReplacementEntries(const VisibleList& visible, const Matrix4x4f& worldToCamera, Shader& shader,
                             const std::string& tag, std::vector<ReplacementEntry>& entries);
