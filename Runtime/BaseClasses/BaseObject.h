#pragma once
// Object: the root of every engine object (game objects, components, assets,
// managers). An object carries its instance ID, the allocator that made it,
// a few flag bits and the binding to its script-side wrapper.
//
// Declaring an engine class takes three lines:
//
//   class Transform : public Component {
//       REGISTER_DERIVED_CLASS(Transform, Component)
//       DECLARE_OBJECT_SERIALIZE()
//   public:
//       Transform(BaseAllocator* allocator, ObjectCreationMode mode);
//       ...
//   };
//
// and in its .cpp, after the Transfer template (which transfers Super first):
//
//   IMPLEMENT_CLASS(Transform)
//   IMPLEMENT_OBJECT_SERIALIZE(Transform)
//
// The class then registers under ClassID_Transform with its base, name, size
// and factory, and its one Transfer routine runs under all four visitors.
#include <string>
#include <type_traits>

#include <new>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/BaseTypes.h"

class TypeTreeBuilder;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class RemapTransfer;
struct ManagedObject; // an object of the script runtime, opaque here

class Object
{
public:
    typedef Object ThisType;
    static constexpr int kClassID = ClassID_Object;
    static constexpr bool kIsAbstract = true;
    static const char* GetClassStringStatic() { return "Object"; }
    static void RegisterClass();

    // Counts the live objects whose class derives from the class ID, appending
    // them (in the live table's order) when a vector is given.
    static int FindAllDerivedObjects(int classID, std::vector<Object*>* result = nullptr);

    Object(BaseAllocator* allocator, ObjectCreationMode mode);
    // Removes the object from the live table and unbinds its wrapper.
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The object was loaded, created, copied (4) or activated (8).
    virtual void AwakeAfterLoad(int mode) {}
    // Work done on the loading thread for an object read there.
    virtual void AwakeOnLoadingThread() {}
    // Repairs the object's invariants after a load.
    virtual void CheckConsistency() {}
    // Sets the serialized fields to their defaults.
    virtual void Reset() {}
    // Reset using the object's surroundings.
    virtual void ResetWithContext() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    // Forgets what a copy must not share: clears the 4-bit flag field.
    virtual void ResetAfterCopy() { m_FlagField = 0; }
    // True: the unused-asset collection does not follow this object's references.
    virtual bool IgnoreInReferenceTracking() const { return false; }
    virtual int GetClassID() const { return ClassID_Object; }
    virtual void SetFlagBits(int value) { m_FlagField = value & 0xF; }
    virtual int GetMemorySize() const { return 0; }
    // Only the script behaviour class answers true.
    virtual bool IsScriptBehaviour() const { return false; }

    virtual void VirtualTransfer(TypeTreeBuilder&) {}
    virtual void VirtualTransfer(BinaryWriteTransfer&) {}
    // Entry for data in the other byte order; no class reads such data, so it keeps its state.
    virtual void VirtualTransferSwapped(BinaryReadTransfer&) {}
    virtual void VirtualTransfer(BinaryReadTransfer&) {}
    virtual void VirtualTransfer(RemapTransfer&) {}

    // Object has no serialized fields; classes transfer Super first.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    SInt32 GetInstanceID() const { return m_InstanceID; }
    // Used by creation and by the persistent manager's registration only.
    void SetInstanceID(SInt32 instanceID) { m_InstanceID = instanceID; }

    bool IsPersistent() const { return m_IsPersistent; }
    // The persistent manager is the only writer.
    void SetPersistentFlag(bool persistent) { m_IsPersistent = persistent; }

    // The 4-bit flag field. Its bit of value 4 protects the object from level
    // unloading and from the unused-asset collection.
    int GetFlagBits() const { return m_FlagField; }
    enum
    {
        kDontUnloadFlagBits = 4,
        kEngineOwnedFlagBits = 13, // objects the engine makes for its own use
    };
    bool IsProtectedFromUnloading() const { return (m_FlagField & kDontUnloadFlagBits) != 0; }

    // Eight bits owned by the unused-asset collection.
    int GetCollectorMarks() const { return m_CollectorMarks; }
    void SetCollectorMarks(int marks) { m_CollectorMarks = marks & 0xFF; }

    BaseAllocator* GetAllocator() const { return m_Allocator; }

    // Set for the game managers from their construction on, so that the
    // registry can list the live ones without a walk over every object.
    bool IsGameManagerObject() const { return m_IsGameManager; }

    const char* GetClassName() const;

    // Managed wrapper: the script-side object that stands for this one.
    UInt32 GetGCHandle() const { return m_GCHandle; }
    ManagedObject* GetManagedWrapper() const { return m_ManagedWrapper; }
    // Binds (strong, pinned handle) or, with null, unbinds the wrapper.
    void BindManagedWrapper(ManagedObject* wrapper);
    // Keeps only a weak handle that tracks resurrection; the wrapper field becomes null.
    void WeakenManagedWrapper();
    // Binds the weak handle's target strongly again; false when it was collected.
    bool StrengthenManagedWrapper();

protected:
    void MarkAsGameManager() { m_IsGameManager = 1; }

private:
    BaseAllocator* m_Allocator;
    SInt32 m_InstanceID;
    UInt16 m_IsPersistent : 1;
    UInt16 m_FlagField : 4;
    UInt16 m_CollectorMarks : 8;
    UInt16 m_IsGameManager : 1;
    UInt32 m_GCHandle;
    ManagedObject* m_ManagedWrapper;
};

