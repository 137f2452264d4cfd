#pragma once
// Ready-made assets found by name.
//
// BuiltinResourceManager knows the objects of the built-in resources file
// under a file-style name and a class ("Cube.fbx" as a Mesh, "Arial.ttf" as a
// Font, a Material or a Texture2D) and loads them on demand. ResourceManager
// (a global manager stored in "mainData") maps lower-case asset paths to the
// objects scripts load by path.
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

class BuiltinResourceManager
{
public:
    struct Entry
    {
        const char* name;
        SInt32 classID;
        SInt32 pathID;
        SInt32 instanceID;
    };

    // Fills the table once; each entry gets the instance ID the persistent
    // manager gives to (resource file path, path ID).
    void Initialize();
    // The object of that exact class and name; none when the pair is not in
    // the table, and none with an error when its object cannot be loaded as that class.
    Object* GetResource(int classID, const std::string& name);
    bool IsReady() const { return m_Ready; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

    // The file the built-in resources are read from.
    static constexpr const char* kResourceFilePath = "Library/zorva default resources";

private:
    std::vector<Entry> m_Entries;
    bool m_Ready = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();

class ResourceManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::multimap<std::string, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}

    // The entries whose key is the path in lower case.
    Range GetPathRange(const std::string& path) const;
    // Assets reachable only through the container may be unloaded and loaded again.
    bool IgnoreInReferenceTracking() const override { return true; }

    Container m_Container;
};

ResourceManager* GetResourceManager();
