/*
 * Runs a camera's scene through a chain of post-processing callbacks and provides the full-target
 * quad draws they can use. Prepare borrows a pooled texture for the scene, and DoRender afterwards
 * passes it through the ordered filters, alternating between that texture and a second one, before
 * returning both to the pool. Prepare has to run before the scene is drawn and DoRender after it,
 * since the borrowed texture is the state they share. Blit and BlitCopy are static and do not
 * touch the chain.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <utility>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "External/tintlore/Library/FastPropertyName.h"

namespace
{
RenderTexture* TakeTemporary(int depthFormat)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    return pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, 0, false, false) : nullptr;
}

void GiveBack(RenderTexture* texture)
{
    // Null is accepted, so callers can hand over a slot that was never filled.
    if (texture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
}

void DrawQuad(bool flipped)
{
    GfxDeviceGLES* device = gGfxDevice;
    if (device == nullptr)
        return;
    // Flipping swaps the t coordinate alone: the bottom corners then read t = 1 and the top ones t
    // = 0. The positions span 0 to 1, so the full-screen orthographic matrix must be loaded first.
    const float t0 = flipped ? 1.0f : 0.0f, t1 = flipped ? 0.0f : 1.0f;
    device->ImmediateBegin(kPrimitiveQuads);
    device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device->SetImmediateTexCoordAll(0.0f, t0);
    device->ImmediateVertex(0.0f, 0.0f, 0.1f);
    device->SetImmediateTexCoordAll(0.0f, t1);
    device->ImmediateVertex(0.0f, 1.0f, 0.1f);
    device->SetImmediateTexCoordAll(1.0f, t1);
    device->ImmediateVertex(1.0f, 1.0f, 0.1f);
    device->SetImmediateTexCoordAll(1.0f, t0);
    device->ImmediateVertex(1.0f, 0.0f, 0.1f);
    device->ImmediateEnd();
}
} // namespace

bool ImageFiltersSupported()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.npotLevel != 0;
}

ImageFilters::~ImageFilters()
{
    // Covers a Prepare that was not followed by DoRender.
    GiveBack(m_TemporaryTexture);
}

void ImageFilters::AddFilter(const ImageFilter& filter)
{
    // Orders are asked for afresh on every insertion, not stored. Searching from the back puts
    // equals after each other: with 1, 3, 3 in the list, a new 3 goes to index 3, a 2 to index 1
    // and a 0 to the front.
    const int order = filter.order(filter.object);
    size_t at = 0;
    for (size_t i = m_Filters.size(); i > 0; --i)
    {
        const ImageFilter& entry = m_Filters[i - 1];
        if (entry.order(entry.object) <= order)
        {
            at = i;
            break;
        }
    }
    m_Filters.insert(m_Filters.begin() + static_cast<std::ptrdiff_t>(at), filter);
}

void ImageFilters::RemoveFilter(const ImageFilter& filter)
{
    std::erase(m_Filters, filter);
}

void ImageFilters::Prepare()
{
    if (m_Filters.empty())
        return;
    if (ImageFiltersSupported())
    {
        // A texture left from a render that never ran its chain goes back first.
        GiveBack(m_TemporaryTexture);
        // The scene itself is drawn into this texture, so it asks for depth format 2, while the
        // spare one in DoRender uses 0.
        m_TemporaryTexture = TakeTemporary(2);
        return;
    }
    static bool reported = false;
    if (!reported)
    {
        reported = true;
        LogMessageString("can't use image filters (npot-RT are not supported or RT are disabled completely)", 0,
                         "Runtime/Camera/ImageFilters", 94, kError, 0, 0);
    }
}

void ImageFilters::DoRender(RenderTexture* finalTarget)
{
    // Prepare takes no texture in this case, so there is nothing to run or give back.
    if (!ImageFiltersSupported())
        return;
    RenderTexture* source = m_TemporaryTexture;
    RenderTexture* spare = nullptr;
    // The chain may change the list (a filter's script disabling itself): walk a copy.
    const std::vector<ImageFilter> filters = m_Filters;
    const size_t count = filters.size();
    for (size_t i = 0; i < count; ++i)
    {
        RenderTexture* destination;
        if (i + 1 == count)
            destination = finalTarget;
        else
        {
            // Taken on first need, so a single filter goes from the scene texture to the final
            // target without a second one. With three filters the writes go to the spare, then the
            // scene texture, then the final target.
            if (spare == nullptr)
                spare = TakeTemporary(0);
            destination = spare;
        }
        filters[i].render(filters[i].object, source, destination);
        // The next filter reads what this one wrote; after the last one both are the pool's.
        std::swap(source, spare);
    }
    GiveBack(source);
    GiveBack(spare);
    // Without this the next Prepare or the destructor would release the same texture again.
    m_TemporaryTexture = nullptr;
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination, Zorva::Material* material, int pass)
{
    // The target changes before any check, so it stays switched even when nothing is drawn, and it
    // is not switched back here.
    RenderTexture::SetActive(destination);
    bool flipped = false;
    if (source != nullptr && material != nullptr)
    {
        static const CachedPropertyName mainTexProperty("_MainTex");
        const FastPropertyName mainTex = mainTexProperty.Get();
        // A material without this property is still drawn, just without being given the source.
        if (material->HasProperty(mainTex))
            material->SetTexture(mainTex, source);
        // A negative texel height makes the quad read the source with t reversed.
        flipped = source->GetTexelSizeY() < 0.0f;
    }
    if (material == nullptr)
        return;
    const int passCount = material->GetPassCount();
    // With three passes, 0 to 2 and -1 are accepted; 3 or -2 is logged and draws nothing.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogMessageString("Invalid pass number for Graphics.Blit", 0, "Runtime/Camera/ImageFilters", 234, kError, 0,
                         0);
        return;
    }
    SavedMatrices saved;
    // Saved after the last early return, so every path that changes the matrices also reaches the
    // restore.
    SaveMatrices(saved);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
    if (pass == -1)
    {
        for (int p = 0; p < passCount; ++p)
        {
            material->SetPass(p);
            DrawQuad(flipped);
        }
    }
    else
    {
        material->SetPass(pass);
        DrawQuad(flipped);
    }
    RestoreMatrices(saved);
}

void ImageFilters::BlitCopy(Texture* source, RenderTexture* destination)
{
    static SInt32 material = 0;
    // While the shader cannot be found the ID stays 0 and each call looks again. Blit then
    // receives a null material, which sets the target but draws nothing.
    if (material == 0)
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        Shader* shader = resources.IsReady() ? dynamic_zorva_cast<Shader>(resources.GetResource(
                                                   ClassID_Shader, "Internal-BlitCopy.shader"))
                                             : nullptr;
        if (shader != nullptr)
            material = Zorva::Material::CreateMaterial(*shader, Object::kEngineOwnedFlagBits)->GetInstanceID();
    }
    Blit(source, destination, material != 0 ? dynamic_zorva_cast<Zorva::Material>(InstanceIDToObject(material)) : nullptr,
         -1);
}
