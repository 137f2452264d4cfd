#pragma once
// The object model with the build's classes, a physics manager, a time
// manager (fixed steps of 0.02 s) and a build-settings manager in their
// slots, and a small component that asks for contact reports through its
// message mask. Game objects made here are deleted at tear-down.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"
#include "Runtime/Graphics/Transform.h"

enum
{
    ClassID_ContactListener = 192,
    ClassID_ReportRecorder = 193,
};

class ContactListener : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(ContactListener, Zorva::Component)
public:
    ContactListener(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}
    UInt32 GetMessageMask() override { return mask; }
    UInt32 mask = 0;
};

// One message a ReportRecorder received.
struct ReceivedReport
{
    std::string message;
    SInt32 receiver = 0;         // the recorder's game object
    Object* argument = nullptr;  // trigger messages
    float value = 0.0f;          // "OnJointBreak"
    CollisionRecord collision{}; // collision messages, copied as the receiver saw it
};

// Records the trigger, collision and joint-break messages its game object
// gets, in one log shared by all recorders; its mask asks for contact reports.
class ReportRecorder : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(ReportRecorder, Zorva::Component)
public:
    ReportRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}
    static void InitializeClass();
    UInt32 GetMessageMask() override { return mask; }
    UInt32 mask = 0;
    // Also log "OnTransformChanged", its value whether character controllers handle it just then.
    bool recordTransformChanges = false;
    // Called inside each message, after it is logged.
    std::function<void(ReportRecorder&, const ReceivedReport&)> onReport;

    static std::vector<ReceivedReport> log;
};

class PhysicsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Zorva::GameObject& NewGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0),
                                     Transform* parent = nullptr, bool active = true);
    template <class T> T& Attach(Zorva::GameObject& gameObject)
    {
        Zorva::Component* component = ProduceComponent(gameObject, T::kClassID, nullptr, nullptr);
        EXPECT_NE(component, nullptr) << T::GetClassStringStatic();
        return *static_cast<T*>(component);
    }
    static Transform& TransformOf(Zorva::Component& component)
    {
        return *component.GetGameObject()->QueryComponent<Transform>();
    }
    void FixedSteps(int count);

    PhysicsManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
    std::vector<SInt32> m_GameObjects;
};
