/*
 * Runs queued loads on a loading thread and finishes them on the main thread. The loading thread
 * takes an operation from m_Queue and performs it; if it needs the main thread, it is published in
 * m_AwaitingIntegration and the loading thread blocks on m_Semaphore. UpdatePreloadingSingleStep
 * integrates it and signals, after which it passes through m_Completed to ProcessCompleted, which
 * resumes its coroutine and drops the queue's reference. m_QueueMutex guards both lists and the
 * changes of m_Current. The main thread has to keep stepping, or a blocked operation never ends.
 */
#include "Runtime/Misc/PreloadManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
PreloadManager* gPreloadManager = nullptr;
} // namespace

PreloadManagerHooks& GetPreloadManagerHooks()
{
    static PreloadManagerHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// PreloadData

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}
IMPLEMENT_CLASS(PreloadData)
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

// ---------------------------------------------------------------------------
// PreloadLevelOperation

void PreloadLevelOperation::Perform()
{
    PersistentManager* persistent = GetGlobalPersistentManager();
    if (persistent == nullptr)
    {
        m_Progress = 1.0f;
        m_Done = true;
        return;
    }
    if (!m_SharedAssetsPath.empty())
    {
        // The preload object may be in memory already, so it is looked up first and read only when
        // that finds nothing.
        const SInt32 preloadID = persistent->GetInstanceIDFromPathAndFileID(m_SharedAssetsPath, 1);
        Object* object = InstanceIDToObjectThreadSafe(preloadID);
        if (object == nullptr)
            object = persistent->ReadObjectThreaded(preloadID);
        if (PreloadData* preload = dynamic_zorva_cast<PreloadData>(object))
            for (const PPtr<Object>& asset : preload->m_Assets)
                m_PreloadList.push_back(asset.GetInstanceID());
    }
    persistent->LoadObjectsThreaded(m_PreloadList.data(), static_cast<int>(m_PreloadList.size()));

    if (m_LevelPath.empty())
    {
        // Without a level path HasIntegrateMainThread is false and the manager skips
        // IntegrateMainThread, so the operation has to mark itself done here.
        persistent->AllowIntegrationAndWait();
        m_Progress = 1.0f;
        m_Done = true;
        return;
    }

    if (!m_SharedAssetsPath.empty())
        persistent->LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, -1, false);
    persistent->AllowIntegrationAndWait();

    // The level managers at the head of the file, then everything from the
    // first object that is no manager on.
    std::vector<SInt32> taken;
    int managerCount = 0;
    // The lock covers the whole use of the file pointer and is given back before the level's
    // objects are loaded.
    persistent->Lock();
    if (SerializedFile* file = persistent->GetSerializedFile(m_LevelPath))
    {
        std::vector<SInt32> pathIDs;
        file->GetAllFileIDs(pathIDs);
        size_t i = 0;
        // Global managers are skipped, and an additive load keeps only LightmapSettings of the
        // level managers. For a head of global manager, other level manager, LightmapSettings,
        // then a game object and its Transform, the loop stops at i = 3: an additive load takes
        // three IDs with managerCount 1, a replacing load four with managerCount 2.
        for (; i < pathIDs.size(); ++i)
        {
            const int classID = file->GetClassID(pathIDs[i]);
            if (IsDerivedFromClassID(classID, ClassID_LevelGameManager))
            {
                if (m_Mode != kLoadAdditiveLevel || classID == ClassID_LightmapSettings)
                {
                    taken.push_back(pathIDs[i]);
                    ++managerCount;
                }
            }
            else if (!IsDerivedFromClassID(classID, ClassID_GlobalGameManager))
                break;
        }
        taken.insert(taken.end(), pathIDs.begin() + i, pathIDs.end());
    }
    persistent->Unlock();

    // Sized before the load because the call gets a raw pointer to one output slot for each entry
    // of taken.
    m_LoadedObjects.assign(taken.size(), 0);
    if (!taken.empty())
        persistent->LoadFileCompletelyThreaded(m_LevelPath, taken.data(), m_LoadedObjects.data(),
                                               static_cast<int>(taken.size()), true);
    // The managers were put into taken first, so they are the first managerCount results; if the
    // file was not found, both lists are empty.
    m_LevelManagers.assign(m_LoadedObjects.begin(), m_LoadedObjects.begin() + managerCount);
    m_Progress = 0.9f;
}

