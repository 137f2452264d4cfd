/*
 * Keeps two textures between calls: the picture of the window's views and a copy of the game's
 * frame without them. CompositeOverlay renders the views with Cairo only when they or the size
 * changed, uploads the result and blends it as one quad. KeepFrameUnderOverlay fills the copy, and
 * PutBackFrameUnderOverlay draws it back with the same quad helpers, blending off. Each entry
 * point that draws or copies restores the framebuffer binding it found and makes the device forget
 * its cached state, since the GL calls here bypass that cache.
 */
#include "Classes/OverlayCompositor.h"

#include <GLES/glext.h>
#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "Platform/PlatformOverlay.h"
#include "Platform/PlatformViews.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

namespace
{
// The surface and the texture have the same size. The texture's name outlives a resize; only its
// storage is made anew.
struct OverlayImage
{
    cairo_surface_t* surface = nullptr;
    GLuint texture = 0;
    int width = 0, height = 0;
    // False until the texture has storage of the current size; it decides between a full and a
    // partial upload.
    bool uploaded = false;
};
OverlayImage gOverlay;

// The game's frame as it was before the views went over it.
struct KeptFrame
{
    GLuint texture = 0;
    // Zero matches no accepted size, so the first copy takes the path that allocates the texture.
    int width = 0, height = 0;
    bool valid = false;
};
KeptFrame gKept;

// The caller gets the old binding in previous and must bind it again when done.
void BindFramebuffer(GLuint framebuffer, GLint& previous)
{
    gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
}

// The window's point in the GL view's points (the inverse of the touch mapping).
void ViewPointFromWindowPoint(float wx, float wy, int orientation, float windowWidth, float windowHeight, float& x,
                              float& y)
{
    // Landscape swaps the axes. With a 320 by 480 window in orientation 3, the window's corner (0,
    // 0) lands at (0, 320), the bottom left of the 480 by 320 view, and (320, 0) lands at its top
    // left.
    switch (orientation)
    {
    case 2:
        x = windowWidth - wx, y = windowHeight - wy;
        break;
    case 3:
        x = wy, y = windowWidth - wx;
        break;
    case 4:
        x = windowHeight - wy, y = wx;
        break;
    default:
        x = wx, y = wy;
        break;
    }
}
// The fixed-function state for drawing one textured quad over the whole
// framebuffer in clip space: no tests, culling, lighting or fog, one texture
// unit replacing the colour, identity matrices, client-side arrays; blended
// premultiplied when asked.
void SetQuadState(int width, int height, bool blend)
{
    gGL->glViewport(0, 0, width, height);
    gGL->glDisable(GL_SCISSOR_TEST);
    gGL->glDisable(GL_DEPTH_TEST);
    gGL->glDisable(GL_CULL_FACE);
    gGL->glDisable(GL_ALPHA_TEST);
    gGL->glDisable(GL_LIGHTING);
    gGL->glDisable(GL_FOG);
    gGL->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Unit 1 is switched off so that it adds nothing to the colour; unit 0 is left active for the
    // binds and uploads that follow.
    gGL->glActiveTexture(GL_TEXTURE1);
    gGL->glDisable(GL_TEXTURE_2D);
    gGL->glActiveTexture(GL_TEXTURE0);
    gGL->glEnable(GL_TEXTURE_2D);
    if (blend)
    {
        gGL->glEnable(GL_BLEND);
        // The source factor is one because the colours are already multiplied by alpha;
        // GL_SRC_ALPHA would darken translucent parts a second time.
        gGL->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
        gGL->glDisable(GL_BLEND);
    gGL->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // With a buffer bound, the pointers passed in DrawTexturedQuad would be taken as offsets into
    // it.
    gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The entry point can exist where the driver refuses the call (see the caps probe).
    if (gGraphicsCaps.hasVertexArrayObject)
        gGL->glBindVertexArrayOES(0);
    // The texture matrix is reset too, as a leftover one would shift or scale the texels.
    const GLenum matrices[3] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
    for (GLenum mode : matrices)
    {
        gGL->glMatrixMode(mode);
        gGL->glLoadIdentity();
    }
}

// Needs SetQuadState first. The corners form a triangle strip, so both arrays must list them in
// rows: two of one edge, then two of the opposite edge. They are read from client memory during
// the draw call and need not live longer.
void DrawTexturedQuad(GLuint texture, const float positions[4][2], const float texels[4][2])
{
    gGL->glBindTexture(GL_TEXTURE_2D, texture);
    gGL->glDisableClientState(GL_COLOR_ARRAY);
    gGL->glDisableClientState(GL_NORMAL_ARRAY);
    gGL->glClientActiveTexture(GL_TEXTURE1);
    gGL->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL->glClientActiveTexture(GL_TEXTURE0);
    gGL->glEnableClientState(GL_VERTEX_ARRAY);
    gGL->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL->glVertexPointer(2, GL_FLOAT, 0, positions);
    gGL->glTexCoordPointer(2, GL_FLOAT, 0, texels);
    gGL->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gGL->glDisableClientState(GL_VERTEX_ARRAY);
    gGL->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL->glBindTexture(GL_TEXTURE_2D, 0);
}
// The engine names its textures from its own count, without asking GL, and
// deletes them by those names: a name GL handed out here would sooner or later
// be one of the engine's too, and go with the engine's texture at a level
// change. So the overlay's names come from the same count.
GLuint NewTextureName()
{
    return GLuint(GfxDeviceGLES::CreateTextureID());
}
} // namespace

// Call it while the framebuffer holds only the game's frame; whatever is in it gets copied.
void KeepFrameUnderOverlay(GLuint framebuffer, int width, int height)
{
    PlatformWindow& window = GetApplicationWindow();
    if (window.GetSubviews().empty() || window.IsHidden() || width <= 0 || height <= 0 || gGL == nullptr)
    {
        gKept.valid = false; // the next paused present shows the framebuffer as it is
        return;
    }
    GLint previousFramebuffer = 0, previousTexture = 0;
    // The copy reads from the bound framebuffer, so this one is bound first.
    BindFramebuffer(framebuffer, previousFramebuffer);
    gGL->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    gGL->glActiveTexture(GL_TEXTURE0);
    if (gKept.texture == 0)
        gKept.texture = NewTextureName();
    gGL->glBindTexture(GL_TEXTURE_2D, gKept.texture);
    // Storage is allocated only when the size changes; otherwise the pixels are replaced in place.
    // The filters matter because the default minifying filter expects mipmaps, which this texture
    // does not have, and nearest suits a copy drawn back at its own size.
    if (gKept.width != width || gKept.height != height)
    {
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gGL->glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
        gKept.width = width, gKept.height = height;
    }
    else
        gGL->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    gKept.valid = true;
    gGL->glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(previousFramebuffer));
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
}

