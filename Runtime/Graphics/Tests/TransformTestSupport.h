#pragma once
// Transforms on game objects for the hierarchy tests.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Transform.h"

class TransformTest : public ObjectModelTest
{
protected:
    // A Transform on a new game object, under the parent (local values kept).
    Transform& NewTransform(const char* name, Transform* parent = nullptr, bool active = true)
    {
        Zorva::GameObject& gameObject = NewGameObject(name, active);
        Transform& transform = Attach<Transform>(gameObject);
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        return transform;
    }
    // A listener on the transform's game object ("OnTransformChanged" and the others).
    TestRecorder& Listen(Transform& transform)
    {
        TestRecorder& recorder = Attach<TestRecorder>(*transform.GetGameObject());
        recorder.messages.clear();
        return recorder;
    }
    static std::vector<int> Masks(const TestRecorder& recorder)
    {
        std::vector<int> masks;
        for (const MessageData& data : recorder.MessagesOf(kTransformChanged))
            masks.push_back(data.GetInt());
        return masks;
    }
};

inline void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance)
{
    const float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, tolerance);
    EXPECT_NEAR(actual.y * sign, expected.y, tolerance);
    EXPECT_NEAR(actual.z * sign, expected.z, tolerance);
    EXPECT_NEAR(actual.w * sign, expected.w, tolerance);
}
