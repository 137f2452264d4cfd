// Per-object light selection: which lights reach an object and in what order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

namespace
{
// An object as the render loop sees it: a node with its slot, on a layer.
class ObjectStub : public BaseRenderer
{
public:
    // Node and slot are linked in both directions. GetLightsForObject is handed only the node and
    // needs its slot, while SelectLightsForObject takes the two separately.
    explicit ObjectStub(int layer = 0) : BaseRenderer(kRendererMesh), m_Layer(layer)
    {
        Place(Vector3f(0, 0, 0), 0.5f);
        m_SceneNode.renderer = this;
        m_SceneNode.slot = &m_Slot;
    }
    // A box of the half-size at the world position; drawn in a space translated there.
    void Place(const Vector3f& position, float halfSize)
    {
        // The same box is stored twice: around the world position in the node, and around the
        // origin in the slot, whose matrix carries the translation. Placed at (10, 0, 0), the
        // object sees a light at world (10, 0, 3) as (0, 0, 3) in its draw space. The two must be
        // changed together, or the bounds test and the finer test would disagree.
        m_SceneNode.worldAABB = AABB(position, Vector3f(halfSize, halfSize, halfSize));
        m_Slot.worldMatrix.SetTranslate(position);
        m_Slot.invScale = 1.0f;
        m_Slot.bounds = AABB(Vector3f(0, 0, 0), Vector3f(halfSize, halfSize, halfSize));
        m_Slot.node = &m_SceneNode;
    }
    void Render(int, const Tintlore::Pass*) override {}
    void GetWorldPose(Vector3f&, Quaternionf&) override {}
    void GetMatrices(Matrix4x4f&, Matrix4x4f&) override {}
    void GetWorldMatrix(Matrix4x4f& world) override { world = m_Slot.worldMatrix; }
    void GetWorldAABB(AABB& box) override { box = m_SceneNode.worldAABB; }
    void GetLocalAABB(AABB& box) override { box = m_Slot.bounds; }
    void FillDrawInfo(SceneSlot&, int) override {}
    int GetLayer() override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Zorva::Material> GetMaterial(int) const override { return PPtr<Zorva::Material>(); }

    // Value-initialised, so slot fields that Place does not write start out zeroed or at their
    // defaults instead of holding garbage.
    SceneSlot m_Slot{};
    int m_Layer;
};

class LightSelectionTest : public LightTest
{
protected:
    void TearDown() override
    {
        // The slot is a member of the stub and is destroyed before the BaseRenderer part that
        // holds the node. Clearing the pointer first keeps the node from referring to a dead slot
        // during that destruction.
        m_Object.GetSceneNode().slot = nullptr;
        LightTest::TearDown();
    }

    // Names of the selected lights, most important first.
    std::string Selected(UInt32 layerBit = 1, bool lightmapped = false)
    {
        // Three placeholder records with null lights stand in front. If the selection overwrote
        // them or sorted them along with its own records, the size check or the reads from index 3
        // onwards would go wrong.
        LightImportanceScratch scratch(3, LightImportance{nullptr, 0.0f});
        const int count = m_Settings->GetLightManager().SelectLightsForObject(
            m_Object.GetSceneNode(), m_Object.m_Slot, layerBit, lightmapped, scratch);
        EXPECT_EQ(scratch.size(), 3u + count) << "appended after what the scratch held";
        std::string names;
        for (int i = 0; i < count; ++i)
            names += (i ? " " : "") + std::string(scratch[3 + i].light->GetName());
        return names;
    }

    // The light set the render loop gets, by name.
    std::string LightSet(bool lightmapped = false)
    {
        // Five filler bytes push the light set to an unaligned offset, as can happen in the shared
        // buffer. Eight lights then give a total of 5 + 4 + 8 × 8 = 73 bytes. The scratch array
        // must come back at its old length, here empty.
        LightSetBuffer buffer(5, 0xAB);
        LightImportanceScratch scratch;
        const size_t offset =
            m_Settings->GetLightManager().GetLightsForObject(m_Object.GetSceneNode(), lightmapped, buffer, scratch);
        EXPECT_EQ(offset, 5u);
        EXPECT_TRUE(scratch.empty());
        // Left uninitialised: ReadLightSet fills just the first entries, and only those below the
        // returned count may be read.
        Light* lights[kMaxVertexLights];
        const int count = ReadLightSet(buffer, offset, lights);
        EXPECT_EQ(buffer.size(), 5 + 4 + count * sizeof(Light*));
        std::string names;
        for (int i = 0; i < count; ++i)
            names += (i ? " " : "") + std::string(lights[i]->GetName());
        return names;
    }

    Light& Point(const char* name, const Vector3f& position, float range = 10.0f)
    {
        Light& light = NewLight(name, kLightPoint, position);
        light.SetRange(range);
        return light;
    }

    ObjectStub m_Object;
};
} // namespace

TEST_F(LightSelectionTest, MasksAndLightmappingModes)
{
    // At distance 2 with range 10 the light is well within reach of the object, so an empty result
    // can come only from the masks or the lightmapping mode.
    Light& light = Point("L", Vector3f(0, 0, 2));
    // For a light that was lightmapped, mode 2 lights no object at all, and mode 1 lights just the
    // objects that have no lightmap themselves.
    const struct
    {
        UInt32 cullingMask;
        int lightmapping;
        bool actuallyLightmapped;
        UInt32 objectLayerBit;
        bool objectLightmapped;
        const char* expected;
    } cases[] = {
        {~(1u << 3), 1, false, 1u << 3, false, ""},
        {~(1u << 3), 1, false, 1u << 2, false, "L"},
        {~0u, 2, true, 1, false, ""},
        {~0u, 2, true, 1, true, ""},
        {~0u, 1, true, 1, true, ""},
        {~0u, 1, true, 1, false, "L"},
        // The mode counts only for lights that were lightmapped.
        {~0u, 2, false, 1, true, "L"},
        // Layers 32 and above have no bit: no light reaches them.
        {~0u, 0, false, 0, false, ""},
    };
    for (const auto& c : cases)
    {
        // Each case sets the mask, the mode and the flag again, so nothing carries over from the
        // case before on this shared light.
        light.SetCullingMask(c.cullingMask);
        light.SetLightmapping(c.lightmapping, c.actuallyLightmapped);
        EXPECT_EQ(Selected(c.objectLayerBit, c.objectLightmapped), c.expected)
            << c.cullingMask << " " << c.lightmapping << " " << c.objectLightmapped;
    }
}

