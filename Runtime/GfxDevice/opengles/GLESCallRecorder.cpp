/*
 * Records GL traffic by swapping the global dispatch table for one made of thunks. A thunk counts
 * the call on the active recorder, stores it as text if recording is on, and forwards it to the
 * table that was in place before. Begin installs the thunks and End puts the earlier table back.
 * Only one recorder can be installed at a time, because the thunks find it through a global
 * pointer.
 */
#include "Runtime/GfxDevice/opengles/GLESCallRecorder.h"

#include <cstring>
#include <tuple>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The thunks use this without a null check, so it must be set for as long as gGL points at their
// table.
GLESCallRecorder* gActiveRecorder = nullptr;

template <typename... Args> void RecordCall(GLESCallRecorder& recorder, int function, Args... args)
{
    recorder.Record(FormatGLCall(GetGLESFunctionName(function), args...));
}

// Text is built before the call is forwarded, so it shows the arguments as passed in. The target's
// result is returned unchanged.
#define GLES_RECORDER_THUNK(ret, name, params, args)                                                         \
    ret GL_APIENTRY Record_##name params                                                                     \
    {                                                                                                        \
        GLESCallRecorder& recorder = *gActiveRecorder;                                                       \
        recorder.Note(kGLES_##name);                                                                         \
        if (recorder.IsRecording())                                                                          \
            std::apply([&recorder](auto... values) { RecordCall(recorder, kGLES_##name, values...); },       \
                       std::make_tuple args);                                                                \
        return recorder.Target().name args;                                                                  \
    }
// The table below expands the same list. Its entries are matched by position, so the list order
// must agree with the members of GLESDispatch.
GLES_DISPATCH_ALL(GLES_RECORDER_THUNK)
#undef GLES_RECORDER_THUNK

const GLESDispatch kRecorderTable = {
#define GLES_RECORDER_ENTRY(ret, name, params, args) &Record_##name,
    GLES_DISPATCH_ALL(GLES_RECORDER_ENTRY)
#undef GLES_RECORDER_ENTRY
};

// A float pointer carries no length, so it is derived from the function name or the preceding
// parameter name. Four floats are read by default; a function with a shorter array needs its own
// case here.
int FloatArrayLength(const char* function, const std::vector<GLCallArgument>& arguments, size_t index)
{
    if (std::strcmp(function, "glLoadMatrixf") == 0)
        return 16;
    if (index > 0 && arguments[index - 1].kind == GLCallArgument::kInteger &&
        arguments[index - 1].integer == GL_SPOT_DIRECTION)
        return 3;
    return 4;
}
} // namespace

// Enums appear as decimal numbers: a spot direction reads glLightfv(16384, 4612, [0, 0, -1]).
std::string FormatGLCallArguments(const char* function, const std::vector<GLCallArgument>& arguments)
{
    std::string text = function;
    text += '(';
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const GLCallArgument& argument = arguments[i];
        if (i > 0)
            text += ", ";
        switch (argument.kind)
        {
        case GLCallArgument::kInteger:
            text += std::to_string(argument.integer);
            break;
        case GLCallArgument::kFloat:
            text += FormatString("%g", argument.real);
            break;
        case GLCallArgument::kFloatArray:
            if (!argument.floats)
            {
                text += "null";
                break;
            }
            text += '[';
            for (int k = 0, n = FloatArrayLength(function, arguments, i); k < n; ++k)
                text += FormatString(k ? ", %g" : "%g", argument.floats[k]);
            text += ']';
            break;
        case GLCallArgument::kPointer:
            // Printing only whether it is null keeps the text the same from run to run.
            text += argument.pointer ? "ptr" : "null";
            break;
        }
    }
    text += ')';
    return text;
}

GLESCallRecorder::GLESCallRecorder() : m_Target(nullptr), m_Active(false), m_Recording(false)
{
    Reset();
}

GLESCallRecorder::~GLESCallRecorder()
{
    // Uninstalls first, or the thunks would go on using a destroyed recorder.
    End();
}

void GLESCallRecorder::Begin()
{
    if (m_Active)
        return;
    // Installing over another recorder would make the thunk table its own target, and a call would
    // then recurse without end.
    if (gActiveRecorder)
    {
        AssertString("GLESCallRecorder: another recorder is already installed");
        return;
    }
    // If no table was set, the real one becomes the target, and End leaves that in gGL.
    m_Target = gGL ? gGL : &GetRealGLESDispatch();
    gActiveRecorder = this;
    m_Active = true;
    gGL = &kRecorderTable;
}

void GLESCallRecorder::End()
{
    if (!m_Active)
        return;
    gGL = m_Target;
    gActiveRecorder = nullptr;
    m_Active = false;
}

void GLESCallRecorder::Reset()
{
    // Clears the counts and the text only; whether the recorder is installed or recording stays
    // unchanged.
    m_Total = 0;
    for (int& count : m_Counts)
        count = 0;
    m_Calls.clear();
}

std::vector<std::string> GLESCallRecorder::GetCalls(const char* function) const
{
    std::vector<std::string> found;
    // The bracket makes the name match in full, so glLightf does not also find glLightfv.
    const std::string prefix = std::string(function) + "(";
    for (const std::string& call : m_Calls)
    {
        if (call.compare(0, prefix.size(), prefix) == 0)
            found.push_back(call);
    }
    return found;
}
