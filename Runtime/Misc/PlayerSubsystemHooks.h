#pragma once
// The steps of the player's start-up, frame, level switch and quit that belong
// to subsystems built above this library (graphics device, cameras and
// renderers, GUI, audio, animation, web streams, the device shell, the script
// runtime). The player calls each at its fixed place; a subsystem installs its
// function when it starts, and until then the call site does nothing. The
// physics and network managers need no entry here: they take part through the
// GameManager hooks of their manager slots.
//
// Install at start-up, before the first frame; main thread only.
#include "Runtime/Utilities/BaseTypes.h"

class Object;

struct PlayerSubsystemHooks
{
    // The build's class list, registered first thing at engine start-up.
    void (*registerAllClasses)() = nullptr;

    // Graphics device. Without a device installed the frame counts as renderable.
    bool (*isDeviceValidState)() = nullptr;
    void (*presentFrame)() = nullptr;
    void (*resetDeviceFrameStats)() = nullptr;
    void (*beginFrame)() = nullptr;
    void (*endFrame)() = nullptr;
    void (*initializeRenderBufferManager)() = nullptr;
    // Releases pooled temporary render textures unused for more than 15 frames.
    void (*collectRenderBuffers)() = nullptr;
    void (*initializeShaderParser)() = nullptr;
    void (*createDefaultShader)() = nullptr;
    // After a level switch: no active render texture, every GPU surface released.
    void (*releaseAllRenderTextures)() = nullptr;
    void (*resetDeviceFogState)() = nullptr;
    // Lightmaps of an additively loaded level (the LightmapSettings objects).
    int (*getLightmapCount)(Object& lightmapSettings) = nullptr;
    void (*appendLightmaps)(Object& loadedLightmapSettings) = nullptr;

    // Cameras, renderers, meshes and particles.
    void (*expireSceneVisibility)(SInt16 renderFrame) = nullptr;
    void (*updateParticleSystems)() = nullptr;
    void (*updateDirtyRenderers)() = nullptr;
    void (*updateSkinnedMeshes)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderOnscreenCameras)() = nullptr;
    void (*sceneEndFrame)() = nullptr;
    void (*flushCuller)() = nullptr;
    void (*initializeRendererSharedTransform)() = nullptr;
    // generator 0 .. 3 of the particle systems' random generators.
    void (*seedParticleRandom)(int generator, UInt32 seed) = nullptr;
    // A loaded renderer of an additive level; lightmap indexes 254 and 255 stay.
    void (*shiftRendererLightmapIndex)(Object& renderer, int shift) = nullptr;

    // Immediate-mode GUI and text meshes.
    void (*initializeGUIManager)() = nullptr;
    void (*initializeGUIClipState)() = nullptr;
    void (*dispatchGUIEvents)() = nullptr;
    // Clears the input manager's text-field-input flag, then repaints.
    void (*repaintGUI)() = nullptr;
    // Deletes generated text meshes whose last use is 6 or more frames old.
    void (*collectTextMeshes)() = nullptr;
    void (*flushTextMeshes)() = nullptr;

    // Audio and animation.
    void (*audioFixedUpdate)() = nullptr;
    void (*audioUpdate)() = nullptr;
    void (*setAudioPause)(bool paused) = nullptr;
    // Samples the animations of the current phase (the time manager's fixed-step flag tells which).
    void (*animationUpdate)() = nullptr;

    // Web streams.
    void (*updateWebStreams)() = nullptr;

    // Device shell and script runtime.
    void (*hideKeyboard)() = nullptr;
    // Touch table, accelerometer queue and orientation notifications, at quit.
    void (*resetPlatformInput)() = nullptr;
    void (*shutdownScriptRuntime)() = nullptr;
};

PlayerSubsystemHooks& GetPlayerSubsystemHooks();
