/*
 * Runs an object's field list through several transfer operations and checks what comes out: a
 * type tree, a byte stream, a copy, the set of referenced IDs and the remapped IDs. The fixture
 * registers the test classes before each test, which Make relies on, and afterwards destroys what
 * Make recorded. Expected flags, visit order and byte offsets follow TestFieldsObject::Transfer,
 * so reordering its fields or changing their flags changes the results here. The functor test
 * needs no object and checks the ID lookup alone.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/RemapTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
class ObjectTransferTest : public testing::Test
{
protected:
    void SetUp() override { RegisterTestClasses(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
    }
    template<class T>
    T* Make()
    {
        // The class ID comes from T itself, so the cast matches the created type as long as T is
        // registered under its own kClassID.
        T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // Holds everything Make returned; TearDown destroys these, so a test must not destroy them
    // itself.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(ObjectTransferTest, TypeTreeOfAnObjectStartsWithBaseAndItsClassName)
{
    TestFieldsObject* object = Make<TestFieldsObject>();
    TypeTree root;
    GenerateTypeTree(*object, root);
    EXPECT_EQ(root.m_Name, "Base");
    EXPECT_EQ(root.m_Type, "TestFieldsObject");
    EXPECT_EQ(root.m_Children.front().m_Name, "m_Name"); // the base class's field comes first

    const TypeTree* strong = FindTypeTreeByPath(root.m_Children, "m_Strong");
    ASSERT_NE(strong, nullptr);
    EXPECT_EQ(strong->m_Type, "PPtr<Object>");
    // Two 4-byte words, the second being the SInt32 path ID checked below: 4 + 4 = 8.
    EXPECT_EQ(strong->m_ByteSize, 8);
    EXPECT_EQ(strong->m_MetaFlag & kStrongPPtrMask, kStrongPPtrMask);
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Strong.m_PathID")->m_Type, "SInt32");
    // Real member offsets, so a property path can be turned into an address.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Float")->m_ByteOffset,
              static_cast<int>(reinterpret_cast<char*>(&object->m_Float) - reinterpret_cast<char*>(object)));
    // The tree was generated from a live object, so its nodes point into that object's memory and
    // are of use only while it exists.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Rotation.w")->m_DirectPtr, &object->m_Rotation.w);
    // The flag is given to m_Holder, not to m_Target, so finding it here shows that a struct's
    // flags reach the fields inside it.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Holder.m_Target")->m_MetaFlag & kRemapToNullWhenMissing,
              kRemapToNullWhenMissing);
}

TEST_F(ObjectTransferTest, CopyKeepsReferencesAndAwakesTheCopy)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    TestBaseAsset* target = Make<TestBaseAsset>();
    source->SetName("source");
    source->m_Int = 42;
    source->m_Bytes = {1, 2, 3};
    source->m_Strong = PPtr<Object>(target);
    source->m_Holder.m_Target = PPtr<Object>(source);
    // The null second entry must survive the copy in its place, not be dropped.
    source->m_List = {PPtr<Object>(target), PPtr<Object>()};
    source->SetFlagBits(13);

    TestFieldsObject* copy = Make<TestFieldsObject>();
    // Both objects start with nonzero flag bits, so the 0 expected below shows that the copy
    // neither takes over 13 nor keeps 5.
    copy->SetFlagBits(5);
    CopySerializedObject(*source, *copy);
    EXPECT_STREQ(copy->GetName(), "source");
    EXPECT_EQ(copy->m_Int, 42);
    EXPECT_EQ(copy->m_Bytes, source->m_Bytes);
    EXPECT_EQ(copy->m_Strong.GetInstanceID(), target->GetInstanceID());
    EXPECT_EQ(copy->m_Holder.m_Target.GetInstanceID(), source->GetInstanceID());
    EXPECT_EQ(copy->m_List, source->m_List);
    EXPECT_EQ(copy->GetFlagBits(), 0);
    // m_AwakeMode starts at -1 and is set only by AwakeAfterLoad, so 4 proves that the copy was
    // awakened, and with which mode.
    EXPECT_EQ(copy->m_AwakeMode, 4);

    // Write, read, write again: the same bytes.
    std::vector<UInt8> first, second;
    WriteObjectToVector(*source, first, 0);
    WriteObjectToVector(*copy, second, 0);
    EXPECT_EQ(first, second);
}

TEST_F(ObjectTransferTest, CollectorFollowsOnlyStrongReferencesAndVisitsEachOnce)
{
    TestFieldsObject* root = Make<TestFieldsObject>();
    TestFieldsObject* child = Make<TestFieldsObject>();
    TestBaseAsset* leaf = Make<TestBaseAsset>();
    TestBaseAsset* weakOnly = Make<TestBaseAsset>();
    root->m_Strong = PPtr<Object>(child);
    root->m_List = {PPtr<Object>(leaf), PPtr<Object>(child)};
    root->m_Weak = PPtr<Object>(weakOnly);
    child->m_Strong = PPtr<Object>(root); // a cycle back
    // leaf and child can each be reached by two routes, and the cycle leads back to root, so the
    // walk ends only if it stops at IDs it already has.
    child->m_List = {PPtr<Object>(leaf)};

    std::set<SInt32> ids;
    CollectPPtrs(*root, ids);
    // weakOnly is missing because m_Weak is transferred without kStrongPPtrMask.
    EXPECT_EQ(ids, (std::set<SInt32>{root->GetInstanceID(), child->GetInstanceID(), leaf->GetInstanceID()}));
}

TEST(RemapFunctorTest, FlagsDecideTheAnswer)
{
    // The key -14, used below, is absent but falls between -20 and -12, so a search that took the
    // nearest entry without comparing keys would wrongly answer 100 or 200.
    const RemapFunctorVectorMap::Table table = {{-20, 100}, {-12, 200}, {50, 300}};
    // Each row pairs the flags of a field with those of the functor. The rows also fix the
    // precedence: with 0x4 allowed by the functor, an ID becomes 0 even if 0x2 asks for it to pass
    // through.
    struct Case
    {
        SInt32 id;
        int metaFlags;
        int functorFlags;
        SInt32 expected;
    } cases[] = {
        {-12, 0, 0, 200},
        {50, 0, 0, 300},
        {-14, 0, 0, -14},                                        // absent: unchanged
        {-14, kRemapToNullWhenMissing, 0, 0},                    // absent and flagged 0x80
        {-12, kRemapToNullWhenMissing, 0, 200},                  // present wins over 0x80
        {-12, kRemapPassThrough, 0, -12},                        // 0x2: unchanged even when present
        {-12, kRemapToNullOnRequest, 0, 200},                    // 0x4 needs the functor's 0x4 too
        {-12, kRemapToNullOnRequest, RemapFunctorVectorMap::kAllowRemapToNull, 0},
        {-12, kRemapToNullOnRequest | kRemapPassThrough, RemapFunctorVectorMap::kAllowRemapToNull, 0},
        {-14, 0, RemapFunctorVectorMap::kClearNonPersistentReferences, 0}, // no file behind it
    };
    for (const Case& c : cases)
    {
        RemapFunctorVectorMap functor(table, c.functorFlags);
        EXPECT_EQ(functor.GenerateInstanceID(c.id, c.metaFlags), c.expected)
            << c.id << " flags " << c.metaFlags << " functor " << c.functorFlags;
    }
}

TEST_F(ObjectTransferTest, RemapSeesEnclosingFieldFlagsAndEndsBalanced)
{
    TestFieldsObject* object = Make<TestFieldsObject>();
    object->m_Strong = PPtr<Object>::FromInstanceID(-100);
    object->m_Weak = PPtr<Object>::FromInstanceID(-100);
    object->m_Holder.m_Target = PPtr<Object>::FromInstanceID(-300); // inside a field flagged 0x80
    object->m_List = {PPtr<Object>::FromInstanceID(-100), PPtr<Object>::FromInstanceID(-300)};

    // Only -100 is in the table. The two -300 references therefore part ways: the one in m_Holder
    // becomes 0 because of the inherited flag, while the one in m_List, which carries only the
    // strong mask, stays -300.
    RemapObjectIDs(*object, {{-100, -102}}, 0);
    EXPECT_EQ(object->m_Strong.GetInstanceID(), -102);
    EXPECT_EQ(object->m_Weak.GetInstanceID(), -102);
    EXPECT_EQ(object->m_Holder.m_Target.GetInstanceID(), 0);
    EXPECT_EQ(object->m_List[0].GetInstanceID(), -102);
    EXPECT_EQ(object->m_List[1].GetInstanceID(), -300);

    struct Recorder : GenerateIDFunctor
    {
        std::vector<std::pair<SInt32, int>> seen;
        SInt32 GenerateInstanceID(SInt32 id, int flags) override
        {
            // Returning the ID unchanged makes this pass a pure observation of the order and flags
            // of the references.
            seen.push_back({id, flags});
            return id;
        }
    } recorder;
    RemapTransfer transfer(recorder, 0, false);
    object->VirtualTransfer(transfer);
    // Flags of enclosing fields are stacked during the walk; a depth of 0 means that each push was
    // undone.
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 0);
    // m_Strong, m_Weak, m_Holder.m_Target and the two entries of m_List make five. The assertion
    // also guards the indexing below.
    ASSERT_EQ(recorder.seen.size(), 5u);
    EXPECT_EQ(recorder.seen[0].second, kStrongPPtrMask);
    // m_Weak comes right after m_Strong, so 0 shows that the strong mask did not leak into the
    // next field.
    EXPECT_EQ(recorder.seen[1].second, 0);
    EXPECT_EQ(recorder.seen[2].second, kRemapToNullWhenMissing);
    EXPECT_EQ(recorder.seen[3].second, kStrongPPtrMask);
}

// A bool is stored as one byte; any byte other than 0 reads as true, and the
// object writes it back as 1.
TEST_F(ObjectTransferTest, BoolByteOtherThanZeroOrOneReadsAsTrue)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    std::vector<UInt8> bytes;
    WriteObjectToVector(*source, bytes, 0);
    // Empty name (its length word), m_Int, m_Float, then m_Flag.
    const size_t flagOffset = 4 + 4 + 4;
    ASSERT_EQ(bytes.at(flagOffset), 0);

    struct Case
    {
        UInt8 stored;
        bool expected;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{129, true}, Case{255, true}, Case{2, true}})
    {
        // Only this byte changes between cases; the rest of the stream stays as the source wrote
        // it.
        bytes[flagOffset] = c.stored;
        TestFieldsObject* target = Make<TestFieldsObject>();
        ReadObjectFromVector(*target, bytes, 0);
        // Looks at the raw byte, since a bool holding 129 could still test as true; the read must
        // have turned it into exactly 1.
        const UInt8 seen = *reinterpret_cast<const UInt8*>(&target->m_Flag);
        EXPECT_EQ(seen, c.expected ? 1 : 0) << int(c.stored);
        std::vector<UInt8> rewritten;
        WriteObjectToVector(*target, rewritten, 0);
        EXPECT_EQ(rewritten.at(flagOffset), c.expected ? 1 : 0) << int(c.stored);
    }
}
