// Lights: the setters' and the data's clamps, cookies, registration with the
// light list and the halos, and the fixed-function lights they program.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// For NaN input the stored value has to be compared with a real number, because NaN compares
// unequal even to itself.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A quaternion holds the sine and cosine of half the angle. For 90 degrees both are about 0.7071,
// and +z turns to +x, the direction the sun test expects.
Quaternionf AboutY(float degrees)
{
    const float half = degrees * 0.5f * static_cast<float>(M_PI) / 180.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// The image count picks the class that is created, and the cast to T is unchecked, so six images
// must go with Cubemap and one with Texture2D. The caller has to destroy the texture.
template <class T> T& NewTexture(int width, int height, int images)
{
    const int classID = images == 6 ? ClassID_Cubemap : ClassID_Texture2D;
    auto* texture = static_cast<T*>(CreateObjectFromClassID(classID, 0, nullptr, kCreateObjectDefault));
    texture->Reset();
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, images));
    return *texture;
}
} // namespace

TEST_F(LightTest, ScriptSettersClampAndInvalidate)
{
    Light& light = NewLight("light", kLightPoint);
    // Intensity is held to 0 to 8, and a negative or NaN range becomes 0. A tiny positive range is
    // stored as given, but validity has its own threshold between 1e-9 and 1e-7, so a stored range
    // above zero does not by itself make a light valid.
    const struct
    {
        float intensity, range;
        float storedIntensity, storedRange;
        bool valid;
    } cases[] = {
        {9.0f, 12.0f, 8.0f, 12.0f, true},
        {-1.0f, -5.0f, 0.0f, 0.0f, false},
        {0.5f, kNaN, 0.5f, 0.0f, false},
        {8.0f, 1e-9f, 8.0f, 1e-9f, false},
        {2.0f, 1e-7f, 2.0f, 1e-7f, true},
    };
    for (const auto& c : cases)
    {
        light.SetIntensity(c.intensity);
        light.SetRange(c.range);
        EXPECT_EQ(light.GetIntensity(), c.storedIntensity) << c.intensity;
        EXPECT_EQ(light.GetRange(), c.storedRange) << c.range;
        // The colour has not been set yet, so the record's red channel equals the intensity.
        EXPECT_EQ(light.IsValid(), c.valid) << c.range;
        // The device record follows every change.
        EXPECT_EQ(light.GetDeviceLight().color.r, c.storedIntensity);
        EXPECT_EQ(light.GetDeviceLight().range, c.storedRange);
    }
    light.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // The intensity is still 2 from the last case, so green is 0.25 × 2 = 0.5. The record holds
    // colour already multiplied by intensity.
    EXPECT_EQ(light.GetDeviceLight().color.g, 0.25f * 2.0f);
}

