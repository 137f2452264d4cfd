// The WWW bindings: request headers from the scripts' flattened array, the
// response-header text and the charset of the content type as the managed
// side reads them, and a disposed download.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Reads Message through the getter of the base exception class. mono_runtime_invoke does no
// virtual dispatch, so a class that overrides Message still reports the text the base getter
// returns.
std::string ExceptionMessage(MonoObject* exception)
{
    MonoMethod* getter = mono_property_get_get_method(
        mono_class_get_property_from_name(mono_get_exception_class(), "Message"));
    return MonoStringToStdString(
        reinterpret_cast<MonoString*>(mono_runtime_invoke(getter, exception, nullptr, nullptr)));
}
} // namespace

class ApplicationWWWTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
        m_WWW = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "WWW");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_WWW
        // without checking it again.
        ASSERT_NE(m_WWW, nullptr);
    }

    // Finds the WWW method by name and parameter count. A static method takes a null self. A null
    // return can mean a missing method, a raised exception or a managed null, so callers look at
    // the exception as well as the result.
    MonoObject* Invoke(const char* method, int count, void** arguments, MonoObject* self,
                       MonoObject** exception)
    {
        MonoMethod* found = mono_class_get_method_from_name(m_WWW, method, count);
        // This check is not fatal, because a function that returns a value cannot use ASSERT; the
        // null test on return keeps a missing method from being invoked.
        EXPECT_NE(found, nullptr) << method;
        *exception = nullptr;
        return found != nullptr ? mono_runtime_invoke(found, self, arguments, exception) : nullptr;
    }

    MonoClass* m_WWW = nullptr;
};

// Elements pair up as key then value, so three elements give one header and the third is dropped.
// The single "Accept" has no value to pair with and gives an empty map.
TEST_F(ApplicationWWWTest, FlattenedHeadersPairUpAndDropATrailingKey)
{
    const struct
    {
        std::vector<const char*> elements;
        std::map<std::string, std::string> headers;
    } cases[] = {
        {{}, {}},
        {{"Accept"}, {}},
        {{"Accept", "text/plain"}, {{"Accept", "text/plain"}}},
        {{"Accept", "text/plain", "X-Trailing"}, {{"Accept", "text/plain"}}},
        {{"A", "1", "B", "2"}, {{"A", "1"}, {"B", "2"}}},
    };
    for (const auto& c : cases)
    {
        // The first case builds an array of length zero, which is a different input from the null
        // array passed after the loop.
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), c.elements.size());
        for (size_t i = 0; i < c.elements.size(); ++i)
            mono_array_setref(array, i, NewMonoStringOrEmpty(c.elements[i]));
        EXPECT_EQ(HeadersFromFlattenedArray(array), c.headers) << c.elements.size() << " elements";
    }
    EXPECT_TRUE(HeadersFromFlattenedArray(nullptr).empty());
}

TEST_F(ApplicationWWWTest, ResponseHeadersKeepTheWholeValue)
{
    // Six lines, of which five hold a colon. The Location value has colons of its own, so the
    // split has to be at the first one. X-Spaced ends in a bare line feed and starts with two
    // spaces, of which one is removed and one stays in the value.
    const char* text = "Content-Type: text/html; charset=utf-8\r\n"
                       "Location: http://example.com:8080/a\r\n"
                       "x-compact:value\r\n"
                       "X-Spaced:  two\n"
                       "Empty: \r\n"
                       "no separator here\r\n";
    void* arguments[] = {NewMonoStringOrEmpty(text)};
    MonoObject* exception = nullptr;
    MonoObject* table = Invoke("ParseHTTPHeaderString", 1, arguments, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(table, nullptr);
    // The methods are looked up on the class of the returned object, so the test does not name the
    // dictionary type.
    MonoMethod* tryGet = mono_class_get_method_from_name(mono_object_get_class(table), "TryGetValue", 2);
    MonoProperty* countProperty = mono_class_get_property_from_name(mono_object_get_class(table), "Count");
    MonoObject* count =
        mono_runtime_invoke(mono_property_get_get_method(countProperty), table, nullptr, nullptr);
    // The line without a separator adds no entry: six lines in, five headers out.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(count)), 5);

    // The keys are asked for in upper case although the text has them in mixed and lower case.
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {
        {"CONTENT-TYPE", "text/html; charset=utf-8"},
        {"LOCATION", "http://example.com:8080/a"},
        {"X-COMPACT", "value"},
        {"X-SPACED", " two"},
        {"EMPTY", ""},
    };
    for (const auto& c : cases)
    {
        MonoString* value = nullptr;
        // The key is passed as the string object itself, while the out parameter takes the address
        // of a MonoString pointer that the call fills in.
        void* lookup[] = {NewMonoStringOrEmpty(c.key), &value};
        MonoObject* found = mono_runtime_invoke(tryGet, table, lookup, nullptr);
        ASSERT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(found))) << c.key;
        EXPECT_EQ(MonoStringToStdString(value), c.value) << c.key;
    }

    // A null text is refused with an exception, unlike a line without a colon, which is skipped.
    void* none[] = {nullptr};
    Invoke("ParseHTTPHeaderString", 1, none, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(GetManagedClassName(mono_object_get_class(exception)), "ArgumentException");
}

