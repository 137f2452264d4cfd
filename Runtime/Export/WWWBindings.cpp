// Native bodies of ZorvaEngine.WWW. The managed object keeps the download's
// address in its first field and holds one reference on it.
#include <map>
#include <string>

#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The awake mode of objects made by code, as materials are.
const int kAwakeMadeByCode = 4;

// Returns a reference into the managed object, so that init and destroy can replace the stored
// pointer as well as read it. The null object is raised before its field is read.
WWW*& FieldOf(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullExceptionObject(nullptr);
    return ManagedFirstField<WWW*>(self);
}

// For members that need a live download; a field emptied by WWW_DestroyWWW raises here.
// WWW_get_error and WWW_DestroyWWW use FieldOf instead, because they accept a disposed object.
WWW& DownloadOf(MonoObject* self)
{
    WWW* download = FieldOf(self);
    if (download == nullptr)
        RaiseNullException("WWW class has already been disposed.");
    return *download;
}

// Logs an error rather than raising, and the caller then returns null to managed code.
bool IsCachedDownload(WWW& download)
{
    if (download.GetType() != WWW::kCachedDownload)
        return false;
    ErrorString("WWWCached data can only be accessed using the assetBundle property!");
    return true;
}

MonoClass* ByteClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    // Falls back to the runtime's own byte class when there is no manager or it has not filled in
    // its common classes.
    MonoClass* byteClass = manager != nullptr ? manager->GetCommonClasses().systemByte : nullptr;
    return byteClass != nullptr ? byteClass : mono_get_byte_class();
}
} // namespace

// Element 2k is a key and 2k + 1 its value; a trailing odd element is ignored.
std::map<std::string, std::string> HeadersFromFlattenedArray(MonoArray* headers)
{
    std::map<std::string, std::string> map;
    const int count = GetMonoArrayLengthOrZero(headers);
    // With 5 elements the pairs (0, 1) and (2, 3) are read and i = 4 stops the loop, since 5 < 5
    // fails. When a key occurs twice the later value replaces the earlier one.
    for (int i = 0; i + 1 < count; i += 2)
        map[MonoStringToStdString(mono_array_get(headers, MonoString*, i))] =
            MonoStringToStdString(mono_array_get(headers, MonoString*, i + 1));
    return map;
}

void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* iHeaders)
{
    WWW*& field = FieldOf(self);
    const std::map<std::string, std::string> headers = HeadersFromFlattenedArray(iHeaders);
    const UInt8* post = nullptr;
    // The length tells two cases apart that both have a null pointer: -1 means no post data was
    // given, 0 means an empty array was.
    int postLength = -1;
    if (postData != nullptr)
    {
        postLength = GetMonoArrayLength(postData);
        post = postLength > 0 ? reinterpret_cast<const UInt8*>(mono_array_addr_with_size(postData, 1, 0))
                              : nullptr;
    }
    // The converted url is a temporary that dies at the end of this statement, so the download
    // cannot keep the pointer without copying the text.
    WWW* download = new iPhoneWWW(MonoStringToStdString(url).c_str(), post, postLength, headers, false, 0);
    // The reference the managed object holds; WWW_DestroyWWW or a later init gives it back.
    download->Retain();
    // A second initialisation of the same object lets go of the first download.
    if (field != nullptr)
        field->Release();
    field = download;
}

void WWW_DestroyWWW(MonoObject* self, ScriptingBool cancel)
{
    WWW*& field = FieldOf(self);
    WWW* download = field;
    // A second destroy finds the field empty and does nothing, so the reference is released once.
    if (download == nullptr)
        return;
    // The field is cleared before the download is cancelled and released, so the object no longer
    // names it by the time it may be gone.
    field = nullptr;
    // Cancel comes before Release, because the release may drop the last reference.
    if (cancel)
        download->Cancel();
    download->Release();
}

ScriptingBool WWW_get_isDone(MonoObject* self)
{
    return DownloadOf(self).IsDone();
}

MonoString* WWW_get_error(MonoObject* self)
{
    // A disposed object does not raise here: it reports an error text, so a script can still ask
    // why the request ended.
    WWW* download = FieldOf(self);
    if (download == nullptr)
        return NewMonoStringOrEmpty("WWW request was cancelled");
    const char* error = download->GetError();
    // No error becomes a managed null, not an empty string.
    return error != nullptr ? NewMonoStringOrEmpty(error) : nullptr;
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW& download = DownloadOf(self);
    if (IsCachedDownload(download))
        return nullptr;
    // The policy is tested before completion, so a disallowed download raises even while it is
    // still running.
    if (download.GetSecurityPolicy() != WWW::kSecurityPolicyAllowed)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    // An unfinished download gives an array of length 0, not null; null is kept for cached
    // downloads.
    if (!download.IsDownloadingDone())
        return NewManagedArrayFromData(nullptr, 0, ByteClass());
    return NewManagedArrayFromData(download.GetData(), static_cast<int>(download.GetSize()), ByteClass());
}

MonoObject* WWW_get_texture(MonoObject* self)
{
    WWW& download = DownloadOf(self);
    if (IsCachedDownload(download))
        return nullptr;
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
    // The new texture is reset and awakened before any image goes into it, so an unfinished
    // download still returns a complete object.
    texture->Reset();
    texture->AwakeAfterLoad(kAwakeMadeByCode);
    if (download.IsDownloadingDone())
    {
        LoadImageIntoTexture(*texture, download.GetData(), download.GetSize());
        // Where WWW_get_bytes raises, this still returns the image but marks the texture
        // unreadable, so its pixels can be drawn and not read back. The mark follows the load that
        // fills them.
        if (download.GetSecurityPolicy() != WWW::kSecurityPolicyAllowed)
            texture->SetIsReadable(false);
    }
    return ScriptingWrapperFor(texture);
}

MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    const char* headers = DownloadOf(self).GetResponseHeaders();
    // Absent headers become an empty string, so managed code can parse the result without a null
    // test.
    return NewMonoStringOrEmpty(headers != nullptr ? headers : "");
}