TEST_F(LightTest, DataIsMadeConsistent)
{
    Light& light = NewLight("spot", kLightSpot);
    // The rows go past both ends and then stay inside: angle 1 to 179, bias 0 to 10, softness 1 to
    // 8, fade 0.1 to 5.
    const struct
    {
        float angle, expectedAngle;
        float bias, softness, fade;
        float expectedBias, expectedSoftness, expectedFade;
    } cases[] = {
        {180.0f, 179.0f, 20.0f, 0.0f, 9.0f, 10.0f, 1.0f, 5.0f},
        {0.5f, 1.0f, -1.0f, 9.0f, 0.0f, 0.0f, 8.0f, 0.1f},
        {45.0f, 45.0f, 0.5f, 2.0f, 1.0f, 0.5f, 2.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        light.SetSpotAngle(c.angle);
        // The shadow values are written straight into their fields, with no setter to limit them.
        // CheckConsistency is what brings them into range.
        light.GetShadows().m_Bias = c.bias;
        light.GetShadows().m_Softness = c.softness;
        light.GetShadows().m_SoftnessFade = c.fade;
        light.GetShadows().m_Strength = 3.0f;
        light.CheckConsistency();
        EXPECT_EQ(light.GetSpotAngle(), c.expectedAngle) << c.angle;
        EXPECT_EQ(light.GetShadows().m_Bias, c.expectedBias);
        EXPECT_EQ(light.GetShadows().m_Softness, c.expectedSoftness);
        EXPECT_FLOAT_EQ(light.GetShadows().m_SoftnessFade, c.expectedFade);
        EXPECT_EQ(light.GetShadows().m_Strength, 3.0f) << "strength is not clamped";
    }
}

TEST_F(LightTest, CookiesOfTheWrongKindAreDropped)
{
    Texture2D& square = NewTexture<Texture2D>(8, 8, 1);
    Texture2D& wide = NewTexture<Texture2D>(16, 8, 1);
    Cubemap& cube = NewTexture<Cubemap>(8, 8, 6);
    // A point light keeps a cubemap, a spot light a square 2D texture, and a directional light a
    // 2D texture of any shape. Of the rejected pairs, only the non-square spot cookie is reported;
    // the others are dropped silently.
    const struct
    {
        int type;
        Texture* cookie;
        bool kept;
        bool message;
    } cases[] = {
        {kLightPoint, &square, false, false}, {kLightPoint, &cube, true, false},
        {kLightSpot, &cube, false, false},    {kLightSpot, &square, true, false},
        {kLightSpot, &wide, false, true},     {kLightDirectional, &wide, true, false},
        {kLightDirectional, &cube, false, false},
    };
    Light& light = NewLight("light", kLightPoint);
    for (const auto& c : cases)
    {
        // A new capture for each case keeps an earlier case's message from satisfying or spoiling
        // this one.
        LogCapture log;
        light.SetType(c.type);
        light.SetCookie(c.cookie);
        light.CheckConsistency();
        EXPECT_EQ(light.GetCookie().Resolve() != nullptr, c.kept) << c.type;
        EXPECT_EQ(log.Contains("Spotlight cookies must be square (width and height must be equal)"), c.message);
        // The first message may be read only where one is expected, since the list can be empty
        // otherwise. The file and line are part of the logged message and are compared as fixed
        // values.
        if (c.message)
        {
            EXPECT_EQ(log.Messages()[0].file, "Runtime/Camera/Light");
            EXPECT_EQ(log.Messages()[0].line, 175);
            EXPECT_EQ(log.Messages()[0].instanceID, light.GetInstanceID());
        }
    }
    // By now the light holds none of them: its last cookie was the cubemap, which a directional
    // light drops. The textures can therefore be destroyed before the light.
    for (Object* texture : std::initializer_list<Object*>{&square, &wide, &cube})
        DestroyObject(texture);
}

TEST_F(LightTest, UnsupportedTypeIsReportedEachTimeTheRecordIsBuilt)
{
    Light& light = NewLight("odd", 7);
    // Capturing starts after the light is made, so anything logged during its creation stays out
    // of the counts.
    LogCapture log;
    DeviceLight record;
    // Building into a separate record logs once. The intensity change then invalidates the cached
    // record, and building that one again logs the second message.
    light.ComputeDeviceLight(record);
    light.SetIntensity(2.0f);
    light.GetDeviceLight();
    // This has to stop the test on failure, because the second message is read right after it.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Messages()[1].message, "Unsupported light type");
    EXPECT_EQ(log.Messages()[1].line, 383);
    // An unsupported type does not leave the record empty: the colour is still filled in.
    EXPECT_EQ(light.GetDeviceLight().color.r, 2.0f);
    EXPECT_EQ(log.Count(), 2u) << "the cached record is not rebuilt without a change";
}

TEST_F(LightTest, EntriesFollowRegistrationAndFreedOnesAreReused)
{
    LightManager& list = m_Settings->GetLightManager();
    Light& a = NewLight("a", kLightPoint, Vector3f(1, 2, 3));
    Light& b = NewLight("b", kLightDirectional);
    EXPECT_EQ(a.GetLightListIndex(), 0);
    EXPECT_EQ(b.GetLightListIndex(), 1);
    // The box is given as centre and half-size, so the half-size of 10 is the light's default
    // range. The directional light gets a box of a million units each way instead of one based on
    // its range.
    EXPECT_EQ(list.GetEntry(0).bounds, AABB(Vector3f(1, 2, 3), Vector3f(10, 10, 10)));
    EXPECT_EQ(list.GetEntry(1).bounds, AABB(Vector3f(0, 0, 0), Vector3f(1e6f, 1e6f, 1e6f)));

    // Moving and a new range move the bounds.
    a.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(4, 0, 0));
    // Position and range both feed the entry. Neither change gives the light a new index; the box
    // of entry 0 is updated in place.
    a.SetRange(2.0f);
    EXPECT_EQ(list.GetEntry(0).bounds, AABB(Vector3f(4, 0, 0), Vector3f(2, 2, 2)));

    a.SetEnabled(false);
    EXPECT_EQ(a.GetLightListIndex(), -1);
    EXPECT_EQ(list.GetEntry(0).light, nullptr);
    Light& c = NewLight("c", kLightPoint);
    EXPECT_EQ(c.GetLightListIndex(), 0);
    // The freed entry was filled again, so the list did not grow. When light a comes back its old
    // place is taken and it gets a new one, so an index must not be kept across disabling and
    // enabling.
    EXPECT_EQ(list.GetEntryCount(), 2);
    a.SetEnabled(true);
    EXPECT_EQ(a.GetLightListIndex(), 2);
}

