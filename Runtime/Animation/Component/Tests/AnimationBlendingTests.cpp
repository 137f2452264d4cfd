/*
 * Checks the numbers of animation blending and the resolving of curves. The weight test feeds
 * hand-built states to both weight functions and holds them to one table; the blend tests run
 * whole Animation components from clips and read the resulting transforms. The binding tests look
 * at the packed material bindings, at which curves survive binding, and at the curve hash.
 * Throughout, layers are served from the top down, a lower layer getting only the share that those
 * above it leave.
 */
#include <cmath>
#include <memory>

#include "External/tintlore/Library/FastPropertyName.h"
#include "Runtime/Animation/Component/AnimationBinding.h"
#include "Runtime/Animation/Component/Tests/AnimationComponentTestSupport.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
// The vectors run in parallel with one entry per state, so they need equal lengths; the number of
// layers sets the count.
struct WeightCase
{
    const char* name;
    std::vector<int> layers; // already in sorted order: higher layers first
    std::vector<float> weights;
    // Becomes both the mask bit for the cached form and the curve pointer for the generic form.
    std::vector<bool> contributes;
    std::vector<float> expected;
};

using LayerWeightTest = AnimationComponentTest;

TEST_F(LayerWeightTest, CachedAndGenericFormsGiveTheTableOfWeights)
{
    // Within a layer a sum below 1 is scaled up when nothing lies beneath: 0.3 and 0.3 become 0.5
    // each. Across layers, 0.6 on top leaves 0.4, which a full lower layer takes, while 1.5 on top
    // leaves nothing. In the last row, merging the two contributors into one layer would give
    // 0.375 and 0.625 instead of 0.6 and 0.4.
    const WeightCase cases[] = {
        {"even pair", {0, 0}, {0.5f, 0.5f}, {true, true}, {0.5f, 0.5f}},
        {"light pair is normalised", {0, 0}, {0.3f, 0.3f}, {true, true}, {0.5f, 0.5f}},
        {"layer 1 over layer 0", {1, 0}, {0.6f, 1.0f}, {true, true}, {0.6f, 0.4f}},
        {"heavy top layer hides the rest", {1, 0}, {1.5f, 1.0f}, {true, true}, {1.0f, 0.0f}},
        {"single light state drives fully", {0}, {0.2f}, {true}, {1.0f}},
        {"state without the curve does not contribute", {0, 0}, {0.5f, 0.25f}, {false, true}, {0.0f, 1.0f}},
        // A layer-1 state lacking the curve sits between layer 2 and another layer-1 state:
        // the two contributing states still blend as two layers.
        {"layers stay apart across a non-contributor", {2, 1, 1}, {0.6f, 0.7f, 1.0f}, {true, false, true},
         {0.6f, 0.0f, 0.4f}},
    };
    AnimationClip& clip = NewClip("weights");
    for (const WeightCase& c : cases)
    {
        const int count = static_cast<int>(c.layers.size());
        // Owns the states, while the vector below holds plain pointers in the form the weight
        // functions take; it has to live until both calls are done.
        std::vector<std::unique_ptr<AnimationState>> owned;
        std::vector<AnimationState*> states;
        UInt32 mask = 0;
        // Only its address is used, as a curve pointer that is not null.
        int marker = 0;
        for (int i = 0; i < count; ++i)
        {
            owned.push_back(std::make_unique<AnimationState>());
            AnimationState& state = *owned.back();
            state.Init("s", &clip, 0.0, 0, false);
            state.SetLayer(c.layers[i]);
            // The generic form counts only playing states, so a state left disabled would drop out
            // there even with its curve set.
            state.SetEnabled(true);
            state.SetWeight(c.weights[i]);
            // One slot is enough: the generic call below asks for bound curve 0.
            state.AllocateCurves(1);
            if (c.contributes[i])
            {
                state.GetCurves()[0] = &marker;
                // Bit i stands for the state at index i, so the states must be pushed in the order
                // of the table.
                mask |= 1u << i;
            }
            states.push_back(&state);
        }
        std::vector<float> cached(count), generic(count);
        ComputeLayerWeights(states.data(), count, mask, cached.data());
        ComputeLayerWeightsGeneric(states.data(), count, 0, generic.data());
        for (int i = 0; i < count; ++i)
        {
            EXPECT_NEAR(cached[i], c.expected[i], 1e-6f) << c.name << " state " << i;
            EXPECT_NEAR(generic[i], c.expected[i], 1e-6f) << c.name << " state " << i;
        }
    }
}

