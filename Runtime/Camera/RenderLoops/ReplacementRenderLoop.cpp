/*
 * Draws a visible list with one substitute shader and uses that to fill the camera's depth
 * textures. RenderDepthTextures decides which textures are wanted, and RenderDepthTexture gets a
 * buffer for each, makes it the target and calls RenderReplacement, which sorts the list through
 * BuildReplacementEntries and draws it. The finished buffer is then published as a global shader
 * texture. The depth path reads the camera's m_VisibleList, so that list must be filled
 * beforehand.
 */
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "External/tintlore/Library/ShaderTags.h"

void BuildReplacementEntries(const VisibleList& visible, const Matrix4x4f& worldToCamera, Shader& shader,
                             const std::string& tag, std::vector<ReplacementEntry>& entries)
{
    entries.clear();
    entries.reserve(visible.size());
    // -1 stands for "no tag": the matching below is skipped and each slot keeps sub-shader 0.
    const int tagID = tag.empty() ? -1 : Tintlore::GetShaderTagID(tag);
    for (SceneSlot* slot : visible)
    {
        if (slot == nullptr || slot->node == nullptr || slot->node->renderer == nullptr)
            continue;
        BaseRenderer& renderer = *slot->node->renderer;
        const Vector3f& centre = slot->node->worldAABB.m_Center;
        const float depth = worldToCamera.Get(2, 0) * centre.x + worldToCamera.Get(2, 1) * centre.y +
                            worldToCamera.Get(2, 2) * centre.z + worldToCamera.Get(2, 3);
        const int count = renderer.GetMaterialCount();
        for (int i = 0; i < count; ++i)
        {
            Zorva::Material* material = renderer.GetMaterial(i).Resolve();
            if (material == nullptr)
                material = Zorva::Material::GetDefault();
            int subShader = 0;
            if (tagID != -1)
            {
                const Tintlore::IntShader* own = material->GetShader()->GetIntShader();
                // A shader without an IntShader counts as having no value for the tag. A negative
                // value drops only this material slot; the renderer's other slots are still tried.
                const int value = own != nullptr ? own->GetTag(tagID, true) : -1;
                if (value < 0)
                    continue;
                subShader = shader.FindSubShaderWithTag(tagID, value);
                if (subShader == -1)
                    continue;
            }
            entries.push_back({depth, subShader, material, slot, &shader, i});
        }
    }
    // Sub-shader first, then larger view z first: (1, -5), (0, -20), (0, -3) become (0, -3), (0,
    // -20), (1, -5). The sort is stable, so entries with equal keys, such as two material slots of
    // one renderer, keep the order in which they were added.
    std::stable_sort(entries.begin(), entries.end(), [](const ReplacementEntry& a, const ReplacementEntry& b) {
        if (a.subShaderIndex != b.subShaderIndex)
            return a.subShaderIndex < b.subShaderIndex;
        return a.viewDepth > b.viewDepth;
    });
}

void Camera::RenderReplacement(const VisibleList& visible, Shader* shader, const std::string& tag)
{
    if (shader == nullptr || shader->GetIntShader() == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    // The view comes from the render manager's current camera, which need not be this one; this
    // camera is used only when there is no manager or no current camera.
    Camera* current = manager != nullptr && manager->GetCurrentCamera() != nullptr ? manager->GetCurrentCamera() : this;
    const Matrix4x4f worldToCamera = current->GetWorldToCameraMatrix();
    std::vector<ReplacementEntry> entries;
    BuildReplacementEntries(visible, worldToCamera, *shader, tag, entries);
    if (gGfxDevice != nullptr)
        gGfxDevice->SetViewMatrix(worldToCamera);
    Tintlore::IntShader& replacement = *shader->GetIntShader();
    for (const ReplacementEntry& entry : entries)
    {
        // A renderer that left the scene since the entries were made draws no more (Scene.h).
        if (entry.slot->node == nullptr)
            continue;
        BaseRenderer& renderer = *entry.slot->node->renderer;
        renderer.ApplyCustomProperties(entry.materialIndex);
        // With an empty tag the index is 0 without a look at the shader, so this check is what
        // stops a replacement shader that has no sub-shaders at all.
        if (entry.subShaderIndex < 0 || entry.subShaderIndex >= replacement.GetSubShaderCount())
            continue;
        Tintlore::SubShader& subShader = replacement.GetSubShader(entry.subShaderIndex);
        for (int p = 0; p < subShader.GetTotalPassCount(); ++p)
        {
            // The pass comes from the replacement shader but is set through the entry's own
            // material. A pass that cannot be set is left out and the remaining ones are still
            // drawn.
            if (entry.material->SetPassWithShader(p, shader, entry.subShaderIndex) == nullptr)
                continue;
            ApplyObjectMatrix(entry.slot->worldMatrix, entry.slot->transformType);
            renderer.Render(renderer.GetSubsetIndex(entry.materialIndex), subShader.GetPass(p));
        }
    }
}

namespace
{
// Null when there is no mapper, no shader of that name, or one that is not supported;
// RenderDepthTexture takes null as "draw nothing".
Shader* SupportedShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}
} // namespace

