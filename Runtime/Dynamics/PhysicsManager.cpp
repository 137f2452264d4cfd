/*
 * Owns the kit's SDK and two scenes as file-wide state, and drives the fixed step and the poses
 * shown between steps. InitializeClass must run before a manager is constructed, since the
 * constructor stops early without an SDK. FixedStep records old poses, simulates, writes the
 * results to the transforms and then delivers queued reports. Interpolate blends from those old
 * poses, and RestoreInterpolatedPoses puts the actors' own poses back. Several managers can exist,
 * so the scene's report callbacks belong to whichever installed them last.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/CollisionReports.h"
#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* kSourceFile = "Runtime/Dynamics/PhysicsManager";
const float kLargestFloat = std::numeric_limits<float>::max();

// The kit's messages reach the engine log with the kit's own file and line.
class ErrorStream : public PhysicsKit::OutputStream
{
public:
    void reportError(int code, const char* message, const char* file, int line) override
    {
        if (code == 206) // the kit's debug warnings
            return;
        LogMessage(message, 0, file, line, kError, 0, 0);
    }
    void print(const char* message) override { LogMessage(message, 0, kSourceFile, 144, kLog, 0, 0); }
};

ErrorStream gErrorStream;
PhysicsKit::SDK* gSDK = nullptr;
PhysicsKit::Scene* gScene = nullptr;
PhysicsKit::Scene* gInactiveScene = nullptr;

void CreatePhysicsScenes()
{
    // ResetSceneIfEmpty runs this again for a fresh main scene; the inactive scene is made once
    // and survives that.
    if (gInactiveScene == nullptr)
        gInactiveScene = gSDK->createScene();
    gScene = gSDK->createScene();
    // Static colliders hold their moves back until the world is read.
    gScene->setBeforeWorldRead([](void*) { Collider::SyncDeferredPoses(); }, nullptr);
    gScene->setGravity(PhysicsKit::Vec3{0.0f, -9.81f, 0.0f});
    gScene->setTiming(1.0f, 8, 1);
    // Each pair gets the union of its groups' bits: 0 with 0 gives 0, 0 with 1 gives 6, 1 with 2
    // gives 6 | 14 = 14.
    const UInt32 flags[3] = {0, 6, 14};
    for (UInt16 i = 0; i < 3; ++i)
        for (UInt16 j = 0; j < 3; ++j)
            gScene->setActorGroupPairFlags(i, j, flags[i] | flags[j]);
    PhysicsKit::MaterialDesc material;
    gScene->createMaterial(material);
    material.flags |= 0x10;
    gScene->createMaterial(material);
}

void SetTransformPose(Transform& transform, PhysicsKit::Actor& actor)
{
    transform.SetPositionAndRotation(FromKit(actor.getGlobalPosition()), FromKit(actor.getGlobalOrientationQuat()));
}
} // namespace

PhysicsKit::Mat34 PoseFromPositionRotation(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return MatrixToNxMat34(m);
}

bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.Get(r, c)))
                return false;
    return std::isfinite(m.Get(3, 3));
}

// Undoes the kit's way of storing values: the bounce threshold is negated and the sleep velocities
// are squared, so a stored -2 reads as 2 and 0.0225 as about 0.15. A setting without its own case
// reads the skin width.
float ReadKitSetting(int setting)
{
    if (gSDK == nullptr)
        return setting == kMinPenetrationForPenaltySetting ? 1.0f : 0.0f;
    switch (setting)
    {
    case kBounceThresholdSetting: return -gSDK->getParameter(PhysicsKit::kParamBounceThreshold);
    case kSleepVelocitySetting: return std::sqrt(gSDK->getParameter(PhysicsKit::kParamSleepLinearVelocitySquared));
    case kSleepAngularVelocitySetting:
        return std::sqrt(gSDK->getParameter(PhysicsKit::kParamSleepAngularVelocitySquared));
    case kMaxAngularVelocitySetting: return gSDK->getParameter(PhysicsKit::kParamMaxAngularVelocity);
    default: return gSDK->getParameter(PhysicsKit::kParamSkinWidth);
    }
}

// The inverse of ReadKitSetting, so the two must change together. Squaring drops the sign: a sleep
// velocity of -0.15 reads back as 0.15. Without an SDK the value is not kept.
void ApplyKitSetting(int setting, float value)
{
    if (gSDK == nullptr)
        return;
    switch (setting)
    {
    case kBounceThresholdSetting: gSDK->setParameter(PhysicsKit::kParamBounceThreshold, -value); break;
    case kSleepVelocitySetting: gSDK->setParameter(PhysicsKit::kParamSleepLinearVelocitySquared, value * value); break;
    case kSleepAngularVelocitySetting:
        gSDK->setParameter(PhysicsKit::kParamSleepAngularVelocitySquared, value * value);
        break;
    case kMaxAngularVelocitySetting: gSDK->setParameter(PhysicsKit::kParamMaxAngularVelocity, value); break;
    default: gSDK->setParameter(PhysicsKit::kParamSkinWidth, value); break;
    }
}

IMPLEMENT_CLASS_WITH_CALLBACKS(PhysicsManager, &PhysicsManager::InitializeClass, &PhysicsManager::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

PhysicsKit::SDK* GetPhysicsSDK()
{
    return gSDK;
}
PhysicsKit::Scene* GetPhysicsScene()
{
    return gSDK != nullptr ? gScene : nullptr;
}
PhysicsKit::Scene* GetInactivePhysicsScene()
{
    return gSDK != nullptr ? gInactiveScene : nullptr;
}
PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetGameManager(kPhysicsManager));
}
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

void PhysicsManager::InitializeClass()
{
    if (gSDK != nullptr)
        return;
    gSDK = PhysicsKit::SDK::create(&gErrorStream);
    if (gSDK == nullptr)
    {
        LogMessage("Couldn't load physics", 0, kSourceFile, 348, kFatalError, 0, 0);
        return;
    }
    gSDK->setParameter(98, 0.0f);
    CreatePhysicsScenes();
    CreateControllerManager();
}

// Works backwards: the controller manager, the scenes, then the SDK that made them. The pointers
// are nulled so that later calls, such as a manager's destructor, see that the kit is gone.
void PhysicsManager::CleanupClass()
{
    if (gSDK == nullptr)
        return;
    ReleaseControllerManager();
    gSDK->releaseScene(*gScene);
    gSDK->releaseScene(*gInactiveScene);
    gSDK->release();
    gSDK = nullptr;
    gScene = gInactiveScene = nullptr;
}

PhysicsManager::PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Gravity(0.0f, -9.81f, 0.0f), m_SolverIterationCount(6),
      m_RaycastsHitTriggers(true), m_LayerCollisionMatrix(32, 0xFFFFFFFFu), m_ColliderTransformMessagesEnabled(true),
      m_Reports(std::make_unique<ReportQueues>())
{
    if (gSDK == nullptr)
        return;
    gSDK->setParameter(PhysicsKit::kParamSkinWidth, 0.01f);
    SetupDefaultMaterial();
    InstallReportCallbacks();
    FindAllDerivedClasses(ClassID_Collider, m_ColliderClasses, true);
}

// The list nodes live outside the manager, so the lists are emptied rather than destroyed with
// nodes still linked.
PhysicsManager::~PhysicsManager()
{
    RemoveReportCallbacks();
    m_InterpolationList.Clear();
    for (List<Rigidbody>& list : m_DepthLists)
        list.Clear();
}

// Apart from the skin width, which goes straight to the kit, only stored values change; gravity
// and the layer matrix reach the scene in AwakeAfterLoad.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (gSDK == nullptr)
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
    gSDK->setParameter(PhysicsKit::kParamSkinWidth, 0.01f);
}

void PhysicsManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if (gSDK == nullptr)
        return;
    // A file may carry fewer rows than the layers.
    m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
    gScene->setGravity(ToKit(m_Gravity));
    ApplyLayerCollisionMatrix();
    // Each manager that loads applies its gravity and layers, but only the registered one sets the
    // default material.
    if (GetGameManager(kPhysicsManager) == this)
        SetupDefaultMaterial();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    if (gScene != nullptr)
        gScene->setGravity(ToKit(gravity));
}

void PhysicsManager::SetupDefaultMaterial()
{
    if (gScene == nullptr)
        return;
    PhysicsKit::MaterialDesc desc;
    desc.dynamicFriction = 0.6f;
    desc.staticFriction = 0.6f;
    gScene->getMaterialFromIndex(0)->loadFromDesc(desc);
}

// Only the row of the smaller layer counts.
void PhysicsManager::ApplyLayerCollisionMatrix()
{
    if (gScene == nullptr)
        return;
    m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
    // Starting j at i sets each unordered pair once, diagonal included: 32 * 33 / 2 = 528 calls.
    // For layers 3 and 8 the bit read is (3, 8), not (8, 3).
    for (int i = 0; i < 32; ++i)
        for (int j = i; j < 32; ++j)
            gScene->setGroupCollisionFlag(UInt16(i), UInt16(j), GetLayerCollisionBit(i, j));
}

// Switches the handling by class, so it affects all colliders of the listed classes at once. It is
// a switch, not a counter: one call with true ends the quiet period however often false was
// passed.
void PhysicsManager::SetColliderTransformMessagesEnabled(bool enabled)
{
    MessageHandler& handler = GetMessageHandler();
    for (SInt32 classID : m_ColliderClasses)
        handler.SetMessageHandlerEnabled(classID, kTransformChanged.messageID, enabled);
    m_ColliderTransformMessagesEnabled = enabled;
}

// Files a body by depth so that WritePosesBack meets shallow bodies first. Negative depths go to
// the first list; depths from kDepthListCount - 1 up share the last one, where depth no longer
// decides the order. A node is in one list at a time, hence the unlinking.
void PhysicsManager::AddToDepthList(int depth, ListNode<Rigidbody>& node)
{
    if (depth >= kDepthListCount - 1)
    {
        LogMessage("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0,
                   kSourceFile, 1425, kError, 0, 0);
        depth = kDepthListCount - 1;
    }
    if (node.IsInList())
        node.RemoveFromList();
    m_DepthLists[std::max(depth, 0)].PushBack(node);
}

void PhysicsManager::FixedStep()
{
    if (gSDK == nullptr)
        return;
    // Must run before simulate: the actor's present pose is the start that Interpolate blends
    // from. Clearing skip lets a body that was held out of interpolation take part again.
    for (ListNode<InterpolationNode>* n = m_InterpolationList.front(); n != m_InterpolationList.end(); n = n->GetNext())
    {
        InterpolationNode& node = *n->GetData();
        node.skip = 0;
        if (node.body->GetInterpolation() == Rigidbody::kInterpolate && node.body->GetActor() != nullptr)
        {
            node.previousPosition = FromKit(node.body->GetActor()->getGlobalPosition());
            node.previousRotation = FromKit(node.body->GetActor()->getGlobalOrientationQuat());
        }
    }
    // Another manager object (one made before the loaded one) may hold the scene's reports.
    if (m_TriggerMessage == nullptr || gScene->getUserTriggerReport() != m_TriggerMessage.get())
        InstallReportCallbacks();
    gInactiveScene->flushCaches();
    TimeManager* time = GetTimeManager();
    gScene->simulate(time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
    gScene->flushStream();
    gScene->fetchResults();
    // These writes only copy what the kit already knows, so colliders must not react to them.
    // Messages are on again before the reports go out, so a receiver that moves an object still
    // reaches its colliders.
    SetColliderTransformMessagesEnabled(false);
    WritePosesBack();
    SetColliderTransformMessagesEnabled(true);
    DeliverReports(*m_Reports);
}

void PhysicsManager::InstallReportCallbacks()
{
    if (gScene == nullptr)
        return;
    // The three objects are created and dropped together, so testing one is enough. They write to
    // this manager's queues, and the calls below replace callbacks installed by another manager.
    if (m_TriggerMessage == nullptr)
    {
        m_TriggerMessage = std::make_unique<TriggerMessage>(*m_Reports);
        m_ContactMessage = std::make_unique<ContactMessage>(*m_Reports);
        m_BrokenJointMessage = std::make_unique<BrokenJointMessage>(*m_Reports);
    }
    gScene->setUserTriggerReport(m_TriggerMessage.get());
    gScene->setUserContactReport(m_ContactMessage.get());
    gScene->setUserNotify(m_BrokenJointMessage.get());
}

void PhysicsManager::RemoveReportCallbacks()
{
    // Detaches only callbacks that are still this manager's, as another may have installed its own
    // since. This comes before the resets, or the scene would keep pointers to destroyed objects.
    if (gSDK != nullptr && gScene != nullptr && m_TriggerMessage != nullptr &&
        gScene->getUserTriggerReport() == m_TriggerMessage.get())
    {
        gScene->setUserTriggerReport(nullptr);
        gScene->setUserContactReport(nullptr);
        gScene->setUserNotify(nullptr);
    }
    m_TriggerMessage.reset();
    m_ContactMessage.reset();
    m_BrokenJointMessage.reset();
}

void PhysicsManager::UpdateCharacterControllers()
{
    CharacterController::UpdateAllControllers();
}

// Parents before children, so that a child body reads its parent's fresh pose.
void PhysicsManager::WritePosesBack()
{
    for (List<Rigidbody>& list : m_DepthLists)
        for (ListNode<Rigidbody>* n = list.front(); n != list.end();)
        {
            // Read before the transform is written, so the walk can go on even if that write moves
            // the body to another list.
            ListNode<Rigidbody>* next = n->GetNext();
            Rigidbody& body = *n->GetData();
            PhysicsKit::Actor* actor = body.GetActor();
            if (actor != nullptr && !actor->isSleeping() && !body.IsTransformDriven())
                if (Zorva::GameObject* gameObject = body.GetGameObject())
                    if (Transform* transform = gameObject->QueryComponent<Transform>())
                        SetTransformPose(*transform, *actor);
            n = next;
        }
}

// Undoes what Interpolate showed by copying the actor's pose back to the transform. Bodies with
// skip set are restored too.
void PhysicsManager::RestoreInterpolatedPoses()
{
    if (gSDK == nullptr)
        return;
    for (ListNode<InterpolationNode>* n = m_InterpolationList.front(); n != m_InterpolationList.end(); n = n->GetNext())
    {
        Rigidbody& body = *n->GetData()->body;
        PhysicsKit::Actor* actor = body.GetActor();
        if (actor == nullptr || actor->isSleeping())
            continue;
        if (Transform* transform = body.GetGameObject()->QueryComponent<Transform>())
            transform->SetPositionAndRotationSilently(FromKit(actor->getGlobalPosition()),
                                                      FromKit(actor->getGlobalOrientationQuat()));
    }
}

void PhysicsManager::Interpolate()
{
    if (gSDK == nullptr)
        return;
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    SetColliderTransformMessagesEnabled(false);
    const float now = float(time->GetCurTime());
    const float fixed = float(time->GetFixedTime());
    // d is the time since the last fixed step and t its share of a step. With a step of 0.02,
    // fixed time 1.0 and current time 1.015, d is 0.015 and t is 0.75. A zero step gives t = 1,
    // the actor's current pose.
    const float d = now - fixed;
    const float dt = time->GetFixedDeltaTime();
    const float t = dt > 0.0f ? std::clamp(d / dt, 0.0f, 1.0f) : 1.0f;
    for (ListNode<InterpolationNode>* n = m_InterpolationList.front(); n != m_InterpolationList.end(); n = n->GetNext())
    {
        InterpolationNode& node = *n->GetData();
        Rigidbody& body = *node.body;
        PhysicsKit::Actor* actor = body.GetActor();
        if (node.skip != 0 || actor == nullptr || actor->isSleeping())
            continue;
        const Vector3f position = FromKit(actor->getGlobalPosition());
        const Quaternionf rotation = FromKit(actor->getGlobalOrientationQuat());
        Vector3f shownPosition;
        Quaternionf shownRotation;
        if (body.GetInterpolation() == Rigidbody::kInterpolate)
        {
            // Shows a pose between the last two simulated ones, trailing the simulation but not
            // overshooting it: x going from 0 to 1 appears at 0.75 when t is 0.75.
            shownPosition = node.previousPosition + t * (position - node.previousPosition);
            shownRotation = QuaternionSlerp(node.previousRotation, rotation, t);
        }
        else if (body.GetInterpolation() == Rigidbody::kExtrapolate)
        {
            // Runs ahead of the simulated pose along the current velocity, with d not clamped: x =
            // 1, velocity 2 and d = 0.015 show 1.03.
            shownPosition = position + d * FromKit(actor->getLinearVelocity());
            const Vector3f w = FromKit(actor->getAngularVelocity());
            const float length = Magnitude(w);
            Quaternionf turn = Quaternionf::identity();
            // Near zero the spin has no dependable axis, and dividing by a zero length would give
            // NaN, so the turn stays the identity.
            if (length > 1e-5f)
                turn = Normalize(AxisAngleToQuaternion(w / length, length * d));
            shownRotation = turn * rotation;
        }
        else
            continue;
        if (Transform* transform = body.GetGameObject()->QueryComponent<Transform>())
            transform->SetPositionAndRotation(shownPosition, shownRotation);
    }
    SetColliderTransformMessagesEnabled(true);
}

// Runs the scene without advancing time. It neither writes poses back nor delivers reports, so
// whatever the callbacks queue waits in m_Reports.
void PhysicsManager::StepZeroTime()
{
    if (gSDK == nullptr)
        return;
    if (m_TriggerMessage == nullptr || gScene->getUserTriggerReport() != m_TriggerMessage.get())
        InstallReportCallbacks();
    gScene->simulate(0.0f);
    gScene->flushStream();
    gScene->fetchResults();
}

// Replaces the main scene once it holds no actors, static shapes or joints. Pointers obtained
// earlier from GetPhysicsScene are stale afterwards.
void PhysicsManager::ResetSceneIfEmpty()
{
    if (gSDK == nullptr)
        return;
    if (gScene->getNbActors() != 0 || gScene->getNbStaticShapes() != 0 || gScene->getNbJoints() != 0)
        return;
    // The callbacks come off before the old scene is released. AwakeAfterLoad then gives the new
    // scene the stored gravity, layer matrix and default material, which CreatePhysicsScenes does
    // not know.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->RemoveReportCallbacks();
    gSDK->releaseScene(*gScene);
    CreatePhysicsScenes();
    if (manager != nullptr)
        manager->InstallReportCallbacks();
    if (manager != nullptr)
        manager->AwakeAfterLoad(0);
    BuildSettings* settings = GetBuildSettings();
    if (settings != nullptr && VersionStringToNumber(settings->GetVersion()) >= VersionStringToNumber("2.7a1"))
    {
        gSDK->setParameter(PhysicsKit::kParamContinuousCollision, 1.0f);
        gSDK->setParameter(PhysicsKit::kParamContinuousCollisionEpsilon, 0.01f);
    }
}

bool PhysicsManager::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask)
{
    if (gScene == nullptr)
        return false;
    // Infinity becomes the largest finite float before it reaches the kit. On a miss, hit is left
    // untouched.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = kLargestFloat;
    PhysicsKit::RaycastHit kitHit;
    if (gScene->raycastClosestShape(ToKit(ray), kitHit, UInt32(layerMask), maxDistance) == nullptr)
        return false;
    ConvertRaycastHit(kitHit, hit);
    return true;
}

bool PhysicsManager::RaycastAny(const Ray& ray, float maxDistance, int layerMask)
{
    if (gScene == nullptr)
        return false;
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = kLargestFloat;
    return gScene->raycastAnyShape(ToKit(ray), UInt32(layerMask), maxDistance);
}

// The shape's userData must hold a Collider pointer, because it is cast back from void* to exactly
// that type. A hit without a shape gives a null collider, with the other fields still copied.
void ConvertRaycastHit(const PhysicsKit::RaycastHit& hit, RaycastHit& out)
{
    out.m_Point = FromKit(hit.worldImpact);
    out.m_Normal = FromKit(hit.worldNormal);
    out.m_FaceID = SInt32(hit.faceID);
    out.m_Distance = hit.distance;
    out.m_UV = Vector2f(hit.u, hit.v);
    Collider* collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    out.m_Collider = static_cast<Object*>(collider);
}
