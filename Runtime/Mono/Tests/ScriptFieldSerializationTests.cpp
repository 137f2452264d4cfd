/*
 * Checks how the fields of a script instance are written, read back, described as a type tree and
 * remapped. The tests create a behaviour for a managed probe class, run one or more transfer
 * passes over it and compare the result with hand-built bytes, tree nodes or the text of the
 * probe's Describe method. A stored behaviour starts with a 24-byte header, and the script's
 * fields follow it; several tests splice their own field bytes behind a header the engine wrote.
 * Passes can change the object they walk, since null lists and serializable objects get created,
 * so the order of passes and Describe calls matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Little-endian words and bytes, as the writer stores them.
struct Bytes
{
    std::vector<UInt8> data;
    // Appends the value's four bytes as they lie in memory and returns the object, so that a whole
    // record can be written as one chain of calls.
    Bytes& Int(SInt32 value)
    {
        const UInt8* p = reinterpret_cast<const UInt8*>(&value);
        data.insert(data.end(), p, p + 4);
        return *this;
    }
    Bytes& Float(float value)
    {
        SInt32 bits;
        std::memcpy(&bits, &value, 4);
        return Int(bits);
    }
    // Pads to the next multiple of four of the whole buffer, not of this byte alone. After 8
    // bytes, Byte(1) leaves 12: the value and three zeros.
    Bytes& Byte(UInt8 value)
    {
        data.push_back(value);
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
};

// Lists the direct children only, as "name:type", so one comparison covers names, types and order.
std::vector<std::string> ChildNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    return names;
}
} // namespace

class ScriptFieldSerializationTest : public ScriptingTest
{
protected:
    // The manager has to exist before a test creates scripts, so it is made once the base fixture
    // is ready.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
    }
    // A behaviour without game object running the script's class.
    MonoBehaviour& NewBehaviour(const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
        m_Objects.push_back(behaviour->GetInstanceID());
        // The script is assigned first, because the managed instance checked below belongs to the
        // script's class.
        behaviour->SetScript(PPtr<MonoScript>(&Script(className)));
        EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
        return *behaviour;
    }
    // Gives the same script for the same class name. Tests rely on this when they put the script's
    // instance ID into the expected bytes, and when two behaviours of one class must produce equal
    // headers.
    MonoScript& Script(const char* className)
    {
        auto found = m_Scripts.find(className);
        if (found != m_Scripts.end())
            return *found->second;
        MonoScript& script = CreateScript(className);
        m_Scripts[className] = &script;
        return script;
    }
    // Invokes a method without arguments on the managed instance and converts its result as a
    // string. An exception fails the test but does not stop it.
    std::string Call(MonoBehaviour& behaviour, const char* method)
    {
        MonoObject* exception = nullptr;
        MonoObject* result =
            mono_runtime_invoke(behaviour.FindMethod(method), behaviour.GetInstance(), nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return MonoStringToStdString(reinterpret_cast<MonoString*>(result));
    }
    // The fields' part of the type tree: the root's children after the header.
    std::vector<std::string> FieldNodes(MonoBehaviour& behaviour, TypeTree& tree)
    {
        // The whole tree goes to the caller for closer checks. The four children skipped below are
        // m_GameObject, m_Enabled, m_Script and m_Name, so the tree must have at least these.
        GenerateTypeTree(behaviour, tree);
        std::vector<std::string> names = ChildNames(tree);
        return std::vector<std::string>(names.begin() + 4, names.end());
    }

    std::map<std::string, MonoScript*> m_Scripts;
};

// The header, then the selected fields with the stored layout of their kinds;
// read back, the list's backing array holds exactly the stored elements.
TEST_F(ScriptFieldSerializationTest, RoundTripKeepsTheLayoutAndRebuildsTheList)
{
    MonoBehaviour& source = NewBehaviour("RoundTrip");
    std::vector<UInt8> written;
    WriteObjectToVector(source, written, 0);

    Bytes expected;
    expected.Int(0).Int(0).Byte(1);                           // m_GameObject, m_Enabled
    expected.Int(Script("RoundTrip").GetInstanceID()).Int(0); // m_Script
    expected.Int(0);                                          // m_Name ""
    // 0x11223344 is 287454020 in the Describe text below; its four different bytes would also show
    // a wrong byte order.
    expected.Int(0x11223344).Float(1.5f).Byte(1);             // publicInt, marked, flag
    expected.Int(0);                                          // text: null is written as ""
    expected.Int(3).Int(1).Int(2).Int(3);                     // numbers: the count, not the capacity
    EXPECT_EQ(written, expected.data);

    MonoBehaviour& target = NewBehaviour("RoundTrip");
    ReadObjectFromVector(target, written, 0);
    EXPECT_EQ(Call(target, "Describe"), "287454020 1.5 True '' [1,2,3] count 3 capacity 3");

    // Writing the copy must give the same bytes although its list has capacity 3: only the count
    // and the elements are stored.
    std::vector<UInt8> again;
    WriteObjectToVector(target, again, 0);
    EXPECT_EQ(again, written);
}

// Compares the complete list of field nodes, so a field that is wrongly included fails the test
// just as a missing one does. The enum shortEnum has no node and shows up only in the log.
TEST_F(ScriptFieldSerializationTest, FieldsAreSelectedByAccessAttributesAndKind)
{
    MonoBehaviour& behaviour = NewBehaviour("FieldSelection");
    TypeTree tree;
    LogCapture log;
    // The base class's field comes first. An array of a serializable class carries the element's
    // class name on its own node ("items:Nested"), while its element node below has the type
    // "Generic Mono".
    const std::vector<std::string> expected = {
        "baseInt:int",
        "publicInt:int",
        "privateInt:int",
        "protectedInt:int",
        "internalInt:int",
        "byteEnum:UInt8",
        "intEnum:int",
        "number:double",
        "position:Vector3f",
        "tint:ColorRGBA",
        "layers:BitField",
        "matrix:Matrix4x4f",
        "asset:PPtr<$TextAsset>",
        "self:PPtr<$FieldSelection>",
        "nested:Nested",
        "flags:vector",
        "assets:vector",
        "items:Nested",
        "names:vector",
    };
    EXPECT_EQ(FieldNodes(behaviour, tree), expected);
    EXPECT_TRUE(log.Contains("Unsupported enum type: shortEnum"));

    // Dots in a path step down one level, and the elements of an array are reached through
    // Array.data. The flags are compared exactly, so an extra bit fails as well as a missing one.
    const struct
    {
        const char* path;
        const char* type;
        int metaFlags;
    } nodes[] = {
        {"publicInt", "int", 0x800},
        {"byteEnum", "UInt8", 0x800 | kAlignBytesFlag},
        {"number", "double", 0x800},
        {"tint.rgba", "UInt32", 0x801},
        {"layers.m_Bits", "UInt32", 0x801},
        {"matrix.e01", "float", 0x800},
        {"asset.m_FileID", "SInt32", 0x801},
        {"nested.label", "string", 0x800},
        {"flags.Array.data", "UInt8", 0x900},
        {"assets.Array.data", "PPtr<$TextAsset>", 0x800},
        {"items.Array.data", "Generic Mono", 0x800},
        {"items.Array.data.label", "string", 0x800},
        {"names.Array.data", "string", 0x800},
    };
    for (const auto& node : nodes)
    {
        const TypeTree* found = FindTypeTreeByPath(tree.m_Children, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_Type, node.type) << node.path;
        // The bit that tells of aligned children is masked out, so the table lists only the other
        // flags of each node.
        EXPECT_EQ(found->m_MetaFlag & ~kAnyChildUsesAlignBytesFlag, node.metaFlags) << node.path;
    }
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "number")->m_ByteSize, 8);
    // The type-tree pass made the null [Serializable] objects and lists it walked.
    std::vector<UInt8> written;
    // The write walks the object again after the nulls were filled; the selection of fields must
    // come out the same afterwards.
    WriteObjectToVector(behaviour, written, 0);
    TypeTree again;
    EXPECT_EQ(FieldNodes(behaviour, again), expected);
}

// The field is reported once for the tree, once for the write and once for the read, which makes
// three. Write and read both skip it, so the bytes still match and no corruption is logged.
TEST_F(ScriptFieldSerializationTest, EnumBackedByInt16IsReportedInEveryPassAndNeverStored)
{
    MonoBehaviour& behaviour = NewBehaviour("FieldSelection");
    LogCapture log;
    TypeTree tree;
    GenerateTypeTree(behaviour, tree);
    std::vector<UInt8> bytes;
    WriteObjectToVector(behaviour, bytes, 0);
    ReadObjectFromVector(behaviour, bytes, 0);
    int reports = 0;
    // The comparison adds 1 for an exact match and 0 otherwise.
    for (const CapturedMessage& message : log.Messages())
        reports += message.message == "Unsupported enum type: shortEnum";
    EXPECT_EQ(reports, 3);
    EXPECT_FALSE(log.Contains("corrupted"));
}

// Two serializable classes holding each other nest down to depth 8, where the
// walk of the object stops at its first class-typed field.
TEST_F(ScriptFieldSerializationTest, NestingStopsAtDepthEight)
{
    MonoBehaviour& behaviour = NewBehaviour("DeepHolder");
    TypeTree tree;
    GenerateTypeTree(behaviour, tree);
    std::string path = "root";
    // Levels alternate: root is a Ping at depth 1, root.next a Pong at depth 2, up to a Pong at
    // depth 8. At each level the class's own field must exist too, so the last level is cut only
    // at next.
    for (int depth = 1; depth <= 8; ++depth)
    {
        const TypeTree* level = FindTypeTreeByPath(tree.m_Children, path);
        ASSERT_NE(level, nullptr) << depth;
        EXPECT_EQ(level->m_Type, depth % 2 ? "Ping" : "Pong") << depth;
        EXPECT_NE(FindTypeTreeByPath(tree.m_Children, path + (depth % 2 ? ".ping" : ".pong")), nullptr)
            << depth;
        path += ".next";
    }
    // The path now has eight ".next" parts and would name a ninth level.
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, path), nullptr);

    // Writing and reading agree on the cut.
    std::vector<UInt8> bytes;
    WriteObjectToVector(behaviour, bytes, 0);
    MonoBehaviour& copy = NewBehaviour("DeepHolder");
    LogCapture log;
    // If the read went deeper or less deep than the write, it would consume a different number of
    // bytes than were stored; an empty log shows that it did not.
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_EQ(log.Count(), 0u);
}

// A stored count that the remaining bytes cannot hold fails the object's read
// and leaves the field as it was.
TEST_F(ScriptFieldSerializationTest, ImpossibleArrayCountFailsTheRead)
{
    MonoBehaviour& source = NewBehaviour("RoundTrip");
    std::vector<UInt8> written;
    WriteObjectToVector(source, written, 0);
    // The list is the last field: a 4-byte count and three 4-byte elements make 16 bytes, so the
    // count starts 16 bytes before the end.
    const size_t countOffset = written.size() - 16;
    // The three counts are a negative one, one just too large (4 elements need 16 bytes and 12
    // remain) and one far too large.
    for (SInt32 count : {-1, 4, 1000000})
    {
        std::vector<UInt8> bad = written;
        std::memcpy(&bad[countOffset], &count, 4);
        MonoBehaviour& target = NewBehaviour("RoundTrip");
        LogCapture log;
        ReadObjectFromVector(target, bad, 0);
        EXPECT_TRUE(log.Contains(FormatString("The script field 'numbers' stores %d elements", count)))
            << count;
        EXPECT_TRUE(log.Contains("is corrupted!")) << count;
        // Capacity 8 shows that the list is still the one the constructor made; a successful read
        // leaves capacity 3, as the round-trip test shows.
        EXPECT_EQ(Call(target, "Describe"), "287454020 1.5 True '' [1,2,3] count 3 capacity 8") << count;
    }
}

// The game object's ID names a living object, but one of the wrong type for the array. Its slot
// must read as null without a message, while the text asset beside it is kept.
TEST_F(ScriptFieldSerializationTest, ReferencesReadAsNullWhenTheObjectDoesNotFitTheField)
{
    TextAsset* asset =
        static_cast<TextAsset*>(CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(asset->GetInstanceID());
    asset->SetScriptText("kept", false);
    Object* other = CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault);
    m_Objects.push_back(other->GetInstanceID());

    MonoBehaviour& behaviour = NewBehaviour("ReferenceHolder");
    MonoObject* exception = nullptr;
    SInt32 count = 2;
    // The runtime takes a value-type argument as a pointer to the value, so the address of count
    // is passed.
    void* arguments[] = {&count};
    mono_runtime_invoke(behaviour.FindMethod("SetItems"), behaviour.GetInstance(), arguments, &exception);
    std::vector<UInt8> bytes;
    WriteObjectToVector(behaviour, bytes, 0);
    // Null slots of object arrays and null lists were filled by the pass.
    EXPECT_EQ(Call(behaviour, "Describe"), "null [none] items 3 3 empty 0");

    // asset, then the reference array of two: the text asset and the game object.
    Bytes fields;
    fields.Int(asset->GetInstanceID()).Int(0);
    // Each reference is two words, the instance ID and a zero, behind the count of two.
    fields.Int(2).Int(asset->GetInstanceID()).Int(0).Int(other->GetInstanceID()).Int(0);
    // One item: the number 9, then a string of length 1. The character is pushed directly, without
    // padding; the Byte(0) in the next statement fills its word up to x, 0, 0, 0, and the last
    // Int(0) is an empty list.
    fields.Int(1).Int(9).Int(1).data.push_back('x');
    fields.Byte(0).Int(0);
    // The stored header (24 bytes) followed by these fields.
    std::vector<UInt8> stored(24 + fields.data.size());
    // The header is taken from a real write of the same class, so it names the right script for
    // the target.
    std::memcpy(stored.data(), bytes.data(), 24);
    std::memcpy(stored.data() + 24, fields.data.data(), fields.data.size());
    MonoBehaviour& target = NewBehaviour("ReferenceHolder");
    LogCapture log;
    ReadObjectFromVector(target, stored, 0);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Call(target, "Describe"), "kept [kept;null;] items 9 empty 0");
}

// A behaviour whose script is missing stores its header only.
TEST_F(ScriptFieldSerializationTest, BehaviourWithoutScriptTransfersItsHeaderOnly)
{
    // SetScript is never called here, so there is no class to take fields from and both passes end
    // after the header.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(behaviour->GetInstanceID());
    TypeTree tree;
    GenerateTypeTree(*behaviour, tree);
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8",
                                                          "m_Script:PPtr<MonoScript>", "m_Name:string"}));
    std::vector<UInt8> bytes;
    WriteObjectToVector(*behaviour, bytes, 0);
    EXPECT_EQ(bytes.size(), 24u);
}

// The reference pass maps every reference, single or in arrays, and the
// fields then hold the mapped objects' wrappers.
TEST_F(ScriptFieldSerializationTest, ReferencePassRemapsScriptReferences)
{
    TextAsset* before =
        static_cast<TextAsset*>(CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault));
    TextAsset* after =
        static_cast<TextAsset*>(CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(before->GetInstanceID());
    m_Objects.push_back(after->GetInstanceID());
    before->SetScriptText("before", false);
    after->SetScriptText("after", false);

    MonoBehaviour& behaviour = NewBehaviour("ReferenceHolder");
    Bytes fields;
    fields.Int(before->GetInstanceID()).Int(0);
    // The array holds the asset to be mapped and a null reference, which must stay null through
    // the pass.
    fields.Int(2).Int(before->GetInstanceID()).Int(0).Int(0).Int(0);
    fields.Int(0).Int(0);
    std::vector<UInt8> header;
    WriteObjectToVector(behaviour, header, 0);
    std::vector<UInt8> stored(24 + fields.data.size());
    std::memcpy(stored.data(), header.data(), 24);
    std::memcpy(stored.data() + 24, fields.data.data(), fields.data.size());
    ReadObjectFromVector(behaviour, stored, 0);
    // Makes sure the references were read before the mapping is tested; otherwise a failed read
    // would look like a failed remap.
    ASSERT_EQ(Call(behaviour, "Describe"), "before [before;null;] items empty 0");

    RemapFunctorVectorMap::Table table = {{before->GetInstanceID(), after->GetInstanceID()}};
    // The table is ordered by the old ID. With a single pair the sort changes nothing, but it
    // keeps the order if pairs are added.
    std::sort(table.begin(), table.end());
    RemapObjectIDs(behaviour, table, 0);
    EXPECT_EQ(Call(behaviour, "Describe"), "after [after;null;] items empty 0");
}

// Only a reference pass that writes back stores arrays: a null reference
// array then comes out empty, as a read would leave it; a collecting pass
// (no write-back) leaves the fields as they are.
TEST_F(ScriptFieldSerializationTest, WritingReferencePassTurnsANullReferenceArrayIntoAnEmptyOne)
{
    // The collecting pass has to run first, since the writing pass would already have replaced the
    // null array.
    MonoBehaviour& behaviour = NewBehaviour("ReferenceHolder");
    MonoObject* exception = nullptr;
    SInt32 none = 0;
    void* count[] = {&none};
    mono_runtime_invoke(behaviour.FindMethod("SetItems"), behaviour.GetInstance(), count, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_EQ(Call(behaviour, "Describe"), "null [none] items empty null");

    // An empty table maps nothing, so a difference in Describe comes from the passes themselves.
    RemapFunctorVectorMap::Table noChange;
    RemapFunctorVectorMap functor(noChange, 0);
    RemapTransfer collecting(functor, 0, false);
    behaviour.VirtualTransfer(collecting);
    // The null list has become an empty one even without write-back, because walking the object
    // creates it; the reference array is still null.
    EXPECT_EQ(Call(behaviour, "Describe"), "null [none] items empty 0");

    RemapObjectIDs(behaviour, noChange, 0);
    EXPECT_EQ(Call(behaviour, "Describe"), "null [] items empty 0");
}

// A curve field is stored as the native curve: its keys, then both modes;
// a null curve field becomes an empty curve.
TEST_F(ScriptFieldSerializationTest, CurveFieldsStoreTheirNativeCurve)
{
    MonoBehaviour& source = NewBehaviour("CurveHolder");
    Call(source, "Loop");
    TypeTree tree;
    EXPECT_EQ(FieldNodes(source, tree), (std::vector<std::string>{"curve:AnimationCurve", "unset:AnimationCurve"}));
    // The first child after the four header nodes is the field named curve.
    const TypeTree& curveNode = *std::next(tree.m_Children.begin(), 4);
    EXPECT_EQ(ChildNames(curveNode),
              (std::vector<std::string>{"m_Curve:vector", "m_PreInfinity:int", "m_PostInfinity:int"}));
    EXPECT_EQ(curveNode.m_Version, 2);
    EXPECT_EQ(curveNode.m_MetaFlag & 0x800, 0x800);

    std::vector<UInt8> written;
    WriteObjectToVector(source, written, 0);
    Bytes expected;
    expected.Int(0).Int(0).Byte(1).Int(Script("CurveHolder").GetInstanceID()).Int(0).Int(0); // header
    // Two keys of four floats each: (0, 1, 0, 0) and (2, 3, 1, 1).
    expected.Int(2).Float(0).Float(1).Float(0).Float(0).Float(2).Float(3).Float(1).Float(1);
    expected.Int(2).Int(1);         // clamp before, repeat after
    expected.Int(0).Int(2).Int(2); // the null field: an empty clamped curve
    EXPECT_EQ(written, expected.data);

    MonoBehaviour& target = NewBehaviour("CurveHolder");
    // Before the read the target has its constructor's values: the curve clamps and the second
    // field is null. The read must change both, giving Loop and a curve with 0 keys.
    EXPECT_EQ(Call(target, "Describe"), "2 3 1 ClampForever null");
    ReadObjectFromVector(target, written, 0);
    EXPECT_EQ(Call(target, "Describe"), "2 3 1 Loop 0");

    std::vector<UInt8> again;
    WriteObjectToVector(target, again, 0);
    // The source wrote a null curve and the target an empty one, yet the bytes are equal: the
    // stored form does not tell the two apart.
    EXPECT_EQ(again, written);
}
