#pragma once
// The object model with the build's classes, a render manager and a scene in
// their slots, and two small test components: a renderer with settable bounds
// that records its visibility messages and draws, and a listener that records
// a camera's messages. No graphics device: the cameras cull and run their
// messages; drawing and clearing reach no GL.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/LogCapture.h"

enum
{
    ClassID_TestRenderer = 190,
    ClassID_CameraListener = 191,
};

// Every message the tests watch, as "<game object>:<message>", in order.
std::vector<std::string>& CameraTestLog();

class TestRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(TestRenderer, Renderer)
public:
    TestRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode, kRendererMesh) {}
    static void InitializeClass();

    void Render(int subsetIndex, const Tintlore::Pass*) override { ++renders; }
    void GetLocalAABB(AABB& box) override { box = localBounds; }
    UInt32 GetMessageMask() override { return wantsWillRenderObject ? (1u << 4) : 0u; }

    AABB localBounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)};
    bool wantsWillRenderObject = false;
    int renders = 0;
    std::function<void()> onWillRenderObject;
};

class CameraListener : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(CameraListener, Zorva::Component)
public:
    CameraListener(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}
    static void InitializeClass();

    std::function<void()> onPreCull;
    std::function<void()> onPreRender;
};

class CameraTest : public ObjectModelTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Classes a fixture registers besides the build's and the two test components.
    virtual void RegisterMoreClasses() {}

    // A camera on a new game object at the position; a listener records its messages.
    Camera& NewCamera(const char* name, float depth = 0.0f, const Vector3f& position = Vector3f(0, 0, 0));
    // A test renderer on a new game object, registered in the scene at once.
    TestRenderer& NewRenderer(const char* name, const Vector3f& position, int layer = 0);
    // The depth setter's way into the render order.
    static void Reinsert(Camera& camera);
    // Names of the cameras whose message was logged, in order.
    static std::vector<std::string> Logged(const char* message);
    // One player-loop step's camera work: expire what the last frame did not see, count the
    // frame, register the dirty renderers, render the off-screen then the on-screen cameras.
    void RenderFrame();
    // The start of the next step only: what the last frame did not see becomes invisible.
    void ExpireFrame();

    RenderManager* m_RenderManager = nullptr;
    TimeManager* m_TimeManager = nullptr;
    Zorva::Scene* m_Scene = nullptr;
};