void PreloadLevelOperation::IntegrateMainThread()
{
    PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    if (hooks.uploadPendingTextures)
        hooks.uploadPendingTextures();
    PersistentManager* persistent = GetGlobalPersistentManager();
    auto integrateAll = [persistent] {
        if (persistent != nullptr)
            persistent->IntegrateAllThreadedObjects();
    };

    if (m_LevelPath.empty())
        integrateAll();
    else if (m_Mode == kLoadLevel)
    {
        // Without level loading the objects are at least brought to life.
        if (hooks.switchLevel)
            hooks.switchLevel(m_LevelIndex, m_LevelPath, m_LevelManagers);
        else
            integrateAll();
    }
    else if (m_Mode == kLoadAdditiveLevel)
    {
        // The additive hook receives the loaded objects' IDs and so runs after integration. The
        // other two modes leave integration to their hook and do it here only when none is
        // installed.
        integrateAll();
        if (hooks.integrateAdditiveLevel)
            hooks.integrateAdditiveLevel(m_LevelPath, m_LoadedObjects);
    }
    else
    {
        if (hooks.integrateFirstLevel)
            hooks.integrateFirstLevel(m_LevelManagers);
        else
            integrateAll();
    }
    // Progress is stored before the done flag, so whoever sees IsDone true also reads a progress
    // of 1.
    m_Progress = 1.0f;
    m_Done = true;
}

// ---------------------------------------------------------------------------
// PreloadManager

PreloadManager::PreloadManager() = default;

PreloadManager::~PreloadManager()
{
    // The thread works on this object's members, so it must have ended before they are destroyed.
    Stop();
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = new PreloadManager();
    return *gPreloadManager;
}

void DestroyPreloadManager()
{
    delete gPreloadManager;
    // Cleared only after the delete, so that code run by Stop in the destructor still gets this
    // instance; a later GetPreloadManager creates a new one.
    gPreloadManager = nullptr;
}

int PreloadManager::IntegrationBudgetMilliseconds(int priority)
{
    switch (priority)
    {
    case 0: return 2;
    case 1: return 4;
    case 2: return 10;
    case 4: return 50;
    default: return 4;
    }
}

PreloadLevelOperation* PreloadManager::LoadLevelAsync(const std::string& levelPath,
                                                      const std::string& sharedAssetsPath, int levelIndex, int mode,
                                                      bool completeNextFrame)
{
    auto* operation = new PreloadLevelOperation();
    operation->m_LevelPath = levelPath;
    operation->m_SharedAssetsPath = sharedAssetsPath;
    operation->m_LevelIndex = levelIndex;
    operation->m_Mode = mode;
    operation->m_CompleteNextFrame = completeNextFrame;
    // All fields must be set by now: the loading thread can take the operation as soon as it is in
    // the queue.
    QueueOperation(*operation);
    return operation;
}

void PreloadManager::QueueOperation(PreloadManagerOperation& operation)
{
    // The reference is taken before the operation becomes visible to the loading thread.
    // ProcessCompleted gives it back, or Stop if the operation never started.
    operation.AddRef();
    Mutex::AutoLock lock(m_QueueMutex);
    m_Queue.push_back(&operation);
}

void* PreloadManager::LoadingThreadMain(void* self)
{
    static_cast<PreloadManager*>(self)->RunLoadingThread();
    return nullptr;
}

