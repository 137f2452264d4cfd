/*
 * Runs the real start-up registration from an emptied registry and checks the result: the ID
 * limit, records, derivation, abstract flags and lookup by name. The order of the first four calls
 * matters, since the queries depend on the finished registry.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"

TEST(RegisterAllClassesTest, BuildsTheRegistryWithItsBases)
{
    ResetClassRegistryForTests();
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    InitializeClassRegistry();
    EXPECT_EQ(GetMaxClassID(), kBuildMaxClassID);
    // Object and GlobalGameManager have no call of their own in RegisterAllClasses, so finding
    // them shows that bases get records through their derived classes.
    for (int id : {int(ClassID_Object), int(ClassID_GameManager), int(ClassID_LevelGameManager),
                   int(ClassID_EditorExtension), int(ClassID_NamedObject), int(ClassID_GameObject),
                   int(ClassID_Transform), int(ClassID_Behaviour), int(ClassID_GlobalGameManager),
                   int(ClassID_TagManager), int(ClassID_HingeJoint), int(ClassID_AudioBehaviour)})
        EXPECT_NE(FindClassRecord(id), nullptr) << id;
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_LevelGameManager, ClassID_GameManager));
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_NamedObject, ClassID_Object));
    // The negative case: a derivation test that answered yes to everything would pass the other
    // checks.
    EXPECT_FALSE(IsDerivedFromClassID(ClassID_NamedObject, ClassID_GameManager));
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_HingeJoint, ClassID_Joint));
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_AudioSource, ClassID_Behaviour));
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_TagManager, ClassID_GlobalGameManager));
    EXPECT_TRUE(FindClassRecord(ClassID_Joint)->isAbstract);
    // The settings and service managers, each under its registered name.
    for (const char* name : {"TimeManager", "InputManager", "QualitySettings", "DelayedCallManager",
                             "PlayerSettings", "BuildSettings", "NetworkManager"})
    {
        // Going from name to ID to record also catches a class registered under a wrong name,
        // which a lookup by ID constant would miss.
        const int id = ClassNameToID(name);
        EXPECT_TRUE(IsDerivedFromClassID(id, ClassID_GlobalGameManager)) << name;
        EXPECT_FALSE(FindClassRecord(id)->isAbstract) << name;
    }
    EXPECT_EQ(ClassNameToID("TimeManager"), int(ClassID_TimeManager));
    EXPECT_EQ(ClassNameToID("DelayedCallManager"), int(ClassID_DelayedCallManager));
    // A class absent from the list has no record and cannot be created.
    EXPECT_EQ(FindClassRecord(7), nullptr);
    EXPECT_EQ(CreateObjectFromClassID(7, 0, nullptr, kCreateObjectDefault), nullptr);
}
