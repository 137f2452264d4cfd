#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitBullet.h"
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>
#include <cstring>

// Inside the kit's namespace rather than a using-directive, so that its names
// (Ray, ...) never meet the engine's where test files are compiled together.
namespace PhysicsKit
{

namespace
{
struct RecordingOutput : OutputStream
{
    std::vector<std::string> errors;
    void reportError(int, const char* message, const char*, int) override { errors.push_back(message); }
    void print(const char*) override {}
};

Mat34 At(float x, float y, float z)
{
    Mat34 pose;
    pose.t = Vec3{x, y, z};
    return pose;
}

ShapeDesc Box(float hx, float hy, float hz, uint16_t group = 0)
{
    ShapeDesc desc;
    desc.type = kShapeBox;
    desc.dimensions = Vec3{hx, hy, hz};
    desc.group = group;
    return desc;
}

ShapeDesc Capsule(float radius, float height, uint16_t group = 0)
{
    ShapeDesc desc;
    desc.type = kShapeCapsule;
    desc.radius = radius;
    desc.height = height;
    desc.group = group;
    return desc;
}

class PhysicsKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SDK = SDK::create(&m_Output);
        ASSERT_NE(m_SDK, nullptr);
        m_Scene = m_SDK->createScene();
    }
    void TearDown() override { m_SDK->release(); }

    Actor* Static(const ShapeDesc& shape, const Mat34& pose)
    {
        ActorDesc desc;
        desc.globalPose = pose;
        desc.shapes.push_back(&shape);
        return m_Scene->createActor(desc);
    }
    Actor* Body(const std::vector<ShapeDesc>& shapes, const Mat34& pose, const BodyDesc& body = BodyDesc())
    {
        ActorDesc desc;
        desc.body = &body;
        desc.globalPose = pose;
        for (const ShapeDesc& shape : shapes)
            desc.shapes.push_back(&shape);
        return m_Scene->createActor(desc);
    }
    void Step(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            m_Scene->simulate(dt);
    }

    RecordingOutput m_Output;
    SDK* m_SDK = nullptr;
    Scene* m_Scene = nullptr;
};

TEST_F(PhysicsKitTest, ParametersReadBackAsSet)
{
    for (int parameter : {1, 2, 3, 4, 7, 8, 73, 98})
    {
        m_SDK->setParameter(parameter, 0.125f * float(parameter));
        EXPECT_EQ(m_SDK->getParameter(parameter), 0.125f * float(parameter)) << parameter;
    }
}

TEST_F(PhysicsKitTest, ShapeDescriptorValidity)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        ShapeDesc desc;
        bool valid;
    };
    std::vector<Case> cases = {{"box", Box(1, 1, 1), true},
                               {"flat box", Box(0, 1, 1), true},
                               {"negative box", Box(-1, 1, 1), false},
                               {"infinite box", Box(inf, 1, 1), false},
                               {"capsule", Capsule(0.5f, 1e-5f), true},
                               {"zero radius", Capsule(0, 1), false},
                               {"zero height", Capsule(1, 0), false},
                               {"nan radius", Capsule(std::nanf(""), 1), false},
                               {"group 31", Box(1, 1, 1, 31), true},
                               {"group 32", Box(1, 1, 1, 32), false}};
    ShapeDesc pose = Box(1, 1, 1);
    pose.localPose.t.x = inf;
    cases.push_back({"infinite pose", pose, false});
    ShapeDesc material = Box(1, 1, 1);
    material.materialIndex = 0xFFFF;
    cases.push_back({"material 0xFFFF", material, false});
    ShapeDesc skin = Box(1, 1, 1);
    skin.skinWidth = -0.5f;
    cases.push_back({"negative skin", skin, false});
    for (const Case& c : cases)
        EXPECT_EQ(c.desc.isValid(), c.valid) << c.name;
}

