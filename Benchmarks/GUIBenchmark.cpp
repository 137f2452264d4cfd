// One GUI frame of 10 behaviours with an empty OnGUI (a repaint: the layout
// pass and the repaint pass, each with the window pass) through the GUI
// manager, against bare mono_runtime_invoke calls of an empty static method,
// three for every OnGUI call the frame makes (the framing's begin and end and
// the call itself). The frames and the bare calls are timed in alternating
// batches (InterleavedTiming.h); "ratio" is the frames' total time over the
// bare calls' total time. The managed memory taken while both run is counted:
// beyond the new event each pass gets ("beyond_events", in bytes over the
// repetition), a steady frame may take none, and a repetition that does fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Export/GUIScriptingHooks.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/GUIClipDrawing.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyleDrawing.h"
#include "Runtime/GUI/GUITexture.h"
#include "Runtime/GUI/TextMeshGenerator.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Benchmarks/InterleavedTiming.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Tests/Support/LogCapture.h"

#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kGUIBehaviours = 10;
constexpr int kGUIRepetitions = 200;
// A repetition times about 0.5-0.8 s of frames and bare calls, in batches of 60-150 us.
constexpr int kGUIPairs = 4000;
constexpr int kGUIFramesPerBatch = 20;

template <class Work> double GUISeconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// Every pass installs the built-in skin; this host has no resources file for
// it, so the skin is made here, with a font of its own as the built-in one has.
void InstallBuiltinSkin(MonoManager& manager)
{
    MonoScript* skinScript =
        static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    skinScript->SetNames("GUISkin", "ZorvaEngine", "ZorvaEngine.dll", false);
    manager.GetScriptCache().Register(skinScript);
    skinScript->AwakeAfterLoad(0);
    auto* skin = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
    skin->SetScript(PPtr<MonoScript>(skinScript));
    auto* font = static_cast<Font*>(CreateObjectFromClassID(ClassID_Font, 0, nullptr, kCreateObjectDefault));
    font->Reset();
    if (MonoObject* instance = skin->GetInstance())
        mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "m_Font"),
                             ScriptingWrapperFor(font));
    SetBuiltinGUISkin(0, skin->GetInstanceID());
}

// The script host, a time manager and the GUI manager the passes run on.
MonoManager& SetUpGUIPasses()
{
    MonoManager& manager = GetBenchmarkScriptManager();
    if (GetTimeManager() == nullptr)
        SetGameManager(kTimeManager, CreateDefaultGameManager(GetManagerTable().classIDs[kTimeManager]));
    InstallGUIHooks();
    InitializeGUIManager();
    return manager;
}

