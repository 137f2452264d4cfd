#pragma once
// The script manager's common-class cache: managed classes and methods looked
// up once per assembly load, in a fixed order of 85 entries. Entries the
// engine assembly does not provide stay null, and every user tests an entry
// for null before using it. All entries are null while no engine assembly is
// loaded.
#include "Runtime/Scripting/ScriptingTypes.h"

struct CommonScriptingClasses
{
    MonoClass* monoBehaviour; // 1
    MonoClass* component;
    MonoClass* scriptableObject;
    MonoClass* vector2;
    MonoClass* vector3;
    MonoClass* vector4;
    MonoClass* rect;
    MonoClass* quaternion;
    MonoClass* matrix4x4;
    MonoClass* resolution; // 10
    MonoClass* particle;
    MonoClass* color;
    MonoClass* color32;
    MonoClass* raycastHit;
    MonoClass* animationState;
    MonoClass* collider;
    MonoClass* camera;
    MonoClass* renderTexture;
    MonoClass* layerMask;
    MonoClass* serializeField; // 20
    MonoClass* enumBase;
    MonoClass* iEnumerator;
    MonoClass* systemUInt16;
    MonoClass* systemUInt32;
    MonoClass* systemInt16;
    MonoClass* systemInt32;
    MonoClass* systemByte;
    MonoClass* systemString;
    MonoClass* systemSingle;
    MonoClass* systemDouble; // 30
    MonoClass* waitForSeconds;
    MonoClass* waitForFixedUpdate;
    MonoClass* waitForEndOfFrame;
    MonoClass* www;
    MonoClass* iPhoneKeyboard;
    MonoClass* mesh;
    MonoClass* coroutine;
    MonoClass* collision;
    MonoClass* contactPoint;
    MonoClass* controllerColliderHit; // 40
    MonoClass* event;
    MonoClass* engineObject;
    MonoClass* hideInInspector;
    MonoClass* serializePrivateVariables;
    MonoClass* rpc;
    MonoClass* hostData;
    MonoClass* bitStream;
    MonoClass* networkPlayer;
    MonoClass* networkViewID;
    MonoClass* networkMessageInfo; // 50
    MonoClass* guiStyle;
    MonoClass* animationCurve;
    MonoClass* keyframe;
    MonoClass* boneWeight;
    MonoMethod* invokeMember;
    MonoMethod* invokeStatic;
    MonoMethod* getRequiredComponents;
    MonoMethod* checkIsEditorScript;
    MonoMethod* extractStackTrace;
    MonoMethod* extractStringFromExceptionInternal; // 60
    MonoMethod* postprocessStacktrace;
    MonoMethod* beginGUI;
    MonoMethod* endGUI;
    MonoMethod* beginTabControlSearch;
    MonoMethod* endTabControlSearch;
    MonoMethod* internalGetKeyboardControl;
    MonoMethod* internalSetKeyboardControl;
    MonoMethod* beginWindows;
    MonoMethod* endWindows;
    MonoMethod* cullAllTerrains; // 70
    MonoMethod* cullAllTerrainsShadowCaster;
    MonoMethod* callLogCallback;
    MonoClass* detailPrototype;
    MonoClass* treePrototype;
    MonoClass* treeInstance;
    MonoClass* splatPrototype;
    MonoClass* animationEvent;
    MonoClass* assetBundleRequest;
    MonoClass* assetBundleCreateRequest;
    MonoClass* asyncOperation; // 80
    MonoClass* cacheIndex;
    MonoClass* cachedFile;
    MonoClass* idList;
    MonoClass* guiEvent;                      // "Event" once more
    MonoClass* proceduralPropertyDescription; // 85
};

enum
{
    kCommonScriptingClassCount = 85
};
static_assert(sizeof(CommonScriptingClasses) == kCommonScriptingClassCount * sizeof(void*),
              "the cache has 85 pointer entries");

class MonoManager;
// Fills every entry in table order (missing entries that are not quiet are logged).
void FillCommonScriptingClasses(const MonoManager& manager, CommonScriptingClasses& classes);
// How many entries are set.
int CountCommonScriptingClasses(const CommonScriptingClasses& classes);
