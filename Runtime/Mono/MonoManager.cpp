/*
 * Brings the script assemblies into the runtime and derives from them the tables that map engine
 * class IDs to managed classes. Loading first detaches live objects from managed code, then opens
 * the images the mask selects, and only after that rebuilds the tables and the common-class cache
 * from image 0. The tables are published as raw pointers into this object's vectors, so whatever
 * resizes them has to publish again. Without a running script runtime or an engine image, the
 * tables hold nulls.
 */
#include "Runtime/Mono/MonoManager.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/BoundaryChecks.h"
#include "Runtime/Mono/ScriptBehaviourHost.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

IMPLEMENT_CLASS(MonoManager)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
// Live objects derived from the class, in the registry's order.
std::vector<Object*> FindLiveObjectsOfClass(int classID)
{
    std::vector<Object*> found;
    Object::FindAllDerivedObjects(classID, &found);
    return found;
}
} // namespace

MonoManager::MonoManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_CommonClasses()
{
    SetGameManager(kMonoManager, this);
    RebuildEngineClassTable(nullptr);
}

// The published tables point into this object's vectors, so they are withdrawn before the vectors
// are destroyed.
MonoManager::~MonoManager()
{
    SetScriptingClassTables(nullptr, nullptr, 0);
    SetScriptingEngineImage(nullptr);
}

MonoManager& GetMonoManager()
{
    return *static_cast<MonoManager*>(GetGameManager(kMonoManager));
}

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetGameManager(kMonoManager));
}

void MonoManager::MakeActive()
{
    SetGameManager(kMonoManager, this);
    PublishTables();
    SetScriptingEngineImage(GetEngineImage());
}

void MonoManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // The mask is computed from the assembly names, so they must have been read by now. The result
    // is not used here; failures are logged during the load.
    LoadScriptAssemblies(ComputeAssemblyMask());
}

MonoManager::AssemblyMask MonoManager::ComputeAssemblyMask() const
{
    // With four names and only the last one's file present, the mask is true, false, false, true.
    // A game assembly without a file is therefore skipped unreported, while a missing engine
    // assembly is reported by the load.
    AssemblyMask mask(m_AssemblyNames.size(), false);
    if (!mask.empty())
        mask[0] = true; // the engine assembly, never tested for existence
    // Entry 1 stays clear: the player never loads it.
    for (size_t i = 2; i < m_AssemblyNames.size(); ++i)
        mask[i] = FileExists(MakeAbsolutePath(GetAssemblyPath(int(i))));
    return mask;
}

int MonoManager::LoadScriptAssemblies(const AssemblyMask& mask)
{
    if (!m_ScriptImages.empty())
        ErrorStringObject("Reload Assembly may not be called multiple times in the player", GetInstanceID());
    if (!IsScriptRuntimeInitialized())
    {
        // Tools and tests that run no scripts read the manager as data only.
        m_ScriptImages.assign(m_AssemblyNames.size(), nullptr);
        ReportMissingImages(mask);
        RebuildEngineClassTable(nullptr);
        m_CommonClasses = CommonScriptingClasses();
        return kEngineAssemblyFailed;
    }
    // No object may be made on the loading thread while the assemblies change. Its thread is left
    // idle rather than stopped: a stopped preload manager does not start its thread again.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();

    // Script instances are released first, then the remaining wrappers and handles, so that the
    // full collection further down can reclaim the managed side.
    for (Object* behaviour : FindLiveObjectsOfClass(ClassID_MonoBehaviour))
        GetScriptBehaviourHost().ReleaseScriptInstance(*behaviour);
    {
        std::vector<Object*> wrapped;
        ForEachLiveObject(
            [&](Object* object)
            {
                if (object->GetManagedWrapper() != nullptr || object->GetGCHandle() != 0)
                    wrapped.push_back(object);
            });
        for (Object* object : wrapped)
            object->BindManagedWrapper(nullptr);
    }

    ConfigureRuntimeSecurity();
    OpenAssemblyImages(mask);

    const bool failed = ReportMissingImages(mask);

    mono_gc_collect(mono_gc_max_generation());

    // From here the engine image alone decides whether scripting is usable: a missing game
    // assembly turns the result into kSomeAssemblyFailed but still gets the tables and the cache
    // filled.
    if (!m_ScriptImages.empty() && m_ScriptImages[0] != nullptr)
    {
        RebuildEngineClassTable(m_ScriptImages[0]);
        CacheCommonClasses();
        CheckEngineAssemblyBoundary(m_ScriptImages[0]);
        if (!FindLiveObjectsOfClass(ClassID_MonoBehaviour).empty())
            ErrorString("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0");
        if (!FindLiveObjectsOfClass(ClassID_MonoScript).empty())
            ErrorString("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0");
        return failed ? kSomeAssemblyFailed : kLoadSucceeded;
    }

    // Without the engine assembly the game images are dropped too, so look-ups in the script
    // images find no class at all.
    for (MonoImage*& image : m_ScriptImages)
        image = nullptr;
    RebuildEngineClassTable(nullptr);
    m_CommonClasses = CommonScriptingClasses();
    return kEngineAssemblyFailed;
}