// Creates an object by class ID through its class's factory. instanceID 0
// gives a new run-time ID; allocator null means the default allocator. Mode 0
// registers under the registry lock, mode 2 without it, mode 1 not at all
// (the loader registers later). Null for unknown or abstract classes.
Object* CreateObjectFromClassID(int classID, SInt32 instanceID, BaseAllocator* allocator, ObjectCreationMode mode);
// The same for a class record already looked up (FindClassRecord).
Object* CreateObjectFromClassRecord(const RTTI& record, SInt32 instanceID, BaseAllocator* allocator,
                                    ObjectCreationMode mode);
// Drops a persistent object's file mapping, then destroys it under the registry lock.
void DestroyObject(Object* object);
// Runs the destructor and frees the memory through the object's allocator; no lock.
void DeleteObjectWithAllocator(Object* object);

// Set while the physics delivers contact callbacks; immediate destruction is refused then.
void SetImmediateDestructionDisabled(bool disabled);
bool IsImmediateDestructionDisabled();

// Object::FindAllDerivedObjects by instance ID.
int FindObjectIDsOfClass(int classID, std::vector<SInt32>* result = nullptr);

inline bool IsObjectDerivedFrom(const Object* object, int classID)
{
    return IsDerivedFromClassID(object->GetClassID(), classID);
}

template<class T>
T* dynamic_zorva_cast(Object* object)
{
    if constexpr (std::is_same_v<T, Object>)
        return object;
    else
        return object != nullptr && IsObjectDerivedFrom(object, T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// ---------------------------------------------------------------------------
// Class declaration and implementation macros.

#define ZORVA_CLASS_COMMON(klass, base, abstract) \
public: \
    typedef klass ThisType; \
    typedef base Super; \
    static constexpr int kClassID = ClassID_##klass; \
    static constexpr bool kIsAbstract = abstract; \
    static const char* GetClassStringStatic() \
    { \
        return #klass; \
    } \
    int GetClassID() const override \
    { \
        return kClassID; \
    } \
    static void RegisterClass(); \
    static Object* Produce(BaseAllocator* allocator, ObjectCreationMode mode); \
\
private:

#define REGISTER_DERIVED_CLASS(klass, base) ZORVA_CLASS_COMMON(klass, base, false)
// Abstract in the registry: the factory makes nothing.
#define REGISTER_DERIVED_ABSTRACT_CLASS(klass, base) ZORVA_CLASS_COMMON(klass, base, true)

#define DECLARE_OBJECT_SERIALIZE() \
public: \
    template<class TransferFunction> \
    void Transfer(TransferFunction& transfer); \
    void VirtualTransfer(TypeTreeBuilder& transfer) override; \
    void VirtualTransfer(BinaryWriteTransfer& transfer) override; \
    void VirtualTransfer(BinaryReadTransfer& transfer) override; \
    void VirtualTransfer(RemapTransfer& transfer) override; \
\
private:

template<class T>
Object* ProduceObject(BaseAllocator* allocator, ObjectCreationMode mode)
{
    if constexpr (T::kIsAbstract)
        return nullptr;
    else
    {
        void* memory = allocator->Allocate(sizeof(T));
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(allocator, mode);
    }
}

// Registers the class's callbacks for the start-up list under RegisterClass_<klass>.
// initialize/cleanup: the class's initialisation and clean-up callbacks, or nullptr.
#define IMPLEMENT_CLASS_WITH_CALLBACKS(klass, initialize, cleanup) \
    static_assert(std::is_same_v<klass::ThisType, klass>, \
                  #klass " must name itself in REGISTER_DERIVED_CLASS"); \
    Object* klass::Produce(BaseAllocator* allocator, ObjectCreationMode mode) \
    { \
        return ProduceObject<klass>(allocator, mode); \
    } \
    void klass::RegisterClass() \
    { \
        RegisterClassWithBase(kClassID, Super::kClassID, &Super::RegisterClass, GetClassStringStatic(), \
                              sizeof(klass), &klass::Produce, kIsAbstract); \
    } \
    void RegisterClass_##klass() \
    { \
        RegisterClassCallbacks(klass::kClassID, &klass::RegisterClass, initialize, cleanup); \
    }

#define IMPLEMENT_CLASS(klass) IMPLEMENT_CLASS_WITH_CALLBACKS(klass, nullptr, nullptr)

// Instantiates the four visitor entry points from the class's Transfer. Under
// the type-tree builder the fields are wrapped in a "Base" node typed with
// the class's registered name. Include "Runtime/Serialize/TransferFunctions.h".
#define IMPLEMENT_OBJECT_SERIALIZE(klass) \
    static_assert(std::is_same_v<klass::ThisType, klass>, \
                  #klass " must name itself in REGISTER_DERIVED_CLASS"); \
    void klass::VirtualTransfer(TypeTreeBuilder& transfer) \
    { \
        transfer.BeginTypeTreeNode("Base", klass::GetClassStringStatic(), this, kNoTransferFlags); \
        Transfer(transfer); \
        transfer.EndTypeTreeNode(); \
    } \
    void klass::VirtualTransfer(BinaryWriteTransfer& transfer) \
    { \
        Transfer(transfer); \
    } \
    void klass::VirtualTransfer(BinaryReadTransfer& transfer) \
    { \
        Transfer(transfer); \
    } \
    void klass::VirtualTransfer(RemapTransfer& transfer) \
    { \
        Transfer(transfer); \
    }
