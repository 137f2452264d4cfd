#pragma once
// ParticleRenderer: draws the particles of the emitter on its game object as
// one chunk of camera-space quads in the device's dynamic buffer, laid out by
// one of six modes, with an optional texture-sheet animation over each
// particle's life and a size limit relative to the view's width. It stays out
// of the culling scene while the emitter has no particles. Main thread only.
#include "Runtime/Camera/Renderer.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"

class ParticleEmitter;
class Camera;

enum ParticleRenderMode
{
    kParticleBillboard = 0,
    kParticleStretchedOnScreen = 1,
    kParticleSortedBillboard = 2,
    kParticleStretched = 3,
    kParticleHorizontalBillboard = 4,
    kParticleVerticalBillboard = 5,
};

// One vertex of the drawn chunk (36 bytes).
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 36, "a particle vertex is 36 bytes");

// What a draw needs of its camera: the view matrix, the camera's velocity and
// forward axis (world space), and the size limit at view depth z, the smaller
// of a particle's size and sizeLimitOffset + sizeLimitSlope * z.
struct ParticleDrawContext
{
    Matrix4x4f view;
    Vector3f cameraVelocity;
    Vector3f cameraForward = Vector3f(0, 0, 1);
    float sizeLimitOffset = 0.0f;
    float sizeLimitSlope = 0.0f;
};

class ParticleRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void Render(int subsetIndex, const Tintlore::Pass* pass) override;
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;
    void UpdateSceneRegistration() override;

    void BuildUVFrames();
    int GetFrameCount() const { return m_FrameCount; }
    const Rectf& GetFrame(int index) const { return m_Frames[index]; }

    // The context of a draw for the camera with its current view matrix.
    ParticleDrawContext MakeDrawContext(Camera& camera, const Matrix4x4f& view, const Vector3f& cameraVelocity) const;
    // Writes the four vertices of every particle (4 * count); answers the
    // count of particles written. The mode-2 sort reorders the array in place.
    int BuildVertices(ParticleArray& particles, bool worldSpace, const ParticleDrawContext& context,
                      ParticleVertex* out);

    int m_StretchParticles = 0;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;
    float m_CameraVelocityScale = 0.0f;

private:
    void ComputeSimulationBox(MinMaxBox& box);
    ParticleEmitter* GetEmitter();

    int m_FrameCount = 0;
    Rectf* m_Frames = nullptr;
};

// The camera's world velocity: its position change since the previous frame
// it was asked about, over that frame's delta time; zero the first time.
Vector3f GetParticleCameraVelocity(Camera& camera);
// The cameras GetParticleCameraVelocity keeps a motion for: those asked about
// and not destroyed before a later frame's first question.
int GetParticleCameraMotionCount();

struct ParticleUVAnimation
{
    int* xTile;
    int* yTile;
    float* cycles;
    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*xTile, "x Tile", 2048);
        transfer.Transfer(*yTile, "y Tile", 2048);
        transfer.Transfer(*cycles, "cycles", 2048);
    }
};

template <class TransferFunction> void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", 2048);
    transfer.Transfer(m_LengthScale, "m_LengthScale", 2048);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    ParticleUVAnimation uv = {&xTile, &yTile, &cycles};
    transfer.Transfer(uv, "UV Animation");
}
