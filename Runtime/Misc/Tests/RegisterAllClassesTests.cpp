/*
 * Rebuilds the class registry from the full registration list and checks that lookup, ancestry and
 * creation by class ID agree with it.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/RegisterAllClasses.h"

TEST(RegisterAllClassesTest, BuildsTheRegistryWithItsBases)
{
    // Reset comes first so that classes registered by other tests in the same process cannot
    // satisfy the lookups below.
    ResetClassRegistryForTests();
    RegisterAllClasses();
    InitializeClassRegistry();
    EXPECT_EQ(GetMaxClassID(), kBuildMaxClassID);
    for (int id : {int(ClassID_Object), int(ClassID_GameManager), int(ClassID_LevelGameManager),
                   int(ClassID_EditorExtension), int(ClassID_NamedObject)})
        EXPECT_NE(FindClassRecord(id), nullptr) << id;
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_LevelGameManager, ClassID_GameManager));
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_NamedObject, ClassID_Object));
    // Ancestry has to be false across branches too.
    EXPECT_FALSE(IsDerivedFromClassID(ClassID_NamedObject, ClassID_GameManager));
    // A class absent from the list has no record and cannot be created.
    EXPECT_EQ(FindClassRecord(ClassID_Transform), nullptr);
    EXPECT_EQ(CreateObjectFromClassID(ClassID_Transform, 0, nullptr, kCreateObjectDefault), nullptr);
}
