/*
 * Plugs the graphics classes into the hook tables of the player, the engine clean-up, the preload
 * manager and the quality settings, and into the built-in resource lookup. Entries are plain
 * function pointers where the signature fits and captureless lambdas elsewhere. The lambdas look
 * up their manager on each call, so installation does not need the managers to exist yet.
 */
#include "Runtime/Misc/GraphicsAssetHooks.h"

#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/ShaderGlobals.h"

void InstallGraphicsAssetHooks()
{
    PlayerSubsystemHooks& player = GetPlayerSubsystemHooks();
    player.initializeRenderBufferManager = &InitializeRenderBufferManager;
    player.collectRenderBuffers = []
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GarbageCollect();
    };
    player.initializeShaderParser = &Tintlore::InitializeGlobals;
    // Called for its effect of making the default shader; the lambda drops the result because the
    // hook returns nothing.
    player.createDefaultShader = [] { Shader::GetDefault(); };
    player.releaseAllRenderTextures = &RenderTexture::ReleaseAll;
    // An object of any other class counts as zero lightmaps, so the caller need not check the type
    // first.
    player.getLightmapCount = [](Object& object)
    {
        LightmapSettings* settings = dynamic_zorva_cast<LightmapSettings>(&object);
        return settings != nullptr ? static_cast<int>(settings->GetLightmaps().size()) : 0;
    };
    player.appendLightmaps = [](Object& loaded)
    {
        LightmapSettings* current = GetLightmapSettings();
        LightmapSettings* added = dynamic_zorva_cast<LightmapSettings>(&loaded);
        // When the loaded object is itself the current settings, its lightmaps are already in
        // place, and appending would feed the list to its own owner.
        if (current != nullptr && added != nullptr && current != added)
            current->AppendLightmaps(added->GetLightmaps());
    };

    EngineCleanupHooks& cleanup = GetEngineCleanupHooks();
    cleanup.releaseTemporaryRenderTextures = []
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->ReleaseAll();
    };
    cleanup.cleanupDefaultShader = &Shader::CleanupShaderLibrary;
    cleanup.cleanupRenderBufferManager = &CleanupRenderBufferManager;

    // Textures upload on the main thread after loading and follow the quality settings.
    GetPreloadManagerHooks().uploadPendingTextures = &Texture2D::UploadPendingTextures;
    QualityTextureHooks textureHooks;
    textureHooks.setAnisotropicFilteringLevel = &Texture::SetAnisotropicFilteringMode;
    textureHooks.setTextureMipLimit = &Texture::SetMasterTextureLimit;
    SetQualityTextureHooks(textureHooks);

    // The lambda adapts a member call to a plain function and fetches the resource manager at each
    // lookup.
    SetBuiltinResourceLookup([](int classID, const std::string& name)
                             { return GetBuiltinResourceManager().GetResource(classID, name); });
}