TEST_F(LightSelectionTest, GeometryInDrawSpace)
{
    // The object stands away from the origin so that mixing up world space and draw space changes
    // the results.
    m_Object.Place(Vector3f(10, 0, 0), 0.5f);
    const Quaternionf facingPlusZ = Quaternionf::identity();
    // Components are in x, y, z, w order, so this is a half turn about y, which takes +z to -z.
    const Quaternionf facingMinusZ(0.0f, 1.0f, 0.0f, 0.0f);
    // The box reaches 0.5 from its centre. A point light 3 away is 2.5 from the nearest face,
    // inside range 4, but at 5 away it is 4.5 and misses. For the corner cases the offsets are 3.5
    // - 0.5 = 3 and 4.5 - 0.5 = 4, and 9 + 16 = 25; touching does not count as reaching. The
    // directional light is selected in spite of its distant position and its range of 1.
    const struct
    {
        const char* name;
        int type;
        Vector3f position;
        Quaternionf rotation;
        float range;
        bool lit;
    } cases[] = {
        {"point inside its range", kLightPoint, Vector3f(10, 0, 3), facingPlusZ, 4.0f, true},
        {"point out of range", kLightPoint, Vector3f(10, 0, 5), facingPlusZ, 4.0f, false},
        // Boxes overlap, but the sphere only touches the corner region: distance² 25, radius² 25.
        {"point sphere touching", kLightPoint, Vector3f(13.5f, 4.5f, 0), facingPlusZ, 5.0f, false},
        {"point sphere reaching", kLightPoint, Vector3f(13.5f, 4.5f, 0), facingPlusZ, 5.01f, true},
        {"spot towards", kLightSpot, Vector3f(10, 0, -5), facingPlusZ, 10.0f, true},
        {"spot away", kLightSpot, Vector3f(10, 0, -5), facingMinusZ, 10.0f, false},
        {"spot beside its cone", kLightSpot, Vector3f(14, 0, -5), facingPlusZ, 10.0f, false},
        {"spot short", kLightSpot, Vector3f(10, 0, -5), facingPlusZ, 4.0f, false},
        {"directional", kLightDirectional, Vector3f(-100, 0, 0), facingMinusZ, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        Light& light = NewLight(c.name, c.type, c.position, c.rotation);
        light.SetRange(c.range);
        EXPECT_EQ(Selected(), c.lit ? c.name : "") << c.name;
        // Disabling takes the light off the list, so the next case is judged on its own light
        // alone.
        light.SetEnabled(false);
    }
}

TEST_F(LightSelectionTest, ImportanceOrdersAndTheLimitCuts)
{
    // Twelve lights at growing distances: nearer is more important.
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "p" + std::to_string(i);
        // Not all twelve reach the object: with range 10 and the box face at 0.5, p9 is 9.5 away
        // and p10 is 10.5. Ten candidates remain, still more than the largest limit of eight, so
        // the cut is really exercised.
        Point(name.c_str(), Vector3f(0, 0, 1.0f + i));
    }
    const struct
    {
        int deviceLights;
        const char* expected;
    } limits[] = {
        {8, "p0 p1 p2 p3 p4 p5 p6 p7"},
        {4, "p0 p1 p2 p3"},
        // A device with more lights still gets at most eight.
        {16, "p0 p1 p2 p3 p4 p5 p6 p7"},
    };
    for (const auto& c : limits)
    {
        // The limit is read from the device capabilities, which are global. They are put back to 8
        // after the loop so that later tests do not inherit the last case.
        gGraphicsCaps.maxLights = c.deviceLights;
        EXPECT_EQ(LightSet(), c.expected) << c.deviceLights;
    }
    gGraphicsCaps.maxLights = 8;
}

TEST_F(LightSelectionTest, RenderModesAndShadowsBiasImportance)
{
    // Intensity and distance alone would give another order. The important light is faint and far
    // away yet comes first, and the minor one is the nearest and as bright as any, yet comes last.
    // In between, the sun's 0.5 has no distance falloff and loses to the bright light's 6.4.
    Light& bright = Point("bright", Vector3f(0, 0, 1));
    bright.SetIntensity(8.0f);
    Light& important = Point("important", Vector3f(0, 0, 9));
    important.SetIntensity(0.1f);
    important.SetRenderMode(kLightRenderImportant);
    Light& minor = Point("minor", Vector3f(0, 0, 0.6f));
    minor.SetIntensity(8.0f);
    minor.SetRenderMode(kLightRenderNotImportant);
    Light& dim = NewLight("dim sun", kLightDirectional);
    dim.SetIntensity(0.5f);
    EXPECT_EQ(Selected(), "important bright dim sun minor");

    // Shadows count sixteen times: 0.5 × 16 = 8 beats the near point light's 8 / (1 + 25 / 10² × 1²) = 6.4.
    dim.GetShadows().m_Type = 1;
    // Only the sun moves. The shadow factor lifts it over the bright light, but not over a light
    // marked important.
    EXPECT_EQ(Selected(), "important dim sun bright minor");
}
