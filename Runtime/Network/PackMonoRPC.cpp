/*
 * Runs a script method by name with arguments decoded from a bit stream. InvokeRPCOnGameObject
 * walks the scripts of a game object, FindRPCMethod decides whether a script has a callable method
 * of that name, and UnpackAndInvokeRPC reads one value per parameter and calls it. The method's
 * own signature decides how the bits are read, so sender and receiver must agree on the
 * declaration. The parameter cache, the shared argument blocks and the string buffer are static
 * and unlocked, which ties this code to one thread.
 */
#include "Runtime/Network/PackMonoRPC.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/StringCompressor.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kLogFile = "Runtime/Network/PackMonoRPC";

// Ties the error to the view's instance ID, or to 0 when there is no view.
void ReportError(const std::string& message, const NetworkView* view)
{
    LogMessageString(message, 0, kLogFile, 0, kError, view ? view->GetInstanceID() : 0, 0);
}

const char* MethodClassName(MonoMethod* method)
{
    return mono_class_get_name(mono_method_get_class(method));
}

// Storage of one invocation's unboxed values: the first few bytes on the
// stack, the rest in 1024-byte blocks rewound when the invocation ends. The
// outermost invocation reuses one allocator's first block (main thread only);
// a nested one has its own.
BlockAllocator gSharedBlocks(1024);
// Claimed by the first storage that outgrows its inline bytes, not at the start of an invocation:
// if the outer call's arguments fit inline, a nested call may take the shared blocks.
bool gSharedBlocksInUse = false;

class ArgumentStorage
{
public:
    ArgumentStorage() = default;
    ~ArgumentStorage()
    {
        // Only the storage that claimed the shared blocks rewinds them; a nested one must leave
        // them alone, because the outer call's arguments still lie there.
        if (m_Blocks == &gSharedBlocks)
        {
            gSharedBlocks.Reset(true);
            gSharedBlocksInUse = false;
        }
    }
    // New hands out pointers into this object's own bytes, and a second owner would rewind the
    // shared blocks twice.
    ArgumentStorage(const ArgumentStorage&) = delete;
    ArgumentStorage& operator=(const ArgumentStorage&) = delete;

    // Copies the value bytewise and never runs a destructor, so T has to be plain data. The
    // pointer is good until this storage is destroyed, which must come after the invocation.
    template <class T> T* New(const T& value)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "values fit the inline bytes' alignment");
        // Rounds the offset up to T's alignment: with 5 bytes used, a 4-byte integer goes to (5 +
        // 3) & ~3 = 8.
        const size_t at = (m_Used + alignof(T) - 1) & ~(alignof(T) - 1);
        void* slot;
        // A value that doesn't fit leaves m_Used as it was, so a smaller one may still go inline
        // later. At offset 120 a 12-byte vector goes to the blocks, and a following 4-byte integer
        // still fits.
        if (at + sizeof(T) <= sizeof(m_Inline))
        {
            slot = m_Inline + at;
            m_Used = at + sizeof(T);
        }
        else
            slot = Blocks().Allocate(sizeof(T), alignof(T));
        std::memcpy(slot, &value, sizeof(T));
        return static_cast<T*>(slot);
    }

private:
    BlockAllocator& Blocks()
    {
        // The choice is made once, on the first overflow, and holds for the life of this storage.
        if (m_Blocks == nullptr)
        {
            if (!gSharedBlocksInUse)
            {
                gSharedBlocksInUse = true;
                m_Blocks = &gSharedBlocks;
            }
            else
            {
                m_Own = std::make_unique<BlockAllocator>(1024);
                m_Blocks = m_Own.get();
            }
        }
        return *m_Blocks;
    }

    // Aligned for the strictest standard type, so an aligned offset is also an aligned address.
    alignas(std::max_align_t) unsigned char m_Inline[128];
    size_t m_Used = 0;
    BlockAllocator* m_Blocks = nullptr;
    std::unique_ptr<BlockAllocator> m_Own;
};

// A parameter's type code and, for value types and arrays, its class (an
// array's element class).
struct RPCParameter
{
    int code;
    MonoClass* klass;
};

// The parameters of a method, read from its signature once: methods live as
// long as the process (the script domain is never unloaded). Main thread.
const std::vector<RPCParameter>& ParametersOf(MonoMethod* method)
{
    // Calls usually repeat one method: the last one answered is checked first.
    // Entries of an unordered map keep their addresses.
    static std::unordered_map<MonoMethod*, std::vector<RPCParameter>> known;
    static MonoMethod* lastMethod = nullptr;
    // Set together with lastMethod, and stays valid because nothing is ever erased from the map.
    static const std::vector<RPCParameter>* lastParameters = nullptr;
    if (method == lastMethod)
        return *lastParameters;
    auto found = known.find(method);
    if (found != known.end())
    {
        lastMethod = method;
        lastParameters = &found->second;
        return found->second;
    }
    std::vector<RPCParameter> parameters;
    MonoMethodSignature* signature = mono_method_signature(method);
    // Mono keeps its position in this pointer: it starts as null, and the call returns null after
    // the last parameter.
    void* iterator = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
    {
        const int code = mono_type_get_type(type);
        MonoClass* klass = nullptr;
        // For the simple types the code alone picks the decoder; a value type or an array also
        // needs its class, which is later compared with the common scripting classes.
        if (code == MONO_TYPE_VALUETYPE)
            klass = mono_class_from_mono_type(type);
        else if (code == MONO_TYPE_SZARRAY)
            klass = mono_class_get_element_class(mono_class_from_mono_type(type));
        parameters.push_back({code, klass});
    }
    const std::vector<RPCParameter>& stored = known.emplace(method, std::move(parameters)).first->second;
    lastMethod = method;
    lastParameters = &stored;
    return stored;
}