TEST_F(LightTest, HaloTakesStrengthIntensityAndAlpha)
{
    m_Settings->SetHaloStrength(0.5f);
    Light& light = NewLight("glow", kLightPoint, Vector3f(1, 2, 3), Quaternionf::identity(), 4);
    light.SetIntensity(2.0f);
    light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(light.GetHaloHandle(), 0);
    light.SetDrawHalo(true);
    ASSERT_EQ(m_Halos->GetHalos().size(), 1u);
    // This reference points into the manager's list, so it is used only while the list is
    // unchanged. The checks after the refresh fetch the entry again.
    const HaloEntry& halo = m_Halos->GetHalos()[0];
    EXPECT_EQ(halo.handle, light.GetHaloHandle());
    // f = 0.5 × 2 × 0.5.
    EXPECT_EQ(halo.color, ColorRGBA32(128, 64, 32, 64));
    // With f = 0.5, red is 255 × 0.5 = 127.5, rounded to 128, and alpha is 255 × 0.5 × 0.5 =
    // 63.75, rounded to 64. The size is the strength times the default range, 0.5 × 10 = 5;
    // intensity does not enter into it.
    EXPECT_EQ(halo.size, 5.0f);
    EXPECT_EQ(halo.position, Vector3f(1, 2, 3));
    EXPECT_EQ(halo.layerBit, 1u << 4);

    // The level's strength reaches the halos when the settings refresh the lights.
    m_Settings->SetHaloStrength(0.0f);
    m_Settings->RefreshLights();
    EXPECT_EQ(m_Halos->GetHalos()[0].size, 0.0f);

    light.SetEnabled(false);
    EXPECT_TRUE(m_Halos->GetHalos().empty());
    // Handle 0 means that the light has no halo, which is possible because the manager's handles
    // start at 1.
    EXPECT_EQ(light.GetHaloHandle(), 0);
}

// The settings' refresh leaves out its search while no light is in memory:
// the count must follow every light made and freed, or a refresh would miss
// a light made after the last one went.
TEST_F(LightTest, RefreshReachesLightsMadeAfterTheLastOneWasFreed)
{
    // The count covers every light in memory, so the test compares against a starting value
    // instead of assuming zero.
    const int before = Light::CountLightsInMemory();
    Light& first = NewLight("first", kLightPoint);
    EXPECT_EQ(Light::CountLightsInMemory(), before + 1);
    DestroyObjectAndComponents(first.GetGameObject(), false);
    EXPECT_EQ(Light::CountLightsInMemory(), before);

    m_Settings->SetHaloStrength(0.5f);
    Light& light = NewLight("second", kLightPoint);
    EXPECT_EQ(Light::CountLightsInMemory(), before + 1);
    light.SetDrawHalo(true);
    ASSERT_EQ(m_Halos->GetHalos().size(), 1u);
    // The halo must have a size before the refresh, or the zero checked at the end would prove
    // nothing.
    EXPECT_NE(m_Halos->GetHalos()[0].size, 0.0f);
    m_Settings->SetHaloStrength(0.0f);
    m_Settings->RefreshLights();
    EXPECT_EQ(m_Halos->GetHalos()[0].size, 0.0f) << "the refresh did not reach the light";
}

