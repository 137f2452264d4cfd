// Replacement-shader drawing (the entries, their order, the draws), the
// depth-texture step of a camera without a depth-texture mode, and image
// filters: their order, the chain's textures from the pool and a device
// without non-power-of-two render textures.
#include <gtest/gtest.h>

#include <set>

#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include <cstring>

namespace
{
// Each element of renderTypes becomes one sub-shader, so the position in the list is the
// sub-shader index that the tests expect. {"Opaque", "Transparent"} gives index 0 for Opaque and 1
// for Transparent. A null element makes a sub-shader without a Tags block, and so without a
// RenderType.
std::string TaggedShader(const char* name, const std::vector<const char*>& renderTypes)
{
    std::string text = std::string("Shader \"") + name + "\" {";
    for (const char* type : renderTypes)
    {
        text += " SubShader { ";
        if (type != nullptr)
            text += std::string("Tags {\"RenderType\"=\"") + type + "\"} ";
        text += "Pass { Color (1,1,1,1) } }";
    }
    return text + " }";
}

class ReplacementTest : public RenderTest
{
protected:
    // The slot count is set before the slots are filled, so index i in the list becomes material
    // index i in the entries. A null material is allowed and leaves its slot empty.
    TestRenderer& NewRendererWith(const char* name, const Vector3f& position,
                                  const std::vector<Zorva::Material*>& materials)
    {
        TestRenderer& renderer = NewRenderer(name, position);
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Zorva::Material>(materials[i]), int(i));
        return renderer;
    }
    // (renderer name, material index, sub-shader) of each entry, in order.
    std::vector<std::string> Entries(Camera& camera, Shader& shader, const std::string& tag)
    {
        // Pending renderer changes are applied before the cull, and the cull has to come before
        // GetVisibleList, since the entries are built from its result.
        Renderer::UpdateDirtyRenderers();
        camera.Cull();
        std::vector<ReplacementEntry> entries;
        BuildReplacementEntries(camera.GetVisibleList(), camera.GetWorldToCameraMatrix(), shader, tag, entries);
        std::vector<std::string> out;
        for (const ReplacementEntry& e : entries)
        {
            // The cast is used without a check because renderers in these tests come from
            // NewRendererWith, which makes a TestRenderer.
            auto* renderer = dynamic_cast<TestRenderer*>(e.slot->node->renderer);
            out.push_back(std::string(renderer->GetGameObject()->GetName()) + "/" + std::to_string(e.materialIndex) +
                          "/" + std::to_string(e.subShaderIndex));
        }
        return out;
    }
};

// Builds the entries twice from the same scene, once with an empty tag and once with RenderType.
// The depths and slots are chosen so that the two orders differ: "near" leads the first list with
// its transparent material but comes last in the second, where it matches sub-shader 1.
TEST_F(ReplacementTest, EntriesFollowTheTagAndSortBySubShaderThenNearestFirst)
{
    Camera& camera = NewCamera("camera");
    Shader* replacement = NewShader(TaggedShader("Test/Replacement", {"Opaque", "Transparent"}));
    Zorva::Material* opaque = NewMaterial(NewShader(TaggedShader("Test/Opaque", {"Opaque"})));
    Zorva::Material* transparent = NewMaterial(NewShader(TaggedShader("Test/Transparent", {"Transparent"})));
    Zorva::Material* untagged = NewMaterial(NewShader(TaggedShader("Test/Untagged", {nullptr})));
    // No sub-shader of the replacement carries "Cutout", so this slot has a tag value that finds
    // no match, unlike the untagged one, which has no value to look up.
    Zorva::Material* unknown = NewMaterial(NewShader(TaggedShader("Test/Unknown", {"Cutout"})));

    NewRendererWith("near", Vector3f(0, 0, 3), {transparent});
    NewRendererWith("middle", Vector3f(0, 0, 6), {opaque});
    NewRendererWith("far", Vector3f(0, 0, 9), {opaque, untagged});
    // The opaque material sits in the middle slot, so its entry must read "mixed/1/0". This shows
    // that the material index survives when the slots around it are dropped.
    NewRendererWith("mixed", Vector3f(0, 0, 12), {untagged, opaque, unknown});

    // Empty tag: every slot, sub-shader 0, nearest first.
    EXPECT_EQ(Entries(camera, *replacement, ""),
              (std::vector<std::string>{"near/0/0", "middle/0/0", "far/0/0", "far/1/0", "mixed/0/0", "mixed/1/0",
                                        "mixed/2/0"}));
    // By tag: sub-shader 0 (near to far) before sub-shader 1, whatever the depths; untagged
    // slots and a value no sub-shader carries draw nothing, so "mixed" gives one entry.
    EXPECT_EQ(Entries(camera, *replacement, "RenderType"),
              (std::vector<std::string>{"middle/0/0", "far/0/0", "mixed/1/0", "near/0/1"}));
}

