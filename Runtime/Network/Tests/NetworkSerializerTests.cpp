// The state serializers of transforms and animations through the state
// packer: the tolerances of delta compression, one triple per animation state,
// and what a receiver applies (nothing unread, nothing that is not finite).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/Animation/Component/Tests/AnimationComponentTestSupport.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkStateSerializers.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
class NetworkSerializerTest : public AnimationComponentTest
{
protected:
    Transform& NewTransform()
    {
        Zorva::GameObject& gameObject = NewGameObject("moved");
        return Attach<Transform>(gameObject);
    }
    // Packs the transform against the previous state; the new state replaces it.
    bool PackAgainst(Transform& transform, std::vector<UInt8>& state)
    {
        RakNet::BitStream stream;
        std::vector<UInt8> fresh;
        StatePacker packer(stream, &fresh, state.data(), static_cast<UInt32>(state.size()), false);
        const bool changed = SerializeTransformState(transform, packer);
        state.swap(fresh);
        return changed;
    }
    static Quaternionf AboutZ(float radians)
    {
        // A quaternion holds the sine and cosine of half the angle, so a small change of the angle
        // moves z by at most half as much.
        return Quaternionf(0, 0, std::sin(radians / 2), std::cos(radians / 2));
    }
};

TEST_F(NetworkSerializerTest, TransformChangesCountFromTheirTolerance)
{
    struct Case
    {
        const char* what;
        Vector3f position;
        float zAngleChange; // changes the rotation's z by about half this
        bool changed;
    };
    // The values lie on both sides of each tolerance. Around an angle of 1, adding 0.0001 changes
    // z by about 0.00004, which is ignored, and adding 0.0004 changes it by about 0.00018, which
    // counts.
    const Case cases[] = {
        {"a move under 0.00001", Vector3f(1.000009f, 2, 3), 0.0f, false},
        {"a move of 0.00002", Vector3f(1.00002f, 2, 3), 0.0f, true},
        {"rotation 0.00005", Vector3f(1, 2, 3), 0.0001f, false},
        {"rotation 0.0002", Vector3f(1, 2, 3), 0.0004f, true},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new transform and an empty state, so no earlier case serves as its
        // basis.
        Transform& transform = NewTransform();
        transform.SetLocalTRS(Vector3f(1, 2, 3), AboutZ(1.0f), Vector3f(1, 1, 1));
        std::vector<UInt8> state;
        EXPECT_TRUE(PackAgainst(transform, state)) << c.what;
        transform.SetLocalTRS(c.position, AboutZ(1.0f + c.zAngleChange), Vector3f(1, 1, 1));
        EXPECT_EQ(PackAgainst(transform, state), c.changed) << c.what;
    }
}

TEST_F(NetworkSerializerTest, AReceiverAppliesNothingUnreadOrNotFinite)
{
    Transform& transform = NewTransform();
    transform.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the position is bad, in a different component each time; the rotation and scale are
    // valid. One bad component must keep the whole position from being applied.
    for (const Vector3f& sent : {Vector3f(nan, 0, 0), Vector3f(0, std::numeric_limits<float>::infinity(), 0)})
    {
        RakNet::BitStream stream;
        Vector3f p = sent, s(1, 1, 1);
        Quaternionf q = Quaternionf::identity();
        StatePacker writer(stream, false);
        writer.Serialize(p, kPositionTolerance);
        writer.Serialize(q, kRotationTolerance);
        writer.Serialize(s, kPositionTolerance);
        // Reading starts at the beginning of the same stream, as its read position is separate
        // from the write position.
        StatePacker reader(stream, true);
        DeserializeTransformState(transform, reader);
        EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 2, 3));
    }
    RakNet::BitStream empty;
    StatePacker reader(empty, true);
    DeserializeTransformState(transform, reader);
    // With no data the failure shows in the packer's flag, and the transform keeps its old values
    // instead of zeros.
    EXPECT_FALSE(reader.IsReadOK());
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 2, 3));
}

TEST_F(NetworkSerializerTest, AnimationsSendATriplePerStateAndAReceiverFillsItsFirstStates)
{
    Animation& sender = NewAnimation("sender", {&NewClip("a"), &NewClip("b"), &NewClip("c")});
    sender.CreateAnimationStates();
    ASSERT_EQ(sender.GetStates().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        sender.GetStates()[i]->SetEnabled(i != 1);
        sender.GetStates()[i]->SetWeight(0.25f * float(i + 1));
        // The times 0.5, 1.0 and 1.5 are exact in 32 bits. They are sent in that size, so other
        // values could come back slightly changed and fail the comparison as doubles.
        sender.GetStates()[i]->SetTime(0.5 * double(i + 1));
    }
    RakNet::BitStream stream;
    StatePacker writer(stream, false);
    EXPECT_TRUE(SerializeAnimationState(sender, writer));
    // Each state takes one bit for enabled, 32 for the weight and 32 for the time, 195 bits for
    // three. No count is sent, so the receiver goes by its own list of states.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 3u * (1 + 32 + 32));

    Animation& receiver = NewAnimation("receiver", {&NewClip("a"), &NewClip("b"), &NewClip("c"), &NewClip("d")});
    receiver.CreateAnimationStates();
    AnimationState& fourth = *receiver.GetStates()[3];
    // These values differ from anything in the stream, so an overwrite of the fourth state would
    // be noticed.
    fourth.SetWeight(0.75f);
    fourth.SetTime(3.0);
    StatePacker reader(stream, true);
    // The same function works in both directions, depending on the packer. The stream runs out
    // after three states, and the fourth must be left as it was.
    SerializeAnimationState(receiver, reader);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(receiver.GetStates()[i]->IsEnabled(), i != 1) << i;
        EXPECT_FLOAT_EQ(receiver.GetStates()[i]->GetWeight(), 0.25f * float(i + 1)) << i;
        EXPECT_DOUBLE_EQ(receiver.GetStates()[i]->GetTime(), 0.5 * double(i + 1)) << i;
    }
    EXPECT_FLOAT_EQ(fourth.GetWeight(), 0.75f);
    EXPECT_DOUBLE_EQ(fourth.GetTime(), 3.0);
}
} // namespace