TEST_F(PhysicsKitTest, ClosestHitsOnBoxesAndCapsules)
{
    ShapeDesc capsule = Capsule(0.5f, 1e-5f, 8);
    ShapeDesc box = Box(1, 1, 1.5f, 0);
    ShapeDesc tall = Capsule(0.5f, 2.0f, 3);
    ASSERT_NE(Static(capsule, At(0, 0, 5)), nullptr);
    ASSERT_NE(Static(box, At(5, 0, 0)), nullptr);
    ASSERT_NE(Static(tall, At(0, 10, 0)), nullptr);
    struct Case
    {
        Vec3 origin, direction;
        float distance;
        uint32_t mask;
        bool hit;
        Vec3 point, normal;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{0, 0, 0.3f}, {0, 0, 1}, inf, 0xFFFFFFFF, true, {0, 0, 4.5f}, {0, 0, -1}},
        {{0, 0, 0.3f}, {0, 0, 1}, inf, ~(1u << 8), false, {}, {}},
        {{0, 0, 0.3f}, {0, 0, 1}, 4.0f, 0xFFFFFFFF, false, {}, {}},
        {{0, 0, 0}, {1, 0, 0}, inf, 0xFFFFFFFF, true, {4, 0, 0}, {-1, 0, 0}},
        {{10, 0, 0}, {-1, 0, 0}, 1000, 1, true, {6, 0, 0}, {1, 0, 0}},
        // The cylinder side of a tall capsule, then its top cap.
        {{-5, 10.5f, 0}, {1, 0, 0}, inf, 1u << 3, true, {-0.5f, 10.5f, 0}, {-1, 0, 0}},
        {{0, 20, 0}, {0, -1, 0}, inf, 1u << 3, true, {0, 11.5f, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}, inf, 0, false, {}, {}},
        // From inside the box nothing is hit.
        {{5, 0, 0}, {1, 0, 0}, inf, 1, false, {}, {}},
        // Far away along an infinite ray.
        {{-1e6f, 0, 0}, {1, 0, 0}, inf, 1, true, {4, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        Shape* shape = m_Scene->raycastClosestShape(Ray{c.origin, c.direction}, hit, c.mask, c.distance);
        ASSERT_EQ(shape != nullptr, c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        EXPECT_EQ(m_Scene->raycastAnyShape(Ray{c.origin, c.direction}, c.mask, c.distance), c.hit);
        if (!c.hit)
            continue;
        EXPECT_NEAR(hit.worldImpact.x, c.point.x, 1e-3f);
        EXPECT_NEAR(hit.worldImpact.y, c.point.y, 1e-3f);
        EXPECT_NEAR(hit.worldImpact.z, c.point.z, 1e-3f);
        EXPECT_NEAR(hit.worldNormal.x, c.normal.x, 1e-3f);
        EXPECT_NEAR(hit.worldNormal.y, c.normal.y, 1e-3f);
        EXPECT_NEAR(hit.worldNormal.z, c.normal.z, 1e-3f);
        const float expected = std::sqrt((c.point.x - c.origin.x) * (c.point.x - c.origin.x) +
                                         (c.point.y - c.origin.y) * (c.point.y - c.origin.y) +
                                         (c.point.z - c.origin.z) * (c.point.z - c.origin.z));
        EXPECT_NEAR(hit.distance, expected, 1e-3f * std::max(1.0f, expected));
    }
}

TEST_F(PhysicsKitTest, BadDistancesAreReportedAndFindNothing)
{
    ShapeDesc box = Box(1, 1, 1);
    Static(box, At(0, 0, 5));
    for (float distance : {0.0f, -1.0f, std::nanf("")})
    {
        m_Output.errors.clear();
        RaycastHit hit;
        EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 0xFFFFFFFF, distance), nullptr);
        EXPECT_EQ(m_Output.errors.size(), 1u) << distance;
    }
}

TEST_F(PhysicsKitTest, RaysSkipShapesThatTakeNoRaysAndSeePosesSetBetweenSteps)
{
    ShapeDesc front = Box(0.5f, 0.5f, 0.5f);
    front.flags = kShapeTrigger | kShapeDisableRaycasting;
    ShapeDesc back = Box(0.5f, 0.5f, 0.5f);
    Static(front, At(0, 0, 3));
    Actor* moved = Static(back, At(0, 0, 6));
    RaycastHit hit;
    ASSERT_NE(m_Scene->raycastClosestShape(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 0xFFFFFFFF, 100), nullptr);
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    // Several moves between two queries: the query sees the last.
    moved->setGlobalPosition(Vec3{0, 0, 30});
    moved->setGlobalPosition(Vec3{0, 0, 9});
    ASSERT_NE(m_Scene->raycastClosestShape(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 0xFFFFFFFF, 100), nullptr);
    EXPECT_NEAR(hit.distance, 8.5f, 1e-4f);
    moved->setGlobalPosition(Vec3{0, 0, 12});
    EXPECT_TRUE(m_Scene->raycastAnyShape(Ray{{0, 0, 11}, {0, 0, 1}}, 0xFFFFFFFF, 0.6f));
    EXPECT_FALSE(m_Scene->raycastAnyShape(Ray{{0, 0, 8}, {0, 0, 1}}, 0xFFFFFFFF, 1.0f));
    front.flags = kShapeTrigger;
    // Released while its move is still unseen by the world.
    moved->setGlobalPosition(Vec3{0, 0, 20});
    m_Scene->releaseActor(*moved);
    Static(front, At(0, 0, 3));
    ASSERT_NE(m_Scene->raycastClosestShape(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 0xFFFFFFFF, 100), nullptr);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
}

TEST_F(PhysicsKitTest, NonFinitePosesAreRefusedAndReported)
{
    const float inf = std::numeric_limits<float>::infinity();
    ShapeDesc box = Box(1, 1, 1);
    Actor* still = Static(box, At(0, 0, 5));
    Actor* body = Body({Box(1, 1, 1)}, At(3, 0, 0));
    for (Actor* actor : {still, body})
    {
        const Vec3 before = actor->getGlobalPosition();
        m_Output.errors.clear();
        actor->setGlobalPosition(Vec3{inf, 0, 0});
        actor->setGlobalPosition(Vec3{std::nanf(""), 0, 0});
        actor->getShapes()[0]->setLocalPose(At(0, inf, 0));
        EXPECT_EQ(m_Output.errors.size(), 3u);
        EXPECT_EQ(actor->getGlobalPosition().x, before.x);
        EXPECT_EQ(actor->getShapes()[0]->getLocalPose().t.y, 0.0f);
    }
    EXPECT_EQ(Static(box, At(inf, 0, 0)), nullptr);
    RaycastHit hit;
    EXPECT_NE(m_Scene->raycastClosestShape(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 0xFFFFFFFF, 100), nullptr);
}

