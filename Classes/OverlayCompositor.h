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
void ReleaseOverlayTexture();
