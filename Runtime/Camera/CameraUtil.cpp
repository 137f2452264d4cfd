/*
 * Converts points between world and screen space, builds pixel rectangles and frustum planes, and
 * loads simple projections into the device. Functions that touch the device do nothing when there
 * is none. SaveMatrices and RestoreMatrices are meant to bracket code that replaces the device
 * matrices, such as the two Load functions. Both camera projections go through
 * MultiplyPointProjective, and when it fails they return false with a zero point. Matrices are
 * read as (row, column), and a camera looks against the third column of its camera-to-world
 * matrix.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <cmath>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

// Without a device, saved keeps whatever it held; RestoreMatrices then does nothing either, so the
// pair stays consistent.
void SaveMatrices(SavedMatrices& saved)
{
    if (gGfxDevice == nullptr)
        return;
    saved.world = gGfxDevice->GetWorldMatrix();
    saved.view = gGfxDevice->GetViewMatrix();
    saved.projection = gGfxDevice->GetProjectionMatrix();
}

void RestoreMatrices(const SavedMatrices& saved)
{
    if (gGfxDevice == nullptr)
        return;
    gGfxDevice->SetViewMatrix(saved.view);
    gGfxDevice->SetWorldMatrix(saved.world);
    gGfxDevice->SetProjectionMatrix(saved.projection);
}

// Maps the unit square to the full viewport: (0, 0) is the bottom-left corner and (1, 1) the
// top-right. The view matrix is replaced too, while the world matrix stays as the caller left it.
void LoadFullScreenOrthoMatrix(float zNear, float zFar)
{
    if (gGfxDevice == nullptr)
        return;
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    gGfxDevice->SetProjectionMatrix(ortho);
    gGfxDevice->SetViewMatrix(Matrix4x4f::identity);
}

void LoadPixelMatrix(const Rectf& rect, bool resetViewMatrix)
{
    if (gGfxDevice == nullptr)
        return;
    Matrix4x4f ortho;
    // One unit equals one pixel of rect. The depth range from -1 to 100 keeps geometry drawn at z
    // = 0 inside the clip volume instead of on its near plane.
    ortho.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    gGfxDevice->SetProjectionMatrix(ortho);
    if (resetViewMatrix)
        gGfxDevice->SetViewMatrix(Matrix4x4f::identity);
}

// Position and size are rounded separately, so the right edge is not itself rounded: x = 10.4 with
// width 10.4 gives 10 and 10, an edge at 20, although 20.8 would round to 21. The floor matters
// for negative positions: -0.7 becomes -1, where truncation would give 0.
RectInt RoundRectToPixels(const Rectf& rect)
{
    RectInt r;
    r.x = static_cast<int>(std::floor(rect.x + 0.5f));
    r.y = static_cast<int>(std::floor(rect.y + 0.5f));
    r.width = static_cast<int>(rect.width + 0.5f);
    r.height = static_cast<int>(rect.height + 0.5f);
    return r;
}

RectInt FlipRectForBackBuffer(const RectInt& rect)
{
    return rect;
}

void SetGLViewport(const Rectf& rect)
{
    const RectInt r = FlipRectForBackBuffer(RoundRectToPixels(rect));
    if (gGfxDevice != nullptr)
        gGfxDevice->SetViewport(r.x, r.y, r.width, r.height);
}

// A point is inside the frustum when each clip coordinate lies between -w and w, so w + x >= 0 is
// the left plane and w - x >= 0 the right. Normals therefore point inwards. Index 5 takes row 2
// with a minus sign, which is the far plane; Culler::Cull depends on that position.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // Row 4 plus or minus rows 1, 2 and 3.
    for (int i = 0; i < 6; ++i)
    {
        const int row = i / 2;
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        Vector3f normal(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                        m.Get(3, 2) + sign * m.Get(row, 2));
        float distance = m.Get(3, 3) + sign * m.Get(row, 3);
        // The distance is scaled by the same factor as the normal, which makes plane distances
        // come out in world units.
        const float inverseLength = 1.0f / Magnitude(normal);
        planes[i].normal = normal * inverseLength;
        planes[i].distance = distance * inverseLength;
    }
}

bool MultiplyPointProjective(const Matrix4x4f& m, const Vector3f& p, Vector3f& out)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1.0e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float inverseW = 1.0f / w;
    out.x = (m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3)) * inverseW;
    out.y = (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3)) * inverseW;
    out.z = (m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)) * inverseW;
    return true;
}

bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out)
{
    Vector3f clip;
    if (!MultiplyPointProjective(worldToClip, point, clip))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f axis(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const Vector3f position = cameraToWorld.GetPosition();
    // Clip coordinates from -1 to 1 span the viewport: clip.x = 0 in a viewport at x = 0 with
    // width 960 gives 480.
    out.x = viewport.x + (clip.x + 1.0f) * viewport.width * 0.5f;
    out.y = viewport.y + (clip.y + 1.0f) * viewport.height * 0.5f;
    // The result's z is the distance along the viewing direction, not a clip depth. The axis
    // points backwards, hence the minus sign. A point behind the camera gives a negative z and
    // still returns true.
    out.z = -Dot(axis, point - position);
    return true;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out)
{
    // An empty viewport maps every screen point to infinity: a failure, not a NaN point.
    if (viewport.width == 0 || viewport.height == 0)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // Reverses the mapping of CameraProject: 480 of 960 pixels becomes 0. The depth 0.95 only
    // picks some point on the ray through the pixel; the requested distance is applied further
    // down.
    const Vector3f normalized((screen.x - viewport.x) * 2.0f / viewport.width - 1.0f,
                              (screen.y - viewport.y) * 2.0f / viewport.height - 1.0f, 0.95f);
    Vector3f p;
    if (!MultiplyPointProjective(clipToWorld, normalized, p))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    // The view depth of the picked point. It divides screen.z in the perspective case, so values
    // close to zero are refused.
    const float t = -Dot(forward, p - position);
    if (std::fabs(t) < 1.0e-6f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // An affine matrix has (0, 0, 0, 1) as its last row, so anything else there means a
    // perspective projection.
    const bool perspective = clipToWorld.Get(3, 0) != 0.0f || clipToWorld.Get(3, 1) != 0.0f ||
                             clipToWorld.Get(3, 2) != 0.0f || clipToWorld.Get(3, 3) != 1.0f;
    // Perspective rays meet at the camera, so the offset is scaled: t = 10 and screen.z = 5 halve
    // it. Orthographic rays are parallel, so the point slides along the axis instead; the same
    // numbers move it 5 units back towards the camera.
    if (perspective)
        out = position + (p - position) * (screen.z / t);
    else
        out = p + forward * (t - screen.z);
    return true;
}
