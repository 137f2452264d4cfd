#pragma once
// Level and asset loads on a background loading thread. The loading thread
// reads objects through the persistent manager's threaded reading; the main
// thread integrates them within a per-frame budget set by the loading
// priority (0: 2 ms, 1: 4 ms, 2: 10 ms, 4: 50 ms, others 4 ms). A synchronous
// level load is an asynchronous one marked complete-next-frame, which the next
// frame completes at once.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

// What the loading needs of subsystems above it; each installs its part.
struct PreloadManagerHooks
{
    // Script runtime: the domain the loading thread attaches to.
    void* (*getScriptDomain)() = nullptr;
    void (*attachLoadingThread)(void* domain) = nullptr;
    void (*detachLoadingThread)() = nullptr;
    // Textures read on the loading thread are uploaded on the main thread.
    void (*uploadPendingTextures)() = nullptr;
    // Level integration (mode 0 replace, 1 additive, 2 first level).
    void (*switchLevel)(int levelIndex, const std::string& levelPath, const std::vector<SInt32>& levelManagers) =
        nullptr;
    void (*integrateAdditiveLevel)(const std::string& levelPath, const std::vector<SInt32>& loadedObjects) = nullptr;
    void (*integrateFirstLevel)(const std::vector<SInt32>& levelManagers) = nullptr;
};
PreloadManagerHooks& GetPreloadManagerHooks();

class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Progress; }
    int GetPriority() const override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    // Runs on the loading thread.
    virtual void Perform() = 0;
    // Runs on the main thread while the loading thread waits.
    virtual void IntegrateMainThread() {}
    virtual bool HasIntegrateMainThread() const { return false; }
    virtual bool MustCompleteNextFrame() const { return false; }

protected:
    int m_Priority = 0;
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
};

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    enum Mode
    {
        kLoadLevel = 0,
        kLoadAdditiveLevel = 1,
        kLoadMainData = 2,
    };

    bool HasIntegrateMainThread() const override { return !m_LevelPath.empty(); }
    bool MustCompleteNextFrame() const override { return m_CompleteNextFrame; }
    void Perform() override;
    void IntegrateMainThread() override;

    std::vector<SInt32> m_PreloadList;
    int m_LevelIndex = -1;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int m_Mode = kLoadLevel;
    bool m_CompleteNextFrame = false;
    std::vector<SInt32> m_LevelManagers;
    std::vector<SInt32> m_LoadedObjects;
};

// The assets to load before a level; stored in its shared-assets file under local ID 1.
class PreloadData : public NamedObject
{
    REGISTER_DERIVED_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    std::vector<PPtr<Object>> m_Assets;
};

class PreloadManager
{
public:
    PreloadManager();
    // Stops the loading thread.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // The new operation; the caller holds one reference.
    PreloadLevelOperation* LoadLevelAsync(const std::string& levelPath, const std::string& sharedAssetsPath,
                                          int levelIndex, int mode, bool completeNextFrame);
    // Queues any operation (the queue takes its own reference).
    void QueueOperation(PreloadManagerOperation& operation);

    void UpdatePreloading();
    void UpdatePreloadingSingleStep();
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    void Stop();

    int GetBackgroundPriority() const { return m_Thread.GetPriority(); }
    void SetBackgroundPriority(int priority) { m_Thread.SetPriority(priority); }
    // The main thread's integration budget per frame for the current priority, in milliseconds.
    static int IntegrationBudgetMilliseconds(int priority);

private:
    static void* LoadingThreadMain(void* self);
    void RunLoadingThread();
    void ProcessCompleted();

    Thread m_Thread;
    Semaphore m_Semaphore;
    Mutex m_QueueMutex;
    Mutex m_IntegrationMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Completed;
    PreloadManagerOperation* m_Current = nullptr;
    std::atomic<PreloadManagerOperation*> m_AwaitingIntegration{nullptr};
    void* m_ScriptDomain = nullptr;
};

PreloadManager& GetPreloadManager();
// Destroys the process-wide instance (the player's clean-up).
void DestroyPreloadManager();
