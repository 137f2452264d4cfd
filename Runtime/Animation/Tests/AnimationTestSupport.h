/*
 * Builds animation clips in code and owns them for the length of one test. Clips are created
 * through the object factory, filled by writing straight into their event and curve lists, and
 * destroyed in TearDown before the object model is taken down. A test may destroy a clip early,
 * which empties its slot so it is not destroyed twice.
 */
#pragma once
// Clips made as the data files would give them, for the clip and state tests.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

class AnimationClipTest : public ObjectModelTest
{
protected:
    void TearDown() override
    {
        for (AnimationClip* clip : m_Clips)
            if (clip != nullptr)
                DestroyObject(clip);
        m_Clips.clear();
        ObjectModelTest::TearDown();
    }

    AnimationClip& NewClip(const char* name = "clip")
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
        clip->SetName(name);
        m_Clips.push_back(clip);
        return *clip;
    }
    // Destroys one of the test's clips now.
    void DestroyClip(AnimationClip& clip)
    {
        // The slot is set to null and not erased; TearDown skips such slots.
        for (AnimationClip*& kept : m_Clips)
            if (kept == &clip)
                kept = nullptr;
        DestroyObject(&clip);
    }

    static void AddEvent(AnimationClip& clip, float time, const char* function = "")
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        clip.GetEvents().push_back(event);
    }
    static void AddFloatCurve(AnimationClip& clip, float first, float last)
    {
        FloatCurve record;
        record.path = "child";
        record.attribute = "m_Intensity";
        // The two key times are what tests of a clip's range rely on; the values just run from 0
        // to 1.
        const Keyframe keys[] = {{first, 0, 0, 0}, {last, 1, 0, 0}};
        record.curve.SetKeys(keys, 2);
        clip.GetFloatCurves().push_back(record);
    }
    static void AddRotationCurve(AnimationClip& clip, const std::string& path,
                                 const std::vector<KeyframeTpl<Quaternionf>>& keys)
    {
        QuaternionCurve record;
        record.path = path;
        record.curve.SetKeys(keys.data(), static_cast<int>(keys.size()));
        clip.GetRotationCurves().push_back(record);
    }

    std::vector<AnimationClip*> m_Clips;
};