void BM_GUIFrameOfEmptyOnGUI(benchmark::State& state)
{
    GetBenchmarkScriptManager();
    // The skin, scripts, behaviours and time manager it makes go again at the end.
    MadeObjectsScope madeHere;
    MonoManager& manager = SetUpGUIPasses();
    InstallBuiltinSkin(manager);

    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    script->SetNames("BenchGUI", "", "Assembly-CSharp.dll", false);
    manager.GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);
    const char* components[] = {"Transform", nullptr};
    std::vector<Zorva::GameObject*> made;
    for (int i = 0; i < kGUIBehaviours; ++i)
    {
        made.push_back(CreateGameObjectWithComponents("BenchGUI", components));
        AddComponentToGameObject(*made.back(), ClassID_MonoBehaviour, script, nullptr);
    }
    MonoMethod* empty = mono_class_get_method_from_name(manager.FindClassInScriptImages("", "BenchGUI"), "Empty", 0);

    // OnGUI calls of one frame: a layout and a repaint call for each behaviour.
    const int onGUICalls = 2 * kGUIBehaviours;
    GetGUIManager().Repaint(); // the behaviours' Start and the first ID lists settle
    MonoClass* benchGUI = manager.FindClassInScriptImages("", "BenchGUI");
    MonoVTable* benchGUIStatics = mono_class_vtable(mono_domain_get(), benchGUI);
    MonoClassField* callCount = mono_class_get_field_from_name(benchGUI, "calls");
    int calls = 0;
    mono_field_static_set_value(benchGUIStatics, callCount, &calls);
    // Each pass gets a managed event of its own (the layout and repaint passes of every behaviour and the
    // window pass before each): nothing else of a frame may take managed memory.
    const long long eventBytes = ManagedObjectBytes(manager.GetCommonClasses().guiEvent);
    const long long eventsPerFrame = 2 * (kGUIBehaviours + 1);
    bool bareThrew = false;
    InterleavedTimes times;
    LogCapture log;
    long long allocated = 0;
    for (auto _ : state)
    {
        const long long before = ManagedBytesAllocated();
        times = TimeInterleaved(
            kGUIPairs, kGUIFramesPerBatch, [] { GetGUIManager().Repaint(); },
            [&]
            {
                for (int call = 0; call < 3 * onGUICalls; ++call)
                {
                    MonoObject* exception = nullptr;
                    mono_runtime_invoke(empty, nullptr, nullptr, &exception);
                    bareThrew |= exception != nullptr;
                }
            });
        allocated = ManagedBytesAllocated() - before;
        state.SetIterationTime(times.engineSeconds);
    }
    const long long beyondEvents = allocated - eventsPerFrame * eventBytes * times.allRuns;
    mono_field_static_get_value(benchGUIStatics, callCount, &calls);
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    // Under a byte a frame on average: any object made every frame (16 bytes at least) exceeds it, while the
    // counter's block-wise reading and what the finalizer thread makes after a collection stay far below
    // (a few KB over the repetition's 80,000 frames).
    CheckRan(state, times.timedPairs == kGUIPairs, "the managed heap was collected in too many batches") &&
        CheckRan(state,
                 calls == onGUICalls * times.allRuns &&
                     GetGUIManager().GetSortedBehaviours().size() == static_cast<size_t>(kGUIBehaviours),
                 "the frames did not call the 10 behaviours' OnGUI once in each pass") &&
        CheckRan(state, log.Count() == 0 && !bareThrew, "a frame or a bare call reported an error") &&
        CheckRan(state, beyondEvents <= times.allRuns,
                 "a steady-state frame allocated managed memory beyond its passes' events");
    state.counters["frame_us"] = times.engineSeconds * 1e6;
    state.counters["bare_us"] = times.bareSeconds * 1e6;
    state.counters["ratio"] = times.ratio;
    state.counters["retimed_batches"] = times.retimedPairs;
    state.counters["managed_bytes_per_frame"] = static_cast<double>(allocated) / times.allRuns;
    state.counters["beyond_events"] = static_cast<double>(beyondEvents);
    state.counters["dropped_batches"] = times.droppedPairs;
    // The next repetition starts from no GUI behaviours, as this one did.
    for (Zorva::GameObject* gameObject : made)
        DestroyGameObjectHierarchy(*gameObject);
    CleanupGUIManager();
    SetBuiltinGUISkin(0, 0);
}
BENCHMARK(BM_GUIFrameOfEmptyOnGUI)->UseManualTime()->Iterations(1)->Repetitions(5);

// Behaviours of one script, each on its own game object.
std::vector<MonoBehaviour*> AddGUIBehaviours(MonoManager& manager, const char* className, int count)
{
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    script->SetNames(className, "", "Assembly-CSharp.dll", false);
    manager.GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);
    const char* components[] = {"Transform", nullptr};
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < count; ++i)
        behaviours.push_back(static_cast<MonoBehaviour*>(AddComponentToGameObject(
            *CreateGameObjectWithComponents(className, components), ClassID_MonoBehaviour, script, nullptr)));
    return behaviours;
}

