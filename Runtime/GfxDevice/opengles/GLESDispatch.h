/*
 * Defines the engine's GL function table from two macro lists, one for core calls and one for
 * extensions. Each list entry is handed to a macro X, and a user of the lists supplies its own X
 * to turn the same entries into struct members, enum indices, name strings or loading code.
 * Because the pieces all come from one source, a member, its index and its name cannot drift
 * apart. Calls then go through gGL, which points at the driver's table or at a substitute. A
 * substitute is usually built by copying a filled table and replacing some of its pointers.
 */
#pragma once
// Every GL call of the engine goes through one table of function pointers,
// gGL. The real table is loaded from the GL ES 1.1 library (core entry points)
// and eglGetProcAddress (extensions; null when the driver lacks them). Tests
// put a counting or recording table (GLESCallRecorder) or a capability profile
// (GLESCapabilityProfile) in its place to see what the state cache sends and
// to fake paths the driver cannot take.
//
// Callers check the capability record before calling an extension entry.
#include <GLES/gl.h>
#include <GLES/glext.h>

// X(return type, name, parameter list, argument list)
#define GLES_DISPATCH_CORE(X)                                                                                \
    X(void, glActiveTexture, (GLenum texture), (texture))                                                    \
    X(void, glAlphaFunc, (GLenum func, GLfloat ref), (func, ref))                                            \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                  \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                               \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                               \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                  \
      (target, size, data, usage))                                                                           \
    X(void, glClear, (GLbitfield mask), (mask))                                                              \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                        \
    X(void, glClearDepthf, (GLfloat depth), (depth))                                                         \
    X(void, glClearStencil, (GLint s), (s))                                                                  \
    X(void, glClientActiveTexture, (GLenum texture), (texture))                                              \
    X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                           \
    X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                 \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                  \
      (size, type, stride, pointer))                                                                         \
    X(void, glCompressedTexImage2D,                                                                          \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,       \
       GLsizei imageSize, const void* data),                                                                 \
      (target, level, internalformat, width, height, border, imageSize, data))                               \
    X(void, glCopyTexImage2D,                                                                                \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height,  \
       GLint border),                                                                                       \
      (target, level, internalformat, x, y, width, height, border))                                         \
    X(void, glCopyTexSubImage2D,                                                                             \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,            \
       GLsizei height),                                                                                      \
      (target, level, xoffset, yoffset, x, y, width, height))                                                \
    X(void, glCullFace, (GLenum mode), (mode))                                                               \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                               \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                            \
    X(void, glDepthFunc, (GLenum func), (func))                                                              \
    X(void, glDepthMask, (GLboolean flag), (flag))                                                           \
    X(void, glDisable, (GLenum cap), (cap))                                                                  \
    X(void, glDisableClientState, (GLenum array), (array))                                                   \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                   \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                  \
      (mode, count, type, indices))                                                                          \
    X(void, glEnable, (GLenum cap), (cap))                                                                   \
    X(void, glEnableClientState, (GLenum array), (array))                                                    \
    X(void, glFinish, (void), ())                                                                            \
    X(void, glFlush, (void), ())                                                                             \
    X(void, glFogf, (GLenum pname, GLfloat param), (pname, param))                                           \
    X(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params))                                 \
    X(void, glFogx, (GLenum pname, GLfixed param), (pname, param))                                           \
    X(void, glFrontFace, (GLenum mode), (mode))                                                              \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                       \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                                    \
    X(GLenum, glGetError, (void), ())                                                                        \
    X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                                      \
    X(const GLubyte*, glGetString, (GLenum name), (name))                                                    \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode))                                            \
    X(GLboolean, glIsTexture, (GLuint texture), (texture))                                                   \
    X(void, glLightModelf, (GLenum pname, GLfloat param), (pname, param))                                    \
    X(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params))                          \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param))                    \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params))          \
    X(void, glLoadIdentity, (void), ())                                                                      \
    X(void, glLoadMatrixf, (const GLfloat* m), (m))                                                          \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))                   \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params))         \
    X(void, glMatrixMode, (GLenum mode), (mode))                                                             \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer), (type, stride, pointer))    \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                                      \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                               \
    X(void, glReadPixels,                                                                                    \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),           \
      (x, y, width, height, format, type, pixels))                                                           \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))             \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),               \
      (size, type, stride, pointer))                                                                         \
    X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                 \
    X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))       \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))                   \
    X(void, glTexImage2D,                                                                                    \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,        \
       GLenum format, GLenum type, const void* pixels),                                                      \
      (target, level, internalformat, width, height, border, format, type, pixels))                          \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))             \
    X(void, glTexSubImage2D,                                                                                 \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,              \
       GLenum format, GLenum type, const void* pixels),                                                      \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                                \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                 \
      (size, type, stride, pointer))                                                                         \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Same entry shape as the core list, but loaded differently. A core entry is filled from the
