#pragma once
// Animation components built in code over the camera tests' object model
// (renderers, scene, time manager) plus a notification manager, with clips
// made from keys; the tests drive UpdateAnimation by hand.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

class AnimationComponentTest : public CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    AnimationClip& NewClip(const char* name, int wrapMode = kWrapDefault);
    // A position curve from (time, value) keys with the given slopes on every key.
    static void AddPositionCurve(AnimationClip& clip, const std::string& path,
                                 const std::vector<std::pair<float, Vector3f>>& keys,
                                 const Vector3f& slope = Vector3f(0, 0, 0));
    // A rotation held at q over [0, 1].
    static void AddConstantRotation(AnimationClip& clip, const std::string& path, const Quaternionf& q);
    static void AddFloatCurve(AnimationClip& clip, const std::string& path, int classID, const std::string& attribute,
                              float first, float last);

    // An Animation component on a new game object with a transform, playing nothing yet.
    Animation& NewAnimation(const char* name, const std::vector<AnimationClip*>& clips);
    // A child game object with a transform under the parent.
    Transform& NewChild(Transform& parent, const char* name);

    NotificationManager* m_Notifications = nullptr;
    std::vector<AnimationClip*> m_Clips;
};
