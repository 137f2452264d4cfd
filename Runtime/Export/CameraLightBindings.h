#pragma once
// The seam between the Camera and Light bindings and the rendering subsystem.
// Cameras and lights sit above this library: the hooks see them as Behaviours.
//
// The bindings own what scripts see (argument checks, the main-camera search,
// when a depth change re-sorts the render manager's list, the light range's
// lower bound); the camera and light components own their settings. Until the
// rendering subsystem installs its hooks here, or for any hook it leaves null,
// the binding logs an error naming the call and changes nothing: setters are
// dropped, fieldOfView reads 0, ScreenPointToRay gives a zero ray and
// WorldToScreenPoint the zero vector. Main thread only, like the bindings.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Ray.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"

struct CameraLightBindingHooks
{
    // Degrees.
    float (*getFieldOfView)(Behaviour& camera);
    // These four store the value and mark the projection and its matrices dirty.
    void (*setFieldOfView)(Behaviour& camera, float degrees);
    void (*setNearClipPlane)(Behaviour& camera, float distance);
    void (*setFarClipPlane)(Behaviour& camera, float distance);
    void (*setOrthographicSize)(Behaviour& camera, float size);
    // Stores the depth only; the binding asks for the re-sort below when the camera renders.
    void (*setDepth)(Behaviour& camera, float depth);
    // Removes the camera from the render manager's list and adds it again at its depth's place.
    void (*reinsertInRenderOrder)(Behaviour& camera);
    void (*setCullingMask)(Behaviour& camera, UInt32 mask);
    // The ray through a screen point (pixels).
    Ray (*screenPointToRay)(Behaviour& camera, const Vector2f& screenPoint);
    // Pixels, and z the distance from the camera.
    Vector3f (*worldToScreenPoint)(Behaviour& camera, const Vector3f& worldPosition);

    // Each setter stores, recomputes the light's derived values and notifies its users;
    // the intensity setter clamps to 0 to 8.
    void (*setLightRange)(Behaviour& light, float range);
    void (*setLightIntensity)(Behaviour& light, float intensity);
    void (*setLightColor)(Behaviour& light, const ColorRGBAf& color);
};

// Installs the hooks (copied); null removes them.
void SetCameraLightBindingHooks(const CameraLightBindingHooks* hooks);
// The installed hooks, or null.
const CameraLightBindingHooks* GetCameraLightBindingHooks();
