/*
 * Checks Transform against hand-worked numbers: how a scale is classified, how the classes of a
 * chain combine, and how local and world values convert into each other. Most tests build a small
 * parent and child through the fixture, write local values and read world results. Several depend
 * on whether the cached world matrix is filled or stale at that moment, so reads that look idle
 * are part of the setup. The last test compares the serialized bytes and type tree with a layout
 * written out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Tests/SerializationFixtureBytes.h"
#include "Runtime/Graphics/Tests/TransformTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"

// The results are bit sets: 1 for no scale, 2 for uniform, 4 for non-uniform, and 8 joins the 4
// once a component is zero or negative, giving 12. The rows 1.00005 and 1.0002 bracket the
// tolerance: the first still counts as one, the second does not.
TEST(TransformScaleClassTest, ClassifiesTheLocalScale)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    } cases[] = {
        {{1, 1, 1}, 1},     {{1, 1, 1.00005f}, 1}, {{2, 2, 2}, 2},       {{0.5f, 0.5f, 0.5f}, 2},
        {{-1, -1, -1}, 12}, {{0, 0, 0}, 12},       {{1, 2, 1}, 4},       {{2, 3, 4}, 4},
        {{1, 0, 1}, 12},    {{1, 1, -1}, 12},      {{1, 1, 1.0002f}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeScaleClass(c.scale), c.expected)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

// The result combines the classes of both levels, so it can differ from what the child's own scale
// gives. In the second row the root gives 1 and the child 4 and 8, which makes 13. In the first
// row both levels are mirrored on their own, yet two negative components cancel and only 4 is
// left.
TEST_F(TransformTest, TransformBitsOfAChain)
{
    struct Case
    {
        Vector3f rootScale, childScale;
        int expected;
    } cases[] = {
        {{1, -1, 1}, {-1, 1, 1}, 4}, // two negative world components: no mirror
        {{1, 1, 1}, {-1, 1, 1}, 13}, // the root contributes 1, one negative component keeps 8
        {{1, 1, 1}, {1, 1, 1}, 1},     {{2, 2, 2}, {3, 3, 3}, 2},
        {{2, 2, 2}, {1, 2, 1}, 4}, // non-uniform removes uniform
        {{1, 1, 1}, {-2, -2, -2}, 13},
    };
    for (const Case& c : cases)
    {
        Transform& root = NewTransform("Root");
        Transform& child = NewTransform("Child", &root);
        root.SetLocalScale(c.rootScale);
        child.SetLocalScale(c.childScale);
        Matrix4x4f matrix;
        EXPECT_EQ(child.CalculateTransformMatrix(matrix), c.expected) << c.childScale.x;
        // The variant without scale must still report the class of the scale it leaves out.
        Matrix4x4f noScale;
        EXPECT_EQ(child.CalculateNoScaleMatrixAndType(noScale), c.expected);
    }
}

TEST_F(TransformTest, LocalAndWorldValues)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    // Points are scaled, then turned, then moved: the child's (1, 0, 0) becomes (2, 0, 0), the
    // quarter turn about z makes it (0, 2, 0), and adding (1, 2, 3) gives (1, 4, 3).
    root.SetLocalTRS(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI), Vector3f(2, 2, 2));
    child.SetLocalPosition(Vector3f(1, 0, 0));
    // The child's local x axis lies along the root's y axis, scaled by 2.
    ExpectVectorNear(child.GetPosition(), Vector3f(1, 4, 3), 1e-5f);
    ExpectVectorNear(child.TransformPoint(Vector3f(1, 0, 0)), Vector3f(1, 6, 3), 1e-5f);
    ExpectVectorNear(child.InverseTransformPoint(Vector3f(1, 6, 3)), Vector3f(1, 0, 0), 1e-5f);
    // Directions take the rotation only: the result keeps length 1 although the root scales by 2.
    ExpectVectorNear(child.TransformDirection(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f);
    ExpectVectorNear(child.InverseTransformDirection(Vector3f(0, 1, 0)), Vector3f(1, 0, 0), 1e-6f);
    ExpectVectorNear(child.GetWorldScaleLossy(), Vector3f(2, 2, 2), 1e-5f);

    // Setting the world values goes through the parent's inverse.
    child.SetPosition(Vector3f(1, 2, 3));
    // The world position just set is the root's own, so the local one has to be zero.
    ExpectVectorNear(child.GetLocalPosition(), Vector3f(0, 0, 0), 1e-6f);
    const Quaternionf wanted = AxisAngleToQuaternion(Vector3f::xAxis, 0.5f);
    child.SetRotation(wanted);
    ExpectSameRotation(child.GetRotation(), wanted, 1e-6f);
    child.SetPositionAndRotation(Vector3f(5, 5, 5), Quaternionf::identity());
    ExpectVectorNear(child.GetPosition(), Vector3f(5, 5, 5), 1e-5f);
    ExpectSameRotation(child.GetRotation(), Quaternionf::identity(), 1e-6f);

    // The world-to-local matrix inverts the local-to-world matrix.
    child.SetLocalScale(Vector3f(1, 3, 0.5f));
    // The child's scale now differs per axis, so an inverse that assumed one common factor would
    // fail here.
    Matrix4x4f product;
    MultiplyMatrices4x4_VFP(child.GetWorldToLocalMatrix(), child.GetLocalToWorldMatrix(), product);
    EXPECT_TRUE(product.NearlyEqual(Matrix4x4f::identity, 1e-5f));

    // Rotation setters: tiny quaternions become the identity, Euler angles are degrees.
    child.SetLocalRotation(Quaternionf(0, 0, 0, 0.000001f));
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf::identity());
    // This setter stores the quaternion as given, so w stays 2 instead of being normalized to 1.
    child.SetLocalRotationUnnormalized(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(child.GetLocalRotation().w, 2.0f);
    child.SetLocalEulerAngles(Vector3f(0, 90, 0));
    ExpectVectorNear(child.GetLocalEulerAngles(), Vector3f(0, 90, 0), 1e-4f);
    ExpectSameRotation(child.GetLocalRotation(), AxisAngleToQuaternion(Vector3f::yAxis, kHalfPI), 1e-6f);
}

// The world matrix is taken while the root has scale 1 and set again once it has scale 2. To keep
// the same world result the child must halve its own scale, from (1, 2, 3) to (0.5, 1, 1.5).
TEST_F(TransformTest, WorldRotationAndScaleSurviveASetAfterTheParentChanged)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    child.SetLocalTRS(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f::yAxis, 0.3f), Vector3f(1, 2, 3));
    const Matrix3x3f world = child.GetWorldRotationAndScale();
    root.SetLocalScale(Vector3f(2, 2, 2));
    child.SetWorldRotationAndScale(world);
    ExpectVectorNear(child.GetLocalScale(), Vector3f(0.5f, 1, 1.5f), 1e-5f);
    const Matrix3x3f again = child.GetWorldRotationAndScale();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(again[i], world[i], 1e-5f) << i;
}

// The expected matrix is multiplied up link by link from the root, independently of the cache, and
// compared with what the last link computes from a fully stale chain.
TEST_F(TransformTest, StaleChainsOfFortyAreRebuiltBottomUp)
{
    std::vector<Transform*> chain;
    Matrix4x4f expected;
    for (int i = 0; i < 40; ++i)
    {
        Transform& t = NewTransform("Link", chain.empty() ? nullptr : chain.back());
        const float angle = 0.05f * static_cast<float>(i + 1);
        // Links 3, 10, 17, 24, 31 and 38 get a slight non-uniform scale, so the chain mixes scaled
        // and unscaled links while the values stay near one.
        const Vector3f scale = i % 7 == 3 ? Vector3f(1.01f, 0.99f, 1.0f) : Vector3f(1, 1, 1);
        t.SetLocalTRS(Vector3f(0.1f * i, 0.2f, -0.05f * i),
                      AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), angle), scale);
        Matrix4x4f local;
        t.GetLocalMatrix(local);
        // The running product is both left operand and output, and its first use relies on a
        // default-constructed matrix being the identity.
        MultiplyMatrices4x4_VFP(expected, local, expected);
        chain.push_back(&t);
    }
    // Makes all 40 links stale, so that the calculation below has to climb the chain rather than
    // use a matrix cached while it was built.
    chain.front()->InvalidateMatrixCacheRecursive();

    Matrix4x4f world;
    chain.back()->CalculateTransformMatrix(world);
    // The tolerance grows with the element, because rounding over 40 products adds up to more in
    // the larger values.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << i;
    ExpectVectorNear(world.GetPosition(), chain.back()->GetPosition(), 1e-4f);
    // The deepest 31 and the base computed for them are cached; the 8 above it stay stale.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(chain[i]->IsMatrixCacheValid(), i >= 8) << i;

    // A change above invalidates everything below it.
    chain[20]->SetLocalPosition(Vector3f(1, 1, 1));
    // Link 19 does not depend on its child and stays valid, while link 20 and those down to 39 go
    // stale.
    EXPECT_TRUE(chain[19]->IsMatrixCacheValid());
    EXPECT_FALSE(chain[20]->IsMatrixCacheValid());
    EXPECT_FALSE(chain[39]->IsMatrixCacheValid());
}

// A silent write changes the local values but neither drops the cached matrix nor sends a message,
// so world reads stay old until some ordinary setter invalidates the cache.
TEST_F(TransformTest, SilentWritesLeaveTheCacheAsItWas)
{
    Transform& t = NewTransform("Body");
    TestRecorder& listener = Listen(t);
    // This read fills the cache; without it there would be no old matrix for the silent write to
    // leave in place.
    const Matrix4x4f before = t.GetLocalToWorldMatrix();
    t.SetPositionAndRotationSilently(Vector3f(4, 5, 6), Quaternionf::identity());
    EXPECT_TRUE(t.IsMatrixCacheValid());
    EXPECT_TRUE(t.GetLocalToWorldMatrix().NearlyEqual(before, 1e-7f));
    EXPECT_TRUE(listener.messages.empty());
    // The scale is already one, but the setter still invalidates, and the rebuilt matrix picks up
    // the position written silently.
    t.SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(t.GetLocalToWorldMatrix().GetPosition(), Vector3f(4, 5, 6));
}

TEST_F(TransformTest, ScaleMatrices)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    root.SetLocalTRS(Vector3f(1, 0, 0), AxisAngleToQuaternion(Vector3f::zAxis, 0.4f), Vector3f(2, 2, 2));
    child.SetLocalScale(Vector3f(3, 3, 3));

    Matrix4x4f uniform;
    float scale = 0;
    EXPECT_EQ(child.CalculateUniformScaleMatrix(uniform, scale), 2);
    // The root's 2 times the child's 3.
    EXPECT_FLOAT_EQ(scale, 6.0f);
    EXPECT_TRUE(uniform.NearlyEqual(child.GetLocalToWorldMatrix(), 1e-5f));
    Matrix4x4f scaleOnly;
    EXPECT_EQ(child.GetScaleMatrix(scaleOnly), 2);
    // Exactly the scale on the diagonal: the root's turn of 0.4 must not show up here.
    EXPECT_NEAR(scaleOnly.Get(0, 0), 6.0f, 1e-5f);
    EXPECT_EQ(child.GetNonUniformScaleMatrix(scaleOnly), 2);
    EXPECT_TRUE(scaleOnly.NearlyEqual(Matrix4x4f::identity, 1e-7f));

    child.SetLocalScale(Vector3f(1, 4, 1));
    EXPECT_EQ(child.CalculateUniformScaleMatrix(uniform, scale), 4);
    // The variable still holds 6 from the call above, so reading 1 proves that the non-uniform
    // case writes it too. The matrix then comes back without scale.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_TRUE(uniform.NearlyEqual(child.GetLocalToWorldMatrixNoScale(), 1e-7f));
    EXPECT_EQ(child.GetNonUniformScaleMatrix(scaleOnly), 4);
    // The root's 2 times the child's 4 on the y axis.
    EXPECT_NEAR(scaleOnly.Get(1, 1), 8.0f, 1e-4f);
    EXPECT_EQ(scaleOnly[12], 0.0f);
    Matrix4x4f product;
    MultiplyMatrices4x4_VFP(child.GetWorldToLocalMatrixNoScale(), child.GetLocalToWorldMatrixNoScale(),
                            product);
    EXPECT_TRUE(product.NearlyEqual(Matrix4x4f::identity, 1e-5f));
}

TEST_F(TransformTest, RotateAroundTurnsAboutWorldOrParentAxes)
{
    Transform& parent = NewTransform("Parent");
    parent.SetLocalRotation(AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI));
    Transform& child = NewTransform("Child", &parent);
    TestRecorder& listener = Listen(child);

    // The child's local rotation is still the identity, so its world rotation before the turn is
    // the parent's. A turn about a world axis goes on the left of it.
    child.RotateAround(Vector3f::yAxis, kHalfPI);
    ExpectSameRotation(child.GetRotation(),
                       AxisAngleToQuaternion(Vector3f::yAxis, kHalfPI) * parent.GetRotation(), 1e-5f);

    // Back to the identity, so that the second turn also starts from the parent's rotation alone.
    child.SetLocalRotation(Quaternionf::identity());
    child.RotateAroundLocal(Vector3f::yAxis, kHalfPI);
    // The parent's y axis is the world's -x axis.
    ExpectVectorNear(parent.TransformDirection(Vector3f::yAxis), Vector3f(-1, 0, 0), 1e-6f);
    ExpectSameRotation(child.GetRotation(),
                       AxisAngleToQuaternion(Vector3f(-1, 0, 0), kHalfPI) * parent.GetRotation(), 1e-5f);

    // The turns above may have sent messages; only those of the two ignored calls should count.
    listener.messages.clear();
    // The squared length here is 0.000001.
    child.RotateAround(Vector3f(0, 0.001f, 0), 1.0f); // squared length not above 0.00001: ignored
    child.RotateAroundLocal(Vector3f::zero, 1.0f);
    EXPECT_TRUE(listener.messages.empty());
}

// The cache is dropped in all three modes, but only the two that are not a load from disk send a
// change message.
TEST_F(TransformTest, AwakeningAfterALoadFromDiskIsSilent)
{
    struct Case
    {
        int mode;
        std::vector<int> masks;
    } cases[] = {
        {kDidLoadFromDisk | 2, {}}, {kCreatedOrCopiedAwakeFromLoad, {11}}, {kActivateAwakeFromLoad, {11}}};
    for (const Case& c : cases)
    {
        Transform& t = NewTransform("Awake");
        TestRecorder& listener = Listen(t);
        // Fills the cache, so that finding it invalid afterwards can only come from the awake
        // call.
        t.GetLocalToWorldMatrix();
        t.AwakeAfterLoad(c.mode);
        EXPECT_FALSE(t.IsMatrixCacheValid());
        EXPECT_EQ(Masks(listener), c.masks) << c.mode;
    }
}

TEST_F(TransformTest, SerializedFormRoundTripsAndMatchesItsFixture)
{
    Transform& root = NewTransform("Root");
    Transform& child = NewTransform("Child", &root);
    // 0.6 and 0.8 form a unit quaternion, since 0.36 + 0.64 is 1.
    root.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(2, 2, 2));

    std::vector<UInt8> written;
    WriteObjectToVector(root, written, 0);
    // Read back instead of repeating the literals, because the bytes are compared exactly and the
    // setter may round.
    const Quaternionf& q = root.GetLocalRotation();
    FixtureBytes fixture;
    // The layout is game object, rotation, position, scale, child count, children and father. The
    // root has no father, hence the closing 0.
    fixture.Reference(root.GetGameObject()->GetInstanceID())
        .Float(q.x)
        .Float(q.y)
        .Float(q.z)
        .Float(q.w)
        .Float(1)
        .Float(2)
        .Float(3)
        .Float(2)
        .Float(2)
        .Float(2)
        .Int(1)
        .Reference(child.GetInstanceID())
        .Reference(0);
    EXPECT_EQ(written, fixture.bytes);

    // Read into another Transform: the scale class follows the data.
    Transform& copy = NewTransform("Copy");
    // The copy takes over every reference too, which is why it lists the same child and writes the
    // same bytes again, game object included.
    ReadObjectFromVector(copy, written, 0);
    // The class is not among the bytes, so it has to be worked out again from the scale (2, 2, 2)
    // after reading.
    EXPECT_EQ(copy.GetScaleClass(), Transform::kUniformScaleTransform);
    EXPECT_EQ(copy.GetChild(0), &child);
    std::vector<UInt8> again;
    WriteObjectToVector(copy, again, 0);
    EXPECT_EQ(again, written);

    TypeTree tree;
    GenerateTypeTree(root, tree);
    EXPECT_EQ(tree.m_Type, "Transform");
    struct Field
    {
        const char* path;
        const char* type;
        int metaFlags;
    } fields[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10061},
        {"m_LocalRotation", "Quaternionf", 0x800},
        {"m_LocalPosition", "Vector3f", 0x800},
        {"m_LocalScale", "Vector3f", 0x800},
        {"m_Children", "vector", 0x10061},
        {"m_Children.Array.data", "PPtr<Transform>", 0x10061},
        {"m_Father", "PPtr<Transform>", 0x10081},
    };
    for (const Field& field : fields)
    {
        const TypeTree* node = FindTypeTreeByPath(tree.m_Children, field.path);
        // Ends the test on a missing path, before the lines below would follow a null pointer.
        ASSERT_NE(node, nullptr) << field.path;
        EXPECT_EQ(node->m_Type, field.type);
        // Only the listed bits must be set; a node may carry others.
        EXPECT_EQ(node->m_MetaFlag & field.metaFlags, field.metaFlags) << field.path;
    }
}