Shader* Camera::GetDepthTextureShader()
{
    return SupportedShader("Hidden/Camera-DepthTexture");
}

Shader* Camera::GetDepthNormalsTextureShader()
{
    return SupportedShader("Hidden/Camera-DepthNormalTexture");
}

void Camera::RenderDepthTextures()
{
    static const int kSoftParticles = ShaderKeywordIndex("SOFTPARTICLES_ON");
    // Switched off before any of the early returns, so a camera without a depth texture does not
    // inherit the keyword from one rendered earlier.
    Tintlore::SetGlobalKeyword(kSoftParticles, false);
    if (m_DepthTextureMode == 0)
        return;
    if (!RenderTexture::IsEnabled() || !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        return;
    const QualitySettings* quality = GetQualitySettings();
    if ((m_DepthTextureMode & 1) != 0 && quality != nullptr && quality->GetCurrent().softParticles)
        Tintlore::SetGlobalKeyword(kSoftParticles, true);
    if (!IsValidToRender())
        return;
    // The mode is a bit mask: 1 asks for depth, 2 for depth with normals, and 3 renders the
    // visible list twice, once into each texture.
    if (m_DepthTextureMode & 1)
        RenderDepthTexture(GetDepthTextureShader(), m_DepthTexture, 1, ColorRGBAf(1, 1, 1, 1), "_CameraDepthTexture");
    if (m_DepthTextureMode & 2)
        RenderDepthTexture(GetDepthNormalsTextureShader(), m_DepthNormalsTexture, 0, ColorRGBAf(0.5f, 0.5f, 1, 1),
                           "_CameraDepthNormalsTexture");
}

// Texture refers to the camera's own pointer, so the buffer stays held after the call and is given
// back at the start of the next one. When the shader or the pool is missing, the earlier buffer
// and the global property stay as they were.
void Camera::RenderDepthTexture(Shader* shader, RenderTexture*& texture, int colorFormat, const ColorRGBAf& clear,
                                const char* property)
{
    if (shader == nullptr)
        return;
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return;
    pool->ReleaseTempBuffer(texture);
    texture = pool->GetTempBuffer(-1, -1, 1, colorFormat, false, false);
    if (texture == nullptr)
        return;
    // The new buffer has to be the active target before the clear, or the clear would hit whatever
    // was bound before.
    RenderTexture::SetActive(texture);
    if (gGfxDevice != nullptr)
    {
        const float color[4] = {clear.r, clear.g, clear.b, clear.a};
        gGfxDevice->Clear(kGfxClearAll, color, 1.0f, 0);
    }
    SetupRender(false);
    // Raised and lowered around the draw alone; an early return placed between the two calls would
    // leave the nesting count unbalanced.
    RaiseRenderNesting();
    RenderReplacement(m_VisibleList, shader, "RenderType");
    LowerRenderNesting();
    if (gGfxDevice != nullptr)
        gGfxDevice->SetNormalizationAndMirror(0, false);
    const FastPropertyName name(Tintlore::Property(property));
    Tintlore::GetGlobalProperties().SetTexture(name, texture);
}