TEST_F(PhysicsKitTest, ABodyFallsAndRestsOnTheGroundOfItsGroups)
{
    struct Case
    {
        bool collide;
        float minY, maxY;
    };
    for (const Case& c : {Case{true, 0.95f, 1.05f}, Case{false, -100.0f, -1.0f}})
    {
        TearDown();
        SetUp();
        ShapeDesc ground = Box(10, 0.5f, 10, 3);
        Static(ground, At(0, -0.5f, 0));
        m_Scene->setGroupCollisionFlag(3, 5, c.collide);
        Actor* body = Body({Box(0.5f, 1, 0.5f, 5)}, At(0, 3, 0));
        ASSERT_NE(body, nullptr);
        Step(150);
        EXPECT_GT(body->getGlobalPosition().y, c.minY) << c.collide;
        EXPECT_LT(body->getGlobalPosition().y, c.maxY) << c.collide;
    }
}

TEST_F(PhysicsKitTest, AGroundMovedBetweenStepsIsWhereTheNextStepFindsIt)
{
    ShapeDesc ground = Box(2, 0.5f, 2);
    Actor* floor = Static(ground, At(0, -0.5f, 0));
    Actor* body = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 1, 0));
    // Few enough steps that the body does not fall asleep.
    Step(30);
    EXPECT_NEAR(body->getGlobalPosition().y, 0.5f, 0.05f);
    // Away and back between two steps: the body stays put.
    floor->setGlobalPosition(Vec3{50, -0.5f, 0});
    floor->setGlobalPosition(Vec3{0, -0.5f, 0});
    Step(10);
    EXPECT_NEAR(body->getGlobalPosition().y, 0.5f, 0.05f);
    floor->setGlobalPosition(Vec3{50, -0.5f, 0});
    floor->setGlobalOrientationQuat(Quat{0, 0, 0, 1});
    Step(50);
    EXPECT_LT(body->getGlobalPosition().y, -1.0f);
}

// A static actor moved before every world read, as a walking character's
// collider is: along a straight line, round a turn, back, and across the
// world in one jump. Rays find it wherever it is, and no longer where it was;
// a body on a floor moved the same way keeps standing on it until it leaves.
TEST_F(PhysicsKitTest, AStaticActorWalkedBetweenReadsIsFoundWhereItIs)
{
    Actor* walker = Static(Box(0.1f, 1, 0.1f), At(0, 0, 0));
    std::vector<Vec3> route;
    for (int i = 1; i <= 12; ++i)
        route.push_back(Vec3{0.5f * float(i), 0, 0});
    for (int i = 1; i <= 24; ++i)
        route.push_back(Vec3{6 + 3 * std::sin(0.25f * float(i)), 0, 3 - 3 * std::cos(0.25f * float(i))});
    for (int i = 1; i <= 6; ++i)
        route.push_back(Vec3{route.back().x - 2.0f, 0, route.back().z});
    route.push_back(Vec3{1000, 0, -1000});
    route.push_back(Vec3{1000.5f, 0, -1000});
    Vec3 previous{0, 0, 0};
    for (const Vec3& p : route)
    {
        walker->setGlobalPosition(p);
        RaycastHit hit;
        ASSERT_EQ(m_Scene->raycastClosestShape(Ray{{p.x, 10, p.z}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), walker->getShapes()[0])
            << p.x << "," << p.z;
        EXPECT_NEAR(hit.worldImpact.y, 1.0f, 1e-4f);
        const float dx = p.x - previous.x, dz = p.z - previous.z;
        if (dx * dx + dz * dz > 0.25f * 0.25f)
            EXPECT_FALSE(m_Scene->raycastAnyShape(Ray{{previous.x, 10, previous.z}, {0, -1, 0}}, 0xFFFFFFFF, 100))
                << previous.x << "," << previous.z;
        previous = p;
    }

    Actor* floor = Static(Box(2, 0.5f, 2), At(0, -100.5f, 0));
    Actor* body = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, -99, 0));
    Step(30);
    EXPECT_NEAR(body->getGlobalPosition().y, -99.5f, 0.05f);
    // The floor slides 0.01 a step under the body, then 0.5 a step away from it.
    for (int i = 1; i <= 20; ++i)
    {
        floor->setGlobalPosition(Vec3{0.01f * float(i), -100.5f, 0});
        Step(1);
    }
    EXPECT_NEAR(body->getGlobalPosition().y, -99.5f, 0.05f);
    for (int i = 1; i <= 20; ++i)
    {
        floor->setGlobalPosition(Vec3{0.2f + 0.5f * float(i), -100.5f, 0});
        Step(1);
    }
    Step(30);
    EXPECT_LT(body->getGlobalPosition().y, -101.0f);
}