using BlendTest = AnimationComponentTest;

TEST_F(BlendTest, OppositeHemisphereRotationsBlendWithoutFlipping)
{
    // A quarter turn about the y axis. The second clip holds its negation, which describes the
    // same turn.
    const Quaternionf q = NormalizeSafe(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    AnimationClip& a = NewClip("a");
    AnimationClip& b = NewClip("b");
    AddConstantRotation(a, "", q);
    AddConstantRotation(b, "", -q);
    Animation& animation = NewAnimation("rotating", {&a, &b});
    animation.CreateAnimationStates();
    for (AnimationState* state : animation.GetStates())
    {
        state->SetEnabled(true);
        // With equal weights a plain sum would be 0.5q - 0.5q = 0, which has no direction to
        // normalise; the blend has to bring both onto one hemisphere first.
        state->SetWeight(0.5f);
    }
    // Samples directly, without advancing time; both curves are constant, so the time does not
    // matter.
    animation.SampleInternal();
    // Either sign of the result is right, so the check takes the absolute value of the dot
    // product, which is 1 for equal rotations.
    const Quaternionf written = animation.GetGameObject()->QueryComponent<Transform>()->GetLocalRotation();
    // q and -q are the same rotation: the blend is that rotation, not a cancelled-out identity.
    EXPECT_NEAR(std::fabs(Dot(written, q)), 1.0f, 1e-5f);
}

TEST_F(BlendTest, SlideUnderLiftBlendsByLayer)
{
    AnimationClip& slide = NewClip("slide");
    AddPositionCurve(slide, "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(10, 0, 0)}}, Vector3f(10, 0, 0));
    AnimationClip& lift = NewClip("lift");
    AddPositionCurve(lift, "", {{0.0f, Vector3f(0, 5, 0)}, {1.0f, Vector3f(0, 5, 0)}});
    Animation& animation = NewAnimation("mover", {&slide, &lift});
    ASSERT_TRUE(animation.Play("slide", Animation::kPlayStopSameLayer));
    AnimationState& liftState = *animation.GetState("lift");
    liftState.SetLayer(1);
    liftState.SetEnabled(true);
    // Lift on layer 1 takes 0.6 and leaves 0.4 for slide. At 0.5 s slide stands at x = 5 and lift
    // at y = 5, which gives x = 5 * 0.4 = 2 and y = 5 * 0.6 = 3.
    liftState.SetWeight(0.6f);
    animation.UpdateAnimation(0.5);
    // Stops the test if the time is off, since the positions below are worked out for 0.5 s. The
    // value is exact in binary, so plain equality will do.
    ASSERT_EQ(animation.GetState("slide")->GetWrappedTime(), 0.5f);
    const Vector3f position = animation.GetGameObject()->QueryComponent<Transform>()->GetLocalPosition();
    EXPECT_NEAR(position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(position.y, 3.0f, 1e-5f);
    EXPECT_NEAR(position.z, 0.0f, 1e-5f);
    // Both clips hold only position curves, so a single bit is expected however many states wrote.
    EXPECT_EQ(animation.GetTransformChangeMask(), 1);
}

TEST_F(BlendTest, ThirtyThreeStatesThroughTheGeneralPathMatchTheCachedPath)
{
    // The same 32 states move the root of two components on layers 0-3 with varied weights; the
    // second component has a 33rd state, which moves a child only and sends it down the general path.
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 32; ++i)
    {
        AnimationClip& clip = NewClip(("root" + std::to_string(i)).c_str());
        // The axes follow different patterns, so a mix-up of states or axes shows: state 7 holds
        // (7, 2, -1).
        const Vector3f value(float(i), float(i % 5), -float(i % 3));
        AddPositionCurve(clip, "", {{0.0f, value}, {1.0f, value}});
        clips.push_back(&clip);
    }
    // Has to be made before the child clip joins the list, or this component would get 33 states
    // as well.
    Animation& cached = NewAnimation("cached", clips);
    AnimationClip& childClip = NewClip("child");
    AddPositionCurve(childClip, "c", {{0.0f, Vector3f(7, 8, 9)}, {1.0f, Vector3f(7, 8, 9)}});
    clips.push_back(&childClip);
    Animation& general = NewAnimation("general", clips);
    // The child has to exist before the update binds the curves, because a path that does not
    // resolve drops out.
    Transform& child = NewChild(*general.GetGameObject()->QueryComponent<Transform>(), "c");
    for (Animation* animation : {&cached, &general})
    {
        animation->CreateAnimationStates();
        for (int i = 0; i < int(animation->GetStates().size()); ++i)
        {
            AnimationState& state = *animation->GetStates()[i];
            state.SetLayer(i % 4);
            state.SetEnabled(true);
            // Weights run from 0.05 to 0.23. The cycles of 4 layers and 7 weights have no common
            // factor, so each layer gets a mixture of weights.
            state.SetWeight(0.05f + 0.03f * float(i % 7));
        }
        animation->UpdateAnimation(0.25);
    }
    // Proves that the two components took different paths; if both had taken the same one, their
    // agreement below would show nothing.
    EXPECT_EQ(cached.GetBlendCacheCount(), 32);
    EXPECT_EQ(general.GetBlendCacheCount(), 0);
    const Vector3f cachedResult = cached.GetGameObject()->QueryComponent<Transform>()->GetLocalPosition();
    const Vector3f generalResult = general.GetGameObject()->QueryComponent<Transform>()->GetLocalPosition();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(generalResult[axis], cachedResult[axis], 1e-4f) << axis;
    // Guards against a match by default, with both roots left at the origin.
    EXPECT_NE(cachedResult.x, 0.0f);
    // Only one state has a curve for the child, so its light weight is scaled up to 1 and the
    // child lands on the curve's value.
    EXPECT_NEAR(child.GetLocalPosition().x, 7.0f, 1e-6f);
    EXPECT_NEAR(child.GetLocalPosition().z, 9.0f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Binding

using BindingTest = AnimationComponentTest;

TEST_F(BindingTest, MaterialAttributesSelectIndexKindAndComponent)
{
    const struct
    {
        const char* attribute;
        // The rejected rows are an index without a closing bracket, one that is not a number, an
        // empty one, an unknown suffix and an empty suffix.
        bool binds;
        // Stays 0 when the attribute has no bracketed prefix; the row with 12 covers an index of
        // more than one digit.
        int materialIndex;
        int kind;
        // Colours accept r, g, b, a as well as vector letters: z means 2, just as b would. For a
        // texture the four components are scale x, scale y, offset x and offset y, so offset.y is
        // 3.
        int component;
        const char* property;
    } cases[] = {
        {"[1]._Color.a", true, 1, kBindMaterialColor, 3, "_Color"},
        {"_Color.r", true, 0, kBindMaterialColor, 0, "_Color"},
        {"_Color.g", true, 0, kBindMaterialColor, 1, "_Color"},
        {"_Color.z", true, 0, kBindMaterialColor, 2, "_Color"},
        {"_MainTex.offset.y", true, 0, kBindMaterialTextureScaleOffset, 3, "_MainTex"},
        {"_MainTex.offset.x", true, 0, kBindMaterialTextureScaleOffset, 2, "_MainTex"},
        {"_MainTex.scale.x", true, 0, kBindMaterialTextureScaleOffset, 0, "_MainTex"},
        {"_MainTex.scale.y", true, 0, kBindMaterialTextureScaleOffset, 1, "_MainTex"},
        {"_MainTex.rotation", true, 0, kBindMaterialTextureRotation, 0, "_MainTex"},
        {"_Glossiness", true, 0, kBindMaterialFloat, 0, "_Glossiness"},
        {"[12]._Glossiness", true, 12, kBindMaterialFloat, 0, "_Glossiness"},
        {"[2", false, 0, 0, 0, ""},
        {"[x]._Color.a", false, 0, 0, 0, ""},
        {"[]._Color.a", false, 0, 0, 0, ""},
        {"_Color.q", false, 0, 0, 0, ""},
        {"_Color.", false, 0, 0, 0, ""},
    };
    TestRenderer& renderer = NewRenderer("painted", Vector3f(0, 0, 0));
    for (const auto& c : cases)
    {
        BindingResult result;
        // The class is that of the material, but the component passed is the renderer that holds
        // it.
        ASSERT_EQ(BindCurveAttribute(ClassID_Material, renderer, c.attribute, result), c.binds) << c.attribute;
        if (!c.binds)
            continue;
        // A material binding keeps its material index in the target pointer, not an address, hence
        // the cast to an integer.
        EXPECT_EQ(reinterpret_cast<intptr_t>(result.target), c.materialIndex) << c.attribute;
        EXPECT_EQ(BindingKind(result.type), c.kind) << c.attribute;
        EXPECT_EQ(BindingComponent(result.type), c.component) << c.attribute;
        // The property ID has only the 20 middle bits of the type word, between the kind in the
        // low 4 and the component in the top 4. For "[1]._Color.a" the word has 3 at the top and 7
        // at the bottom.
        EXPECT_EQ(BindingProperty(result.type), Tintlore::Property(c.property)) << c.attribute;
    }
}

TEST_F(BindingTest, CurvesThatDoNotResolveDropOutAndTheRestBind)
{
    AnimationClip& clip = NewClip("mixed");
    AddPositionCurve(clip, "missing/child", {{0.0f, Vector3f(1, 1, 1)}, {1.0f, Vector3f(2, 2, 2)}});
    AddPositionCurve(clip, "arm", {{0.0f, Vector3f(1, 0, 0)}, {1.0f, Vector3f(3, 0, 0)}});
    AddFloatCurve(clip, "", ClassID_Transform, "m_NoSuchField", 0.0f, 1.0f);
    // A float curve naming a transform channel would alias the vector curve: it binds nothing.
    AddFloatCurve(clip, "arm", ClassID_Transform, "m_LocalPosition", 5.0f, 5.0f);
    AddFloatCurve(clip, "", ClassID_Material, "_Color.a", 0.0f, 1.0f); // no renderer on the root
    AddFloatCurve(clip, "", ClassID_Material, "[2", 0.0f, 1.0f);
    Animation& animation = NewAnimation("body", {&clip});
    Transform& root = *animation.GetGameObject()->QueryComponent<Transform>();
    Transform& arm = NewChild(root, "arm");
    ASSERT_TRUE(animation.Play("mixed", Animation::kPlayStopSameLayer));
    // Halfway between the arm's keys at x = 1 and x = 3, hence the 2 expected below.
    animation.GetState("mixed")->SetTime(0.5);
    animation.SampleInternal();
    // Of the six curves added, only the arm's position curve may remain. The size is asserted
    // first because the next line reads element 0.
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetObject, &arm);
    EXPECT_NEAR(arm.GetLocalPosition().x, 2.0f, 1e-5f);
    ASSERT_EQ(animation.GetAnimatedTransforms().size(), 1u);
    EXPECT_EQ(animation.GetAnimatedTransforms()[0], &arm);
}

TEST_F(BindingTest, MaterialIndexBeyondTheRenderersMaterialsWritesNothing)
{
    AnimationClip& clip = NewClip("tint");
    AddFloatCurve(clip, "", ClassID_Material, "[1]._Color.a", 0.0f, 1.0f);
    Animation& animation = NewAnimation("painted", {&clip});
    Zorva::GameObject& gameObject = *animation.GetGameObject();
    TestRenderer& renderer = Attach<TestRenderer>(gameObject);
    // One material leaves 0 as the only valid index, so the curve's index 1 is just past the end.
    renderer.SetMaterialCount(1);
    ASSERT_TRUE(animation.Play("tint", Animation::kPlayStopSameLayer));
    animation.SampleInternal();
    // The curve still binds: the index is held against the renderer's materials when writing, not
    // when binding.
    ASSERT_EQ(animation.GetMaterialBindings().size(), 1u);
    EXPECT_EQ(animation.GetMaterialBindings()[0].materialIndex, 1);
    // Taking the material instance at index 1 would have grown the list.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
}

TEST_F(BindingTest, CurveHashesUseSignedCharactersAndAvoidZeroAndOne)
{
    // Each step shifts the hash left by 4 bits and adds the character: for "ab", 0x61 becomes
    // 0x610, and adding 0x62 gives 0x672.
    EXPECT_EQ(ElfHash(""), 0u);
    EXPECT_EQ(ElfHash("a"), 0x61u);
    EXPECT_EQ(ElfHash("ab"), 0x672u);
    // 0xE9 as a signed char is -23: 0xFFFFFFE9, whose top nibble folds back in.
    EXPECT_EQ(ElfHash("\xE9"), 0x0FFFFF19u);
    const struct
    {
        const char* path;
        const char* attribute;
        int classID;
    } reserved[] = {{"x", "x", 0}, {"x", "x", 1}};
    // Equal path and attribute hashes cancel in the XOR and leave just the class ID, which makes
    // the raw hash 0 in the first row and 1 in the second; both have to come out as 2.
    for (const auto& c : reserved)
    {
        CurveID id(c.path, c.classID, c.attribute, nullptr, 0);
        id.CalculateHash();
        EXPECT_EQ(id.hash, 2u) << c.classID;
    }
}
} // namespace