// A missing header, a missing charset, an empty one and an unknown one all end in utf-8. A charset
// is found whatever the case of its name, with or without quotes, and also after another parameter
// such as format=flowed.
TEST_F(ApplicationWWWTest, TextIsDecodedWithTheContentTypesCharset)
{
    const struct
    {
        const char* contentType; // null: no such header
        const char* encoding;
    } cases[] = {
        {nullptr, "utf-8"},
        {"text/html", "utf-8"},
        {"text/html; charset=ISO-8859-1", "iso-8859-1"},
        {"text/plain;CHARSET=\"utf-16\"", "utf-16"},
        {"text/plain; format=flowed; charset=us-ascii", "us-ascii"},
        {"text/html; charset=no-such-charset", "utf-8"},
        {"text/html; charset=", "utf-8"},
    };
    for (const auto& c : cases)
    {
        void* arguments[] = {c.contentType ? NewMonoStringOrEmpty(c.contentType) : nullptr};
        MonoObject* exception = nullptr;
        MonoObject* encoding = Invoke("EncodingForContentType", 1, arguments, nullptr, &exception);
        ASSERT_EQ(exception, nullptr) << (c.contentType ? c.contentType : "null");
        MonoProperty* webName = mono_class_get_property_from_name(mono_object_get_class(encoding), "WebName");
        // The returned object is of a class derived from Encoding, which declares WebName. If the
        // first lookup finds nothing, the walk goes up through the parents and stops at the first
        // class that has the property, or at the root with webName still null.
        for (MonoClass* walk = mono_object_get_class(encoding); webName == nullptr && walk != nullptr;
             walk = mono_class_get_parent(walk))
            webName = mono_class_get_property_from_name(walk, "WebName");
        ASSERT_NE(webName, nullptr);
        MonoObject* name =
            mono_runtime_invoke(mono_property_get_get_method(webName), encoding, nullptr, nullptr);
        EXPECT_EQ(MonoStringToStdString(reinterpret_cast<MonoString*>(name)), c.encoding)
            << (c.contentType ? c.contentType : "null");
    }
}

TEST_F(ApplicationWWWTest, ADisposedDownloadRaisesExceptForItsError)
{
    // mono_object_new allocates the object without running a constructor, so its fields are zero
    // and no download was ever started for it. The getters treat this state as disposed.
    MonoObject* disposed = mono_object_new(mono_domain_get(), m_WWW);
    for (const char* getter : {"get_isDone", "get_bytes", "get_texture", "get_responseHeadersString"})
    {
        MonoObject* exception = nullptr;
        Invoke(getter, 0, nullptr, disposed, &exception);
        ASSERT_NE(exception, nullptr) << getter;
        EXPECT_EQ(GetManagedClassName(mono_object_get_class(exception)), "NullReferenceException") << getter;
        EXPECT_EQ(ExceptionMessage(exception), "WWW class has already been disposed.") << getter;
    }
    MonoObject* exception = nullptr;
    // The error getter answers with a text instead of raising, so a script can still ask why there
    // is no result.
    MonoObject* error = Invoke("get_error", 0, nullptr, disposed, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(MonoStringToStdString(reinterpret_cast<MonoString*>(error)), "WWW request was cancelled");
    // A value type argument is passed to mono_runtime_invoke by address, hence the local variable.
    MonoBoolean cancel = 1;
    void* arguments[] = {&cancel};
    // Destroying an object that holds no download has to pass quietly. Invoke has cleared the
    // exception, so the check below covers this call alone.
    Invoke("DestroyWWW", 1, arguments, disposed, &exception);
    EXPECT_EQ(exception, nullptr);
}