// address of the declared function, so the compiler checks its signature and the linker must find
// it. An entry here is looked up by its name as a string, for example "glBindFramebufferOES", and
// the result is cast to the listed type. A wrong parameter list therefore compiles here and fails
// only when called, and a misspelled name gives a pointer that is null or unusable. Moving an
// entry between the lists changes how it is loaded as well as its index.
#define GLES_DISPATCH_EXTENSIONS(X)                                                                          \
    X(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer))                \
    X(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer))             \
    X(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target))                                        \
    X(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))             \
    X(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))          \
    X(void, glFramebufferRenderbufferOES,                                                                    \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                    \
      (target, attachment, renderbuffertarget, renderbuffer))                                                \
    X(void, glFramebufferTexture2DOES,                                                                       \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                     \
      (target, attachment, textarget, texture, level))                                                       \
    X(void, glGenFramebuffersOES, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                     \
    X(void, glGenRenderbuffersOES, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                  \
    X(void, glGenerateMipmapOES, (GLenum target), (target))                                                  \
    X(void, glGetFramebufferAttachmentParameterivOES,                                                        \
      (GLenum target, GLenum attachment, GLenum pname, GLint * params), (target, attachment, pname, params)) \
    X(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint * params),                  \
      (target, pname, params))                                                                               \
    X(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), \
      (target, internalformat, width, height))                                                               \
    X(void, glBindVertexArrayOES, (GLuint array), (array))                                                   \
    X(void, glDeleteVertexArraysOES, (GLsizei n, const GLuint* arrays), (n, arrays))                         \
    X(void, glGenVertexArraysOES, (GLsizei n, GLuint * arrays), (n, arrays))                                 \
    X(void, glDiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments),     \
      (target, numAttachments, attachments))                                                                 \
    X(void, glRenderbufferStorageMultisampleAPPLE,                                                           \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height),                \
      (target, samples, internalformat, width, height))                                                      \
    X(void, glResolveMultisampleFramebufferAPPLE, (void), ())

// Joins the lists with core entries first, and that order fixes the numbering. There is no
// separator between entries, so the macro passed as X has to end its own output: a semicolon for
// struct members, a comma for enumerators and for the name strings. X is expanded once per entry
// with four arguments and must accept all four even when it uses only the name. A new call needs
// just one new line in either list, after which the struct, the enum, the names and the loader
// follow by themselves.
#define GLES_DISPATCH_ALL(X) GLES_DISPATCH_CORE(X) GLES_DISPATCH_EXTENSIONS(X)

// A plain aggregate of function pointers with no state of its own. Value initialization with = {}
// sets each pointer to null, which is how the loader starts. Assigning one table to another copies
// the pointers, so a changed copy leaves its source untouched; the capability profile relies on
// this when it replaces five entries and keeps the others. There is no check on a call: going
// through a null entry is undefined behavior, so a substitute table has to fill whatever its
// callers use.
struct GLESDispatch
{
// Declares one member per entry, named exactly like the GL function. The entry for glClear becomes
// void(GL_APIENTRY* glClear)(GLbitfield mask); and is called as gGL->glClear(mask). GL_APIENTRY is
// part of the pointer type because some platforms give GL functions their own calling convention,
// and a replacement function must be declared with it too or the assignment will not compile
// there. The args column is not needed for a declaration; it exists for macros that forward a call
// with the parameter names alone.
#define GLES_DISPATCH_MEMBER(ret, name, params, args) ret(GL_APIENTRY* name) params;
    // Members are laid out in list order, core before extensions. Code should still reach them by
    // name, since inserting an entry moves those after it, and anything built against the old
    // layout has to be rebuilt. The helper macro is undefined right after use so that it does not
    // leak into the files that include this header.
    GLES_DISPATCH_ALL(GLES_DISPATCH_MEMBER)
#undef GLES_DISPATCH_MEMBER
};

// One index per entry, in table order (used by the call counters).
enum GLESFunctionIndex
{
// Pastes the prefix onto the function name, so glClear gives kGLES_glClear. The prefix is needed
// because an enumerator called glClear would clash with the function of that name declared by the
// GL headers. The trailing comma separates each enumerator from the next and the last one from the
// count that follows.
#define GLES_DISPATCH_INDEX(ret, name, params, args) kGLES_##name,
    // Numbering starts at 0 with glActiveTexture and rises by one per entry: glAlphaFunc is 1,
    // glBindBuffer 2, glBindTexture 3, glBlendFunc 4, glBufferData 5 and glClear 6. The first
    // extension follows directly on the last core entry, so kGLES_glBindFramebufferOES equals
    // kGLES_glViewport + 1. The count comes last without a value of its own and so equals the
    // number of entries, which makes it the right size for arrays indexed by this enum. The
    // numbers shift when an entry is inserted, so they should not be stored outside the program.
    GLES_DISPATCH_ALL(GLES_DISPATCH_INDEX)
#undef GLES_DISPATCH_INDEX
        kGLESFunctionCount
};

// Looks the index up in an array of string literals generated from the same lists, so 6 returns
// "glClear". A negative index, or one equal to kGLESFunctionCount or above, returns an empty
// string and never null, so the result can be printed or compared without a test. The text has
// static lifetime and must not be freed. The parameter is an int so that a loop over the counters
// can pass its variable without a cast.
const char* GetGLESFunctionName(int index);

// The table every engine GL call goes through. Never null once the real table
// has been loaded (LoadRealGLESDispatch or SetGLESDispatch).
extern const GLESDispatch* gGL;

// The driver's own entry points, loaded on first use.
const GLESDispatch& GetRealGLESDispatch();
// Null restores the real table. The table must outlive its installation.
void SetGLESDispatch(const GLESDispatch* dispatch);