// Calls RenderReplacement directly and counts draws: slots times passes for a visible renderer,
// none for a culled one.
TEST_F(ReplacementTest, EveryEntryDrawsEachPassOfItsSubShader)
{
    Camera& camera = NewCamera("camera");
    Shader* replacement = NewShader(
        "Shader \"Test/TwoPasses\" { SubShader { Pass { Color (1,1,1,1) } Pass { Color (1,0,0,1) } } }");
    Zorva::Material* material = NewMaterial(NewShader(TaggedShader("Test/Opaque", {"Opaque"})));
    TestRenderer& one = NewRendererWith("one", Vector3f(0, 0, 3), {material, material, nullptr});
    // The negative z puts this renderer on the other side of the camera from "one", so the cull
    // leaves it out of the visible list.
    TestRenderer& hidden = NewRendererWith("hidden", Vector3f(0, 0, -3), {material});
    Renderer::UpdateDirtyRenderers();
    camera.Cull();
    // The current camera is set by hand because the test goes straight to RenderReplacement and
    // not through Render.
    m_RenderManager->SetCurrentCamera(&camera);
    camera.RenderReplacement(camera.GetVisibleList(), replacement, "");
    EXPECT_EQ(one.renders, 3 * 2) << "three slots (an empty one drawing with the default material), two passes";
    EXPECT_EQ(hidden.renders, 0);
}

// Renders the same scene with and without a replacement shader. The box's draw count adds up over
// both renders (1, then 2), while the layer's count may only move in the second.
TEST_F(ReplacementTest, OnlyARenderWithoutAReplacementShaderDrawsTheGUILayer)
{
    Camera& camera = NewCamera("camera");
    AttachClass(*camera.GetGameObject(), ClassID_GUILayer);
    Shader* replacement = NewShader(TaggedShader("Test/Replacement", {nullptr}));
    TestRenderer& box = NewRendererWith("box", Vector3f(0, 0, 3),
                                        {NewMaterial(NewShader(TaggedShader("Test/Own", {nullptr})))});

    // A static local can be used in the hook's lambda without a capture. It keeps its value for
    // the life of the process, so it is set to zero before use.
    static int layerDraws;
    layerDraws = 0;
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    // The hooks are shared and reached by reference, so a copy is kept and put back at the end.
    // Otherwise later tests would go on calling this lambda.
    const CameraRenderHooks saved = hooks;
    hooks.renderGUILayer = [](Zorva::Component&, Camera&) { ++layerDraws; };
    Renderer::UpdateDirtyRenderers();
    camera.Cull();
    camera.Render(replacement, "");
    EXPECT_EQ(box.renders, 1) << "drawn with the replacement shader";
    EXPECT_EQ(layerDraws, 0);
    camera.Cull();
    camera.Render();
    EXPECT_EQ(box.renders, 2);
    EXPECT_EQ(layerDraws, 1);
    hooks = saved;
}

