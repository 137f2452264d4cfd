#pragma once
// Installs what the lights provide to the layers below them: the Light
// bindings' setters. Call once at start-up, after the classes are registered.
void InstallLightHooks();