namespace
{
// A cooking stream over a byte vector.
struct BytesStream : Stream
{
    std::vector<uint8_t> bytes;
    mutable size_t at = 0;
    template <class T> T Read() const
    {
        T value{};
        if (at + sizeof(T) <= bytes.size())
            std::memcpy(&value, &bytes[at], sizeof(T));
        at += sizeof(T);
        return value;
    }
    template <class T> Stream& Store(T value)
    {
        return storeBuffer(&value, sizeof(T));
    }
    uint8_t readByte() const override { return Read<uint8_t>(); }
    uint16_t readWord() const override { return Read<uint16_t>(); }
    uint32_t readDword() const override { return Read<uint32_t>(); }
    float readFloat() const override { return Read<float>(); }
    double readDouble() const override { return Read<double>(); }
    void readBuffer(void* destination, uint32_t size) const override
    {
        if (at + size <= bytes.size())
            std::memcpy(destination, &bytes[at], size);
        at += size;
    }
    Stream& storeByte(uint8_t value) override { return Store(value); }
    Stream& storeWord(uint16_t value) override { return Store(value); }
    Stream& storeDword(uint32_t value) override { return Store(value); }
    Stream& storeFloat(float value) override { return Store(value); }
    Stream& storeDouble(double value) override { return Store(value); }
    Stream& storeBuffer(const void* source, uint32_t size) override
    {
        const uint8_t* from = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), from, from + size);
        return *this;
    }
};

// The triangles a ray walk hands on, in order, with what the last one hit.
struct TriangleLog : btTriangleRaycastCallback
{
    std::vector<int> handed;
    TriangleLog(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    void processTriangle(btVector3* triangle, int part, int index) override
    {
        handed.push_back(index);
        btTriangleRaycastCallback::processTriangle(triangle, part, index);
    }
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override { return fraction; }
};
} // namespace

// The mesh collider's own walk of its tree hands on the very triangles, in the
// same order, that Bullet's ray walk does, so the hits are Bullet's: a bumpy
// grid, rays down, slanting, level, from below, through corners and edges,
// stopping short and starting inside the bounds.
// Many static actors moved together at one spot, as a wave's characters
// walk one path: the broadphase never proposes a pair of two of them (work
// that grows with the square of their number), while a body still meets
// them, and rays and box queries still find them where they are.
// The same walk with a step after every move, as in a game frame: a step
// leaves a static actor's broadphase box as its moves made it, so the ray
// after the next move finds the actor where it is, and a body resting on a
// static floor keeps resting on it through steps that do not move it.
TEST_F(PhysicsKitTest, AStaticActorWalkedBetweenStepsIsFoundWhereItIs)
{
    Actor* walker = Static(Box(0.1f, 1, 0.1f), At(0, 0, 0));
    for (int i = 1; i <= 12; ++i)
    {
        const Vec3 p{0.5f * float(i), 0, 0.25f * float(i % 3)};
        walker->setGlobalPosition(p);
        RaycastHit hit;
        EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{p.x, 10, p.z}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100),
                  walker->getShapes()[0])
            << p.x << "," << p.z;
        Step(1);
    }
    Actor* floor = Static(Box(2, 0.5f, 2), At(0, -100.5f, 0));
    Actor* body = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, -99, 0));
    (void)floor;
    Step(30);
    EXPECT_NEAR(body->getGlobalPosition().y, -99.5f, 0.05f);
}

// Static colliders that stay where they are, as a long wave's hidden figures
// do, cost a step nothing: a step among 5,000 of them recomputes no more
// collision boxes than among 50.
TEST_F(PhysicsKitTest, AStepAmongStaticActorsThatStayPutRecomputesNoneOfTheirBoxes)
{
    Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 50, 0));
    auto boxUpdatesOfAStepAmong = [&](int count)
    {
        std::vector<Actor*> crowd;
        for (int i = 0; i < count; ++i)
            crowd.push_back(Static(Box(0.1f, 0.1f, 0.1f), At(float(i % 100), -20, float(i / 100))));
        Step(1);
        const uint64_t before = m_Scene->getStepBoxUpdates();
        Step(1);
        const uint64_t updates = m_Scene->getStepBoxUpdates() - before;
        for (Actor* actor : crowd)
            m_Scene->releaseActor(*actor);
        return updates;
    };
    const uint64_t few = boxUpdatesOfAStepAmong(50);
    EXPECT_EQ(boxUpdatesOfAStepAmong(5000), few);
    EXPECT_EQ(few, 1u); // the falling body's
}

// Nor do they cost a step's other walks over the world's objects (the island
// passes that group bodies and store their sleep): among 5,000 static
// colliders the world a step walks holds the one body, which still comes to
// rest on a static floor, while rays find the colliders where they stand and
// nothing once they are released.
TEST_F(PhysicsKitTest, AStepWalksNoStaticActors)
{
    Actor* floor = Static(Box(2, 0.5f, 2), At(0, -0.5f, 0));
    Actor* body = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 2, 0));
    std::vector<Actor*> crowd;
    for (int i = 0; i < 5000; ++i)
        crowd.push_back(Static(Box(0.1f, 0.1f, 0.1f), At(float(10 + i % 100), 0, float(i / 100))));
    Step(60);
    EXPECT_EQ(m_Scene->impl()->world.getNumCollisionObjects(), 1);
    EXPECT_NEAR(body->getGlobalPosition().y, 0.5f, 0.05f) << "resting on the floor";
    RaycastHit hit;
    EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{60, 10, 25}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100),
              crowd[2550]->getShapes()[0]);
    for (Actor* actor : crowd)
        m_Scene->releaseActor(*actor);
    m_Scene->releaseActor(*floor);
    Step(1);
    EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{60, 10, 25}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), nullptr);
    Step(60);
    EXPECT_LT(body->getGlobalPosition().y, -5.0f) << "falling once the floor is gone";
}

