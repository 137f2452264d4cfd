// zorva-data: builds the engine's data files from a JSON description, and
// dumps a data file back to that form.
//
//   zorva-data build <description.json> <out-folder> [--managed <assembly.dll>]... [--skip <file>]...
//                                           script behaviours need the game's assemblies; skipped
//                                           files are laid out for references but not written
//   zorva-data dump <file> [name]
//   zorva-data probe <data-folder> <file>   loads each object through the engine and prints it
//   zorva-data pack <container> <file>...   packs files into a web-stream container
//   zorva-data atlases <out-folder> <table.json>...   writes the atlas groups' C# classes
//   zorva-data paths <out-folder> <names.json> <table.json>...   writes the path sets' C# classes
//   zorva-data fonts <out-folder> <table.json>...     writes the bitmap fonts' C# classes
//   zorva-data check-fonts <table.json>...           checks the font tables' rules
//   zorva-data theme <folder> <name>.ambreltheme   packs an SDK theme folder
//   zorva-data sound-level <file> [<from-s> <to-s>]   prints a sound's peak and RMS level
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Classes/InstallSubsystems.h"
#include "Platform/BoundedJson.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Utilities/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/ZorvaData/AudioClipData.h"
#include "Tools/ZorvaData/AtlasTables.h"
#include "Tools/ZorvaData/DataBuilder.h"
#include "Tools/ZorvaData/FontTables.h"
#include "Tools/ZorvaData/PathSetTables.h"
#include "Tools/ZorvaData/DescriptionTemplates.h"
#include "Tools/ZorvaData/NameTable.h"
#include "Tools/ZorvaData/ScriptBehaviourSupport.h"
#include "Tools/ZorvaData/ThemePacker.h"
#include "Tools/ZorvaData/WebStreamPacker.h"

static int Usage()
{
    fprintf(stderr, "usage: zorva-data build <description.json> <out-folder> [--managed <assembly.dll>]...\n"
                    "                  [--skip <file>]...\n"
                    "         (without --managed, scripts of the engine's classes use this build's engine assembly;\n"
                    "          a skipped file is laid out for the others' references but neither built nor written)\n"
                    "       zorva-data dump <file> [name-in-description]\n"
                    "       zorva-data probe <data-folder> <file>\n"
                    "       zorva-data pack <container> <file>...\n"
                    "       zorva-data atlases <out-folder> <table.json>...\n"
                    "       zorva-data paths <out-folder> <names.json> <table.json>...\n"
                    "       zorva-data fonts <out-folder> <table.json>...\n"
                    "       zorva-data check-fonts <table.json>...\n"
                    "       zorva-data names <out.cs> <names.json>\n"
                    "       zorva-data theme <folder> <name>.ambreltheme\n"
                    "       zorva-data sound-level <file> [<from-second> <to-second>]\n");
    return 2;
}

