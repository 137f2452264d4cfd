#pragma once
// Installs what the cameras, renderers and the scene registry provide to the
// layers below them: the player loop's render and visibility steps, the
// camera and renderer bindings, the primitives' material slot, the draw
// helpers' renderer calls, and the device's queries of the camera being
// rendered. Call once at start-up, after the classes are registered.
void InstallCameraHooks();