// One GUI frame of behaviours drawing ten buttons in a scroll area (both bars
// shown), against the same frame with the buttons in a clip group, timed in
// pairs; "ratio" is the median over the pairs of the scroll-area frame's time
// over the clip-group one's (PairedRatio.h), the times their medians.
void BM_GUIScrollAreaAgainstClipGroup(benchmark::State& state)
{
    GetBenchmarkScriptManager();
    // The skin, scripts, behaviours and time manager it makes go again at the end.
    MadeObjectsScope madeHere;
    MonoManager& manager = SetUpGUIPasses();
    InstallBuiltinSkin(manager);

    std::vector<MonoBehaviour*> scrolled = AddGUIBehaviours(manager, "BenchScrollArea", kGUIBehaviours);
    std::vector<MonoBehaviour*> clipped = AddGUIBehaviours(manager, "BenchClipGroup", kGUIBehaviours);
    auto enable = [](std::vector<MonoBehaviour*>& behaviours, bool on)
    {
        for (MonoBehaviour* behaviour : behaviours)
            behaviour->SetEnabled(on);
    };
    // OnGUI calls that reached their end so far (the counts live on in the
    // script runtime from one repetition to the next).
    const auto completed = [&](const char* name)
    {
        MonoClass* klass = manager.FindClassInScriptImages("", name);
        MonoClassField* field =
            klass != nullptr ? mono_class_get_field_from_name(klass, "completed") : nullptr;
        int value = -1;
        if (field != nullptr)
            mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), field, &value);
        return value;
    };
    // Two frames of each side untimed: the process's first scroll-area and clip-group frames compiled
    // the managed GUI's code for them inside the first repetition's loop (twice the later ones' work).
    for (std::vector<MonoBehaviour*>* side : {&scrolled, &clipped})
    {
        enable(scrolled, side == &scrolled);
        enable(clipped, side == &clipped);
        GetGUIManager().Repaint();
        GetGUIManager().Repaint();
    }
    const int scrolledBefore = completed("BenchScrollArea"), clippedBefore = completed("BenchClipGroup");
    PairedRatio frames;
    for (auto _ : state)
    {
        for (int i = 0; i < kGUIRepetitions; ++i)
        {
            // Each side's behaviours are switched on and settle in an untimed
            // frame before its timed one; the sides take turns going first.
            double scrollArea = 0, clipGroup = 0;
            const auto scrollSide = [&]
            {
                enable(clipped, false);
                enable(scrolled, true);
                GetGUIManager().Repaint();
                scrollArea = GUISeconds([] { GetGUIManager().Repaint(); });
            };
            const auto clipSide = [&]
            {
                enable(scrolled, false);
                enable(clipped, true);
                GetGUIManager().Repaint();
                clipGroup = GUISeconds([] { GetGUIManager().Repaint(); });
            };
            RunInTurn(i, scrollSide, clipSide);
            frames.Add(scrollArea, clipGroup);
        }
        state.SetIterationTime(frames.EngineSeconds());
    }
    // Both sides drew every frame of this repetition to its end: each side's two
    // frames a pair (the untimed one and the timed one), each a layout and a
    // repaint call of its ten behaviours.
    const int expected = int(state.iterations()) * kGUIRepetitions * 2 * 2 * kGUIBehaviours;
    const int scrolledFrames = completed("BenchScrollArea") - scrolledBefore,
              clippedFrames = completed("BenchClipGroup") - clippedBefore;
    if (CheckRan(state,
                 scrolledBefore >= 0 && clippedBefore >= 0 && scrolledFrames == expected &&
                     clippedFrames == expected,
                 "the scroll areas and the clip groups did not draw every frame"))
    {
        state.counters["scroll_area_us"] = frames.EngineSeconds() * 1e6;
        state.counters["clip_group_us"] = frames.BareSeconds() * 1e6;
        state.counters["ratio"] = frames.Ratio();
    }
    CleanupGUIManager();
    SetBuiltinGUISkin(0, 0);
}
BENCHMARK(BM_GUIScrollAreaAgainstClipGroup)->UseManualTime()->Iterations(1);

// The GUI shaders from their files in the repository, made once.
Shader* GUIShaderNamed(const char* name)
{
    static std::map<std::string, SInt32> loaded;
    SInt32& id = loaded[name];
    if (auto* shader = dynamic_zorva_cast<Shader>(InstanceIDToObject(id)))
        return shader;
    std::ifstream input(std::string(ZorvaSourceDir()) + "/Data/Shaders/" + name);
    std::stringstream text;
    text << input.rdbuf();
    auto* shader = static_cast<Shader*>(CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectDefault));
    shader->Reset();
    shader->SetScriptText(text.str(), false);
    id = shader->GetInstanceID();
    return shader;
}

Texture2D* SolidTexture(int width, int height, TextureFormat format)
{
    auto* texture = static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(width, height, format, 0, 1);
    std::memset(texture->GetRawImageData(), 200, width * height * (format == kTexFormatAlpha8 ? 1 : 4));
    texture->UpdateImageData();
    return texture;
}

