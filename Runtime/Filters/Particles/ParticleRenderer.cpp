/*
 * Turns the emitter's particles into camera-space quads and draws them in one call.
 * UpdateSceneRegistration hides the renderer while there is nothing to draw, and the two AABB
 * methods report bounds built from the emitter's box. Render reserves a vertex chunk, gathers the
 * camera's velocity and size limits in a ParticleDrawContext and has BuildVertices fill the chunk.
 * The texture-sheet rectangles come from BuildUVFrames, which has to run after a change of the
 * tile counts and before the next draw. The sort keys and the camera motions are statics shared by
 * all particle renderers.
 */
#include "Runtime/Filters/Particles/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Shaders/Pass.h"

IMPLEMENT_CLASS(ParticleRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

namespace
{
// Centre-to-corner distance of a unit square: a quad of size 2 reaches 1.414 from its centre,
// however it is turned.
const float kHalfSqrt2 = 0.70710677f;

// Scratch buffer kept between draws to save allocations. It never shrinks, so entries past the
// current particle count are stale.
std::vector<float>& SortKeys()
{
    static std::vector<float> keys;
    return keys;
}

// A frame of -1 marks a camera that has not been sampled yet, so its position must not be used for
// a difference.
struct CameraMotion
{
    Vector3f position;
    int frame = -1;
    Vector3f velocity;
};

Vector3f MulPoint(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    m.TransformPoint3x4(p, out);
    return out;
}

Transform* TransformOf(const Zorva::Component& component)
{
    Zorva::GameObject* owner = component.GetGameObject();
    return owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
}

// Sorts the particles by ascending key in place: a walk that steps back after
// each swap, linear on an array that is already nearly in order.
void SortByKeys(std::vector<float>& keys, ParticleArray& particles, int count)
{
    int i = 0;
    while (i < count - 1)
    {
        // The keys before i are already in order, so after a swap just the pair behind needs
        // another look: 1, 3, 2 swaps at i = 1, steps back to compare 1 with 2, then walks on.
        // Equal keys stay put. A fully reversed array costs n(n-1)/2 swaps.
        if (keys[i] > keys[i + 1])
        {
            std::swap(keys[i], keys[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            i = i > 0 ? i - 1 : i + 1;
        }
        else
            ++i;
    }
}
} // namespace

namespace
{
// Keyed by instance ID rather than by pointer, so an entry whose camera is gone can be looked up
// without touching freed memory.
std::map<SInt32, CameraMotion>& CameraMotions()
{
    static std::map<SInt32, CameraMotion> motions;
    return motions;
}
} // namespace

int GetParticleCameraMotionCount()
{
    return static_cast<int>(CameraMotions().size());
}

Vector3f GetParticleCameraVelocity(Camera& camera)
{
    std::map<SInt32, CameraMotion>& motions = CameraMotions();
    Transform* transform = TransformOf(camera);
    const TimeManager* time = GetTimeManager();
    if (transform == nullptr || time == nullptr)
        return Vector3f(0, 0, 0);
    const int frame = time->GetFrameCount();
    // Once a frame, the cameras destroyed since leave the table: it holds the live ones only.
    static int prunedFrame = -1;
    // Runs on the first question of a frame, whichever camera asks. The loop header has no
    // increment because erase already answers the next entry.
    if (prunedFrame != frame)
    {
        prunedFrame = frame;
        for (auto it = motions.begin(); it != motions.end();)
            it = dynamic_zorva_cast<Camera>(InstanceIDToObject(it->first)) == nullptr ? motions.erase(it)
                                                                                      : std::next(it);
    }
    CameraMotion& motion = motions[camera.GetInstanceID()];
    // Several renderers may ask in one frame. The stored position is already this frame's, so
    // computing again would give a velocity of zero.
    if (motion.frame == frame)
        return motion.velocity;
    const Vector3f position = transform->GetPosition();
    const float dt = time->GetDeltaTime();
    // Moving 0.5 units with a delta time of 0.02 gives a speed of 25. A delta time of zero answers
    // zero instead of dividing by it.
    motion.velocity = motion.frame >= 0 && dt > 0.0f ? (position - motion.position) / dt : Vector3f(0, 0, 0);
    motion.position = position;
    motion.frame = frame;
    return motion.velocity;
}

ParticleRenderer::ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode, kRendererParticle)
{
    // Stays hidden until UpdateSceneRegistration finds particles.
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer()
{
    delete[] m_Frames;
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    xTile = 1;
    yTile = 1;
    cycles = 1.0f;
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also turns NaN into 0, which std::max(m_MaxParticleSize, 0.0f) would
    // let through.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    xTile = std::max(xTile, 1);
    yTile = std::max(yTile, 1);
    if (!(cycles > 0.0f))
        cycles = 0.0f;
}

void ParticleRenderer::AwakeAfterLoad(int mode)
{
    // The frame table is not serialized, so it is derived again from the loaded tile counts.
    Super::AwakeAfterLoad(mode);
    BuildUVFrames();
}

namespace
{
// Far more cells than a texture sheet has pixels to show (a 1024 x 1024 grid):
// the tile counts come from data, whose product would otherwise overflow or
// ask for gigabytes of frames.
const long long kMostUVFrames = 1 << 20;
} // namespace

void ParticleRenderer::BuildUVFrames()
{
    xTile = std::max(xTile, 1);
    yTile = std::max(yTile, 1);
    delete[] m_Frames;
    // Cleared at once because two early returns follow; a stale pointer would be freed again by
    // the next rebuild or the destructor.
    m_Frames = nullptr;
    // Multiplied in 64 bits: 65536 x 65536 does not fit an int, and the limit below has to see the
    // true product.
    const long long frames = static_cast<long long>(xTile) * yTile;
    if (frames > kMostUVFrames)
    {
        ErrorStringObject(FormatString("The particle renderer '%s' tiles its texture %d x %d, more than the %lld "
                                       "frames of a UV animation; it draws the whole texture",
                                       GetName(), xTile, yTile, kMostUVFrames),
                          GetInstanceID());
        m_FrameCount = 0;
        return;
    }
    m_FrameCount = static_cast<int>(frames);
    // A single cell is the whole texture. A count of 0 makes BuildVertices use the full 0 to 1
    // range and leave m_Frames alone.
    if (m_FrameCount == 1)
        m_FrameCount = 0;
    if (m_FrameCount == 0)
        return;
    m_Frames = new Rectf[m_FrameCount];
    const float width = 1.0f / static_cast<float>(xTile);
    const float height = 1.0f / static_cast<float>(yTile);
    for (int i = 0; i < m_FrameCount; ++i)
    {
        // Frames run left to right from the top row down, while v grows upwards. On a 4 x 2 sheet
        // frame 5 is row 1, column 1, which starts at u = 0.25, v = 0.
        const int row = i / xTile;
        const int column = i - row * xTile;
        m_Frames[i] = Rectf(static_cast<float>(column) * width, 1.0f - height - static_cast<float>(row) * height,
                            width, height);
    }
}

// Looked up on every call, not cached. Answers null without a game object or an emitter on it, so
// callers check first.
ParticleEmitter* ParticleRenderer::GetEmitter()
{
    Zorva::GameObject* owner = GetGameObject();
    return owner != nullptr ? static_cast<ParticleEmitter*>(FindComponentOfClass(*owner, ClassID_ParticleEmitter))
                            : nullptr;
}

ParticleDrawContext ParticleRenderer::MakeDrawContext(Camera& camera, const Matrix4x4f& view,
                                                      const Vector3f& cameraVelocity) const
{
    ParticleDrawContext context;
    context.view = view;
    context.cameraVelocity = cameraVelocity;
    if (Transform* cameraTransform = TransformOf(camera))
        context.cameraForward = RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0, 0, 1));
    const float farWidth = camera.GetFarPlaneWorldWidth();
    // An orthographic view is equally wide at every depth, so the limit is constant. In
    // perspective it grows with distance, and the slope is negative because the camera looks down
    // negative z: a far width of 200 at distance 100 with a maximum of 0.25 gives -0.5, so at z =
    // -10 the limit is 5, a quarter of the view's width of 20 there.
    if (camera.GetOrthographic())
        context.sizeLimitOffset = farWidth * m_MaxParticleSize;
    else
        context.sizeLimitSlope = -(farWidth * m_MaxParticleSize) / camera.GetFar();
    return context;
}

int ParticleRenderer::BuildVertices(ParticleArray& particles, bool worldSpace, const ParticleDrawContext& context,
                                    ParticleVertex* out)
{
    const Matrix4x4f& view = context.view;
    const Vector3f& cameraVelocity = context.cameraVelocity;
    const int count = static_cast<int>(particles.size());
    // Modes the settings never produce draw as billboards.
    int mode = m_StretchParticles >= 0 && m_StretchParticles <= 5 ? m_StretchParticles : kParticleBillboard;
    Transform* transform = TransformOf(*this);

    // The two axes span the quad in the horizontal and vertical modes: by default it lies flat in
    // the XZ plane. The vertical mode stands it up along Y and turns it sideways to the view. A
    // camera looking straight along Y makes the cross product zero, which leaves the quads without
    // width.
    Vector3f axisA(0, 0, 1), axisB(1, 0, 0);
    if (mode == kParticleVerticalBillboard)
    {
        axisA = Vector3f(0, 1, 0);
        axisB = NormalizeOrZero(Cross(axisA, context.cameraForward));
    }

    Matrix4x4f mv = view;
    Vector3f cv = cameraVelocity;
    // Particles simulated in local space need the transform in front of the view, and the camera
    // velocity turned into the same space as their own. Scale is left out, as it is in
    // GetWorldAABB.
    if (!worldSpace && transform != nullptr)
    {
        MultiplyMatrices4x4_VFP(view, transform->GetLocalToWorldMatrixNoScale(), mv);
        cv = transform->InverseTransformDirection(cameraVelocity);
    }

    const float k0 = context.sizeLimitOffset, k1 = context.sizeLimitSlope;
    auto limited = [&](float size, float z) { return std::min(size, k0 + k1 * z); };

    if (mode == kParticleSortedBillboard)
    {
        std::vector<float>& keys = SortKeys();
        if (keys.size() < static_cast<size_t>(count))
            keys.resize(count);
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            // The view depth without its translation, which shifts all keys equally and cannot
            // change the order. Ascending keys put the most negative z, the farthest particle,
            // first, so nearer ones blend over it.
            keys[i] = mv.m_Data[2] * p.x + mv.m_Data[6] * p.y + mv.m_Data[10] * p.z;
        }
        // The new order stays in the emitter's array, so the next draw starts from it and has few
        // swaps to do if the view changed little.
        SortByKeys(keys, particles, count);
        mode = kParticleBillboard;
    }
    else if (mode == kParticleVerticalBillboard)
        mode = kParticleHorizontalBillboard;

    // Whole frames played over a lifetime: 8 frames at 1.5 cycles give 12, at 0.3 cycles 2.
    const float total = static_cast<float>(static_cast<int>(static_cast<float>(m_FrameCount) * cycles));
    bool rotated = false;
    for (int index = 0; index < count; ++index)
    {
        const Particle& particle = particles[index];
        const Vector3f c = MulPoint(mv, particle.position);
        Vector3f v[4];
        // Latches at the first turned particle, so those after it take the turned path too.
        if (mode == kParticleBillboard || mode == kParticleHorizontalBillboard)
            rotated = rotated || particle.rotation != 0.0f;

        if (mode == kParticleBillboard)
        {
            const float h = limited(particle.size, c.z) * 0.5f;
            // Corners go top left, top right, bottom right, bottom left, the order of the uv table
            // below. A positive rotation, in radians, turns clockwise on screen: a quarter turn
            // takes (-h, h) to (h, h).
            const float corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
            const float cs = rotated ? std::cos(particle.rotation) : 1.0f;
            const float sn = rotated ? std::sin(particle.rotation) : 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                const float x = corners[k][0], y = corners[k][1];
                v[k] = rotated ? Vector3f(c.x + (x * cs + y * sn), c.y + (-x * sn + y * cs), c.z)
                               : Vector3f(c.x + x, c.y + y, c.z);
            }
        }
        else if (mode == kParticleHorizontalBillboard)
        {
            const Vector3f& p = particle.position;
            if (!rotated)
            {
                // The limit is read at the greatest depth a corner can reach, not at the centre,
                // since the quad may be tilted away from the viewer.
                const float h = limited(particle.size, c.z - particle.size * kHalfSqrt2) * 0.5f;
                const Vector3f hA = axisA * h, hB = axisB * h;
                v[0] = MulPoint(mv, p - hB + hA);
                v[1] = MulPoint(mv, p + hB + hA);
                v[2] = MulPoint(mv, p + hB - hA);
                v[3] = MulPoint(mv, p - hB - hA);
            }
            else
            {
                const float h = limited(particle.size, c.z) * 0.5f;
                const float cs = std::cos(particle.rotation), sn = std::sin(particle.rotation);
                const Vector3f d1 = h * (cs * axisB + sn * axisA);
                const Vector3f d2 = h * (cs * axisA - sn * axisB);
                v[0] = MulPoint(mv, p + d1);
                v[1] = MulPoint(mv, p + d2);
                v[2] = MulPoint(mv, p - d1);
                v[3] = MulPoint(mv, p - d2);
            }
        }
        else
        {
            const Vector3f rel = particle.velocity - cv * m_CameraVelocityScale;
            const float relSq = SqrMagnitude(rel);
            // A time that, multiplied by the velocity, gives the streak's length: size times
            // length scale, plus speed times velocity scale. With size 0.5, scales 2 and 0.1 and
            // speed 4 it is 0.35, a length of 1.4. Near-zero speeds give no stretch, which avoids
            // the division.
            const float s = relSq > 1e-5f ? m_VelocityScale + (particle.size * m_LengthScale) / std::sqrt(relSq) : 0.0f;
            const Vector3f head = c;
            if (mode == kParticleStretchedOnScreen)
            {
                const Vector3f tip = MulPoint(mv, particle.position + s * rel);
                float dx = tip.x - head.x, dy = tip.y - head.y;
                // Head and tip can coincide on screen, with no stretch or with motion along the
                // line of sight. A stand-by direction keeps the divisor below from being zero.
                if (dx * dx + dy * dy < 1e-5f)
                {
                    dx = 1.0f;
                    dy = 0.0f;
                }
                const float size = limited(particle.size, tip.z);
                // Scales the screen-space perpendicular (-dy, dx) to half the size: dx = 3, dy = 4
                // and size 1 give an offset of (-0.4, 0.3), which is 0.5 long.
                const float k = size * 0.5f / std::sqrt(dx * dx + dy * dy);
                const float ox = -dy * k, oy = dx * k;
                v[0] = Vector3f(head.x + ox, head.y + oy, head.z);
                v[1] = Vector3f(tip.x + ox, tip.y + oy, tip.z);
                v[2] = Vector3f(tip.x - ox, tip.y - oy, tip.z);
                v[3] = Vector3f(head.x - ox, head.y - oy, head.z);
            }
            else
            {
                const Vector3f tail = MulPoint(mv, particle.position - s * rel);
                const float size = limited(particle.size, tail.z);
                const Vector3f dir = head - tail;
                // The x and y of the cross product of head and dir. With the camera at the origin
                // this is perpendicular to both the streak and the line of sight, so the quad
                // faces the viewer. A streak of no length, or one pointing at the camera, has
                // length 0 and collapses instead of dividing by zero.
                float qx = head.y * dir.z - head.z * dir.y;
                float qy = head.z * dir.x - head.x * dir.z;
                const float length = std::sqrt(qx * qx + qy * qy);
                const float scale = length > 0.0f ? size * 0.5f / length : 0.0f;
                qx *= scale;
                qy *= scale;
                v[0] = Vector3f(head.x + qx, head.y + qy, head.z);
                v[1] = Vector3f(tail.x + qx, tail.y + qy, tail.z);
                v[2] = Vector3f(tail.x - qx, tail.y - qy, tail.z);
                v[3] = Vector3f(head.x - qx, head.y - qy, head.z);
            }
        }

        float left = 0.0f, bottom = 0.0f, right = 1.0f, top = 1.0f;
        if (m_FrameCount > 0)
        {
            const float t = std::clamp(particle.energy / particle.startEnergy, 0.0f, 1.0f);
            const float frameAt = total * (1.0f - t);
            // With 12 frames to play on an 8-frame sheet, a particle with a quarter of its energy
            // left is at 9, which wraps to frame 1. The modulo also keeps the end of life, where
            // frameAt equals total, inside the table. The test for > 0 sends NaN, from 0 / 0
            // energy, to frame 0.
            const UInt32 frame = (frameAt > 0.0f ? static_cast<UInt32>(frameAt) : 0u) % static_cast<UInt32>(m_FrameCount);
            const Rectf& r = m_Frames[frame];
            left = r.x;
            bottom = r.y;
            right = r.x + r.width;
            top = r.y + r.height;
        }
        const float uv[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        for (int k = 0; k < 4; ++k)
        {
            ParticleVertex& vertex = out[index * 4 + k];
            vertex.position = v[k];
            vertex.normal = Vector3f(0, 0, 1);
            vertex.color = particle.color;
            vertex.u = uv[k][0];
            vertex.v = uv[k][1];
        }
    }
    return count;
}

