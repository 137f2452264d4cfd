// The script bridge's command append (AmbrelBridge.SendCommand: read the
// pending commands, store them with the new one) against a bare
// PlayerPrefs.SetString of the same final text, both called from here through
// the runtime's unmanaged thunks. Each call finds the channel empty, as after
// the native side took the previous batch: the key is removed natively after
// every call of both sides. "ratio" is the median over pairs of the bridge's
// time over the bare side's, each pair a batch of calls of each side timed
// next to each other (wall time), the sides taking turns going first; a pair
// in which the managed heap was collected is timed again
// (ManagedPairTiming.h). The counters report calls per second from each
// side's median batch (target: a ratio of at most 2.5).
#include <benchmark/benchmark.h>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/image.h>
#include <mono/metadata/object.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/UserDefaults.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/CheckoutPaths.h"

#include "Benchmarks/ManagedPairTiming.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Calls in one batch of a side (about 150 us of bare calls), and pairs in a repetition.
constexpr int kCallsPerBatch = 400;
constexpr int kPairs = 401;
const char* const kCommandsKey = "QVCommands";
const char* const kCommand = "PostLeaderboardResult|lb1|1500|False|lb1|False";

typedef void (*SendThunk)(MonoString* command, MonoObject** exception);
typedef void (*SetStringThunk)(MonoString* key, MonoString* value, MonoObject** exception);

// The bridge's assembly, loaded once: the runtime cannot unload it.
MonoImage* FirstpassImage()
{
    static MonoImage* const image = []
    {
        std::string bytes;
        if (!ReadWholeFile(bytes, ZorvaFirstpassAssemblyPath()))
            abort();
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoImage* opened = mono_image_open_from_data_full(bytes.data(), static_cast<uint32_t>(bytes.size()), 1,
                                                           &status, 0);
        if (opened == nullptr ||
            mono_assembly_load_from_full(opened, ZorvaFirstpassAssemblyPath(), &status, 0) == nullptr)
            abort();
        return opened;
    }();
    return image;
}

// For one benchmark: the store it installs is replaced by the earlier one and
// the strings it pins are let go at its end.
struct BridgeScene
{
    BridgeScene() : store(std::string())
    {
        previousStore = InstallStandardUserDefaults(&store);
        MonoManager& manager = GetBenchmarkScriptManager();
        MonoImage* image = FirstpassImage();
        MonoClass* bridge = mono_class_from_name(image, "", "AmbrelBridge");
        MonoClass* prefs = mono_class_from_name(manager.GetEngineImage(), "ZorvaEngine", "PlayerPrefs");
        if (bridge == nullptr || prefs == nullptr)
            abort();
        send = reinterpret_cast<SendThunk>(
            mono_method_get_unmanaged_thunk(mono_class_get_method_from_name(bridge, "SendCommand", 1)));
        setString = reinterpret_cast<SetStringThunk>(
            mono_method_get_unmanaged_thunk(mono_class_get_method_from_name(prefs, "SetString", 2)));
        key = Pin(mono_string_new(mono_domain_get(), kCommandsKey));
        command = Pin(mono_string_new(mono_domain_get(), kCommand));
    }

    ~BridgeScene()
    {
        for (UInt32 handle : pinned)
            mono_gchandle_free(handle);
        InstallStandardUserDefaults(previousStore);
    }

    MonoString* Pin(MonoString* text)
    {
        pinned.push_back(mono_gchandle_new(reinterpret_cast<MonoObject*>(text), 1));
        return text;
    }

    // One batch; the channel must hold exactly the command afterwards (else `sentEach` is cleared).
    template <typename Call>
    void RunBatch(Call call)
    {
        MonoObject* exception = nullptr;
        for (int i = 0; i < kCallsPerBatch; ++i)
        {
            call(&exception);
            if (i + 1 < kCallsPerBatch)
                store.Remove(kCommandsKey);
        }
        UserDefaultsValue value;
        sentEach = sentEach && exception == nullptr && store.Get(kCommandsKey, value) && value.text == kCommand;
        store.Remove(kCommandsKey);
    }

    UserDefaults store;
    UserDefaults* previousStore = nullptr;
    SendThunk send = nullptr;
    SetStringThunk setString = nullptr;
    MonoString* key = nullptr;
    MonoString* command = nullptr;
    std::vector<UInt32> pinned;
    bool sentEach = true;
};

void BM_BridgeSendCommand(benchmark::State& state)
{
    BridgeScene scene;
    const auto bridgeSide = [&]
    { scene.RunBatch([&](MonoObject** exception) { scene.send(scene.command, exception); }); };
    const auto bareSide = [&]
    { scene.RunBatch([&](MonoObject** exception) { scene.setString(scene.key, scene.command, exception); }); };
    // Untimed first batches (the first calls compile the managed methods), then the same heap for every repetition.
    bridgeSide();
    bareSide();
    mono_gc_collect(mono_gc_max_generation());
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
            pairs.Add(TimePairOutsideCollections(PairWallSeconds, i, [] {}, bridgeSide, bareSide));
        state.SetIterationTime(pairs.EngineSeconds()); // one pair's batch of bridge calls
    }
    if (!CheckRan(state, scene.sentEach, "a batch did not leave its command in the channel"))
        return;
    state.counters["send_per_s"] = kCallsPerBatch / pairs.EngineSeconds();
    state.counters["bare_set_per_s"] = kCallsPerBatch / pairs.BareSeconds();
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_BridgeSendCommand)->UseManualTime()->Iterations(1);
} // namespace