void SetBenchStatic(MonoClass* klass, const char* name, MonoObject* value)
{
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), klass);
    mono_runtime_class_init(vtable);
    mono_field_static_set_value(vtable, mono_class_get_field_from_name(klass, name), value);
}

// One GUI frame (layout and repaint passes) of a behaviour drawing 15 controls
// (five labels, five buttons and five toggles, all with text) on the headless
// device, against drawing the same ten nine-sliced backgrounds and fifteen
// cached text meshes directly (the clip material and projection set once, each
// text with the text material's colour, texture and matrix as the styles set
// them). Both wait for GL at the end. The two are timed in pairs: "ratio" is
// the median over the pairs of the GUI frame's time over the direct one's
// (PairedRatio.h); "submit_ratio" the same before the wait; "draw_calls" and
// "bare_draw_calls" the device's draws of one frame of each.
void BM_GUIFifteenControlsAgainstDirectDrawing(benchmark::State& state)
{
    const int size = 256;
    if (gGfxDevice == nullptr)
    {
        static HeadlessSurfaceGLES* surface = HeadlessSurfaceGLES::Create(size, size);
        if (surface == nullptr)
        {
            CheckRan(state, false, "no headless surface");
            return;
        }
        gGfxDevice = CreateGfxDeviceGLES(surface);
    }
    GfxDeviceGLES& device = *gGfxDevice;
    GetBenchmarkScriptManager();
    // The skin, font, textures, shaders, materials and behaviours it makes go again at the end.
    MadeObjectsScope madeHere;
    MonoManager& manager = SetUpGUIPasses();
    SetGUIStyleShaderLookup(&GUIShaderNamed);
    InitScreenManager();
    GetScreenManager().SetScreenSize(size, size);
    InstallBuiltinSkin(manager);

    // A font of solid 8 x 12 glyphs advancing by 8, lines 16 high, over a small glyph texture.
    Texture2D* glyphs = SolidTexture(16, 16, kTexFormatAlpha8);
    auto* font = static_cast<Font*>(CreateObjectFromClassID(ClassID_Font, 0, nullptr, kCreateObjectDefault));
    font->Reset();
    font->m_GridFont = false;
    font->m_LineSpacing = 16.0f;
    font->m_Texture = glyphs;
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        info.vert = Rectf(0.0f, 0.0f, 8.0f, -12.0f);
        info.width = 8.0f;
        font->m_CharacterRects.push_back(info);
    }
    font->AwakeAfterLoad(0);
    Texture2D* background = SolidTexture(16, 16, kTexFormatRGBA32);
    MonoClass* controls = manager.FindClassInScriptImages("", "BenchControls");
    SetBenchStatic(controls, "background", ScriptingWrapperForInstanceID(background->GetInstanceID()));
    SetBenchStatic(controls, "font", ScriptingWrapperForInstanceID(font->GetInstanceID()));
    std::vector<MonoBehaviour*> behaviours = AddGUIBehaviours(manager, "BenchControls", 1);

    // The direct path's pieces: each control's padded rectangle, background and text mesh, as the styles give them.
    struct DirectControl
    {
        Rectf rect;
        bool background;
        TextMeshGenerator2* text;
    };
    std::vector<DirectControl> direct;
    auto meshOf = [&](const char* text, int alignment)
    {
        std::vector<UInt16> characters(text, text + std::strlen(text));
        return &TextMeshGenerator2::Get(characters.data(), static_cast<int>(characters.size()), font, alignment, 0.0f,
                                        16.0f, 0, 0);
    };
    for (int i = 0; i < 5; ++i)
    {
        const float y = 10.0f + 40.0f * static_cast<float>(i);
        direct.push_back({Rectf(10, y, 80, 24), false, meshOf("Score", 0)});
        direct.push_back({Rectf(100, y, 70, 30), true, meshOf("Go", 4)});
        direct.push_back({Rectf(180, y, 70, 30), true, meshOf("Sound", 3)});
    }
    Zorva::Material* clipMaterial = GetGUIClipMaterial();
    Zorva::Material* textMaterial = GetGUITextMaterial();
    const CachedPropertyName colorProperty("_Color"), mainTexProperty("_MainTex");
    const FastPropertyName colorName = colorProperty.Get(), mainTex = mainTexProperty.Get();
    const ColorRGBAf white(1, 1, 1, 1);
    auto drawDirect = [&]
    {
        device.SetViewport(0, 0, size, size);
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, static_cast<float>(size), static_cast<float>(size), 0.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        SetGUIClipRect(Rectf(0, 0, static_cast<float>(size), static_cast<float>(size)));
        for (const DirectControl& control : direct)
        {
            if (control.background)
                DrawGUITexture(control.rect, background, Rectf(0, 0, 1, 1), 4, 4, 4, 4, ColorRGBA32(255, 255, 255, 255),
                               clipMaterial);
            const Rectf padded(control.rect.x + 4, control.rect.y + 2, control.rect.width - 8, control.rect.height - 4);
            textMaterial->SetColor(colorName, white);
            textMaterial->SetTexture(mainTex, glyphs);
            const Vector2f o = control.text->GetTextOffset(padded);
            const float k = 1.0f / font->GetGridPixelScale();
            Matrix4x4f translation, scale, view;
            translation.SetTranslate(Vector3f(o.x, o.y, 0.0f));
            scale.SetScale(Vector3f(k, k, 1.0f));
            MultiplyMatrices4x4_VFP(translation, scale, view);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(Matrix4x4f::identity);
            for (int pass = 0; pass < textMaterial->GetPassCount(); ++pass)
                if (const VertexChannelAssigns* channels = textMaterial->SetPass(pass))
                    control.text->Render(*channels);
            device.SetViewMatrix(Matrix4x4f::identity);
        }
    };

    GetGUIManager().Repaint(); // the behaviour's Start, its styles and the first ID lists settle
    device.Finish();
    device.ResetFrameStats();
    GetGUIManager().Repaint();
    const int drawCalls = device.GetFrameStats().drawCalls;
    device.ResetFrameStats();
    drawDirect();
    const int bareDrawCalls = device.GetFrameStats().drawCalls;
    device.Finish();

    typedef std::chrono::steady_clock Clock;
    auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // The device's counts add up over the timed frames (nothing here resets them): each pair draws one
    // frame of each side, as many draws as the untimed frames above made.
    device.ResetFrameStats();
    PairedRatio frames, submits;
    for (auto _ : state)
    {
        for (int i = 0; i < kGUIRepetitions; ++i)
        {
            double engine = 0, bare = 0, engineSubmit = 0, bareSubmit = 0;
            const auto engineSide = [&]
            {
                const Clock::time_point start = Clock::now();
                GetGUIManager().Repaint();
                engineSubmit = since(start);
                device.Finish();
                engine = since(start);
            };
            const auto bareSide = [&]
            {
                const Clock::time_point start = Clock::now();
                drawDirect();
                bareSubmit = since(start);
                device.Finish();
                bare = since(start);
            };
            // Each side ends with the GL wait, so neither leaves work for the other.
            RunInTurn(i, engineSide, bareSide);
            frames.Add(engine, bare);
            submits.Add(engineSubmit, bareSubmit);
        }
        state.SetIterationTime(frames.EngineSeconds());
    }
    const long long timedDraws = device.GetFrameStats().drawCalls;
    if (CheckRan(state,
                 drawCalls > 0 && bareDrawCalls > 0 &&
                     timedDraws ==
                         (long long)(drawCalls + bareDrawCalls) * kGUIRepetitions * state.iterations(),
                 "a frame of the controls did not make its draws"))
    {
        state.counters["frame_us"] = frames.EngineSeconds() * 1e6;
        state.counters["bare_us"] = frames.BareSeconds() * 1e6;
        state.counters["ratio"] = frames.Ratio();
        state.counters["submit_ratio"] = submits.Ratio();
        state.counters["draw_calls"] = drawCalls;
        state.counters["bare_draw_calls"] = bareDrawCalls;
    }
    for (MonoBehaviour* behaviour : behaviours)
        behaviour->SetEnabled(false);
    // Its styles and the wrappers of the texture and font it was handed.
    ClearStaticReferences(controls);
    CleanupGUIManager();
    SetBuiltinGUISkin(0, 0);
    SetGUIStyleShaderLookup(nullptr);
    TextMeshGenerator2::Flush();
    ReleaseScreenManager();
}
BENCHMARK(BM_GUIFifteenControlsAgainstDirectDrawing)->UseManualTime()->Iterations(1);
} // namespace
