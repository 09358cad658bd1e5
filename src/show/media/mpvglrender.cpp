/*
 * Draws a libmpv core's video into OpenGL framebuffers through mpv's render API. The owner creates
 * the renderer with its OpenGL context current, learns of new frames from the update callback,
 * asks what is waiting, renders into a target and reports the swap. The same context must be
 * current again for rendering and destruction. A finished framebuffer can also be copied back into
 * an image.
 */
#include "show/media/mpvglrender.h"

#include "show/media/mpvapi.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/render_gl.h>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1 // Windows' own GL header stops at version 1.1
#endif

namespace vorka {

namespace {

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

std::unique_ptr<MpvGlRender> MpvGlRender::create(mpv_handle *core, QString *why)
{
    mpv_opengl_init_params glInit{&glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *context = nullptr;
    const int rc = mpvApi().mpv_render_context_create(&context, core, params);
    // On failure the caller gets an empty pointer, and mpv's text if it passed somewhere to put
    // it.
    if (rc < 0) {
        if (why)
            *why = QString::fromUtf8(mpvApi().mpv_error_string(rc));
        return {};
    }
    return std::unique_ptr<MpvGlRender>(new MpvGlRender(context));
}

MpvGlRender::~MpvGlRender()
{
    // No callback may reach an owner that is going away with it.
    mpvApi().mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    // libmpv needs this freed before the core itself is destroyed.
    mpvApi().mpv_render_context_free(m_context);
}

// mpv may run the callback on any of its threads, and it must not call mpv from there: it should
// only wake the drawing thread.
void MpvGlRender::setUpdateCallback(void (*callback)(void *), void *data)
{
    mpvApi().mpv_render_context_set_update_callback(m_context, callback, data);
}

bool MpvGlRender::frameWaiting()
{
    return (mpvApi().mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0;
}

bool MpvGlRender::nextFrameIsRedraw() const
{
    // Zeroed, and read only if the query succeeds; a failed query counts as no redraw.
    mpv_render_frame_info info{};
    mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    return mpvApi().mpv_render_context_get_info(m_context, param) >= 0
           && (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0;
}

bool MpvGlRender::render(const Target &target)
{
    // The last 0 tells mpv that the framebuffer's internal format is unknown.
    mpv_opengl_fbo fbo{int(target.framebuffer), target.size.width(), target.size.height(), 0};
    int flipY = target.flipY ? 1 : 0;
    int block = target.waitForDisplayTime ? 1 : 0;
    // With 1, mpv consumes the frame without drawing it.
    int skip = target.skip ? 1 : 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpvApi().mpv_render_context_render(m_context, params) >= 0;
}

void MpvGlRender::reportSwap() { mpvApi().mpv_render_context_report_swap(m_context); }

// The image's first row is the framebuffer's y = 0, so it is upright only if the picture's top was
// drawn there.
QImage MpvGlRender::readBack(GLuint framebuffer, QSize size)
{
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    QImage image(size, QImage::Format_RGB32);
    if (!gl || image.isNull())
        return {};
    QOpenGLFunctions *f = gl->functions();
    // An error left by earlier drawing is not this read's.
    for (int i = 0; i < 16 && f->glGetError() != GL_NO_ERROR; ++i) {}
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Rows match QImage's: at 4 bytes a pixel, a width of 1918 gives 7672 bytes, already a
    // multiple of 4.
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Read as stored in memory: blue, green, red, then alpha (opaque here).
    f->glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, image.bits());
    const bool read = f->glGetError() == GL_NO_ERROR;
    // This binds the context's default framebuffer, not whichever one was bound before the call.
    f->glBindFramebuffer(GL_FRAMEBUFFER, gl->defaultFramebufferObject());
    return read ? image : QImage();
}

} // namespace vorka
