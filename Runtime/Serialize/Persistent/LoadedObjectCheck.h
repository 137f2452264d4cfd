#pragma once
// The check of game objects and components just read from files, made before
// any of them wakes. They refer to each other through words resolved on first
// use, and everything that meets them (their own awakening, renderers,
// cameras, scripts, destruction) takes for granted that the words agree:
// every component is listed once, by the game object it names (a script's
// data object, a MonoBehaviour that names no game object at all, belongs to
// none), and a game object lists one Transform; a Transform's father lists it
// among its children, each child it lists names it as the father, and no
// Transform is its own ancestor.
//
// What does not agree is mended where dropping an entry is enough (an entry
// of a component list or of a children list that names what is not its own,
// or names it twice; a second Transform, or one that does not load), else
// refused: logged with the object and its file,
// taken out of the live registry and its file's mapping at once, so that no
// look-up or load finds it again, and freed only once the outermost load
// under way ends, so that no resolution in progress is left holding freed
// memory. A refused game object takes its own components with it; a refused
// Transform takes its game object. Main thread.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class Object;
namespace Zorva
{
class Component;
}

// The Transform hierarchy lives above this library: the check reads and mends
// a Transform's links through these, which the Transform code installs.
// Nothing is resolved: the words are read as the file left them.
struct LoadedTransformLinks
{
    SInt32 (*fatherID)(Zorva::Component& transform); // 0 for a root
    size_t (*childCount)(Zorva::Component& transform);
    SInt32 (*childID)(Zorva::Component& transform, size_t index);
    void (*eraseChild)(Zorva::Component& transform, size_t index);
};
void SetLoadedTransformLinks(const LoadedTransformLinks& links);

// A load under way on this thread (an on-demand load, an integration, an
// awakening of loaded objects): what is refused meanwhile is freed when the
// outermost one ends.
class LoadUnderWay
{
public:
    LoadUnderWay();
    ~LoadUnderWay();
    LoadUnderWay(const LoadUnderWay&) = delete;
    LoadUnderWay& operator=(const LoadUnderWay&) = delete;
};

struct LoadedObject
{
    SInt32 instanceID;
    SInt32 classID;
    Object* registered; // registered under the ID; null: looked up by it
};

// The game objects and components of one batch, by ascending instance ID,
// none awakened (those that are not live are passed over). fileOf(instanceID) names an object's
// file for the log; it is asked only when something is logged. Kept entries
// whose objects are of the batch are left resolved (as their first use would
// leave them). True when something was refused (its registry entry erased).
bool CheckLoadedBatch(const LoadedObject* objects, size_t count,
                      const std::function<std::string(SInt32 instanceID)>& fileOf);

// One object loaded alone (it and whatever its check loads on demand are
// checked the same way); false when it was refused.
bool CheckLoadedObject(Object& object, const std::function<std::string()>& fileName);

// A game object or component loaded on demand while a game object's
// component list is being checked (alone or in a batch) wakes only once the
// outermost such check is over, so that its awakening meets no entry that is
// still to be checked: true when its awakening was put off so. A component
// whose game object has by then dropped its entry is refused instead of woken.
bool PutOffAwakening(Object& object, int awakeMode, const std::function<std::string()>& fileName);
