#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

#include <EGL/egl.h>

const GLESDispatch* gGL = nullptr;

namespace
{
const char* const kFunctionNames[kGLESFunctionCount] = {
#define GLES_DISPATCH_NAME(ret, name, params, args) #name,
    GLES_DISPATCH_ALL(GLES_DISPATCH_NAME)
#undef GLES_DISPATCH_NAME
};

GLESDispatch LoadRealTable()
{
    GLESDispatch table = {};
#define GLES_DISPATCH_LOAD_CORE(ret, name, params, args) table.name = &::name;
    GLES_DISPATCH_CORE(GLES_DISPATCH_LOAD_CORE)
#undef GLES_DISPATCH_LOAD_CORE
    // Extension entry points are looked up by name: the GL ES 1.1 headers do
    // not declare them, and a driver without the extension answers null.
#define GLES_DISPATCH_LOAD_EXTENSION(ret, name, params, args)                                                \
    table.name = reinterpret_cast<ret(GL_APIENTRY*) params>(eglGetProcAddress(#name));
    GLES_DISPATCH_EXTENSIONS(GLES_DISPATCH_LOAD_EXTENSION)
#undef GLES_DISPATCH_LOAD_EXTENSION
    return table;
}
} // namespace

const char* GetGLESFunctionName(int index)
{
    if (index < 0 || index >= kGLESFunctionCount)
        return "";
    return kFunctionNames[index];
}

const GLESDispatch& GetRealGLESDispatch()
{
    static const GLESDispatch table = LoadRealTable();
    return table;
}

void SetGLESDispatch(const GLESDispatch* dispatch)
{
    gGL = dispatch ? dispatch : &GetRealGLESDispatch();
}
