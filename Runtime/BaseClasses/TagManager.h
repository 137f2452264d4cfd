#pragma once
// The tag manager (global manager slot 2) carries the game's user tags and
// layer names in its serialized data. It holds no state: reading it resets the
// tag and layer tables to the built-in ones and adds the user tags (numbered
// from 20000 in list order) and the names of layers 8 to 31; the names read for
// layers 0 to 7 are ignored. Writing it produces the current tables.
#include "Runtime/BaseClasses/GameManager.h"

class TagManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TagManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

// Null until the manager exists.
TagManager* GetTagManager();
