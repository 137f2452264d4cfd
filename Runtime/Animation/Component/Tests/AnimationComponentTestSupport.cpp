/*
 * Builds animation clips and Animation components in code and takes them down again in dependency
 * order. Clips are collected in m_Clips and game objects are reached through the inherited
 * m_GameObjects; TearDown empties both lists. A test makes a clip, adds its curves, then hands it
 * to NewAnimation, which puts a Transform and an Animation on a new game object.
 */
#include "Runtime/Animation/Component/Tests/AnimationComponentTestSupport.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Graphics/Transform.h"

void AnimationComponentTest::SetUp()
{
    CameraTest::SetUp();
    m_Notifications = static_cast<NotificationManager*>(CreateDefaultGameManager(ClassID_NotificationManager));
    SetGameManager(kNotificationManager, m_Notifications);
}

void AnimationComponentTest::TearDown()
{
    // An ID that no longer resolves to a game object is skipped, so a test may destroy its own
    // objects. The components go before the clips they refer to.
    for (SInt32 instanceID : m_GameObjects)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
            DeleteGameObjectAndComponents(*gameObject);
    m_GameObjects.clear();
    for (AnimationClip* clip : m_Clips)
        DestroyObject(clip);
    m_Clips.clear();
    // The slot is emptied first so that nothing can look the manager up once it is destroyed.
    SetGameManager(kNotificationManager, nullptr);
    DestroyObject(m_Notifications);
    CameraTest::TearDown();
}

AnimationClip& AnimationComponentTest::NewClip(const char* name, int wrapMode)
{
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
    clip->SetName(name);
    clip->SetWrapMode(wrapMode);
    // The list owns the clip from here on: TearDown destroys it, so a test must not.
    m_Clips.push_back(clip);
    return *clip;
}

void AnimationComponentTest::AddPositionCurve(AnimationClip& clip, const std::string& path,
                                              const std::vector<std::pair<float, Vector3f>>& keys,
                                              const Vector3f& slope)
{
    Vector3Curve record;
    record.path = path;
    std::vector<KeyframeTpl<Vector3f>> frames;
    // One slope serves as both the incoming and the outgoing tangent of a key. Values 0 and 2 at
    // times 0 and 2 need slope 1 to give a straight line.
    for (const auto& [time, value] : keys)
        frames.push_back(KeyframeTpl<Vector3f>{time, value, slope, slope});
    record.curve.SetKeys(frames.data(), static_cast<int>(frames.size()));
    clip.GetPositionCurves().push_back(record);
    clip.AwakeAfterLoad(0);
}

void AnimationComponentTest::AddConstantRotation(AnimationClip& clip, const std::string& path, const Quaternionf& q)
{
    QuaternionCurve record;
    record.path = path;
    const Quaternionf zero(0, 0, 0, 0);
    const KeyframeTpl<Quaternionf> frames[] = {{0.0f, q, zero, zero}, {1.0f, q, zero, zero}};
    record.curve.SetKeys(frames, 2);
    clip.GetRotationCurves().push_back(record);
    clip.AwakeAfterLoad(0);
}

void AnimationComponentTest::AddFloatCurve(AnimationClip& clip, const std::string& path, int classID,
                                           const std::string& attribute, float first, float last)
{
    FloatCurve record;
    record.path = path;
    record.classID = classID;
    record.attribute = attribute;
    // The keys are one second apart, so the difference is also the slope of the straight line: 2
    // to 5 gives 3.
    const float slope = last - first;
    const Keyframe keys[] = {{0.0f, first, slope, slope}, {1.0f, last, slope, slope}};
    record.curve.SetKeys(keys, 2);
    clip.GetFloatCurves().push_back(record);
    clip.AwakeAfterLoad(0);
}

Animation& AnimationComponentTest::NewAnimation(const char* name, const std::vector<AnimationClip*>& clips)
{
    Zorva::GameObject& gameObject = NewGameObject(name);
    Attach<Transform>(gameObject);
    Animation& animation = Attach<Animation>(gameObject);
    for (AnimationClip* clip : clips)
        animation.AddClip(clip);
    return animation;
}

Transform& AnimationComponentTest::NewChild(Transform& parent, const char* name)
{
    Zorva::GameObject& gameObject = NewGameObject(name);
    Transform& transform = Attach<Transform>(gameObject);
    transform.SetParent(&parent, 0);
    return transform;
}
