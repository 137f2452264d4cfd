/*
 * Runs straight through, without conditions or a result: it first stores one function in the
 * player's hook table, then calls the engine libraries' install functions and last those of the
 * SDK. This is the list to extend when a subsystem gains an install function of its own.
 */
#include "Classes/InstallSubsystems.h"

#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/ServerData/AmbrelServerDataServices.h"
#include "AmbrelSDK/Social/Twitter.h"
#include "AmbrelSDK/UI/QVGlobalNavController.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/Component/AnimationComponentHooks.h"
#include "Runtime/Audio/AudioHooks.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/LightHooks.h"
#include "Runtime/Dynamics/PhysicsHooks.h"
#include "Runtime/Export/EngineBindings.h"
#include "Runtime/Filters/Deformation/DeformationHooks.h"
#include "Runtime/Filters/Mesh/MeshHooks.h"
#include "Runtime/Filters/Particles/ParticleHooks.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Misc/GfxDeviceHooks.h"
#include "Runtime/Misc/GraphicsAssetHooks.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/WebStream.h"

void InstallAllSubsystemHooks()
{
    // Only the address is stored. No class is registered at this point; that happens when the
    // player calls through the hook.
    GetPlayerSubsystemHooks().registerAllClasses = &RegisterAllClasses;
    InstallEngineBindings();
    InstallGfxDeviceHooks();
    InstallGraphicsAssetHooks();
    InstallWebStreamHooks();
    InstallAnimationHooks();
    InstallCameraHooks();
    InstallLightHooks();
    InstallMeshHooks();
    InstallGUIHooks();
    InstallAudioHooks();
    InstallAnimationComponentHooks();
    InstallPhysicsHooks();
    InstallParticleHooks();
    InstallDeformationHooks();
    // The SDK's part starts here: server data, game services, session interface, pull tab, social
    // services and navigation controllers, after the engine hooks are in place.
    InstallAmbrelServerDataServices();
    InstallAmbrelGameServicesHooks();
    InstallAmbrelSessionInterface();
    InstallQVPullTab();
    InstallAmbrelSocialServices();
    InstallQVNavControllers();
}
