#pragma once
// Matrix and rectangle helpers of the render spine: rounding and flipping
// pixel rectangles, the device viewport, projection planes, and projecting
// and unprojecting points through a camera's matrices.
#include "Runtime/GfxDevice/opengles/AABBUtility.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/MathTypes/Vector3.h"

struct RectInt
{
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RectInt& a, const RectInt& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

struct SavedMatrices
{
    Matrix4x4f world, view, projection;
};
void SaveMatrices(SavedMatrices& saved);
void RestoreMatrices(const SavedMatrices& saved);
void LoadFullScreenOrthoMatrix(float zNear, float zFar);
void LoadPixelMatrix(const Rectf& rect, bool resetViewMatrix);

// x, y: floor(v + 0.5); width, height: v + 0.5 truncated toward zero.
RectInt RoundRectToPixels(const Rectf& rect);
// The GL ES back buffer has a bottom-left origin and an unflipped projection: unchanged.
RectInt FlipRectForBackBuffer(const RectInt& rect);
void SetGLViewport(const Rectf& rect);

// Left, right, bottom, top, near, far; each normalised by the length of its normal.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane planes[6]);
// The point divided by w; |w| <= 1e-7 gives (0, 0, 0) and false.
bool MultiplyPointProjective(const Matrix4x4f& matrix, const Vector3f& point, Vector3f& out);
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out);
// screen.z is the distance from the camera.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out);
