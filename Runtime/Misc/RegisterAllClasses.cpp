#include "Runtime/Misc/RegisterAllClasses.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ClassIDs.h"

// Each class's registration function, defined next to the class by IMPLEMENT_CLASS.
void RegisterClass_LevelGameManager();
void RegisterClass_GameManager();
void RegisterClass_EditorExtension();
void RegisterClass_NamedObject();
void RegisterClass_ResourceManager();
void RegisterClass_AssetBundle();

void RegisterAllClasses()
{
    SetMaxClassID(kBuildMaxClassID);
    // The build's order. Classes whose subsystems have not landed yet are
    // added here, in their place in this order, as they arrive; Object and
    // GlobalGameManager get their records as bases of the others.
    RegisterClass_LevelGameManager(); // 3
    RegisterClass_GameManager();      // 9
    RegisterClass_EditorExtension();  // 18
    RegisterClass_NamedObject();      // 130
    RegisterClass_ResourceManager(); // 147
    RegisterClass_AssetBundle(); // 142
}
