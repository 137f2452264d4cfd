// Native bodies of ZorvaEngine.Camera and ZorvaEngine.Light. The settings go
// through the rendering subsystem's hooks (CameraLightBindings.h).
#include "Runtime/Export/CameraLightBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The installed table is kept as a copy; gHooksInstalled beside it tells an installed table whose
// entries are all null from no table at all.
CameraLightBindingHooks gHooks;
bool gHooksInstalled = false;

// The hook, or null after logging that the call has nothing to reach.
template <class Hook> Hook Reach(Hook CameraLightBindingHooks::*member, const char* call)
{
    // Null stands for two cases, no table installed or a table that leaves this entry empty. Both
    // log the same error, so callers need just one null test.
    Hook hook = gHooksInstalled ? gHooks.*member : nullptr;
    if (hook == nullptr)
        ErrorString(FormatString("%s is not available: the rendering subsystem has not installed its hooks", call));
    return hook;
}

// Cameras and lights live above this library: resolved by their class ID, seen as Behaviours.
Behaviour& LookupBehaviour(MonoObject* self, int classID)
{
    // Raises when the wrapper leads to no object or to one of another class. The cast below rests
    // on that check and on the raise not returning.
    Object* object = ManagedWrapperToObject(self);
    if (object == nullptr || !IsObjectDerivedFrom(object, classID))
        RaiseNullExceptionObject(self);
    return *static_cast<Behaviour*>(object);
}

Behaviour& LookupCamera(MonoObject* self)
{
    return LookupBehaviour(self, ClassID_Camera);
}
} // namespace

void SetCameraLightBindingHooks(const CameraLightBindingHooks* hooks)
{
    // Null also empties the copy, so no function pointer of a removed subsystem stays behind.
    gHooksInstalled = hooks != nullptr;
    gHooks = hooks != nullptr ? *hooks : CameraLightBindingHooks();
}

const CameraLightBindingHooks* GetCameraLightBindingHooks()
{
    // Points at the copy itself, so a later SetCameraLightBindingHooks call changes what the
    // caller sees through it.
    return gHooksInstalled ? &gHooks : nullptr;
}

MonoObject* Camera_get_main()
{
    // The search does not go through the hook table, so it needs no hooks installed.
    return ScriptingWrapperFor(FindMainCamera());
}

float Camera_get_fieldOfView(MonoObject* self)
{
    // The camera is resolved before the hook is looked up, as in the setters below: a bad wrapper
    // raises even with no hooks installed.
    Behaviour& camera = LookupCamera(self);
    auto hook = Reach(&CameraLightBindingHooks::getFieldOfView, "Camera.fieldOfView");
    return hook != nullptr ? hook(camera) : 0.0f;
}

void Camera_set_fieldOfView(MonoObject* self, float value)
{
    Behaviour& camera = LookupCamera(self);
    if (auto hook = Reach(&CameraLightBindingHooks::setFieldOfView, "Camera.fieldOfView"))
        hook(camera, value);
}

void Camera_set_nearClipPlane(MonoObject* self, float value)
{
    Behaviour& camera = LookupCamera(self);
    if (auto hook = Reach(&CameraLightBindingHooks::setNearClipPlane, "Camera.nearClipPlane"))
        hook(camera, value);
}

void Camera_set_farClipPlane(MonoObject* self, float value)
{
    Behaviour& camera = LookupCamera(self);
    if (auto hook = Reach(&CameraLightBindingHooks::setFarClipPlane, "Camera.farClipPlane"))
        hook(camera, value);
}

void Camera_set_orthographicSize(MonoObject* self, float value)
{
    Behaviour& camera = LookupCamera(self);
    if (auto hook = Reach(&CameraLightBindingHooks::setOrthographicSize, "Camera.orthographicSize"))
        hook(camera, value);
}

void Camera_set_depth(MonoObject* self, float value)
{
    Behaviour& camera = LookupCamera(self);
    auto setDepth = Reach(&CameraLightBindingHooks::setDepth, "Camera.depth");
    // With no way to store the depth there is nothing to re-sort, and returning here avoids a
    // second error for the same assignment.
    if (setDepth == nullptr)
        return;
    // The depth has to be stored first, because the reinsertion places the camera by its stored
    // depth.
    setDepth(camera, value);
    // Only a camera that renders is in the render manager's list.
    if (camera.IsActive() && camera.GetEnabled())
        if (auto reinsert = Reach(&CameraLightBindingHooks::reinsertInRenderOrder, "Camera.depth"))
            reinsert(camera);
}

void Camera_set_cullingMask(MonoObject* self, int value)
{
    Behaviour& camera = LookupCamera(self);
    // The bits are kept unchanged: -1 from a script becomes 0xFFFFFFFF, a mask with all 32 bits
    // set.
    if (auto hook = Reach(&CameraLightBindingHooks::setCullingMask, "Camera.cullingMask"))
        hook(camera, static_cast<UInt32>(value));
}

Ray Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, Vector3f* position)
{
    Behaviour& camera = LookupCamera(self);
    auto hook = Reach(&CameraLightBindingHooks::screenPointToRay, "Camera.ScreenPointToRay");
    // The hook takes a point in two dimensions, so the z of position is dropped.
    return hook != nullptr ? hook(camera, Vector2f(position->x, position->y)) : Ray();
}

Vector3f Camera_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, Vector3f* position)
{
    Behaviour& camera = LookupCamera(self);
    auto hook = Reach(&CameraLightBindingHooks::worldToScreenPoint, "Camera.WorldToScreenPoint");
    return hook != nullptr ? hook(camera, *position) : Vector3f();
}

void Light_set_range(MonoObject* self, float value)
{
    Behaviour& light = LookupBehaviour(self, ClassID_Light);
    // Written so that NaN, like any value not above 0, stores 0.
    float range = value > 0.0f ? value : 0.0f;
    // A range of -3 arrives here as 0, one of 2.5 unchanged.
    if (auto hook = Reach(&CameraLightBindingHooks::setLightRange, "Light.range"))
        hook(light, range);
}

void Light_set_intensity(MonoObject* self, float value)
{
    Behaviour& light = LookupBehaviour(self, ClassID_Light);
    // Passed on as given: the limit of 0 to 8 is the hook's to apply, so 12 leaves here as 12.
    if (auto hook = Reach(&CameraLightBindingHooks::setLightIntensity, "Light.intensity"))
        hook(light, value);
}

void Light_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value)
{
    Behaviour& light = LookupBehaviour(self, ClassID_Light);
    if (auto hook = Reach(&CameraLightBindingHooks::setLightColor, "Light.color"))
        hook(light, *value);
}