// Static colliders made one by one at one spot and left there, as a long
// wave's waiting figures are, join the static tree as a balanced batch, and
// the tree stays as deep as that through steps: a tree grown one leaf at a
// time among equal boxes, or re-sorted one leaf a step, is a chain that every
// insertion, step and ray near the spot walks.
TEST_F(PhysicsKitTest, StaticActorsMadeOneByOneAtOneSpotKeepTheTreeShallow)
{
    using internal::Broadphase;
    const Broadphase& broadphase = m_Scene->impl()->broadphase;
    std::vector<Actor*> crowd;
    for (int i = 0; i < 3000; ++i)
        crowd.push_back(Static(Capsule(0.1f, 1), At(float(i % 3), 0, 0)));
    Step(int(Broadphase::kStepsToSettle));
    EXPECT_EQ(broadphase.MovedStaticCount(), 0u);
    const int deep = 2 * 12 + 2;
    EXPECT_LE(broadphase.StaticTreeDepth(), deep) << "a tree, not a chain";
    Step(300);
    EXPECT_LE(broadphase.StaticTreeDepth(), deep) << "after steps";
    RaycastHit hit;
    EXPECT_NE(m_Scene->raycastClosestShape(Ray{{2, 10, 0}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), nullptr);
    EXPECT_NEAR(hit.worldImpact.y, 0.6f, 1e-4f);
    for (Actor* actor : crowd)
        m_Scene->releaseActor(*actor);
    EXPECT_EQ(broadphase.StaticTreeDepth(), 0);
}

// A static collider placed once and left there, as a long wave's waiting
// figures are, leaves the list of moved ones that every step and every ray
// walk, and is found where it stands; a few (one by one) and many (in one
// batch, many of them on one spot) alike.
TEST_F(PhysicsKitTest, MovedStaticActorsThatStayPutLeaveTheListThatEveryStepWalks)
{
    using internal::Broadphase;
    struct Case
    {
        int count;
        bool oneSpot;
    };
    for (const Case& c : {Case{10, false}, Case{500, false}, Case{3000, true}})
    {
        SCOPED_TRACE(c.count);
        const Broadphase& broadphase = m_Scene->impl()->broadphase;
        auto spot = [&](int i) { return c.oneSpot ? Vec3{5, 2, 5} : Vec3{float(i % 100), 2, float(i / 100)}; };
        std::vector<Actor*> crowd;
        for (int i = 0; i < c.count; ++i)
        {
            crowd.push_back(Static(Box(0.2f, 0.2f, 0.2f), At(0, -30, 0)));
            crowd.back()->setGlobalPosition(spot(i));
        }
        Step(1);
        EXPECT_EQ(broadphase.MovedStaticCount(), size_t(c.count));
        Step(int(Broadphase::kStepsToSettle));
        EXPECT_EQ(broadphase.MovedStaticCount(), 0u);
        EXPECT_LE(broadphase.StaticTreeDepth(), 2 * 12 + 2) << "a tree, not a chain";
        for (int i : {0, c.count / 2, c.count - 1})
        {
            RaycastHit hit;
            const Vec3 at = spot(i);
            EXPECT_NE(m_Scene->raycastClosestShape(Ray{{at.x, 10, at.z}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), nullptr);
            EXPECT_NEAR(hit.worldImpact.y, 2.2f, 1e-4f);
        }

        // One of them moves on: it alone is walked again, and found only where it went.
        Actor* walker = crowd[c.count - 1];
        walker->setGlobalPosition(Vec3{-20, 2, -20});
        Step(1);
        EXPECT_EQ(broadphase.MovedStaticCount(), 1u);
        RaycastHit hit;
        EXPECT_NE(m_Scene->raycastClosestShape(Ray{{-20, 10, -20}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), nullptr);
        if (!c.oneSpot)
        {
            const Vec3 left = spot(c.count - 1);
            EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{left.x, 10, left.z}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100),
                      nullptr);
        }

        for (Actor* actor : crowd)
            m_Scene->releaseActor(*actor);
        Step(1);
        EXPECT_EQ(broadphase.MovedStaticCount(), 0u);
        EXPECT_EQ(broadphase.StaticTreeDepth(), 0);
        EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{5, 10, 5}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), nullptr);
    }
}

