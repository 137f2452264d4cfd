/*
 * Gives controls the same IDs on each pass: after a reset, requests search forward from the index
 * for their hint and reuse its ID, or append a new one.
 */
#include "Runtime/Mono/GUIIDList.h"

#include <cstdlib>
#include <type_traits>

namespace
{
int gNextControlID = 1;
}

// A behaviour keeps its list in four zeroed words of its GUI state.
static_assert(sizeof(GUIIDList) <= 4 * sizeof(void*), "the ID list fits the behaviour's GUI state");
static_assert(std::is_trivially_copyable_v<GUIIDList>, "zeroed storage is an empty ID list");

void ResetGUIIDList(GUIIDList& list)
{
    list.index = 0;
}

int CalculateNextFromHintList(GUIIDList& list, int hint)
{
    // Starting at the index keeps equal hints apart: with (5,1) and (5,2) stored, two requests for
    // 5 give 1, then 2.
    for (int i = list.index; i < list.count; ++i)
    {
        if (list.entries[i].hint != hint)
            continue;
        list.index = i + 1;
        if (list.entries[i].id != 0)
            return list.entries[i].id;
        break;
    }
    if (list.count == list.capacity)
    {
        const int capacity = list.capacity == 0 ? 16 : list.capacity * 2;
        void* grown = std::realloc(list.entries, sizeof(GUIIDList::Entry) * capacity);
        // The old array stays valid; 0 means no ID.
        if (grown == nullptr)
            return 0;
        list.entries = static_cast<GUIIDList::Entry*>(grown);
        list.capacity = capacity;
    }
    const int id = gNextControlID++;
    list.entries[list.count++] = GUIIDList::Entry{hint, id};
    // Entries passed over are out of reach until the next reset.
    list.index = list.count;
    return id;
}

void SkipToControlID(GUIIDList& list, int id)
{
    for (int i = list.index; i < list.count; ++i)
        if (list.entries[i].id == id)
        {
            // Not one further, so that the next request can return this ID.
            list.index = i;
            return;
        }
}

void ReleaseGUIIDList(GUIIDList& list)
{
    std::free(list.entries);
    list = GUIIDList{};
}

int PeekNextGUIControlID()
{
    return gNextControlID;
}