// The managed form of the call's information: 24 bytes.
struct ManagedMessageInfo
{
    double timestamp;
    SInt32 sender;
    UInt32 viewID[3];
};
// The bytes are handed to the runtime as the managed struct itself, so the sizes 8 + 4 + 12 must
// add up with no padding.
static_assert(sizeof(ManagedMessageInfo) == 24, "the managed NetworkMessageInfo takes 24 bytes");
} // namespace

// Returns 1 with *method set, 0 when the script simply has no such method, and -1 after logging an
// error. *method is written only for 1. The caller goes on to the next script on 0 and gives up on
// -1.
int FindRPCMethod(Object* component, const char* name, MonoMethod** method, NetworkView* view)
{
    MonoBehaviour* behaviour = dynamic_zorva_cast<MonoBehaviour>(component);
    if (behaviour == nullptr)
    {
        ReportError("RPC call failed because the observed object is not a script.", view);
        return -1;
    }
    MonoMethod* found = behaviour->FindMethod(name);
    if (found == nullptr)
    {
        // A live instance proves that the script loaded, so the method is merely absent and
        // another script may have it. Without an instance nothing can be said about its methods.
        if (behaviour->GetInstance() != nullptr)
            return 0;
        ReportError(FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name),
                    view);
        return -1;
    }
    MonoClass* rpcAttribute = GetMonoManager().GetCommonClasses().rpc;
    bool marked = false;
    // Mono gives null for a method without custom attributes, which leaves it unmarked and
    // refused. The attribute keeps remote peers from calling ordinary methods by name.
    if (MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(found))
    {
        marked = rpcAttribute != nullptr && mono_custom_attrs_has_attr(attributes, rpcAttribute);
        mono_custom_attrs_free(attributes);
    }
    if (!marked)
    {
        ReportError(FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. "
                                 "You need to add the RPC attribute in front of the function declaration",
                                 name, MethodClassName(found)),
                    view);
        return -1;
    }
    *method = found;
    return 1;
}

