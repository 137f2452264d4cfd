#pragma once
// Installs what the physics bridge provides to the layers below it: the
// physics bindings' ray casts, attached bodies and shape setters. Call once at
// start-up; the manager itself is reached through its slot.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/MathTypes/Vector2.h"

void InstallPhysicsHooks();

// The texture coordinate at a hit: on a mesh collider the UV of the hit
// triangle weighted by the barycentric (u, v); (0, 0) otherwise.
Vector2f CalculateRaycastTexCoord(Zorva::Component* collider, const Vector2f& barycentric, int faceIndex, int channel);
