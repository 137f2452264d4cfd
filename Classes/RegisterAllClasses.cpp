/*
 * Builds the start-up list of engine classes through one function that sets the class ID limit and
 * then calls one registration function after another. Nothing is returned and no state is kept
 * here: what the calls leave behind lives in the class registry, where records are later found by
 * ID or by name. The caller runs InitializeClassRegistry afterwards, and lookups and derivation
 * tests come after that. A class needs both a declaration and a call here, since a declaration
 * alone registers nothing.
 */
#include "Classes/RegisterAllClasses.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ClassIDs.h"

// Each class's registration function, defined next to the class by IMPLEMENT_CLASS.
void RegisterClass_LevelGameManager();
void RegisterClass_GameManager();
void RegisterClass_EditorExtension();
void RegisterClass_NamedObject();
void RegisterClass_Transform();
void RegisterClass_Behaviour();
void RegisterClass_ParticleAnimator();
void RegisterClass_EllipsoidParticleEmitter();
void RegisterClass_Camera();
void RegisterClass_MeshRenderer();
void RegisterClass_Renderer();
void RegisterClass_ParticleRenderer();
void RegisterClass_Texture();
void RegisterClass_Texture2D();
void RegisterClass_Cubemap();
void RegisterClass_MeshFilter();
void RegisterClass_Mesh();
void RegisterClass_Collider();
void RegisterClass_MeshCollider();
void RegisterClass_BoxCollider();
void RegisterClass_AudioListener();
void RegisterClass_AudioSource();
void RegisterClass_AudioClip();
void RegisterClass_AudioManager();
void RegisterClass_ParticleEmitter();
void RegisterClass_GUILayer();
void RegisterClass_Light();
void RegisterClass_RenderSettings();
void RegisterClass_HaloManager();
void RegisterClass_Animation();
void RegisterClass_MonoBehaviour();
void RegisterClass_TextAsset();
void RegisterClass_MonoScript();
void RegisterClass_MonoManager();
void RegisterClass_FlareLayer();
void RegisterClass_CapsuleCollider();
void RegisterClass_SkinnedMeshRenderer();
void RegisterClass_AudioBehaviour();
void RegisterClass_PreloadData();
void RegisterClass_Rigidbody();
void RegisterClass_TimeManager();
void RegisterClass_InputManager();
void RegisterClass_QualitySettings();
void RegisterClass_NotificationManager();
void RegisterClass_TagManager();
void RegisterClass_DelayedCallManager();
void RegisterClass_PlayerSettings();
void RegisterClass_BuildSettings();
void RegisterClass_ResourceManager();
void RegisterClass_MasterServerInterface();
void RegisterClass_AssetBundle();
void RegisterClass_CharacterController();
void RegisterClass_ConstantForce();
void RegisterClass_GUIElement();
void RegisterClass_Font();
void RegisterClass_GUIText();
void RegisterClass_GUITexture();
void RegisterClass_NetworkView();
void RegisterClass_NetworkManager();
void RegisterClass_Shader();
void RegisterClass_ScriptMapper();
void RegisterClass_RenderTexture();
void RegisterClass_LightmapSettings();
void RegisterClass_AnimationClip();
void RegisterClass_AnimationManager();
void RegisterClass_RenderManager();
void RegisterClass_PhysicsManager();
namespace Zorva
{
// These functions are defined inside the namespace, so they are declared in it and called with the
// Zorva:: prefix. Declared outside it, the names would refer to different functions and the link
// would fail.
void RegisterClass_Material();
void RegisterClass_GameObject();
void RegisterClass_Component();
void RegisterClass_HingeJoint();
void RegisterClass_Joint();
void RegisterClass_Scene();
} // namespace Zorva

