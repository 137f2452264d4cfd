#pragma once
// A dispatch table that counts every GL call before passing it on to a target
// table, and optionally keeps a text line per call ("glEnable(0xbe2)") so that
// tests can compare the exact calls the device made. Install it with Begin and
// remove it with End (or let the destructor do it); one recorder at a time.
//
// Text form: integers (enums included) in decimal, floats with %g, float arrays in brackets (16 values for
// glLoadMatrixf, 3 after GL_SPOT_DIRECTION, else 4), other pointers as "ptr"
// or "null". FormatGLCall builds the same text for expected values.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

class GLESCallRecorder
{
public:
    GLESCallRecorder();
    ~GLESCallRecorder();
    GLESCallRecorder(const GLESCallRecorder&) = delete;
    GLESCallRecorder& operator=(const GLESCallRecorder&) = delete;

    // Routes gGL through this recorder to the table installed before.
    void Begin();
    // Restores the table that was installed before Begin.
    void End();

    void SetRecording(bool record) { m_Recording = record; }
    void Reset();

    int GetCallCount() const { return m_Total; }
    int GetCallCount(GLESFunctionIndex function) const { return m_Counts[function]; }
    const std::vector<std::string>& GetCalls() const { return m_Calls; }
    // Recorded lines that begin with the function's name followed by "(".
    std::vector<std::string> GetCalls(const char* function) const;

    // Thunk entry points; not for callers.
    void Note(int function)
    {
        ++m_Total;
        ++m_Counts[function];
    }
    bool IsRecording() const { return m_Recording; }
    void Record(std::string line) { m_Calls.push_back(std::move(line)); }
    const GLESDispatch& Target() const { return *m_Target; }

private:
    const GLESDispatch* m_Target;
    bool m_Active;
    bool m_Recording;
    int m_Total;
    int m_Counts[kGLESFunctionCount];
    std::vector<std::string> m_Calls;
};

// One argument of a recorded call, reduced to what the text form needs.
struct GLCallArgument
{
    enum Kind
    {
        kInteger,
        kFloat,
        kFloatArray,
        kPointer
    };
    Kind kind;
    int64_t integer;
    double real;
    const float* floats;
    const void* pointer;
};

inline GLCallArgument MakeGLCallArgument(float value)
{
    return {GLCallArgument::kFloat, 0, value, nullptr, nullptr};
}
inline GLCallArgument MakeGLCallArgument(double value)
{
    return {GLCallArgument::kFloat, 0, value, nullptr, nullptr};
}
inline GLCallArgument MakeGLCallArgument(const float* values)
{
    return {GLCallArgument::kFloatArray, 0, 0.0, values, nullptr};
}
inline GLCallArgument MakeGLCallArgument(float* values)
{
    return {GLCallArgument::kFloatArray, 0, 0.0, values, nullptr};
}
inline GLCallArgument MakeGLCallArgument(const void* pointer)
{
    return {GLCallArgument::kPointer, 0, 0.0, nullptr, pointer};
}
template <typename T> GLCallArgument MakeGLCallArgument(T value)
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>,
                  "unsupported GL argument");
    if constexpr (std::is_pointer_v<T>)
        return {GLCallArgument::kPointer, 0, 0.0, nullptr, static_cast<const void*>(value)};
    else
        return {GLCallArgument::kInteger, static_cast<int64_t>(value), 0.0, nullptr, nullptr};
}

std::string FormatGLCallArguments(const char* function, const std::vector<GLCallArgument>& arguments);

// The text line of a call, as the recorder writes it.
template <typename... Args> std::string FormatGLCall(const char* function, Args... args)
{
    return FormatGLCallArguments(function, std::vector<GLCallArgument>{MakeGLCallArgument(args)...});
}
