#pragma once
// The drawing side of the GUI clip stack: during a repaint every push and pop
// loads the projection that maps the top clip's local pixels onto the screen
// and the clip-texture matrix that cuts drawing off at its edges. Clipping
// uses no scissor test: the GUI materials multiply their alpha by a 16 x 16
// alpha texture ("_GUIClipTexture", transparent border, point filtered,
// clamped) whose coordinates the device generates from the vertex position
// through "_GUIClipTextureMatrix". Main thread only.
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Rect.h"

class GUIClipStack;
class Texture2D;

void ApplyRepaintClip(const GUIClipStack& stack);
// A rectangle of width or height 0 or less (or NaN) maps that axis onto the
// transparent border: everything drawn is clipped away.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
// The matrix SetGUIClipRect computes for the rectangle.
Matrix4x4f ComputeGUIClipTextureMatrix(const Rectf& rect);
// Made once; later calls do nothing.
void InitializeGUIClipTexture();
Texture2D* GetGUIClipTexture();
void CleanupGUIClipState();