void ParticleRenderer::Render(int, const Tintlore::Pass* pass)
{
    ParticleEmitter* emitter = GetEmitter();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (emitter == nullptr || emitter->GetParticles().empty() || camera == nullptr || gGfxDevice == nullptr ||
        pass == nullptr)
        return;
    const int count = static_cast<int>(emitter->GetParticles().size());
    // These channels mirror the members of ParticleVertex, the type the chunk is written through;
    // change both together.
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelNormal) | (1u << kGfxChannelColor) |
                            (1u << kGfxChannelTexCoord0);
    DynamicVBO& vbo = gGfxDevice->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(channels, static_cast<UInt32>(count * 4), 0, kDrawQuads, &vertices, &indices))
        return;
    const Matrix4x4f view = gGfxDevice->GetViewMatrix();
    BuildVertices(emitter->GetParticles(), emitter->GetInfo().useWorldSpace,
                  MakeDrawContext(*camera, view, GetParticleCameraVelocity(*camera)),
                  static_cast<ParticleVertex*>(vertices));
    vbo.ReleaseChunk(static_cast<UInt32>(count * 4), 0);
    // The vertices are already in camera space, so the view must not be applied twice. The saved
    // matrix goes back afterwards for later draws.
    gGfxDevice->SetViewMatrix(Matrix4x4f::identity);
    vbo.DrawChunk(pass->GetDeviceChannels(), count * 2);
    gGfxDevice->SetViewMatrix(view);
}