// Returns true only if the method ran without an exception. A parameter mismatch and a thrown
// exception are both logged here and give false.
bool UnpackAndInvokeRPC(MonoBehaviour& behaviour, MonoMethod* method, RakNet::BitStream& reader,
                        const RakNet::SystemAddress& sender, UInt64 timestamp, const NetworkViewID& viewID,
                        NetworkView* view)
{
    const CommonScriptingClasses& classes = GetMonoManager().GetCommonClasses();
    const std::vector<RPCParameter>& parameters = ParametersOf(method);
    const UInt32 count = static_cast<UInt32>(parameters.size());
    // One pointer a parameter: on the stack for the usual few.
    // Every slot used is written before the call.
    void* inlineArguments[16];
    std::vector<void*> manyArguments(count > 16 ? count : 0, nullptr);
    void** arguments = count > 16 ? manyArguments.data() : inlineArguments;
    ArgumentStorage storage;
    StatePacker packer(reader, true);
    bool refused = false;

    for (UInt32 i = 0; i < count && !refused; ++i)
    {
        // mono_runtime_invoke wants a pointer to the raw value for a value type but the object
        // itself for a reference type. Numbers and structs therefore go through storage, while
        // arrays and strings are put in the slot directly.
        const RPCParameter& parameter = parameters[i];
        switch (parameter.code)
        {
        case MONO_TYPE_BOOLEAN:
        {
            bool value = false;
            packer.Serialize(value);
            // A managed bool is one byte, so the value is stored as exactly 0 or 1.
            arguments[i] = storage.New<UInt8>(value ? 1 : 0);
            break;
        }
        case MONO_TYPE_I4:
        {
            SInt32 value = 0;
            packer.Serialize(value);
            arguments[i] = storage.New(value);
            break;
        }
        case MONO_TYPE_R4:
        {
            float value = 0.0f;
            packer.Serialize(value, 0.0f);
            arguments[i] = storage.New(value);
            break;
        }
        case MONO_TYPE_VALUETYPE:
        {
            MonoClass* klass = parameter.klass;
            if (klass == classes.networkPlayer)
            {
                SInt32 value = 0;
                packer.Serialize(value);
                arguments[i] = storage.New(value);
            }
            else if (klass == classes.networkViewID)
            {
                NetworkViewID value;
                packer.Serialize(value);
                arguments[i] = storage.New(value);
            }
            else if (klass == classes.vector3)
            {
                Vector3f value;
                packer.Serialize(value, 0.0f);
                arguments[i] = storage.New(value);
            }
            else if (klass == classes.quaternion)
            {
                Quaternionf value;
                packer.Serialize(value, 0.0f);
                arguments[i] = storage.New(value);
            }
            else if (klass == classes.networkMessageInfo)
            {
                // Takes no bits from the stream: it is filled from this call's own time, sender
                // and view ID, so the parameter may stand anywhere in the declaration.
                ManagedMessageInfo info;
                info.timestamp = RakTimeToSeconds(timestamp);
                NetworkManager* manager = GetNetworkManagerPtr();
                info.sender = manager ? manager->FindPlayerID(sender) : -1;
                info.viewID[0] = viewID.GetLevelPrefix();
                info.viewID[1] = viewID.GetIndex();
                info.viewID[2] = viewID.GetType();
                arguments[i] = storage.New(info);
            }
            else
                refused = true;
            break;
        }
        case MONO_TYPE_SZARRAY:
        {
            if (parameter.klass != classes.systemByte)
            {
                refused = true;
                break;
            }
            SInt32 length = 0;
            packer.Serialize(length);
            // The length must fit the bytes left before the managed array is made.
            if (!packer.IsReadOK() || length < 0 || static_cast<size_t>(length) > reader.GetNumberOfUnreadBits() / 8)
            {
                refused = true;
                break;
            }
            MonoArray* array = mono_array_new(mono_domain_get(), classes.systemByte, length);
            // An empty array has no first element to address; the method still gets an array of
            // length 0, not null.
            if (length > 0)
                packer.Serialize(mono_array_addr_with_size(array, 1, 0), static_cast<UInt32>(length));
            arguments[i] = array;
            break;
        }
        case MONO_TYPE_STRING:
        {
            // A string that cannot be decoded is passed as null; it is no mismatch.
            MonoString* text = nullptr;
            ReadCompressedRPCString(reader, &text);
            arguments[i] = text;
            break;
        }
        default:
            refused = true;
            break;
        }
    }
    // Packer failures are mostly checked here, once for all parameters. Slots left unset by a
    // refusal are never used, because this returns before the call.
    if (refused || !packer.IsReadOK())
    {
        ReportError(FormatString("Failed to invoke arriving RPC method because the parameters didn't match the function "
                                 "declaration. '%s' of '%s'.",
                                 mono_method_get_name(method), MethodClassName(method)),
                    view);
        return false;
    }
    // Passing a place for the exception makes Mono hand it back here, so a throwing script doesn't
    // unwind through native code.
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, behaviour.GetInstance(), arguments, &exception);
    if (exception != nullptr)
    {
        LogMonoException(reinterpret_cast<MonoException*>(exception), behaviour.GetInstanceID(), "");
        return false;
    }
    // A void method gives null; any other result goes to the behaviour, which may run it as a
    // coroutine.
    if (result != nullptr)
        behaviour.StartCoroutineFromResult(method, result);
    return true;
}

// Tries the scripts in component order and stops at the first that runs the method without
// failing. After a mismatch or an exception the next script with that method gets its turn.
void InvokeRPCOnGameObject(Zorva::GameObject& gameObject, const char* name, RakNet::BitStream& reader,
                           const RakNet::SystemAddress& sender, const NetworkViewID& viewID, UInt64 timestamp,
                           NetworkView* view)
{
    const size_t start = reader.GetReadOffset();
    bool found = false;
    // The count is read again on each pass, since an invoked script may have changed the
    // components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID_MonoBehaviour)
            continue;
        Object* component = gameObject.GetComponentAtIndex(i);
        MonoMethod* method = nullptr;
        const int outcome = FindRPCMethod(component, name, &method, view);
        if (outcome == 0)
            continue;
        // FindRPCMethod has already logged the reason, so no second error is added.
        if (outcome < 0)
            return;
        // Set before the attempt, so a failed call isn't also reported as a missing function.
        found = true;
        // An earlier failed attempt may have consumed part of the arguments, so each one starts
        // from the same bit.
        reader.SetReadOffset(start);
        if (UnpackAndInvokeRPC(*static_cast<MonoBehaviour*>(component), method, reader, sender, timestamp, viewID,
                               view))
            return;
    }
    if (!found)
        ReportError(FormatString("RPC call failed because the function '%s' does not exist in any script attached "
                                 "to'%s'",
                                 name, gameObject.GetName()),
                    view);
}

// Gives false and a null string when decoding fails. On success *result is a managed string, empty
// if Mono could not make one from the text.
bool ReadCompressedRPCString(RakNet::BitStream& reader, MonoString** result)
{
    // Shared by all calls and overwritten by the next; mono_string_new copies the text out before
    // this returns.
    static char buffer[kMaximumRPCStringLength];
    *result = nullptr;
    if (!RakNet::StringCompressor::Instance()->DecodeString(buffer, kMaximumRPCStringLength, &reader, 0))
        return false;
    MonoString* text = mono_string_new(mono_domain_get(), buffer);
    *result = text != nullptr ? text : mono_string_empty(mono_domain_get());
    return true;
}
