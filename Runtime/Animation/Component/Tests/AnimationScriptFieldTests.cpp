// Float curves on script fields: written inside the behaviour's managed object.
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

namespace
{
// Binds float curves to a scripted behaviour and reads the fields back through Mono, so the checks
// see what the script itself would see.
class AnimationScriptFieldTest : public ScriptedFrameTest
{
protected:
    void TearDown() override
    {
        for (SInt32 instanceID : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
                DestroyObjectAndComponents(gameObject, true);
        m_GameObjects.clear();
        // The game objects are gone by now, and with them the component that was using the clip.
        // It is null if a test stopped before making one.
        if (m_Clip != nullptr)
            DestroyObject(m_Clip);
        ScriptedFrameTest::TearDown();
    }

    // Adds a curve running straight from first to last over one second. The class ID says no more
    // than that the target is some MonoBehaviour; the script reference says which one.
    static void AddLine(AnimationClip& clip, const char* attribute, SInt32 script, float first, float last)
    {
        FloatCurve record;
        record.classID = ClassID_MonoBehaviour;
        record.attribute = attribute;
        record.script.instanceID = script;
        // The time span is 1, so the difference is the slope: from -1 to 1 it is 2, which gives
        // -0.5 at time 0.25.
        const float slope = last - first;
        const Keyframe keys[] = {{0.0f, first, slope, slope}, {1.0f, last, slope, slope}};
        record.curve.SetKeys(keys, 2);
        clip.GetFloatCurves().push_back(record);
    }

    // Mono copies the field's raw bytes into value, so T must have the size of the managed field:
    // MonoBoolean for a bool, a MonoObject pointer for a reference.
    template <class T> static T Field(MonoObject* instance, const char* name)
    {
        T value{};
        mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), name), &value);
        return value;
    }

    AnimationClip* m_Clip = nullptr;
};

// The fields speed and lit follow the same curve, so each case shows the number and the flag made
// from it. A negative value such as -1 counts as true; only values close to zero give false.
TEST_F(AnimationScriptFieldTest, FloatAndBoolFieldsFollowTheirCurvesInsideTheManagedObject)
{
    Zorva::GameObject& gameObject = NewGameObject("scripted");
    MonoBehaviour& behaviour = AddBehaviour(gameObject, "AnimatedFields");
    std::string error;
    auto* animation =
        static_cast<Animation*>(AddComponentToGameObject(gameObject, ClassID_Animation, nullptr, &error));
    ASSERT_NE(animation, nullptr) << error;
    m_Clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
    m_Clip->SetName("fields");
    const SInt32 script = behaviour.GetScript().GetInstanceID();
    AddLine(*m_Clip, "speed", script, -1.0f, 1.0f);
    AddLine(*m_Clip, "lit", script, -1.0f, 1.0f);
    // Outside the behaviour's object: binds nothing.
    AddLine(*m_Clip, "inner.amount", script, 10.0f, 20.0f);
    // Comes after the last curve has been written into the clip and before the component gets to
    // see the clip.
    m_Clip->AwakeAfterLoad(0);
    animation->AddClip(m_Clip);
    ASSERT_TRUE(animation->Play("fields", Animation::kPlayStopSameLayer));
    AnimationState& state = *animation->GetState("fields");

    MonoObject* instance = behaviour.GetInstance();
    ASSERT_NE(instance, nullptr);
    // A separate managed object that the behaviour merely refers to. Its field is what the third
    // curve names.
    MonoObject* inner = Field<MonoObject*>(instance, "inner");
    ASSERT_NE(inner, nullptr);
    const struct
    {
        double time;
        float speed;
        bool lit;
    } cases[] = {
        {0.0, -1.0f, true},      // -1
        {0.25, -0.5f, true},     // -0.5
        {0.4996, -0.0008f, false}, // within 0.001 of 0
        {0.5, 0.0f, false},
        {0.5004, 0.0008f, false},
        {0.75, 0.5f, true},
    };
    for (const auto& c : cases)
    {
        // The time is set directly and then sampled, so no frame has to run and each case stands
        // on its own.
        state.SetTime(c.time);
        animation->SampleInternal();
        EXPECT_NEAR(Field<float>(instance, "speed"), c.speed, 1e-4f) << c.time;
        EXPECT_EQ(Field<MonoBoolean>(instance, "lit") != 0, c.lit) << c.time;
    }
    // Three curves were added, but inner.amount must not be bound.
    EXPECT_EQ(animation->GetBoundCurves().size(), 2u);
    // The value 4 lies outside the 10 to 20 that the curve covers, so a write at any of the
    // sampled times would show.
    EXPECT_EQ(Field<float>(inner, "amount"), 4.0f);
}
} // namespace
