#pragma once
// Helpers shared by the rendering bindings' bodies (RenderingBindings.cpp,
// MeshBindings.cpp, ScreenBindings.cpp).
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// The engine object behind a wrapper when it derives from the class ID; a
// cached pointer is taken without the test, as every binding lookup does.
// Null for a null wrapper and for an object that does not resolve.
Object* ScriptingObjectOfClass(MonoObject* wrapper, int classID);
// The same for a call's own object: raises NullReferenceException (empty
// message) when there is none.
Object& ScriptingThisOfClass(MonoObject* self, int classID);
// The engine assembly's class ZorvaEngine.<name>, or null.
MonoClass* EngineAssemblyClass(const char* name);
// Reports, once per call name for the process, that the subsystem behind the
// call is not installed.
void ReportMissingSubsystem(const char* call, const char* subsystem);