// The box is in the space the particles are simulated in. The emitter is used unchecked, so
// callers must rule out null first.
void ParticleRenderer::ComputeSimulationBox(MinMaxBox& box)
{
    ParticleEmitter* emitter = GetEmitter();
    box = emitter->GetInfo().bounds;
    if (m_StretchParticles == kParticleStretched)
        for (const Particle& p : emitter->GetParticles())
        {
            const float speedSq = SqrMagnitude(p.velocity);
            // Adds the same tail end that BuildVertices computes when the camera velocity scale is
            // zero.
            if (speedSq > 1e-5f)
                box.Encapsulate(p.position -
                                p.velocity * (m_VelocityScale + m_LengthScale * p.size / std::sqrt(speedSq)));
        }
    // Pads by the half diagonal of the largest particle, as the emitter's box is grown here to
    // cover whole quads at any angle.
    const float r = emitter->GetInfo().maxParticleSize * kHalfSqrt2;
    box.m_Min = box.m_Min - Vector3f(r, r, r);
    box.m_Max = box.m_Max + Vector3f(r, r, r);
}

namespace
{
// Fits an axis-aligned box around a turned one by summing absolute contributions per row: extents
// of 1 and 1 turned 45 degrees about z become 1.414 each in x and y.
AABB RotatedBox(const AABB& box, const Matrix3x3f& rotation, const Vector3f& centre)
{
    AABB out;
    out.m_Center = centre;
    for (int row = 0; row < 3; ++row)
    {
        float extent = 0.0f;
        for (int column = 0; column < 3; ++column)
            extent += std::fabs(rotation.Get(row, column)) * (&box.m_Extent.x)[column];
        (&out.m_Extent.x)[row] = extent;
    }
    return out;
}
} // namespace