// Releasing a long wave's colliders one by one, from the front, from the back
// or every other one first, moves each slot of the scene's list a bounded
// number of times; the others stay in the order they were made.
TEST_F(PhysicsKitTest, ReleasingManyActorsOneByOnePassesOverEachSlotABoundedNumberOfTimes)
{
    constexpr int kCount = 4000;
    for (int order = 0; order < 3; ++order)
    {
        SCOPED_TRACE(order);
        std::vector<Actor*> crowd;
        std::map<const Actor*, int> made;
        for (int i = 0; i < kCount; ++i)
        {
            crowd.push_back(Static(Box(0.1f, 0.1f, 0.1f), At(float(i % 100), 0, float(i / 100))));
            made[crowd.back()] = i;
        }
        std::vector<Actor*> releases;
        if (order == 0)
            releases = crowd;
        else if (order == 1)
            releases.assign(crowd.rbegin(), crowd.rend());
        else
        {
            for (int i = 0; i < kCount; i += 2)
                releases.push_back(crowd[i]);
            for (int i = 1; i < kCount; i += 2)
                releases.push_back(crowd[i]);
        }
        const uint64_t before = m_Scene->getActorSlotsMoved();
        for (size_t i = 0; i < releases.size(); ++i)
        {
            if (i == releases.size() / 2)
            {
                std::vector<Actor*> left(releases.begin() + long(i), releases.end());
                std::sort(left.begin(), left.end(), [&](Actor* a, Actor* b) { return made[a] < made[b]; });
                EXPECT_EQ(m_Scene->getActors(), left) << "the others in the order they were made";
                EXPECT_EQ(m_Scene->getNbActors(), int(left.size()));
            }
            m_Scene->releaseActor(*releases[i]);
        }
        EXPECT_EQ(m_Scene->getNbActors(), 0);
        EXPECT_LE(m_Scene->getActorSlotsMoved() - before, uint64_t(4 * kCount));
    }
}

TEST_F(PhysicsKitTest, StaticActorsMovedTogetherAreNeverPairedWithEachOther)
{
    Static(Box(20, 0.5f, 20), At(0, -0.5f, 0));
    const ShapeDesc post = Box(0.3f, 1, 0.3f);
    std::vector<Actor*> walkers;
    for (int i = 0; i < 60; ++i)
        walkers.push_back(Static(post, At(0, 1, 0)));
    Actor* body = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 4, 0));
    for (int step = 0; step < 60; ++step)
    {
        // Back and forth about the spot, so that each is moved before every read.
        const float x = (step % 2 == 0 ? 0.01f : -0.01f) * float(step % 7);
        for (Actor* walker : walkers)
            walker->setGlobalPosition(Vec3{x, 1, 0});
        Step(1);
    }
    EXPECT_EQ(m_Scene->impl()->filter.staticPairsProposed, 0u);
    EXPECT_GT(body->getGlobalPosition().y, 2.4f) << "the body rests on the walkers' tops";

    // Then all of them walk away along x: rays find the group there and not
    // where it was.
    for (int step = 1; step <= 20; ++step)
    {
        for (Actor* walker : walkers)
            walker->setGlobalPosition(Vec3{0.5f * float(step), 1, 0});
        Step(1);
    }
    RaycastHit hit;
    EXPECT_NE(m_Scene->raycastClosestShape(Ray{{10, 10, 0}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100), nullptr);
    EXPECT_NEAR(hit.worldImpact.y, 2.0f, 1e-4f);
    RaycastHit behind;
    EXPECT_NE(m_Scene->raycastClosestShape(Ray{{5, 10, 0}, {0, -1, 0}}, behind, 0xFFFFFFFF, 100), nullptr);
    EXPECT_NEAR(behind.worldImpact.y, 0.0f, 1e-4f) << "the ground where the group passed";
    btVector3 lo, hi;
    m_Scene->impl()->broadphase.getBroadphaseAabb(lo, hi);
    EXPECT_GE(hi.x(), 10.3f) << "the world's bounds hold the walkers";
    EXPECT_EQ(m_Scene->impl()->filter.staticPairsProposed, 0u);

    // Removed while moved: the others stay found.
    for (size_t i = 0; i + 1 < walkers.size(); ++i)
        m_Scene->releaseActor(*walkers[i]);
    Step(1);
    EXPECT_EQ(m_Scene->raycastClosestShape(Ray{{10, 10, 0}, {0, -1, 0}}, hit, 0xFFFFFFFF, 100),
              walkers.back()->getShapes()[0]);
}

TEST_F(PhysicsKitTest, AMeshRayWalksTheTreeAsBulletDoes)
{
    const int n = 12;
    std::vector<Vec3> points;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            points.push_back(Vec3{10.0f * float(x), 3 * std::sin(0.7f * float(x)) * std::cos(0.5f * float(z)),
                                  10.0f * float(z)});
    std::vector<uint32_t> triangles;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    MeshDesc desc;
    desc.numVertices = uint32_t(points.size());
    desc.numTriangles = uint32_t(triangles.size() / 3);
    desc.points = points.data();
    desc.triangles = triangles.data();
    BytesStream stream;
    ASSERT_TRUE(CookTriangleMesh(desc, stream));
    TriangleMesh* mesh = m_SDK->createTriangleMesh(stream);
    ASSERT_NE(mesh, nullptr);

    struct Case
    {
        btVector3 from, to;
        bool hits;
    };
    const std::vector<Case> cases = {
        {{35, 50, 42}, {35, -99950, 42}, true},
        {{-20, 5, -20}, {140, -5, 140}, true},
        {{60, 10, 60}, {60, 3.5f, 60}, false},
        {{-10, 0.2f, 55}, {130, 0.2f, 55}, true},
        {{50, -40, 50}, {50, 40, 50}, true},
        {{40, 30, 40}, {40, -30, 40}, true},
        {{45, 30, 40}, {45, -30, 40}, true},
        {{500, 30, 500}, {500, -30, 500}, false},
        {{30, 1, 30}, {90, 1, 95}, true},
        {{-5, 2, 60}, {-5, -2, 60}, false},
        {{119.9f, 20, 0.1f}, {0.1f, -20, 119.9f}, true},
    };
    btBvhTriangleMeshShape& shape = BulletShapeOf(*mesh);
    for (const Case& c : cases)
    {
        TriangleLog bullet(c.from, c.to), ours(c.from, c.to);
        shape.performRaycast(&bullet, c.from, c.to);
        RayTriangleMeshTree(*mesh, c.from, c.to, ours);
        EXPECT_EQ(ours.handed, bullet.handed) << c.from.x() << "," << c.from.y() << "," << c.from.z();
        EXPECT_EQ(ours.m_hitFraction, bullet.m_hitFraction);
        EXPECT_EQ(ours.m_hitFraction < 1.0f, c.hits) << c.from.x() << "," << c.from.y() << "," << c.from.z();
    }
    m_SDK->releaseTriangleMesh(*mesh);
}