// Call this once the subsystem hooks are installed and before InitializeClassRegistry, which is
// the order the registry test follows. The number after a call is the class ID, noted for the
// reader; the code does not use it, so keep it in step by hand.
void RegisterAllClasses()
{
    // The limit has to stand before the first class registers, because it fixes the row length of
    // the derivation table. The highest ID listed below is 180, which fits a stride of 200; that
    // stride has room for IDs 0 to 199.
    SetMaxClassID(kBuildMaxClassID);
    // The build's order. Classes whose subsystems have not landed yet are
    // added here, in their place in this order, as they arrive; Object and
    // GlobalGameManager get their records as bases of the others.
    Zorva::RegisterClass_GameObject(); // 1
    Zorva::RegisterClass_Component(); // 2
    RegisterClass_LevelGameManager(); // 3
    RegisterClass_Transform(); // 4
    RegisterClass_Behaviour(); // 8
    // A base may come after a class derived from it: LevelGameManager (3) is registered above,
    // although it derives from GameManager (9).
    RegisterClass_GameManager();      // 9
    RegisterClass_ParticleAnimator(); // 12
    RegisterClass_EllipsoidParticleEmitter(); // 15
    RegisterClass_EditorExtension();  // 18
    RegisterClass_Camera(); // 20
    Zorva::RegisterClass_Material(); // 21
    RegisterClass_MeshRenderer(); // 23
    RegisterClass_Renderer(); // 25
    RegisterClass_ParticleRenderer(); // 26
    RegisterClass_Texture(); // 27
    RegisterClass_Texture2D(); // 28
    Zorva::RegisterClass_Scene(); // 29
    RegisterClass_RenderManager(); // 30
    RegisterClass_MeshFilter(); // 33
    RegisterClass_Mesh(); // 43
    RegisterClass_Shader(); // 48
    RegisterClass_TextAsset(); // 49
    RegisterClass_Collider(); // 56
    RegisterClass_MeshCollider(); // 64
    RegisterClass_BoxCollider(); // 65
    RegisterClass_AnimationManager(); // 71
    RegisterClass_AnimationClip(); // 74
    RegisterClass_AudioListener(); // 81
    RegisterClass_AudioSource(); // 82
    RegisterClass_AudioClip(); // 83
    RegisterClass_ParticleEmitter(); // 88
    RegisterClass_GUILayer(); // 92
    RegisterClass_RenderSettings(); // 104
    RegisterClass_Light(); // 108
    // The list is not sorted by ID: 127 stands between 108 and 111 here, and further down 89
    // follows 150. The position in the list is what counts, so do not tidy it into numeric order.
    RegisterClass_HaloManager(); // 127
    RegisterClass_Animation(); // 111
    RegisterClass_MonoBehaviour(); // 114
    RegisterClass_MonoScript(); // 115
    RegisterClass_FlareLayer(); // 124
    RegisterClass_NamedObject();      // 130
    RegisterClass_CapsuleCollider(); // 136
    RegisterClass_SkinnedMeshRenderer(); // 137
    RegisterClass_LightmapSettings(); // 157
    RegisterClass_AudioBehaviour(); // 180
    RegisterClass_PreloadData(); // 150
    RegisterClass_Cubemap(); // 89
    RegisterClass_Rigidbody(); // 54
    RegisterClass_PhysicsManager(); // 55
    RegisterClass_RenderTexture(); // 84
    RegisterClass_TimeManager(); // 5
    RegisterClass_AudioManager(); // 11
    RegisterClass_InputManager(); // 13
    RegisterClass_QualitySettings(); // 47
    RegisterClass_NotificationManager(); // 52
    RegisterClass_TagManager(); // 78
    RegisterClass_ScriptMapper(); // 94
    RegisterClass_DelayedCallManager(); // 98
    RegisterClass_MonoManager(); // 116
    RegisterClass_PlayerSettings(); // 129
    RegisterClass_BuildSettings(); // 141
    RegisterClass_ResourceManager(); // 147
    RegisterClass_MasterServerInterface(); // 155
    RegisterClass_AssetBundle(); // 142
    RegisterClass_CharacterController(); // 143
    RegisterClass_ConstantForce(); // 75
    RegisterClass_GUIElement(); // 133
    RegisterClass_Font(); // 128
    RegisterClass_GUIText(); // 132
    RegisterClass_GUITexture(); // 131
    Zorva::RegisterClass_HingeJoint(); // 59
    // Joint is abstract, so no object is made from it directly, but it still has a record, which
    // derivation tests for HingeJoint rely on. It too follows its derived class.
    Zorva::RegisterClass_Joint(); // 57
    RegisterClass_NetworkView(); // 148
    RegisterClass_NetworkManager(); // 149
}