void PreloadManager::RunLoadingThread()
{
    PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    if (hooks.attachLoadingThread)
        hooks.attachLoadingThread(m_ScriptDomain);
    m_ScriptDomain = nullptr;

    while (!m_Thread.IsQuitSignaled())
    {
        m_QueueMutex.Lock();
        if (m_Queue.empty())
        {
            m_QueueMutex.Unlock();
            // Idle for 0.1 s, in short naps, so that a quit is seen at once.
            for (int nap = 0; nap < 10 && !m_Thread.IsQuitSignaled(); ++nap)
                Thread::Sleep(0.01);
            continue;
        }
        // The highest priority first; among equals the one queued first.
        auto best = m_Queue.begin();
        // The strict comparison keeps the earlier of two equals: priorities 0, 2, 2 select the
        // second entry.
        for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it)
            if ((*it)->GetPriority() > (*best)->GetPriority())
                best = it;
        // Set under the same lock as the removal, so that IsLoadingOrQueued cannot find the
        // operation in neither place.
        m_Current = *best;
        m_Queue.erase(best);
        m_QueueMutex.Unlock();

        // Held until the operation is in m_Completed. IsLoadingOrQueued tests this mutex, so once
        // it reports false the finished operation is there for ProcessCompleted to collect.
        m_IntegrationMutex.Lock();
        m_Current->Perform();
        if (m_Current->HasIntegrateMainThread())
        {
            m_AwaitingIntegration.store(m_Current);
            m_Semaphore.WaitForSignal();
        }
        m_QueueMutex.Lock();
        m_Completed.push_back(m_Current);
        m_Current = nullptr;
        m_QueueMutex.Unlock();
        m_IntegrationMutex.Unlock();
    }
    if (hooks.detachLoadingThread)
        hooks.detachLoadingThread();
}

void PreloadManager::ProcessCompleted()
{
    std::vector<PreloadManagerOperation*> completed;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Swapped out so that the coroutines run without the mutex; one of them may queue another
        // operation, which locks it again.
        completed.swap(m_Completed);
    }
    for (PreloadManagerOperation* operation : completed)
    {
        operation->InvokeCoroutine();
        // This may destroy the operation if the caller has already let go of its own reference.
        operation->Release();
    }
}

void PreloadManager::UpdatePreloadingSingleStep()
{
    bool queued;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        queued = !m_Queue.empty();
    }
    PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    if (!m_Thread.IsRunning() && queued)
    {
        m_Thread.WaitForExit(false); // a finished earlier run leaves its handle
        // Fetched before Run, since the new thread reads m_ScriptDomain first thing and then
        // clears it.
        m_ScriptDomain = hooks.getScriptDomain ? hooks.getScriptDomain() : nullptr;
        // Each new run starts at priority 1, replacing a value set while no thread was running.
        m_Thread.SetPriority(1);
        m_Thread.Run(&PreloadManager::LoadingThreadMain, this, 0x80000);
    }
    if (hooks.uploadPendingTextures)
        hooks.uploadPendingTextures();
    // The budget is converted to seconds: priority 1 gives 4 ms, passed as 0.004.
    if (PersistentManager* persistent = GetGlobalPersistentManager())
        persistent->IntegrateThreadedObjects(IntegrationBudgetMilliseconds(m_Thread.GetPriority()) / 1000.0f);

    if (PreloadManagerOperation* operation = m_AwaitingIntegration.exchange(nullptr))
    {
        operation->IntegrateMainThread();
        // Signalled only after integration, because the loading thread then hands the operation on
        // for release. If it has not done so by the call below, a later step collects it.
        m_Semaphore.Signal();
    }
    ProcessCompleted();
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        // A started operation has left the queue, so it is asked separately. One marked operation
        // makes the caller wait for all of them.
        if (m_Current != nullptr)
            mustComplete = mustComplete || m_Current->MustCompleteNextFrame();
    }
    if (mustComplete)
        WaitForAllAsyncOperationsToComplete();
    else
        UpdatePreloadingSingleStep();
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep();
        PersistentManager* persistent = GetGlobalPersistentManager();
        // Naps only when there is nothing to integrate; otherwise the next step follows at once.
        if (persistent == nullptr || !persistent->HasThreadedObjectsToIntegrate())
            Thread::Sleep(0.02);
    }
    // The last operation may have been completed after the final step.
    ProcessCompleted();
}

bool PreloadManager::IsLoadingOrQueued()
{
    if (m_IntegrationMutex.IsLocked())
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty();
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    // The loading thread may be blocked waiting for integration, so a plain join could hang;
    // stepping lets it finish its current operation and see the quit signal.
    while (m_Thread.IsRunning())
    {
        UpdatePreloadingSingleStep();
        Thread::Sleep(0.01);
    }
    m_Thread.WaitForExit(true);
    ProcessCompleted();
    Mutex::AutoLock lock(m_QueueMutex);
    // What is left was never started: its coroutine is cancelled instead of resumed, and the
    // queue's reference is dropped.
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->CancelCoroutine();
        operation->Release();
    }
    m_Queue.clear();
    m_Completed.clear();
    m_ScriptDomain = nullptr;
}