void ParticleRenderer::GetWorldAABB(AABB& out)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    MinMaxBox box;
    ComputeSimulationBox(box);
    AABB local;
    box.ToAABB(local);
    Transform* transform = TransformOf(*this);
    if (emitter->GetInfo().useWorldSpace || transform == nullptr)
    {
        out = local;
        return;
    }
    const Quaternionf rotation = transform->GetRotation();
    const Matrix3x3f m = QuaternionToMatrix3x3(rotation);
    out = RotatedBox(local, m, m.MultiplyVector3(local.m_Center) + transform->GetPosition());
}

void ParticleRenderer::GetLocalAABB(AABB& out)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    MinMaxBox box;
    ComputeSimulationBox(box);
    AABB world;
    box.ToAABB(world);
    Transform* transform = TransformOf(*this);
    if (!emitter->GetInfo().useWorldSpace || transform == nullptr)
    {
        out = world;
        return;
    }
    // The reverse of GetWorldAABB: the conjugate undoes a unit rotation, and the position is
    // subtracted before turning, not after.
    const Quaternionf inverse = QuaternionConjugate(transform->GetRotation());
    const Matrix3x3f m = QuaternionToMatrix3x3(inverse);
    out = RotatedBox(world, m, m.MultiplyVector3(world.m_Center - transform->GetPosition()));
}

void ParticleRenderer::UpdateSceneRegistration()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool hasParticles = !emitter->GetParticles().empty();
        SetVisible(hasParticles);
        // Particles move between calls, so the bounds are marked stale each time there are some.
        if (hasParticles)
            MarkBoundsDirty();
    }
    else
        SetInDirtyList(false);
    Super::UpdateSceneRegistration();
}