TEST_F(PhysicsKitTest, FreeFallMatchesGravityAndZeroStepsMoveNothing)
{
    Actor* body = Body({Capsule(0.5f, 1)}, At(0, 0, 0));
    m_Scene->simulate(0.0f);
    EXPECT_EQ(body->getGlobalPosition().y, 0.0f);
    Step(50);
    // Semi-implicit Euler: y = -g dt^2 n(n+1)/2.
    EXPECT_NEAR(body->getGlobalPosition().y, -9.81f * 0.02f * 0.02f * 50 * 51 / 2, 0.01f);
    EXPECT_NEAR(body->getLinearVelocity().y, -9.81f, 0.01f);
}

// Steps look for trigger overlaps only while a shape is a trigger: one made
// a trigger after it was created reports what it holds, and one released
// leaves nothing for the steps to look for.
TEST_F(PhysicsKitTest, TriggersMadeAndReleasedAfterCreationAreTheOnesReported)
{
    struct Recorder : UserTriggerReport
    {
        std::vector<uint32_t> statuses;
        void onTrigger(Shape&, Shape*, uint32_t status) override { statuses.push_back(status); }
    } recorder;
    m_Scene->setUserTriggerReport(&recorder);
    Actor* zone = Static(Box(2, 2, 2), At(0, 0, 0));
    BodyDesc floating;
    floating.flags = kBodyDisableGravity;
    Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 0, 0), floating);
    Step(2);
    EXPECT_TRUE(recorder.statuses.empty());
    zone->getShapes()[0]->setFlag(kShapeTrigger, true);
    Step(1);
    EXPECT_EQ(recorder.statuses, std::vector<uint32_t>{kTriggerOnEnter});
    recorder.statuses.clear();
    ShapeDesc other = Box(1, 1, 1);
    other.flags = kShapeTrigger;
    m_Scene->releaseActor(*Static(other, At(50, 0, 0)));
    Step(1);
    EXPECT_EQ(recorder.statuses, std::vector<uint32_t>{kTriggerOnStay});
    m_Scene->setUserTriggerReport(nullptr);
}

TEST_F(PhysicsKitTest, MassFromShapesMovesTheCentreButNotThePose)
{
    ShapeDesc offset = Box(0.5f, 0.5f, 0.5f);
    offset.localPose.t = Vec3{0, 2, 0};
    ShapeDesc trigger = Box(5, 5, 5);
    trigger.flags = kShapeTrigger;
    trigger.localPose.t = Vec3{10, 0, 0};
    Actor* body = Body({offset, trigger}, At(1, 1, 1));
    body->updateMassFromShapes(0.0f, 3.0f);
    EXPECT_EQ(body->getMass(), 3.0f);
    EXPECT_NEAR(body->getCMassLocalPosition().y, 2.0f, 1e-5f);
    EXPECT_NEAR(body->getCMassLocalPosition().x, 0.0f, 1e-5f); // the trigger weighs nothing
    EXPECT_NEAR(body->getGlobalPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->getGlobalPosition().y, 1.0f, 1e-5f);
    Vec3 min, max;
    body->getShapes()[0]->getWorldBounds(min, max);
    EXPECT_NEAR(min.y, 2.5f, 1e-4f);
    EXPECT_NEAR(max.y, 3.5f, 1e-4f);
}

// Continuous collision is each body's own setting, made when the body or its
// shapes change and for all bodies when the switch changes: a body made, or
// given a shape, among many others gets its own without the others touched.
TEST_F(PhysicsKitTest, ContinuousCollisionFollowsEachBodysSkeletons)
{
    CCDSkeleton small, large;
    small.sweptRadius = 0.25f;
    large.sweptRadius = 0.75f;
    ShapeDesc plain = Box(0.5f, 0.5f, 0.5f), smallShape = plain, largeShape = plain;
    smallShape.ccdSkeleton = &small;
    largeShape.ccdSkeleton = &large;
    auto radius = [](Actor* body) { return body->impl()->body->getCcdSweptSphereRadius(); };
    auto threshold = [](Actor* body) { return body->impl()->body->getCcdMotionThreshold(); };

    Actor* before = Body({smallShape}, At(0, 0, 0));
    EXPECT_EQ(radius(before), 0.0f); // the switch is off
    m_SDK->setParameter(kParamContinuousCollision, 1.0f);
    EXPECT_EQ(radius(before), 0.25f);
    for (int i = 0; i < 20; ++i)
        Static(plain, At(float(i), 5, 0));
    Actor* made = Body({plain, smallShape}, At(3, 0, 0));
    EXPECT_EQ(radius(made), 0.25f);
    EXPECT_EQ(threshold(made), 0.25f);
    Shape* added = made->createShape(largeShape);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(radius(made), 0.75f);
    EXPECT_EQ(radius(before), 0.25f);
    made->releaseShape(*added);
    EXPECT_EQ(radius(made), 0.25f);
    m_SDK->setParameter(kParamContinuousCollision, 0.0f);
    EXPECT_EQ(radius(before), 0.0f);
    EXPECT_EQ(threshold(made), 0.0f);
}