// Checks that the call clears the soft-particle keyword while taking no pooled texture and leaving
// the global depth texture unset.
TEST_F(ReplacementTest, DepthTextureModeZeroOnlySwitchesSoftParticlesOff)
{
    Camera& camera = NewCamera("camera");
    // The base fixture of this test does not make the buffer pool, so the test makes it here and
    // cleans it up at the end.
    InitializeRenderBufferManager();
    const int keyword = ShaderKeywordIndex("SOFTPARTICLES_ON");
    // Switched on first, since a keyword that was already off would let the check below pass
    // without the call doing anything.
    Tintlore::SetGlobalKeyword(keyword, true);
    const FastPropertyName depth(Tintlore::Property("_CameraDepthTexture"));
    ASSERT_EQ(camera.GetDepthTextureMode(), 0u);
    camera.RenderDepthTextures();
    EXPECT_EQ(Tintlore::GetGlobalKeywords() & (1u << keyword), 0u);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
    EXPECT_EQ(Tintlore::GetGlobalProperties().GetTexEnv(depth), nullptr);
    CleanupRenderBufferManager();
}

// Filters record each call as (name, source, destination).
struct FilterCall
{
    std::string name;
    RenderTexture* source;
    RenderTexture* destination;
};
// The filter callbacks append here in calling order. The list outlives a single test, so SetUp
// clears it, and a test that renders again clears it before the next frame.
std::vector<FilterCall> gCalls;

struct NamedFilter
{
    std::string name;
    int order;
};

// The Object pointer is really the NamedFilter that MakeFilter stored, so it is cast back to that
// type before its fields are read.
void RecordFilter(Object* object, RenderTexture* source, RenderTexture* destination)
{
    const NamedFilter& filter = *reinterpret_cast<NamedFilter*>(object);
    gCalls.push_back({filter.name, source, destination});
}

int FilterOrder(Object* object)
{
    return reinterpret_cast<NamedFilter*>(object)->order;
}

// The entry holds the filter's address and not a copy, so the NamedFilter must live as long as the
// camera may call it. Calling this again with the same filter gives the same pointers, which lets
// a test build a matching entry for RemoveFilter.
ImageFilter MakeFilter(NamedFilter& filter)
{
    ImageFilter entry;
    entry.object = reinterpret_cast<Object*>(&filter);
    entry.render = &RecordFilter;
    entry.order = &FilterOrder;
    return entry;
}

class ImageFilterTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        InitializeRenderBufferManager();
        gCalls.clear();
    }
    // Undoes SetUp in reverse: the active render texture is dropped before the pool is cleaned up,
    // and the device goes last with the base fixture.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        CleanupRenderBufferManager();
        RenderTest::TearDown();
    }
    std::vector<std::string> CallOrder() const
    {
        std::vector<std::string> names;
        for (const FilterCall& call : gCalls)
            names.push_back(call.name);
        return names;
    }
};

// Added as a, b, c, d with orders 2, 0, 1, 1. Sorting gives b, then c and d in the order of
// adding, then a. Removing c must leave the order of the others alone.
TEST_F(ImageFilterTest, FiltersRunInOrderWhateverTheOrderOfAdding)
{
    Camera& camera = NewCamera("camera");
    NamedFilter a{"a", 2}, b{"b", 0}, c{"c", 1}, d{"d", 1};
    ImageFilters& filters = camera.GetImageFilters();
    for (NamedFilter* f : {&a, &b, &c, &d})
        filters.AddFilter(MakeFilter(*f));
    RenderFrame();
    EXPECT_EQ(CallOrder(), (std::vector<std::string>{"b", "c", "d", "a"})) << "equal orders keep the adding order";

    gCalls.clear();
    filters.RemoveFilter(MakeFilter(c));
    RenderFrame();
    EXPECT_EQ(CallOrder(), (std::vector<std::string>{"b", "d", "a"}));
}

