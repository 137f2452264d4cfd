/*
 * Checks the class registry's base links, name and record lookups, derived-class lists, duplicate
 * handling and maximum ID, then the bit set. The registry is shared by the whole process. Fixture
 * tests therefore work on the common test classes, while the startup test resets the registry and
 * registers its own class. LogCapture lets the tests compare reported errors as data.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/DynamicBitSet.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ClassRegistryTest : public testing::Test
{
protected:
    // Runs before each test of the fixture, so RegisterTestClasses has to cope with being called
    // again in the same process.
    void SetUp() override { RegisterTestClasses(); }
};
} // namespace

TEST_F(ClassRegistryTest, BaseRegisteredAfterItsDerivedClassStillLinks)
{
    // Pairs are tried in both directions to catch a swapped comparison, and the last one has two
    // classes under NamedObject where neither derives from the other.
    struct Case
    {
        int derived, base;
        bool expected;
    } cases[] = {
        {ClassID_TestLateDerived, ClassID_TestBaseAsset, true},
        {ClassID_TestLateDerived, ClassID_NamedObject, true},
        {ClassID_TestLateDerived, ClassID_Object, true},
        {ClassID_TestBaseAsset, ClassID_TestLateDerived, false},
        {ClassID_Object, ClassID_EditorExtension, false},
        {ClassID_EditorExtension, ClassID_Object, true},
        {ClassID_TestFieldsObject, ClassID_TestBaseAsset, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;

    for (int id : std::initializer_list<int>{ClassID_Object, ClassID_EditorExtension, ClassID_NamedObject, ClassID_TestBaseAsset,
                   ClassID_TestLateDerived, ClassID_TestFieldsObject})
        EXPECT_TRUE(IsDerivedFromClassID(id, id)) << id;
    EXPECT_EQ(GetSuperClassID(ClassID_TestLateDerived), ClassID_TestBaseAsset);
    // Object and EditorExtension both give 0, so a 0 alone does not tell the root from a class
    // just below it.
    EXPECT_EQ(GetSuperClassID(ClassID_EditorExtension), 0);
    EXPECT_EQ(GetSuperClassID(ClassID_Object), 0);
}

TEST_F(ClassRegistryTest, NamesAndRecords)
{
    EXPECT_EQ(ClassNameToID("TestLateDerived"), ClassID_TestLateDerived);
    EXPECT_EQ(ClassNameToID("NamedObject"), ClassID_NamedObject);
    EXPECT_EQ(ClassNameToID("namedobject"), -1);
    EXPECT_EQ(ClassIDToName(ClassID_EditorExtension), "EditorExtension");
    // No class is registered as 77: the name lookup answers with an empty text and the record
    // lookup with null.
    EXPECT_EQ(ClassIDToName(77), "");
    EXPECT_EQ(FindClassRecord(77), nullptr);

    const RTTI* named = FindClassRecord(ClassID_NamedObject);
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(named->isAbstract);
    const RTTI* fields = FindClassRecord(ClassID_TestFieldsObject);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->size, static_cast<int>(sizeof(TestFieldsObject)));
    // Compares addresses, so the base link must lead to the very record that FindClassRecord
    // returns.
    EXPECT_EQ(fields->base, named);
}

TEST_F(ClassRegistryTest, FindAllDerivedClassesListsInAscendingIDs)
{
    std::vector<SInt32> all, concrete;
    FindAllDerivedClasses(ClassID_NamedObject, all, false);
    FindAllDerivedClasses(ClassID_NamedObject, concrete, true);
    // The list includes the starting class and indirect descendants. It goes by ID and not by
    // depth, so TestLateDerived comes before its own base, TestBaseAsset. The concrete list
    // differs only in leaving out the abstract NamedObject.
    EXPECT_EQ(all, (std::vector<SInt32>{ClassID_NamedObject, ClassID_TestLateDerived, ClassID_TestFieldsObject,
                                        ClassID_TestBaseAsset}));
    EXPECT_EQ(concrete,
              (std::vector<SInt32>{ClassID_TestLateDerived, ClassID_TestFieldsObject, ClassID_TestBaseAsset}));
}

// The callbacks add different amounts so that the sum shows which ran: 1 for the first, 10 for the
// second, 11 for both.
static int gCallbackLog = 0;
static void FirstInit() { gCallbackLog += 1; }
static void SecondInit() { gCallbackLog += 10; }

TEST_F(ClassRegistryTest, DuplicateClassIDIsReportedOnceAndTheSecondCallbacksWin)
{
    LogCapture log;
    RegisterClassCallbacks(150, &RegisterObjectClass, &FirstInit, nullptr);
    RegisterClassCallbacks(150, &RegisterObjectClass, &SecondInit, nullptr);
    // A count of one also proves that the first registration of 150 logged nothing.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "ClassID: 150 is already registered. ClassID's have to be unique");
    EXPECT_EQ(log.Messages()[0].mode, kFatalError);
    gCallbackLog = 0;
    InitializeAllClasses();
    EXPECT_EQ(gCallbackLog, 10);
    CleanupAllClasses();
}

TEST(ClassRegistryStartupTest, MaxClassIDTooSmallIsReportedAndZeroTakesTheLargest)
{
    LogCapture log;
    ResetClassRegistryForTests();
    // The limit must be at least the largest registered ID plus one, and 100 is too small for
    // TestBaseAsset, so initialising logs the failed condition.
    SetMaxClassID(100);
    RegisterClass_TestBaseAsset();
    InitializeClassRegistry();
    EXPECT_TRUE(log.Contains("ms_MaxClassID < (--gRTTI.end ())->first + 1"));

    // This time no maximum is set after the reset, so initialising derives it from the largest
    // registered ID.
    ResetClassRegistryForTests();
    RegisterClass_TestBaseAsset();
    InitializeClassRegistry();
    EXPECT_EQ(GetMaxClassID(), ClassID_TestBaseAsset + 1);
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_TestBaseAsset, ClassID_EditorExtension));
}

TEST(DynamicBitSetTest, HighestBit)
{
    struct Case
    {
        UInt32 x;
        // Zero has no set bit and gives -1. In 0x12345678 the top hex digit is 1 and covers bits
        // 28 to 31, so the answer is 28.
        int expected;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {0x10, 4}, {0x8000, 15}, {0x10000, 16}, {0x12345678, 28},
                 {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(HighestBit(c.x), c.expected) << std::hex << c.x;
}

TEST(DynamicBitSetTest, ResizeFillsNewBitsAndKeepsHighBitsClear)
{
    DynamicBitSet bits(5);
    bits.Set(1);
    // Only bits 5 to 39 take the fill value; bits 0 to 4 keep what they had, so bit 1 stays set
    // and bit 0 clear.
    bits.Resize(40, true);
    EXPECT_TRUE(bits.Test(1));
    EXPECT_FALSE(bits.Test(0));
    for (UInt32 n = 5; n < 40; ++n)
        EXPECT_TRUE(bits.Test(n)) << n;
    EXPECT_EQ(bits.GetWords()[1], 0xFFu); // bits 32..39 only

    // Word 0 held 0xFFFFFFE2 (bits 5 to 31 and bit 1). Shrinking to three bits must clear what
    // lies above bit 2, which leaves 0x2.
    bits.Resize(3, false);
    EXPECT_EQ(bits.GetWordCount(), 1u);
    EXPECT_EQ(bits.GetWords()[0], 0x2u);
    bits.Resize(0, false);
    EXPECT_EQ(bits.GetWordCount(), 0u);
}
