/*
 * Answers a chosen set of GL queries from a stored device description and passes the remaining
 * calls to the table that was installed before. Begin copies that table, swaps in five static
 * functions and points gGL at the copy; End puts the old pointer back. The functions have no
 * object parameter, so they find their profile through one file-wide pointer, which is why a
 * second profile is refused while one is installed.
 */
#include "Runtime/GfxDevice/opengles/GLESCapabilityProfile.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
GLESCapabilityProfile* gActiveProfile = nullptr;

// The returned pointers belong to the profile's own strings, so they stay valid only as long as
// the profile object lives.
const GLubyte* GL_APIENTRY ProfileGetString(GLenum name)
{
    const GLESProfileDescription& description = gActiveProfile->Description();
    switch (name)
    {
    case GL_RENDERER:
        return reinterpret_cast<const GLubyte*>(description.renderer.c_str());
    case GL_VENDOR:
        return reinterpret_cast<const GLubyte*>(description.vendor.c_str());
    case GL_VERSION:
        return reinterpret_cast<const GLubyte*>(description.version.c_str());
    case GL_EXTENSIONS:
        return reinterpret_cast<const GLubyte*>(description.extensions.c_str());
    default:
        // This must go to the target: the profile's own table holds this very function and would
        // recurse without end.
        return gActiveProfile->Target().glGetString(name);
    }
}

void GL_APIENTRY ProfileGetIntegerv(GLenum name, GLint* data)
{
    const GLESProfileDescription& description = gActiveProfile->Description();
    switch (name)
    {
    case GL_MAX_TEXTURE_UNITS:
        *data = description.maxTextureUnits;
        return;
    case GL_MAX_TEXTURE_SIZE:
        *data = description.maxTextureSize;
        return;
    case GL_MAX_RENDERBUFFER_SIZE_OES:
        *data = description.maxRenderbufferSize;
        return;
    default:
        gActiveProfile->Target().glGetIntegerv(name, data);
    }
}

bool IsPVRTCFormat(GLenum format)
{
    return format == GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG || format == GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG ||
           format == GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG || format == GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
}

void GL_APIENTRY ProfileCompressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei width,
                                             GLsizei height, GLint border, GLsizei size, const void* data)
{
    // Dropped uploads never reach the driver, so it raises no error for them and the bound texture
    // gets no image.
    if (IsPVRTCFormat(format))
    {
        gActiveProfile->NoteFakedCall();
        return;
    }
    gActiveProfile->Target().glCompressedTexImage2D(target, level, format, width, height, border, size, data);
}

void GL_APIENTRY ProfileRenderbufferStorageMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei)
{
    gActiveProfile->NoteFakedCall();
}

void GL_APIENTRY ProfileResolveMultisampleFramebuffer()
{
    gActiveProfile->NoteFakedCall();
}
} // namespace

const GLESProfileDescription& GetPowerVRProfileDescription()
{
    static const GLESProfileDescription description = {
        "PowerVR MBX",
        "Imagination Technologies",
        "OpenGL ES-CM 1.1",
        "GL_APPLE_framebuffer_multisample GL_APPLE_texture_2D_limited_npot GL_EXT_discard_framebuffer "
        "GL_EXT_texture_lod_bias GL_IMG_read_format GL_IMG_texture_compression_pvrtc GL_OES_blend_subtract "
        "GL_OES_compressed_paletted_texture GL_OES_depth24 GL_OES_draw_texture GL_OES_framebuffer_object "
        "GL_OES_mapbuffer GL_OES_matrix_palette GL_OES_point_size_array GL_OES_point_sprite "
        "GL_OES_read_format "
        "GL_OES_rgb8_rgba8 GL_OES_texture_mirrored_repeat",
        2,
        1024,
        1024,
    };
    return description;
}

GLESCapabilityProfile::GLESCapabilityProfile(const GLESProfileDescription& description)
    : m_Description(description), m_Target(nullptr), m_Table(), m_Active(false), m_FakedCalls(0)
{
}

GLESCapabilityProfile::~GLESCapabilityProfile()
{
    End();
}

void GLESCapabilityProfile::Begin()
{
    // Without this test a repeated Begin would fall through to the assertion below, because
    // gActiveProfile is then this profile.
    if (m_Active)
        return;
    if (gActiveProfile)
    {
        AssertString("GLESCapabilityProfile: another profile is already installed");
        return;
    }
    m_Target = gGL ? gGL : &GetRealGLESDispatch();
    // A copy of plain pointers: entries that are not replaced below lead straight to the target's
    // functions.
    m_Table = *m_Target;
    m_Table.glGetString = &ProfileGetString;
    m_Table.glGetIntegerv = &ProfileGetIntegerv;
    m_Table.glCompressedTexImage2D = &ProfileCompressedTexImage2D;
    m_Table.glRenderbufferStorageMultisampleAPPLE = &ProfileRenderbufferStorageMultisample;
    m_Table.glResolveMultisampleFramebufferAPPLE = &ProfileResolveMultisampleFramebuffer;
    // Set before gGL changes, since the replaced entries dereference it on their first call.
    gActiveProfile = this;
    m_Active = true;
    gGL = &m_Table;
}

void GLESCapabilityProfile::End()
{
    if (!m_Active)
        return;
    // Restores what Begin found, so a table installed on top of this one has to be removed first.
    // The faked call count is kept.
    gGL = m_Target;
    gActiveProfile = nullptr;
    m_Active = false;
}