bool MonoManager::ReportMissingImages(const AssemblyMask& mask)
{
    bool missing = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        // Entries outside the mask are not failures. An index past the end of m_ScriptImages
        // counts as a missing image.
        if (!mask[i] || (i < m_ScriptImages.size() && m_ScriptImages[i] != nullptr))
            continue;
        std::string message = "Loading script assembly \"" + GetAssemblyPath(int(i)) + "\" failed!";
        LogMessageString(message, 0, __FILE__, __LINE__, kAssetImportError | kLog, GetInstanceID(), 0);
        missing = true;
    }
    return missing;
}

void MonoManager::OpenAssemblyImages(const AssemblyMask& mask)
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const std::string path = GetAssemblyPath(int(i));
        if (i >= mask.size() || !mask[i])
        {
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        // The list grows only as far as the last masked entry: starting empty, the mask true,
        // false, false leaves one entry, and GetScriptImage answers null for the rest.
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        m_ScriptImages[i] = nullptr;

        const std::string absolutePath = MakeAbsolutePath(path);
        // A missing or unreadable file leaves the entry empty; the caller reports it.
        if (!FileExists(absolutePath))
            continue;
        MonoAssembly* assembly = LoadCheckedAssembly(absolutePath, path);
        if (assembly == nullptr)
            continue;
        m_ScriptImages[i] = mono_assembly_get_image(assembly);
    }
}

void MonoManager::RebuildEngineClassTable(MonoImage* engineImage)
{
    std::vector<SInt32> classIDs;
    FindAllDerivedClasses(ClassID_Object, classIDs, false);
    // Starting at -1 makes both tables empty when no class is registered. They are indexed by the
    // class ID itself, so a highest ID of 116 needs 117 entries, with null in the gaps.
    int highest = -1;
    for (SInt32 classID : classIDs)
        highest = std::max(highest, int(classID));
    m_ClassesByClassID.assign(highest + 1, nullptr);
    m_VTablesByClassID.assign(highest + 1, nullptr);

    if (engineImage != nullptr)
    {
        MonoClass* objectClass = mono_class_from_name(engineImage, "ZorvaEngine", "Object");
        for (SInt32 classID : classIDs)
        {
            MonoClass* klass = FindManagedClassForClassID(classID, engineImage, objectClass);
            m_ClassesByClassID[classID] = klass;
            m_VTablesByClassID[classID] = klass ? mono_class_vtable(mono_get_root_domain(), klass) : nullptr;
        }
    }
    // The assignments above may have moved the storage, so pointers handed out earlier are stale
    // until this call.
    PublishTables();
    SetScriptingEngineImage(engineImage);
}

void MonoManager::PublishTables()
{
    SetScriptingClassTables(m_ClassesByClassID.data(), m_VTablesByClassID.data(),
                            int(m_ClassesByClassID.size()));
}

void MonoManager::CacheCommonClasses()
{
    // Filled first: InvokeStaticMethod below logs an exception through LogMonoException, which
    // takes its extraction method from this cache.
    FillCommonScriptingClasses(*this, m_CommonClasses);

    MonoClass* utility = FindClassInScriptImages("ZorvaEngine", "StackTraceUtility");
    MonoMethod* setProjectFolder =
        utility ? mono_class_get_method_from_name(utility, "SetProjectFolder", 1) : nullptr;
    if (setProjectFolder == nullptr)
        return;
    std::string folder = GetCurrentDirectory();
    // "/game" becomes "/game/", but an empty folder stays empty, since a lone slash would mean the
    // root.
    if (!folder.empty())
        folder += "/";
    void* arguments[] = {NewMonoStringFromStdString(folder)};
    InvokeStaticMethod(setProjectFolder, arguments);
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    return AppendPathName("Managed", m_AssemblyNames[index]);
}

MonoClass* MonoManager::GetClassForClassID(int classID) const
{
    if (classID < 0 || classID >= int(m_ClassesByClassID.size()))
        return nullptr;
    return m_ClassesByClassID[classID];
}

// image must not be null, or the first empty entry would match it.
int MonoManager::GetImageIndex(MonoImage* image) const
{
    for (size_t i = 0; i < m_ScriptImages.size(); ++i)
        if (m_ScriptImages[i] == image)
            return int(i);
    return -1;
}

int MonoManager::GetAssemblyIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return int(i);
    return -1;
}

// Climbs the native class hierarchy until a managed class fits, so a class without a managed
// counterpart gets that of its nearest base that has one. The climb ends at ClassID_Object, which
// means classID has to be that class or derive from it. A null objectClass makes every step fail
// and gives null.
MonoClass* FindManagedClassForClassID(int classID, MonoImage* engineImage, MonoClass* objectClass)
{
    for (;;)
    {
        const std::string& name = ClassIDToName(classID);
        MonoClass* klass =
            name.empty() ? nullptr : mono_class_from_name(engineImage, "ZorvaEngine", name.c_str());
        if (klass != nullptr && objectClass != nullptr &&
            (klass == objectClass || mono_class_is_subclass_of(klass, objectClass, false)))
            return klass;
        if (classID == ClassID_Object)
            return nullptr;
        classID = GetSuperClassID(classID);
    }
}
