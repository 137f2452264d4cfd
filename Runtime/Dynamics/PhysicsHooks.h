#pragma once
// Installs what the physics bridge provides to the layers below it: the
// physics bindings' ray casts, attached bodies and shape setters. Call once at
// start-up; the manager itself is reached through its slot.
void InstallPhysicsHooks();
