/*
 * Resolves the cached managed classes and methods through one constant table, in which each row
 * names a slot by its byte offset and says where its value comes from. FillCommonScriptingClasses
 * walks the rows, Lookup turns a row into a class or method pointer, and that pointer is copied
 * raw into the slot. Because a row carries its own offset, its position decides only the order of
 * the lookups, not the slot it fills. CountCommonScriptingClasses later reads the same structure
 * as a plain array of pointers.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <cstddef>
#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
// The kind decides which fields of a row Lookup reads; the others only describe the row.
enum EntryKind
{
    kEngineClass,     // ZorvaEngine.<name> of the engine image
    kCoreClass,       // <nameSpace>.<name> of the core library
    kEngineMethod,    // ZorvaEngine.<name>.<method> over the loaded images
    kBehaviourClass,  // the class table's entry for MonoBehaviour
    kEnumerationBase, // the core library's enumeration base class
};

// A byte offset stands in for a member pointer because the slots have two types, MonoClass* and
// MonoMethod*, and one table has to reach both.
struct Entry
{
    size_t offset;
    EntryKind kind;
    // Passed on for kCoreClass only; the engine lookups take just the name.
    const char* nameSpace;
    const char* name;
    // Null in every row that yields a class.
    const char* method;
    // Has an effect for engine classes and engine methods only; the other three kinds ignore it.
    bool quiet;
};

// clang-format off
#define ENGINE(member, name) {offsetof(CommonScriptingClasses, member), kEngineClass, "ZorvaEngine", name, nullptr, false}
// For types an engine assembly may leave out: the flag goes along with the lookup, and the slot
// may stay null.
#define ENGINE_QUIET(member, name) {offsetof(CommonScriptingClasses, member), kEngineClass, "ZorvaEngine", name, nullptr, true}
#define CORE(member, ns, name) {offsetof(CommonScriptingClasses, member), kCoreClass, ns, name, nullptr, false}
#define METHOD(member, klass, method) {offsetof(CommonScriptingClasses, member), kEngineMethod, "ZorvaEngine", klass, method, false}
#define METHOD_QUIET(member, klass, method) {offsetof(CommonScriptingClasses, member), kEngineMethod, "ZorvaEngine", klass, method, true}

// Two slots, event and guiEvent, look up the same name "Event"; both need their row, since each is
// a separate member.
const Entry kEntries[] = {
    {offsetof(CommonScriptingClasses, monoBehaviour), kBehaviourClass, "ZorvaEngine", "MonoBehaviour", nullptr, false},
    ENGINE(component, "Component"),
    ENGINE(scriptableObject, "ScriptableObject"),
    ENGINE(vector2, "Vector2"),
    ENGINE(vector3, "Vector3"),
    ENGINE(vector4, "Vector4"),
    ENGINE(rect, "Rect"),
    ENGINE(quaternion, "Quaternion"),
    ENGINE(matrix4x4, "Matrix4x4"),
    ENGINE(resolution, "Resolution"),
    ENGINE(particle, "Particle"),
    ENGINE(color, "Color"),
    ENGINE(color32, "Color32"),
    ENGINE_QUIET(raycastHit, "RaycastHit"),
    ENGINE_QUIET(animationState, "AnimationState"),
    ENGINE_QUIET(collider, "Collider"),
    ENGINE(camera, "Camera"),
    ENGINE(renderTexture, "RenderTexture"),
    ENGINE(layerMask, "LayerMask"),
    ENGINE(serializeField, "SerializeField"),
    {offsetof(CommonScriptingClasses, enumBase), kEnumerationBase, "System", "Enum", nullptr, false},
    CORE(iEnumerator, "System.Collections", "IEnumerator"),
    CORE(systemUInt16, "System", "UInt16"),
    CORE(systemUInt32, "System", "UInt32"),
    CORE(systemInt16, "System", "Int16"),
    CORE(systemInt32, "System", "Int32"),
    CORE(systemByte, "System", "Byte"),
    CORE(systemString, "System", "String"),
    CORE(systemSingle, "System", "Single"),
    CORE(systemDouble, "System", "Double"),
    ENGINE(waitForSeconds, "WaitForSeconds"),
    ENGINE(waitForFixedUpdate, "WaitForFixedUpdate"),
    ENGINE(waitForEndOfFrame, "WaitForEndOfFrame"),
    ENGINE_QUIET(www, "WWW"),
    ENGINE(iPhoneKeyboard, "iPhoneKeyboard"),
    ENGINE_QUIET(mesh, "Mesh"),
    ENGINE(coroutine, "Coroutine"),
    ENGINE_QUIET(collision, "Collision"),
    ENGINE_QUIET(contactPoint, "ContactPoint"),
    ENGINE_QUIET(controllerColliderHit, "ControllerColliderHit"),
    ENGINE(event, "Event"),
    ENGINE(engineObject, "Object"),
    ENGINE(hideInInspector, "HideInInspector"),
    ENGINE(serializePrivateVariables, "SerializePrivateVariables"),
    ENGINE_QUIET(rpc, "RPC"),
    ENGINE_QUIET(hostData, "HostData"),
    ENGINE_QUIET(bitStream, "BitStream"),
    ENGINE_QUIET(networkPlayer, "NetworkPlayer"),
    ENGINE_QUIET(networkViewID, "NetworkViewID"),
    ENGINE_QUIET(networkMessageInfo, "NetworkMessageInfo"),
    ENGINE(guiStyle, "GUIStyle"),
    ENGINE(animationCurve, "AnimationCurve"),
    ENGINE(keyframe, "Keyframe"),
    ENGINE(boneWeight, "BoneWeight"),
    METHOD(invokeMember, "SetupCoroutine", "InvokeMember"),
    METHOD(invokeStatic, "SetupCoroutine", "InvokeStatic"),
    METHOD(getRequiredComponents, "AttributeHelperEngine", "GetRequiredComponents"),
    METHOD(checkIsEditorScript, "AttributeHelperEngine", "CheckIsEditorScript"),
    METHOD(extractStackTrace, "StackTraceUtility", "ExtractStackTrace"),
    METHOD(extractStringFromExceptionInternal, "StackTraceUtility", "ExtractStringFromExceptionInternal"),
    METHOD(postprocessStacktrace, "StackTraceUtility", "PostprocessStacktrace"),
    METHOD_QUIET(beginGUI, "GUIUtility", "BeginGUI"),
    METHOD_QUIET(endGUI, "GUIUtility", "EndGUI"),
    METHOD_QUIET(beginTabControlSearch, "GUIUtility", "BeginTabControlSearch"),
    METHOD_QUIET(endTabControlSearch, "GUIUtility", "EndTabControlSearch"),
    METHOD(internalGetKeyboardControl, "GUIUtility", "Internal_GetKeyboardControl"),
    METHOD(internalSetKeyboardControl, "GUIUtility", "Internal_SetKeyboardControl"),
    METHOD_QUIET(beginWindows, "GUI", "BeginWindows"),
    METHOD_QUIET(endWindows, "GUI", "EndWindows"),
    METHOD_QUIET(cullAllTerrains, "Terrain", "CullAllTerrains"),
    METHOD_QUIET(cullAllTerrainsShadowCaster, "Terrain", "CullAllTerrainsShadowCaster"),
    METHOD(callLogCallback, "Application", "CallLogCallback"),
    ENGINE_QUIET(detailPrototype, "DetailPrototype"),
    ENGINE_QUIET(treePrototype, "TreePrototype"),
    ENGINE_QUIET(treeInstance, "TreeInstance"),
    ENGINE_QUIET(splatPrototype, "SplatPrototype"),
    ENGINE(animationEvent, "AnimationEvent"),
    ENGINE(assetBundleRequest, "AssetBundleRequest"),
    ENGINE(assetBundleCreateRequest, "AssetBundleCreateRequest"),
    ENGINE(asyncOperation, "AsyncOperation"),
    ENGINE(cacheIndex, "CacheIndex"),
    ENGINE_QUIET(cachedFile, "CachedFile"),
    ENGINE(idList, "IDList"),
    ENGINE(guiEvent, "Event"),
    ENGINE_QUIET(proceduralPropertyDescription, "ProceduralPropertyDescription"),
};
// clang-format on

#undef ENGINE
#undef ENGINE_QUIET
#undef CORE
#undef METHOD
#undef METHOD_QUIET

// Compares numbers only, so it can't tell a doubled row from a missing one. A new member needs a
// row of its own here as well as a higher kCommonScriptingClassCount.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kCommonScriptingClassCount,
              "one entry per cache slot");

// Returns void* since a row may give a class or a method; the row's offset must belong to a member
// of the matching type.
void* Lookup(const MonoManager& manager, const Entry& entry)
{
    switch (entry.kind)
    {
    case kEngineClass:
        return manager.GetEngineClassChecked(entry.name, entry.quiet);
    case kCoreClass:
        // Gives null for an unknown name, and nothing is logged here.
        return mono_class_from_name(mono_get_corlib(), entry.nameSpace, entry.name);
    case kEngineMethod:
        // For methods the flag selects between two manager calls instead of being passed as an
        // argument.
        return entry.quiet ? manager.FindEngineMethod(entry.name, entry.method)
                           : manager.GetEngineMethodChecked(entry.name, entry.method);
    case kBehaviourClass:
        // Taken by class ID, so the name in this row plays no part in the lookup.
        return manager.GetClassForClassID(ClassID_MonoBehaviour);
    case kEnumerationBase:
        return mono_get_enum_class();
    }
    // Reached only by a kind outside the enumeration.
    return nullptr;
}
} // namespace

// Each row's slot is overwritten, with null too when the lookup finds nothing, so a refill keeps
// no pointer from an earlier assembly.
void FillCommonScriptingClasses(const MonoManager& manager, CommonScriptingClasses& classes)
{
    // offsetof counts bytes, hence the char pointer.
    char* base = reinterpret_cast<char*>(&classes);
    for (const Entry& entry : kEntries)
    {
        void* value = Lookup(manager, entry);
        // Copying the bytes avoids writing a MonoClass* or MonoMethod* member through a void*
        // lvalue.
        std::memcpy(base + entry.offset, &value, sizeof(value));
    }
}

int CountCommonScriptingClasses(const CommonScriptingClasses& classes)
{
    // Relies on the members being pointers without padding, which the size assertion in the header
    // guards.
    const void* const* entries = reinterpret_cast<const void* const*>(&classes);
    int count = 0;
    // The comparison adds 1 or 0: with two slots null, the result is 83.
    for (int i = 0; i < kCommonScriptingClassCount; ++i)
        count += entries[i] != nullptr;
    return count;
}