TEST_F(LightDeviceTest, DeviceLightsProgramPositionAttenuationColourAndCutOff)
{
    // With an identity view matrix the position sent to GL equals the world position, so the
    // expected calls can be written with plain numbers.
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    Light& point = NewLight("point", kLightPoint, Vector3f(1, 2, 3));
    point.SetRange(10.0f);
    point.SetIntensity(2.0f);
    point.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    Light& spot = NewLight("spot", kLightSpot, Vector3f(0, 0, 0), AboutY(90.0f));
    spot.SetSpotAngle(30.0f);
    Light& sun = NewLight("sun", kLightDirectional, Vector3f(5, 5, 5), AboutY(90.0f));

    // For a directional light the record's position holds the direction it faces, with w = 0. It
    // has no attenuation, and a spot angle of -1 marks it as having no cone. The tolerance absorbs
    // rounding in the sine and cosine.
    const DeviceLight& sunRecord = sun.GetDeviceLight();
    EXPECT_NEAR(sunRecord.position.x, 1.0f, 1e-6f);
    EXPECT_NEAR(sunRecord.position.z, 0.0f, 1e-6f);
    EXPECT_EQ(sunRecord.position.w, 0.0f);
    EXPECT_EQ(sunRecord.quadAtten, 0.0f);
    EXPECT_EQ(sunRecord.spotAngle, -1.0f);

    Light* lights[] = {&point, &spot, &sun};
    m_Recorder.SetRecording(true);
    // The place in the array decides the device light: point is 0, spot is 1, sun is 2.
    // Attenuation is 25 / range², here 25 / 100 = 0.25. Colour is multiplied by intensity, alpha
    // included, and the cut-off is half the spot angle, 30 / 2 = 15.
    SetupVertexLights(3, lights);
    const std::vector<std::string> calls = m_Recorder.GetCalls();
    auto has = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
    const float position[] = {1, 2, 3, 1};
    const float color[] = {2, 1, 0.5f, 2};
    EXPECT_TRUE(has(FormatGLCall("glLightfv", GL_LIGHT0, GL_POSITION, position)));
    EXPECT_TRUE(has(FormatGLCall("glLightf", GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.25f)));
    EXPECT_TRUE(has(FormatGLCall("glLightfv", GL_LIGHT0, GL_DIFFUSE, color)));
    EXPECT_TRUE(has(FormatGLCall("glLightf", GL_LIGHT1, GL_SPOT_CUTOFF, 15.0f)));
    // GL takes the direction towards a directional light.
    const Vector4f towards(-sunRecord.position.x, -sunRecord.position.y, -sunRecord.position.z, 0.0f);
    EXPECT_TRUE(has(FormatGLCall("glLightfv", GL_LIGHT2, GL_POSITION, towards.GetPtr())));

    // Lights beyond the set's count are switched off.
    m_Recorder.Reset();
    SetupVertexLights(1, lights);
    // Exactly two calls are expected: lights 1 and 2 were on from the previous setup, and lights
    // that are already off are not switched off again.
    EXPECT_EQ(m_Recorder.GetCalls("glDisable"),
              (std::vector<std::string>{FormatGLCall("glDisable", GL_LIGHT1), FormatGLCall("glDisable", GL_LIGHT2)}));
    // More lights than the device has: only the device's count is programmed.
    gGraphicsCaps.maxLights = 2;
    m_Recorder.Reset();
    SetupVertexLights(3, lights);
    // Light 0 is still on from the call before, so just light 1 has to be enabled. The third light
    // in the array gets no device light.
    EXPECT_EQ(m_Recorder.GetCalls("glEnable"), (std::vector<std::string>{FormatGLCall("glEnable", GL_LIGHT1)}));
}

TEST_F(LightTest, LightsOutlivingTheirLevelsManagersTouchNoLaterOnes)
{
    Light& old = NewLight("old", kLightPoint);
    old.SetDrawHalo(true);
    ASSERT_EQ(old.GetHaloHandle(), 1);
    ASSERT_EQ(old.GetLightListIndex(), 0);
    // The level's managers go first and the next level's arrive.
    SetGameManager(kRenderSettings, nullptr);
    SetGameManager(kHaloManager, nullptr);
    // Both managers are unhooked from their slots before they are destroyed, so no lookup can
    // return a dead one. The fixture's pointers are then set to the new managers, which TearDown
    // will destroy.
    DestroyObject(m_Settings);
    DestroyObject(m_Halos);
    m_Settings = static_cast<RenderSettings*>(CreateDefaultGameManager(ClassID_RenderSettings));
    SetGameManager(kRenderSettings, m_Settings);
    m_Halos = static_cast<HaloManager*>(CreateDefaultGameManager(ClassID_HaloManager));
    SetGameManager(kHaloManager, m_Halos);
    // The old managers reset the index and the handle as they went. Without that, the light would
    // carry numbers that mean something else in the next level's lists.
    EXPECT_EQ(old.GetLightListIndex(), -1);
    EXPECT_EQ(old.GetHaloHandle(), 0);

    Light& fresh = NewLight("fresh", kLightPoint);
    fresh.SetDrawHalo(true);
    // The fresh light now has the very handle the old one held, and entry 0 as well. If the old
    // light had kept its numbers, disabling it would remove the fresh light's entry and halo.
    ASSERT_EQ(fresh.GetHaloHandle(), 1);
    old.SetEnabled(false);
    EXPECT_EQ(m_Settings->GetLightManager().GetEntry(0).light, &fresh);
    EXPECT_EQ(Handles(*m_Halos), (std::vector<int>{1}));
}