// Follows the textures through three filters: each one reads what the one before it wrote, and the
// last writes to the null destination, the screen. Two textures suffice because they can swap the
// roles of source and destination.
TEST_F(ImageFilterTest, AChainUsesTwoPooledTexturesAndEndsOnTheTarget)
{
    Camera& camera = NewCamera("camera");
    camera.SetClearFlags(kClearSolidColor); // draws into the filters' texture, not the screen
    NamedFilter filters[] = {{"first", 0}, {"second", 1}, {"third", 2}};
    for (NamedFilter& f : filters)
        camera.GetImageFilters().AddFilter(MakeFilter(f));
    RenderFrame();
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_NE(gCalls[0].source, nullptr) << "the scene's texture";
    EXPECT_EQ(gCalls[1].source, gCalls[0].destination);
    EXPECT_EQ(gCalls[2].source, gCalls[1].destination);
    EXPECT_EQ(gCalls[2].destination, nullptr) << "the last one writes to the screen";
    // A set counts each texture once however often it is passed on. Null is skipped because it
    // stands for the screen and not for a pooled texture.
    std::set<RenderTexture*> used;
    for (const FilterCall& call : gCalls)
        for (RenderTexture* texture : {call.source, call.destination})
            if (texture != nullptr)
                used.insert(texture);
    EXPECT_EQ(used.size(), 2u);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0) << "both go back to the pool";

    // One filter: the scene texture straight into the camera's target texture.
    for (NamedFilter& f : filters)
        camera.GetImageFilters().RemoveFilter(MakeFilter(f));
    camera.GetImageFilters().AddFilter(MakeFilter(filters[0]));
    // The target is taken from the same pool, so the test owns it until the release at the end. It
    // is detached from the camera first, so that the camera does not keep a texture that has gone
    // back to the pool.
    RenderTexture* target = GetRenderBufferManager()->GetTempBuffer(32, 32, 0, 0, false, false);
    camera.SetTargetTexture(target);
    gCalls.clear();
    RenderFrame();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_NE(gCalls[0].source, nullptr);
    // The scene must be drawn into a texture of its own, as the filter would otherwise read the
    // texture it is writing.
    EXPECT_NE(gCalls[0].source, target);
    EXPECT_EQ(gCalls[0].destination, target);
    camera.SetTargetTexture(nullptr);
    GetRenderBufferManager()->ReleaseTempBuffer(target);
}

TEST_F(ImageFilterTest, WithoutNonPowerOfTwoRenderTexturesFiltersAreIgnoredWithOneError)
{
    // The device again, through a profile without non-power-of-two textures.
    DestroyTestDevice(m_Device, m_Recorder, m_Profile);
    GLESProfileDescription description = GetPowerVRProfileDescription();
    // Only the names are cut from the extension string. A name that the profile does not list is
    // passed over.
    for (const char* name : {"GL_APPLE_texture_2D_limited_npot", "GL_IMG_texture_npot", "GL_OES_texture_npot"})
        if (size_t at = description.extensions.find(name); at != std::string::npos)
            description.extensions.erase(at, std::strlen(name));
    m_Device = CreateTestDevice(&description, m_Recorder, m_Profile);
    // The default shader was made for the destroyed device, so the library is emptied and the
    // shader is made again for the new one.
    Shader::CleanupShaderLibrary();
    Shader::GetDefaultIntShader();
    ASSERT_EQ(gGraphicsCaps.npotLevel, 0);

    Camera& camera = NewCamera("camera");
    NamedFilter filter{"only", 0};
    camera.GetImageFilters().AddFilter(MakeFilter(filter));
    // Capturing starts after the set-up, so only messages from the two frames are counted. Two
    // frames with one message show that the error is not repeated each frame.
    LogCapture log;
    RenderFrame();
    RenderFrame();
    EXPECT_TRUE(gCalls.empty());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message,
              "can't use image filters (npot-RT are not supported or RT are disabled completely)");
    EXPECT_EQ(log.Messages()[0].file, "Runtime/Camera/ImageFilters");
    EXPECT_EQ(log.Messages()[0].line, 94);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}
} // namespace
