/*
 * Checks how the player loads its managed assemblies, and how engine and assemblies agree on
 * classes, methods and memory layout. CreateIdleManager gives a manager with names and nothing
 * loaded; loading tests pass the mask from ComputeAssemblyMask to LoadScriptAssemblies, then look
 * at the result code, the images and the captured log. CreateManager gives one that has already
 * loaded. Entry 0 of the names is the engine assembly, entry 1 is never loaded and entry 2 holds
 * the scripts, so files under test go in at index 2. The last test writes a manager to bytes and
 * reads it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/BoundaryChecks.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "TestInternalCalls.h"
#include "Tests/Support/LogCapture.h"

class MonoManagerTest : public ScriptingTest
{
protected:
    std::vector<UInt8> RandomBytes(int count)
    {
        // The fixed seed yields the same bytes on each run, so a failure can be repeated. Each
        // draw is 32 bits wide and the cast keeps its low 8.
        std::mt19937 random(20240611);
        std::vector<UInt8> bytes(count);
        for (UInt8& byte : bytes)
            byte = UInt8(random());
        return bytes;
    }
};

TEST_F(MonoManagerTest, LoadsTheEngineAndTheScriptsButNeverEntryOne)
{
    // Entry 1 exists as a file, yet the player never loads it.
    WriteManagedFile("Assembly-ZorvaScript.dll", RandomBytes(10));
    MonoManager& manager = CreateIdleManager(DefaultAssemblyNames());
    // The mask has one flag for each name, and entry 1 is false although its file is there. Were
    // it true, loading the ten random bytes would be reported, which the check for no "Loading
    // script assembly" line would catch.
    EXPECT_EQ(manager.ComputeAssemblyMask(), (MonoManager::AssemblyMask{true, false, true}));
    LogCapture log;
    EXPECT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()), MonoManager::kLoadSucceeded);
    EXPECT_NE(manager.GetEngineImage(), nullptr);
    EXPECT_EQ(manager.GetScriptImage(1), nullptr);
    EXPECT_NE(manager.GetScriptImage(2), nullptr);
    EXPECT_FALSE(log.Contains("Loading script assembly"));
    EXPECT_EQ(manager.GetImageIndex(manager.GetScriptImage(2)), 2);
    EXPECT_EQ(manager.GetAssemblyIndex("Assembly-CSharp.dll"), 2);
    EXPECT_EQ(manager.GetAssemblyIndex("Missing.dll"), -1);
    EXPECT_EQ(manager.GetAssemblyPath(2), "Managed/Assembly-CSharp.dll");
}

// A script assembly that is absent is not asked for; one that exists but is not an assembly is reported.
TEST_F(MonoManagerTest, MissingAssemblyIsSkippedUnopenableOneIsReported)
{
    // masked is the expected mask flag of the third name, and reported tells whether the log must
    // name the file. An absent file is masked out and the load still succeeds; a file of random
    // bytes is masked in and fails.
    struct Case
    {
        const char* name;
        bool writeRandomBytes;
        bool masked;
        int result;
        bool reported;
    } cases[] = {
        {"Absent.dll", false, false, MonoManager::kLoadSucceeded, false},
        {"Garbage.dll", true, true, MonoManager::kSomeAssemblyFailed, true},
    };
    for (const Case& c : cases)
    {
        if (c.writeRandomBytes)
            WriteManagedFile(c.name, RandomBytes(10));
        // The file under test goes in at index 2, because entry 1 would be left out whatever it
        // held.
        MonoManager& manager = CreateIdleManager({"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", c.name});
        EXPECT_EQ(manager.ComputeAssemblyMask()[2], c.masked) << c.name;
        LogCapture log;
        EXPECT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()), c.result) << c.name;
        const std::string line = std::string("Loading script assembly \"Managed/") + c.name + "\" failed!";
        EXPECT_EQ(log.Contains(line), c.reported) << c.name;
        if (c.reported)
        {
            EXPECT_NE(log.ConsoleText().find(std::string("Failed loading assembly Managed/") + c.name),
                      std::string::npos);
            for (const CapturedMessage& message : log.Messages())
                if (message.message == line)
                {
                    EXPECT_EQ(message.mode, 0x44);
                    EXPECT_EQ(message.instanceID, manager.GetInstanceID());
                }
        }
        EXPECT_NE(manager.GetEngineImage(), nullptr);
        DestroyObject(&manager);
    }
}

namespace
{
// Reads the whole file in binary mode, so no byte is translated. A file that can't be opened
// yields an empty vector; the tests that cut the bytes check the size first.
std::vector<UInt8> BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<UInt8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Cuts an assembly's bytes halfway through its second section (the data after
// the code), found by its raw offset and size in the section table.
void CutInsideItsData(std::vector<UInt8>& bytes)
{
    // Follows the PE format: the 4 bytes at 0x3c give the header's position, and the section table
    // comes after a 4-byte signature, a 20-byte file header and an optional header whose 16-bit
    // size stands at pe + 20. PE fields are little-endian, so copying them straight into integers
    // needs a little-endian machine.
    uint32_t pe, from, size;
    std::memcpy(&pe, &bytes[0x3c], 4);
    // With pe 128 and an optional header of 224 bytes, the table starts at 128 + 24 + 224 = 376.
    // The shift binds tighter than the bitwise or, so the high byte is moved into place before it
    // is joined to the low one.
    const size_t table = pe + 24 + (bytes[pe + 20] | bytes[pe + 21] << 8);
    // Section headers are 40 bytes long, so adding 40 skips the first; the raw size stands at 16
    // within a header and the raw offset at 20. With an offset of 4096 and a size of 1024, the
    // file is cut at 4608, which keeps 512 bytes of the section.
    std::memcpy(&size, &bytes[table + 40 + 16], 4);
    std::memcpy(&from, &bytes[table + 40 + 20], 4);
    bytes.resize(from + size / 2);
}
} // namespace

// A copy cut short inside its data (past its code) opens in the runtime and
// fails later, in a static constructor reading its array data: it is refused
// at the load, named, as an unopenable one is.
TEST_F(MonoManagerTest, AnAssemblyCutShortInsideItsDataIsRefusedByName)
{
    std::vector<UInt8> bytes = BytesOf(GetBuiltTestAssemblyPath());
    // ASSERT rather than EXPECT: the cut reads header fields by index, so an empty or tiny vector
    // must end the test here.
    ASSERT_GT(bytes.size(), 4096u);
    CutInsideItsData(bytes);
    WriteManagedFile("Cut.dll", bytes);
    MonoManager& manager = CreateIdleManager({"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Cut.dll"});
    LogCapture log;
    EXPECT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()), MonoManager::kSomeAssemblyFailed);
    EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/Cut.dll\" failed!"));
    // The message counts sections from 0, so section 1 is the second one, the one that was cut.
    EXPECT_NE(log.ConsoleText().find("Failed loading assembly Managed/Cut.dll: section 1 "), std::string::npos)
        << log.ConsoleText();
    EXPECT_EQ(manager.GetScriptImage(2), nullptr);
    EXPECT_NE(manager.GetEngineImage(), nullptr);
}

namespace
{

// Calls Referrer.CallLogCount(): its count, or the managed exception's type.
std::string CallReferrer(MonoImage* referrer)
{
    MonoClass* klass = referrer != nullptr ? mono_class_from_name(referrer, "", "Referrer") : nullptr;
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, "CallLogCount", 0) : nullptr;
    if (method == nullptr)
        return "no method";
    // mono_runtime_invoke hands a managed exception back through this pointer, and then there is
    // no result to unbox; hence the exception is looked at first. The method is static, so it gets
    // no object.
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, nullptr, &exception);
    if (exception != nullptr)
        return std::string("exception ") + mono_class_get_name(mono_object_get_class(exception));
    return "count " + std::to_string(*static_cast<int*>(mono_object_unbox(result)));
}
} // namespace

// The runtime opens an assembly that a loaded one references by itself, at
// the first call that needs it, from the folder the loaded one came from:
// that load is checked like the engine's own. Intact, it is found and used.
TEST_F(MonoManagerTest, AReferencedAssemblyTheRuntimeOpensItselfIsChecked)
{
    // Referrer.dll is in the name list and Assembly-CSharp.dll is not, so the manager does not
    // open the latter itself; it comes in through the runtime when CallLogCount needs it.
    WriteManagedFile("Referrer.dll", BytesOf(GetBuiltReferrerAssemblyPath()));
    MonoManager& manager = CreateIdleManager({"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Referrer.dll"});
    LogCapture log;
    ASSERT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()), MonoManager::kLoadSucceeded);
    EXPECT_EQ(CallReferrer(manager.GetScriptImage(2)), "count 0") << log.ConsoleText();
    EXPECT_EQ(log.ConsoleText().find("Failed loading assembly"), std::string::npos) << log.ConsoleText();
}

// Cut short inside its data, the referenced assembly is refused by name, and
// the call that needed it fails with a managed exception: the runtime finds
// no other way to the file.
TEST_F(MonoManagerTest, AReferencedAssemblyCutShortInsideItsDataIsRefusedByName)
{
    std::vector<UInt8> bytes = BytesOf(GetBuiltTestAssemblyPath());
    ASSERT_GT(bytes.size(), 4096u);
    CutInsideItsData(bytes);
    WriteManagedFile("Assembly-CSharp.dll", bytes);
    WriteManagedFile("Referrer.dll", BytesOf(GetBuiltReferrerAssemblyPath()));
    MonoManager& manager = CreateIdleManager({"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Referrer.dll"});
    LogCapture log;
    // The load still succeeds, because the damaged file is not among the names and nothing has
    // called into it yet.
    ASSERT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()), MonoManager::kLoadSucceeded);
    const std::string answer = CallReferrer(manager.GetScriptImage(2));
    // With position 0, rfind can match only at the start, so this is a prefix test; any exception
    // type will do.
    EXPECT_EQ(answer.rfind("exception ", 0), 0u) << answer << "\n" << log.ConsoleText();
    // The path here begins with the test's folder, unlike the Managed/ path of a listed assembly:
    // the runtime looks beside the assembly that holds the reference.
    EXPECT_NE(log.ConsoleText().find("Failed loading assembly " + m_Folder + "/Managed/Assembly-CSharp.dll: section 1 "),
              std::string::npos)
        << log.ConsoleText();
    // Asked again, it is not loaded by another route either.
    EXPECT_EQ(CallReferrer(manager.GetScriptImage(2)).rfind("exception ", 0), 0u);
}

TEST_F(MonoManagerTest, WithoutTheEngineAssemblyNothingManagedIsAvailable)
{
    // Entry 0 points at a file that isn't there. Entry 2 has a usable name, yet its image stays
    // null below: once the engine assembly fails, the scripts are not available either.
    MonoManager& manager = CreateIdleManager({"Missing/ZorvaEngine.dll", "", "Assembly-CSharp.dll"});
    LogCapture log;
    EXPECT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()),
              MonoManager::kEngineAssemblyFailed);
    EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/Missing/ZorvaEngine.dll\" failed!"));
    EXPECT_EQ(manager.GetEngineImage(), nullptr);
    EXPECT_EQ(manager.GetScriptImage(2), nullptr);
    EXPECT_EQ(manager.GetClassForClassID(ClassID_MonoBehaviour), nullptr);
    EXPECT_EQ(CountCommonScriptingClasses(manager.GetCommonClasses()), 0);
}

TEST_F(MonoManagerTest, SecondLoadIsReportedAndCarriedOut)
{
    // CreateManager has already loaded the assemblies, so the call below is the second load. It is
    // logged but not refused: it reports success and the script image is there afterwards.
    MonoManager& manager = CreateManager();
    LogCapture log;
    EXPECT_EQ(manager.LoadScriptAssemblies(manager.ComputeAssemblyMask()), MonoManager::kLoadSucceeded);
    EXPECT_TRUE(log.Contains("Reload Assembly may not be called multiple times in the player"));
    EXPECT_NE(manager.GetScriptImage(2), nullptr);
}

// Each engine class is represented by its own managed class or by its nearest base's.
TEST_F(MonoManagerTest, EngineClassesMapToTheirNearestManagedClass)
{
    MonoManager& manager = CreateManager();
    // Where the names differ, the class has no managed counterpart and takes a base's: MonoScript
    // gets TextAsset, CharacterController gets Collider, and TagManager and MonoManager go all the
    // way to Object. MeshCollider has a class of its own, so it does not fall back to Collider.
    const struct
    {
        int classID;
        const char* managedName;
    } cases[] = {
        {ClassID_Object, "Object"},        {ClassID_MonoBehaviour, "MonoBehaviour"},
        {ClassID_Camera, "Camera"},        {ClassID_Transform, "Transform"},
        {ClassID_TagManager, "Object"},    {ClassID_TextAsset, "TextAsset"},
        {ClassID_MonoScript, "TextAsset"}, {ClassID_CharacterController, "Collider"},
        {ClassID_MeshCollider, "MeshCollider"},
        {ClassID_GameObject, "GameObject"}, {ClassID_MonoManager, "Object"},
    };
    for (const auto& c : cases)
    {
        MonoClass* klass = manager.GetClassForClassID(c.classID);
        ASSERT_NE(klass, nullptr) << c.classID;
        EXPECT_STREQ(mono_class_get_name(klass), c.managedName) << c.classID;
        EXPECT_STREQ(mono_class_get_namespace(klass), "ZorvaEngine");
    }
    EXPECT_EQ(manager.GetClassForClassID(199), nullptr); // not registered
    EXPECT_EQ(manager.GetClassForClassID(-1), nullptr);
    EXPECT_EQ(manager.GetClassForClassID(100000), nullptr);
}

TEST_F(MonoManagerTest, CommonClassCacheIsFilledAndMissingEntriesAreLoggedUnlessQuiet)
{
    MonoManager& manager = CreateIdleManager(DefaultAssemblyNames());
    LogCapture log;
    manager.LoadScriptAssemblies(manager.ComputeAssemblyMask());
    const CommonScriptingClasses& classes = manager.GetCommonClasses();
    EXPECT_EQ(classes.monoBehaviour, manager.GetClassForClassID(ClassID_MonoBehaviour));
    EXPECT_STREQ(mono_class_get_name(classes.component), "Component");
    EXPECT_EQ(classes.systemInt32, mono_get_int32_class());
    EXPECT_EQ(classes.enumBase, mono_get_enum_class());
    EXPECT_STREQ(mono_class_get_name(classes.iEnumerator), "IEnumerator");
    EXPECT_STREQ(mono_method_get_name(classes.invokeMember), "InvokeMember");
    EXPECT_STREQ(mono_method_get_name(classes.extractStringFromExceptionInternal),
                 "ExtractStringFromExceptionInternal");
    EXPECT_NE(classes.vector3, nullptr);
    EXPECT_NE(classes.raycastHit, nullptr);
    EXPECT_STREQ(mono_class_get_name(classes.assetBundleRequest), "AssetBundleRequest");
    EXPECT_STREQ(mono_class_get_name(classes.cacheIndex), "CacheIndex");
    EXPECT_STREQ(mono_class_get_name(classes.resolution), "Resolution");
    EXPECT_STREQ(mono_method_get_name(classes.beginGUI), "BeginGUI");
    EXPECT_STREQ(mono_method_get_name(classes.internalSetKeyboardControl), "Internal_SetKeyboardControl");
    ASSERT_NE(classes.particle, nullptr);
    EXPECT_STREQ(mono_class_get_name(classes.particle), "Particle");
    uint32_t alignment = 0;
    EXPECT_EQ(mono_class_value_size(classes.particle, &alignment), 60);
    // The missing entries are all quiet ones (the terrain's methods, say), which are not told.
    std::vector<std::string> missing;
    for (const CapturedMessage& message : log.Messages())
        if (message.message.find("couldn't be found") != std::string::npos)
            missing.push_back(message.message.substr(0, message.message.find(" couldn't")));
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(MonoManagerTest, EngineAssemblyAgreesWithTheEnginesTableAndLayouts)
{
    MonoManager& manager = CreateIdleManager(DefaultAssemblyNames());
    LogCapture log;
    manager.LoadScriptAssemblies(manager.ComputeAssemblyMask());
    EXPECT_TRUE(CheckEngineAssemblyBoundary(manager.GetEngineImage()));
    EXPECT_FALSE(log.Contains("internal-call table"));
    EXPECT_FALSE(log.Contains("lies at offset"));
}

TEST_F(MonoManagerTest, BoundaryChecksCatchAStaleAssemblyAndAShiftedField)
{
    MonoManager& manager = CreateManager();
    MonoImage* scripts = manager.GetScriptImage(2);
    EXPECT_TRUE(CheckInternalCallFingerprint(scripts, "ZorvaTests", kTestInternalCallFingerprint));
    LogCapture log;
    // Flipping the lowest bit gives a value sure to differ from the right one, whatever the
    // fingerprint is.
    EXPECT_FALSE(CheckInternalCallFingerprint(scripts, "ZorvaTests", kTestInternalCallFingerprint ^ 1));
    EXPECT_TRUE(log.Contains("was built from another internal-call table"));
    // The last number is the offset the engine expects, counted from the start of the value. y
    // does lie at 4; z really lies at 8, after two 4-byte floats, so its 4 is wrong. The row
    // without a field compares the whole size, 16 against the real 12.
    const BoundaryFieldLayout rows[] = {
        {"ZorvaEngine", "Vector3", "y", 12, 4},
        {"ZorvaEngine", "Vector3", "z", 12, 4},     // shifted
        {"ZorvaEngine", "Vector3", nullptr, 16, 0}, // grown
    };
    EXPECT_TRUE(CheckBoundaryLayouts(manager.GetEngineImage(), rows, 1));
    // With a count of 1 just the correct row was read. Now both wrong rows are reported, so the
    // check goes on after its first mismatch.
    EXPECT_FALSE(CheckBoundaryLayouts(manager.GetEngineImage(), rows, 3));
    EXPECT_TRUE(log.Contains("Vector3.z lies at offset 8 in the assembly; the engine expects 4"));
    EXPECT_TRUE(log.Contains("Vector3 is 12 bytes in the assembly; the engine expects 16"));
}

// The layouts the natives rely on, as the runtime lays out the loaded engine assembly.
TEST_F(MonoManagerTest, ManagedLayoutsOnSixtyFourBits)
{
    MonoManager& manager = CreateManager();
    MonoImage* engine = manager.GetEngineImage();
    // The runtime's field offsets include the 16-byte object header, even for value types, so a
    // field 32 bytes into RaycastHit is expected at 16 + 32 = 48. Value sizes leave the header
    // out: RaycastHit is 48 bytes, the last 8 being the collider at 40.
    const struct
    {
        const char* type;
        const char* field; // null: the value size
        int expected;
    } cases[] = {
        {"Object", "m_InstanceID", 16},  {"Object", "m_CachedPointer", 24},
        {"Vector3", nullptr, 12},        {"Quaternion", nullptr, 16},
        {"Matrix4x4", nullptr, 64},      {"Matrix4x4", "m01", 16 + 16},
        {"Bounds", nullptr, 24},         {"Bounds", "m_Extents", 16 + 12},
        {"Color32", nullptr, 4},         {"RaycastHit", nullptr, 48},
        {"RaycastHit", "m_UV", 16 + 32}, {"RaycastHit", "m_Collider", 16 + 40},
    };
    for (const auto& c : cases)
    {
        MonoClass* klass = mono_class_from_name(engine, "ZorvaEngine", c.type);
        ASSERT_NE(klass, nullptr) << c.type;
        if (c.field == nullptr)
        {
            uint32_t alignment = 0;
            EXPECT_EQ(mono_class_value_size(klass, &alignment), c.expected) << c.type;
            continue;
        }
        MonoClassField* field = mono_class_get_field_from_name(klass, c.field);
        ASSERT_NE(field, nullptr) << c.type << "." << c.field;
        EXPECT_EQ(int(mono_field_get_offset(field)), c.expected) << c.type << "." << c.field;
    }
    // Ties the engine's own structures to the table above at compile time: 40 bytes before the
    // collider and 8 for its pointer make 48.
    static_assert(sizeof(RaycastHit) == 48 && offsetof(RaycastHit, m_Collider) == 40, "pointers are 8 bytes");
    static_assert(offsetof(ManagedEngineObjectLayout, m_CachedPointer) == 24,
                  "after the 16-byte object header");
}

TEST_F(MonoManagerTest, FindsClassesByAssemblyAndApiMethodsByNamespace)
{
    MonoManager& manager = CreateManager();
    // PlainStart has to be found in the assembly that declares it and not through the engine's.
    // The assembly may be given as a file name or as a full display name; one that isn't loaded
    // gives null.
    EXPECT_NE(manager.FindClassInAssembly("Assembly-CSharp.dll", "", "PlainStart"), nullptr);
    EXPECT_EQ(manager.FindClassInAssembly("ZorvaEngine.dll", "", "PlainStart"), nullptr);
    EXPECT_NE(
        manager.FindClassInAssembly("Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
                                    "Game", "NamespacedBehaviour"),
        nullptr);
    EXPECT_EQ(manager.FindClassInAssembly("NotLoaded", "", "PlainStart"), nullptr);
    EXPECT_NE(FindApiMethod("StackTraceUtility", "PostprocessStacktrace"), nullptr);
    EXPECT_EQ(FindApiMethod("Nowhere", "Nothing"), nullptr);
    LogCapture log;
    EXPECT_EQ(InvokeStaticMethodByName("Nowhere", "Nothing", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Couldn't call method Nothing because the class Nowhere couldn't be found."));
}

TEST_F(MonoManagerTest, SerializesScriptsAsASetThenTheAssemblyNames)
{
    MonoManager& manager = CreateIdleManager({"ZorvaEngine.dll", "Other.dll"});
    manager.GetScriptCache().GetInstanceIDs() = {-40, -20};
    TypeTree tree;
    GenerateTypeTree(manager, tree);
    EXPECT_EQ(tree.m_Version, 2);
    const TypeTree* scripts = FindTypeTreeByPath(tree.m_Children, "m_Scripts");
    ASSERT_NE(scripts, nullptr);
    EXPECT_EQ(scripts->m_Type, "set");
    // The element type lies two levels down: the set's first child stands for its contents, and
    // the last child of that describes one element.
    EXPECT_EQ(scripts->m_Children.front().m_Children.back().m_Type, "PPtr<MonoScript>");
    EXPECT_NE(FindTypeTreeByPath(tree.m_Children, "m_AssemblyNames"), nullptr);

    std::vector<UInt8> bytes;
    WriteObjectToVector(manager, bytes, 0);
    MonoManager& copy = CreateIdleManager({});
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_EQ(copy.GetAssemblyNames(), (std::vector<std::string>{"ZorvaEngine.dll", "Other.dll"}));
    EXPECT_EQ(copy.GetScriptCache().GetInstanceIDs(), (std::set<SInt32>{-40, -20}));
}
