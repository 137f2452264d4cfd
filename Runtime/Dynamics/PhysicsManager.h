#pragma once
// PhysicsManager: the global manager (slot 10) that owns the physics kit's SDK
// and its two scenes (the main scene, simulated, and the inactive scene that
// keeps the bodies of inactive game objects), maps layers to the kit's shape
// groups, steps the main scene at the fixed steps, writes simulated poses back
// to transforms parents first, interpolates or extrapolates the bodies that
// ask for it, and answers ray casts. Main thread only.
//
// The kit objects live from class initialisation to class clean-up; every
// operation does nothing while the SDK could not be made.
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

namespace PhysicsKit
{
class SDK;
class Scene;
}
class Rigidbody;
struct RaycastHit;
struct ReportQueues;
class TriggerMessage;
class ContactMessage;
class BrokenJointMessage;

// The asset class a physic-material reference names; no such class is
// registered, so a reference never resolves and shapes use material 0.
struct PhysicMaterial
{
    static const char* GetClassStringStatic() { return "PhysicMaterial"; }
};

// One body that interpolates or extrapolates, in the manager's list.
struct InterpolationNode
{
    ListNode<InterpolationNode> node{this};
    Vector3f previousPosition = Vector3f(0, 0, 0);
    Quaternionf previousRotation = Quaternionf(0, 0, 0, 0);
    Rigidbody* body = nullptr;
    UInt32 skip = 1; // the pose was set from outside since the last fixed step
};

class PhysicsManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kDepthListCount = 64
    };

    PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicsManager() override;
    void AwakeAfterLoad(int mode) override;
    void Reset() override;

    static void InitializeClass();
    static void CleanupClass();

    // Player-loop hooks.
    void AfterUpdate() override { UpdateCharacterControllers(); }
    void BeforeFixedSteps() override { RestoreInterpolatedPoses(); }
    void BeforeRender() override { FrameUpdate(); }
    void FixedStep() override;
    void AfterFixedSteps() override { Interpolate(); }
    void OnLevelUnload() override { ResetSceneIfEmpty(); }
    bool RaycastAny(const Ray& ray, float maxDistance, int layerMask) override;
    void ZeroTimeScaleStep() override { StepZeroTime(); }

    void UpdateCharacterControllers();
    void RestoreInterpolatedPoses();
    void FrameUpdate() {}
    void Interpolate();
    void ResetSceneIfEmpty();
    void StepZeroTime();

    // Closest hit within the distance on the layers of the mask.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask);

    void AddToDepthList(int depth, ListNode<Rigidbody>& node);
    void AddInterpolationNode(InterpolationNode& node) { m_InterpolationList.PushBack(node.node); }

    // The collider classes' "OnTransformChanged" handling.
    void SetColliderTransformMessagesEnabled(bool enabled);
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesEnabled; }

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    bool GetLayerCollisionBit(int row, int column) const { return (m_LayerCollisionMatrix[row] >> column) & 1u; }
    void SetLayerCollisionRow(int row, UInt32 bits) { m_LayerCollisionMatrix[row] = bits; }
    void ApplyLayerCollisionMatrix();
    void SetupDefaultMaterial();

    const List<InterpolationNode>& GetInterpolationList() const { return m_InterpolationList; }
    // The reports waiting for the next fixed step's delivery.
    ReportQueues& GetReportQueues() { return *m_Reports; }

    // The report adapters onto the main scene, and off it before it is released.
    void InstallReportCallbacks();
    void RemoveReportCallbacks();

private:
    template <class TransferFunction> void TransferKitSettings(TransferFunction& transfer);
    void WritePosesBack();


    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    int m_SolverIterationCount;
    bool m_RaycastsHitTriggers;
    std::vector<UInt32> m_LayerCollisionMatrix;
    std::vector<SInt32> m_ColliderClasses;
    bool m_ColliderTransformMessagesEnabled;
    List<InterpolationNode> m_InterpolationList;
    List<Rigidbody> m_DepthLists[kDepthListCount];
    std::unique_ptr<ReportQueues> m_Reports;
    std::unique_ptr<TriggerMessage> m_TriggerMessage;
    std::unique_ptr<ContactMessage> m_ContactMessage;
    std::unique_ptr<BrokenJointMessage> m_BrokenJointMessage;
};

PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();
PhysicsKit::SDK* GetPhysicsSDK();
PhysicsKit::Scene* GetPhysicsScene();
PhysicsKit::Scene* GetInactivePhysicsScene();

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity", 2048);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
    TransferKitSettings(transfer);
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
}

// The five float settings live in the kit's SDK parameters, not in the manager.
enum KitSetting
{
    kBounceThresholdSetting,
    kSleepVelocitySetting,
    kSleepAngularVelocitySetting,
    kMaxAngularVelocitySetting,
    kMinPenetrationForPenaltySetting,
    kKitSettingCount
};
float ReadKitSetting(int setting);
void ApplyKitSetting(int setting, float value);

template <class TransferFunction> void PhysicsManager::TransferKitSettings(TransferFunction& transfer)
{
    static const char* const names[kKitSettingCount] = {"m_BounceThreshold", "m_SleepVelocity",
                                                         "m_SleepAngularVelocity", "m_MaxAngularVelocity",
                                                         "m_MinPenetrationForPenalty"};
    for (int i = 0; i < kKitSettingCount; ++i)
    {
        float value = transfer.IsReading() ? 0.0f : ReadKitSetting(i);
        transfer.Transfer(value, names[i]);
        if (transfer.IsReading())
            ApplyKitSetting(i, value);
    }
    int iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if (transfer.IsReading() && GetPhysicsSDK() != nullptr)
        m_SolverIterationCount = iterations < 1 ? 1 : (iterations > 100 ? 100 : iterations);
}