bool PutBackFrameUnderOverlay(GLuint framebuffer, int width, int height)
{
    // A copy of another size is refused rather than stretched, for instance after the surface was
    // resized.
    if (!gKept.valid || gKept.width != width || gKept.height != height || gGL == nullptr)
        return false;
    GLint previousFramebuffer = 0;
    BindFramebuffer(framebuffer, previousFramebuffer);
    // Blending is off: the kept frame must replace the earlier views, not mix with them.
    SetQuadState(width, height, false);
    // The copy's rows run bottom-up as the framebuffer's do: corners map straight.
    const float positions[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const float texels[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    DrawTexturedQuad(gKept.texture, positions, texels);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(previousFramebuffer));
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
    return true;
}

// Without GL the names are merely forgotten, while the Cairo surface is freed either way. Both
// records return to their initial values, so a second call does nothing and
// PutBackFrameUnderOverlay returns false until a new frame is kept.
void ReleaseOverlayTexture()
{
    if (gKept.texture != 0 && gGL != nullptr)
        gGL->glDeleteTextures(1, &gKept.texture);
    gKept = KeptFrame();
    if (gOverlay.texture != 0 && gGL != nullptr)
        gGL->glDeleteTextures(1, &gOverlay.texture);
    if (gOverlay.surface != nullptr)
        cairo_surface_destroy(gOverlay.surface);
    gOverlay = OverlayImage();
}

void CompositeOverlay(GLuint framebuffer, int width, int height, int orientation)
{
    PlatformWindow& window = GetApplicationWindow();
    if (window.GetSubviews().empty() || window.IsHidden() || width <= 0 || height <= 0 || gGL == nullptr)
        return;
    const PlatformRect bounds = window.GetBounds();
    // Orientations 3 and 4 lay the window on its side, so the framebuffer's width runs along the
    // window's height.
    const bool landscape = orientation == 3 || orientation == 4;
    const float viewWidth = landscape ? bounds.height : bounds.width;
    // Pixels per point. A 320 by 480 window in a 960 by 640 landscape framebuffer gives 960 / 480
    // = 2 and a 640 by 960 picture: the picture stays in portrait, and only the quad is turned.
    const float scale = float(width) / viewWidth;
    const int textureWidth = int(std::lround(bounds.width * scale));
    const int textureHeight = int(std::lround(bounds.height * scale));

    const bool resized = textureWidth != gOverlay.width || textureHeight != gOverlay.height;
    if (resized)
    {
        if (gOverlay.surface != nullptr)
            cairo_surface_destroy(gOverlay.surface);
        gOverlay.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, textureWidth, textureHeight);
        gOverlay.width = textureWidth, gOverlay.height = textureHeight;
        gOverlay.uploaded = false;
    }
    // When nothing changed, the texture from an earlier call is blended again without Cairo work
    // or an upload.
    const bool redraw = resized || !gOverlay.uploaded || IsViewDisplayDirty();
    if (redraw)
    {
        cairo_t* context = cairo_create(gOverlay.surface);
        // Erases the previous picture to full transparency; otherwise translucent views would
        // build up over their older selves.
        cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
        cairo_paint(context);
        cairo_set_operator(context, CAIRO_OPERATOR_OVER);
        cairo_scale(context, scale, scale);
        // Cleared before rendering, so that a view marked dirty while it is being drawn is still
        // picked up by the next call.
        ClearViewDisplayDirty();
        RenderView(context, window);
        cairo_destroy(context);
        // Cairo requires a flush before the pixels are read directly.
        cairo_surface_flush(gOverlay.surface);
    }

    GLint previousFramebuffer = 0;
    BindFramebuffer(framebuffer, previousFramebuffer);
    SetQuadState(width, height, true);

    if (gOverlay.texture == 0)
        gOverlay.texture = NewTextureName();
    gGL->glBindTexture(GL_TEXTURE_2D, gOverlay.texture);
    if (redraw)
    {
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // ARGB32 rows are four bytes per pixel without padding, which fits this alignment.
        gGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Cairo's ARGB32 in little-endian memory is BGRA.
        const unsigned char* pixels = cairo_image_surface_get_data(gOverlay.surface);
        if (!gOverlay.uploaded)
            gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, textureWidth, textureHeight, 0, GL_BGRA_EXT,
                              GL_UNSIGNED_BYTE, pixels);
        else
            gGL->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, textureHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                                 pixels);
        gOverlay.uploaded = true;
    }

    // The window's corners, top row of the picture first, in clip space (y up).
    const float corners[4][2] = {{0, 0}, {bounds.width, 0}, {0, bounds.height}, {bounds.width, bounds.height}};
    // The first uploaded row is the picture's top, so texel row 0 belongs to the window's top
    // corners. The upside-down turn into clip space is done in the positions.
    const float texels[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const float viewW = landscape ? bounds.height : bounds.width, viewH = landscape ? bounds.width : bounds.height;
    float positions[4][2];
    for (int i = 0; i < 4; ++i)
    {
        float x = 0, y = 0;
        ViewPointFromWindowPoint(corners[i][0], corners[i][1], orientation, bounds.width, bounds.height, x, y);
        // Maps 0 to the view's width onto -1 to 1, and y the other way round: in a view 320 high,
        // y = 0 gives 1 and y = 320 gives -1.
        positions[i][0] = 2 * x / viewW - 1;
        positions[i][1] = 1 - 2 * y / viewH;
    }
    DrawTexturedQuad(gOverlay.texture, positions, texels);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(previousFramebuffer));
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
}
