#pragma once
// Draws the application window's views over the game's frame: the window, in
// portrait points times the surface's pixels per point, is drawn into a Cairo
// image when it changed, uploaded as a BGRA texture and blended
// (premultiplied) over the frame in the GL view's orientation. Nothing is done
// while the window holds no views. The device's cached GL state is
// invalidated afterwards. Main thread, with the shell's context current.
#include <GLES/gl.h>

// The surface's framebuffer and size in pixels; orientation 1 to 4.
void CompositeOverlay(GLuint framebuffer, int width, int height, int orientation);

// Presenting while the player is paused draws no new game frame: the frame
// under the overlay is kept (copied before the views are blended over it,
// only while the window holds views) and PutBackFrameUnderOverlay draws it
// back, so that the views can be blended over it again without piling up.
// False, drawing nothing, when no frame was kept (the framebuffer then holds
// the game's frame alone, which the caller keeps before blending over it).
void KeepFrameUnderOverlay(GLuint framebuffer, int width, int height);
bool PutBackFrameUnderOverlay(GLuint framebuffer, int width, int height);
void ReleaseOverlayTexture();
