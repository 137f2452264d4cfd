#pragma once
// A behaviour's control-ID list: (hint, control ID) pairs and a current index,
// kept in four words of the behaviour's GUI state (zeroed storage is an empty
// list). The process-wide counter hands out new control IDs.
struct GUIIDList
{
    struct Entry
    {
        int hint;
        int id;
    };
    Entry* entries;
    int count;
    int capacity;
    int index;
};
void ResetGUIIDList(GUIIDList& list);
int CalculateNextFromHintList(GUIIDList& list, int hint);
void SkipToControlID(GUIIDList& list, int id);
// Frees the entries; the list is empty afterwards.
void ReleaseGUIIDList(GUIIDList& list);
// The next ID the counter gives.
int PeekNextGUIControlID();
