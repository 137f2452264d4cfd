#pragma once
// Reading textures back in tests, straight through GL (the device's state
// cache is left stale: invalidate it afterwards). Header-only so that the
// texture tests of other test binaries can use it.
//
// ReadTexture attaches a colour-renderable texture to a scratch framebuffer;
// DrawTexture draws any texture (compressed ones too) with nearest sampling
// into the bound framebuffer's bottom-left width x height pixels, one texel
// per pixel. Both answer RGBA bytes, rows bottom-up.
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

inline std::vector<UInt8> ReadTexture(int textureID, int width, int height)
{
    GLint oldFramebuffer = 0;
    gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFramebuffer);
    GLuint framebuffer = 0;
    gGL->glGenFramebuffersOES(1, &framebuffer);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL->glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, textureID, 0);
    std::vector<UInt8> pixels(static_cast<size_t>(width) * height * 4);
    gGL->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, oldFramebuffer);
    gGL->glDeleteFramebuffersOES(1, &framebuffer);
    return pixels;
}

inline std::vector<UInt8> DrawTexture(int textureID, int width, int height)
{
    static const float kPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const float kTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    gGL->glViewport(0, 0, width, height);
    for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW), GLenum(GL_TEXTURE)})
    {
        gGL->glMatrixMode(mode);
        gGL->glLoadIdentity();
    }
    for (GLenum capability : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_LIGHTING, GL_FOG})
        gGL->glDisable(capability);
    gGL->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL->glActiveTexture(GL_TEXTURE0);
    gGL->glClientActiveTexture(GL_TEXTURE0);
    gGL->glEnable(GL_TEXTURE_2D);
    gGL->glBindTexture(GL_TEXTURE_2D, textureID);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gGL->glEnableClientState(GL_VERTEX_ARRAY);
    gGL->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL->glDisableClientState(GL_COLOR_ARRAY);
    gGL->glDisableClientState(GL_NORMAL_ARRAY);
    gGL->glVertexPointer(2, GL_FLOAT, 0, kPositions);
    gGL->glTexCoordPointer(2, GL_FLOAT, 0, kTexCoords);
    gGL->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gGL->glDisableClientState(GL_VERTEX_ARRAY);
    gGL->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    std::vector<UInt8> pixels(static_cast<size_t>(width) * height * 4);
    gGL->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