// The engine resolves relative paths against its own current directory, which
// is not the shell's: the tool's folder arguments count from the shell's.
static std::string FromWorkingDirectory(const std::string& path)
{
    char folder[PATH_MAX];
    if (path.empty() || IsAbsolutePath(path) || getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    return AppendPathName(folder, path);
}

static int gProbeErrors = 0;

static void CountProbeErrors(const std::string&, const std::string&, int logType)
{
    if (logType == kLogTypeError || logType == kLogTypeAssert || logType == kLogTypeException)
        ++gProbeErrors;
}

static int ProbeObjects(const std::string& folder, const std::string& file);

// Opens the file through the persistent manager and loads every object by its
// path ID, started as the player starts (see StartAsThePlayer). Whatever the
// engine reports as an error meanwhile (a corrupted file, an object it cannot
// read) fails the probe.
static int Probe(const std::string& folder, const std::string& file)
{
    SetScriptLogCallback(&CountProbeErrors, true);
    const int status = ProbeObjects(folder, file);
    SetScriptLogCallback(nullptr, true);
    if (status == 0 && gProbeErrors > 0)
    {
        fprintf(stderr, "zorva-data: %s in %s: the engine reported %d %s while loading it\n", file.c_str(),
                folder.c_str(), gProbeErrors, gProbeErrors == 1 ? "error" : "errors");
        return 1;
    }
    return status;
}

// What loading the data needs of the player's start-up: the built-in
// resources beside the data, the script runtime over the folder's "Managed"
// assemblies, then "mainData"'s global managers (their script manager opens
// the assemblies). Without them every script object of intact data would
// fail to load. A folder without assemblies has no scripts to run; one
// without "mainData" no managers.
static bool StartAsThePlayer(PersistentManager& manager, const std::string& folder)
{
    manager.SetPathRemap(PersistentManager::kBuiltinResourcesPath, AppendPathName(folder, "zorva default resources"));
    const std::string managed = AppendPathName(folder, "Managed");
    if (DirectoryExists(managed) && !IsScriptRuntimeInitialized() && !InitializeScriptRuntime({managed}, managed))
    {
        fprintf(stderr, "zorva-data: the script runtime did not start over %s\n", managed.c_str());
        return false;
    }
    if (!FileExists(AppendPathName(folder, "mainData")))
        return true;
    GetManagerTable().FillClassIDs();
    std::string problem = PreloadGlobalManagers("mainData");
    if (problem.empty())
        problem = PlayerLoadGlobalManagers("mainData");
    if (!problem.empty())
    {
        fprintf(stderr, "zorva-data: mainData in %s: %s\n", folder.c_str(), problem.c_str());
        return false;
    }
    return true;
}

static int ProbeObjects(const std::string& folder, const std::string& file)
{
    if (!DirectoryExists(folder))
    {
        fprintf(stderr, "zorva-data: the data folder %s does not exist\n", folder.c_str());
        return 1;
    }
    // Clips make their sounds when they load: an offline kit serves them,
    // through the data's own audio manager or, without one, the probe's.
    AudioKit::SetDefaultOutput(AudioKit::kOutputOffline, 44100, "");
    PathNamePersistentManager manager(2);
    SetCurrentDirectory(folder);
    if (!StartAsThePlayer(manager, folder))
        return 1;
    if (GetAudioManagerPtr() == nullptr)
    {
        auto* audio = static_cast<AudioManager*>(
            CreateObjectFromClassID(ClassID_AudioManager, 0, nullptr, kCreateObjectDefault));
        SetGameManager(kAudioManager, audio);
        audio->AwakeAfterLoad(0);
    }
    manager.Lock();
    SerializedFile* serialized = manager.GetSerializedFile(file);
    std::vector<SInt32> pathIDs;
    if (serialized != nullptr)
        serialized->GetAllFileIDs(pathIDs);
    manager.Unlock();
    if (serialized == nullptr)
    {
        fprintf(stderr, "zorva-data: cannot open %s in %s\n", file.c_str(), folder.c_str());
        return 1;
    }
    std::vector<Object*> loaded;
    for (SInt32 pathID : pathIDs)
    {
        const SInt32 instanceID = manager.GetInstanceIDFromPathAndFileID(file, pathID);
        Object* object = PPtr<Object>::FromInstanceID(instanceID).Resolve();
        if (object == nullptr)
        {
            printf("path ID %d: not loaded\n", pathID);
            continue;
        }
        loaded.push_back(object);
        printf("path ID %d: %s \"%s\" (instance ID %d)", pathID, object->GetClassName(), object->GetName(),
               instanceID);
        if (Transform* transform = dynamic_zorva_cast<Transform>(object))
        {
            const Vector3f position = transform->GetPosition();
            Transform* parent = transform->GetParent();
            printf(" position (%g, %g, %g) parent %s", position.x, position.y, position.z,
                   parent && parent->GetGameObject() ? parent->GetGameObject()->GetName() : "none");
        }
        if (Mesh* mesh = dynamic_zorva_cast<Mesh>(object))
        {
            std::vector<UInt32> triangles;
            mesh->GetTriangles(triangles);
            const AABB& bounds = mesh->GetBounds();
            printf(" vertices %d sub-meshes %d triangles %zu channels 0x%x bounds (%g, %g, %g) (%g, %g, %g)",
                   mesh->GetVertexCount(), mesh->GetSubMeshCount(), triangles.size() / 3,
                   mesh->GetAvailableChannels(), bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z,
                   bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z);
        }
        if (AudioClip* clip = dynamic_zorva_cast<AudioClip>(object))
            printf(" create mode 0x%08X frequency %d channels %d bits %d data %zu sound %s", clip->GetCreateMode(),
                   clip->GetFrequency(), clip->GetChannelCount(), clip->GetBitsPerSample(),
                   clip->GetAudioData().size(), clip->GetSound() != nullptr ? "yes" : "no");
        if (Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(object))
            printf(" layer %u tag %u components %d", gameObject->GetLayer(), gameObject->GetTag(),
                   gameObject->GetComponentCount());
        printf("\n");
    }
    return 0;
}

int main(int argc, char** argv)
{
    ThreadIdentity::RecordMainThread();
#if defined(__GLIBC__)
    // A build allocates and frees buffers of many megabytes (image data) over
    // and over: from the heap they are reused, while fresh mappings are paid
    // for again page by page each time.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    if (argc < 3)
        return Usage();
    // The engine's class and message start-up, enough to load and awaken objects.
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    RegisterDefaultTagsAndLayers();

    const std::string command = argv[1];
    std::string error;
    if (command == "build" && argc >= 4)
    {
        std::vector<std::string> assemblies, skipped;
        for (int i = 4; i < argc; i += 2)
        {
            const std::string option = argv[i];
            if ((option != "--managed" && option != "--skip") || i + 1 >= argc)
                return Usage();
            (option == "--managed" ? assemblies : skipped).push_back(argv[i + 1]);
        }
        std::string text, problem;
        if (!ReadWholeFile(text, FromWorkingDirectory(argv[2]), problem))
        {
            fprintf(stderr, "zorva-data: cannot read %s: %s\n", argv[2], problem.c_str());
            return 1;
        }
        nlohmann::json description;
        if (!ParseBoundedJson(text, description, problem))
        {
            fprintf(stderr, "zorva-data: %s is not valid JSON: %s\n", argv[2], problem.c_str());
            return 1;
        }
        // Everything after looks its members up by name.
        if (!description.is_object())
        {
            fprintf(stderr, "zorva-data: %s: a description must be a JSON object\n", argv[2]);
            return 1;
        }
        // Script objects of the engine's own classes (the built-in skin) need only
        // the engine assembly: without --managed, this build's serves them.
        if (!ExpandTemplates(description, error) || !ResolveDescriptionNames(description, error) ||
            !ExpandFileCopies(description, error))
        {
            fprintf(stderr, "zorva-data: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (assemblies.empty() && DescribesEngineScripts(description, GetLastPathNameComponent(ZORVA_DATA_ENGINE_ASSEMBLY)))
            assemblies.push_back(ZORVA_DATA_ENGINE_ASSEMBLY);
        if (!CheckManagerPlacement(description, error) ||
            !BuildDataFiles(description, FromWorkingDirectory(argv[3]), assemblies, skipped, error))
        {
            fprintf(stderr, "zorva-data: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "dump" && (argc == 3 || argc == 4))
    {
        const std::string name = argc == 4 ? argv[3] : GetLastPathNameComponent(argv[2]);
        return RunDumpCommand(argv[2], name, std::cout, std::cerr);
    }
    if (command == "probe" && argc == 4)
        return Probe(FromWorkingDirectory(argv[2]), argv[3]);
    if (command == "pack")
        return RunPackCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "atlases" && argc >= 4)
        return RunAtlasCommand(FromWorkingDirectory(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    if (command == "paths" && argc >= 5)
        return RunPathSetCommand(FromWorkingDirectory(argv[2]), argv[3], std::vector<std::string>(argv + 4, argv + argc));
    if (command == "names" && argc == 4)
        return RunNamesCommand(argv[2], argv[3]);
    if (command == "fonts" && argc >= 4)
        return RunFontCommand(FromWorkingDirectory(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    if (command == "check-fonts" && argc >= 3)
        return RunFontCheckCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "theme")
        return RunThemeCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "sound-level")
        return RunSoundLevelCommand(std::vector<std::string>(argv + 2, argv + argc));
    return Usage();
}