TEST_F(PhysicsKitTest, BodyFlagsFreezeAndCarryOverToAnotherScene)
{
    BodyDesc frozen;
    frozen.flags = kBodyFreezePositionY | kBodyDisableGravity;
    Actor* body = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 0, 0), frozen);
    body->setLinearVelocity(Vec3{1, 5, 0});
    Step(10);
    EXPECT_NEAR(body->getGlobalPosition().x, 0.2f, 1e-3f);
    EXPECT_NEAR(body->getGlobalPosition().y, 0.0f, 1e-6f);

    BodyDesc saved;
    body->saveBodyToDesc(saved);
    EXPECT_EQ(saved.flags, frozen.flags);
    EXPECT_NEAR(saved.linearVelocity.x, 1.0f, 1e-3f);
    Scene* other = m_SDK->createScene();
    ActorDesc desc;
    desc.body = &saved;
    Actor* moved = other->createActor(desc);
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->getLinearVelocity().x, 1.0f, 1e-3f);
    EXPECT_TRUE(moved->readBodyFlag(kBodyFreezePositionY));
}

// A scene made after another was released takes over its collision pools,
// here released while its bodies still touched: a pile of boxes settles in it
// exactly as in the SDK's first scene, again and again.
TEST_F(PhysicsKitTest, ScenesMadeAfterAReleaseSimulateAsTheFirst)
{
    auto settle = [this]()
    {
        ShapeDesc ground = Box(10, 0.5f, 10);
        Static(ground, At(0, -0.5f, 0));
        std::vector<Actor*> boxes;
        for (int i = 0; i < 6; ++i)
            boxes.push_back(Body({Box(0.5f, 0.5f, 0.5f)}, At(0.3f * float(i % 2), 0.6f + 1.1f * float(i), 0)));
        Step(90);
        std::vector<Vec3> positions;
        for (Actor* box : boxes)
            positions.push_back(box->getGlobalPosition());
        return positions;
    };
    const std::vector<Vec3> first = settle();
    EXPECT_GT(first[0].y, 0.4f);
    EXPECT_LT(first[0].y, 0.6f);
    Scene* inactive = m_SDK->createScene();
    for (int round = 0; round < 3; ++round)
    {
        m_SDK->releaseScene(*m_Scene);
        m_Scene = m_SDK->createScene();
        const std::vector<Vec3> again = settle();
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i)
        {
            EXPECT_EQ(again[i].x, first[i].x) << round << " " << i;
            EXPECT_EQ(again[i].y, first[i].y) << round << " " << i;
            EXPECT_EQ(again[i].z, first[i].z) << round << " " << i;
        }
    }
    m_SDK->releaseScene(*inactive);
}

TEST_F(PhysicsKitTest, AKinematicMovePushesADynamicBody)
{
    ShapeDesc ground = Box(20, 0.5f, 20);
    Static(ground, At(0, -0.5f, 0));
    BodyDesc kinematic;
    kinematic.flags = kBodyKinematic;
    Actor* pusher = Body({Box(0.5f, 0.5f, 0.5f)}, At(-2, 0.5f, 0), kinematic);
    Actor* pushed = Body({Box(0.5f, 0.5f, 0.5f)}, At(0, 0.5f, 0));
    for (int i = 0; i < 50; ++i)
    {
        pusher->moveGlobalPosition(Vec3{-2.0f + 0.05f * float(i + 1), 0.5f, 0});
        m_Scene->simulate(0.02f);
    }
    EXPECT_NEAR(pusher->getGlobalPosition().x, 0.5f, 1e-4f);
    EXPECT_GT(pushed->getGlobalPosition().x, 1.3f);
}

TEST_F(PhysicsKitTest, ShapeSizesChangeInPlace)
{
    Actor* body = Body({Capsule(0.5f, 1), Box(1, 1, 1)}, At(0, 0, 0));
    Shape& capsule = *body->getShapes()[0];
    capsule.setRadius(2.0f);
    EXPECT_EQ(capsule.getRadius(), 2.0f);
    EXPECT_EQ(capsule.getHeight(), 1.0f);
    capsule.setHeight(4.0f);
    Vec3 min, max;
    capsule.getWorldBounds(min, max);
    EXPECT_NEAR(max.y, 4.0f, 1e-4f);
    Shape& box = *body->getShapes()[1];
    box.setDimensions(Vec3{3, 0, 1});
    box.getWorldBounds(min, max);
    EXPECT_NEAR(max.x, 3.0f, 1e-4f);
    EXPECT_NEAR(max.y, 0.0f, 1e-4f);
    body->releaseShape(capsule);
    EXPECT_EQ(body->getShapes().size(), 1u);
}
} // namespace

} // namespace PhysicsKit
