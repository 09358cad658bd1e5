#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <qopengl.h>

#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace vorka {

// One player core drawing into OpenGL through libmpv's render API: the
// picture on screen and the first pictures made ahead come from the same
// renderer, so what is shown ahead is what plays. Made, used and freed with
// the same OpenGL context current: the renderer's objects belong to it.
class MpvGlRender
{
public:
    // On the current context; null when the core cannot draw there (`why`
    // then says so in the player's words).
    static std::unique_ptr<MpvGlRender> create(mpv_handle *core, QString *why = nullptr);
    // The context it was made in must be current.
    ~MpvGlRender();

    MpvGlRender(const MpvGlRender &) = delete;
    MpvGlRender &operator=(const MpvGlRender &) = delete;

    // Called on a thread of the player's whenever a frame may be waiting:
    // only a flag or a queued call there, never an mpv call or drawing.
    void setUpdateCallback(void (*callback)(void *), void *data);

    // After the callback: whether a new frame waits to be taken. A core waits
    // for its frames to be taken, so each must then be rendered (or skipped).
    bool frameWaiting();
    // The waiting frame only repeats the one before (after a pause or a seek).
    bool nextFrameIsRedraw() const;

    struct Target
    {
        GLuint framebuffer = 0;
        QSize size;
        bool flipY = false; // rows from the bottom, as a window's framebuffer counts them
        bool skip = false;  // taken, not drawn
        // Waits for the frame's display time before drawing; a drawing thread
        // that must stay free for the other player does not.
        bool waitForDisplayTime = true;
    };
    bool render(const Target &target);
    // The frame just drawn reached the screen: the player times the next on it.
    void reportSwap();

    // The framebuffer's pixels as stored (blue, green, red, padding in
    // memory; rows from the bottom), on the current context; null when they
    // cannot be read.
    static QImage readBack(GLuint framebuffer, QSize size);

private:
    explicit MpvGlRender(mpv_render_context *context)
        : m_context(context)
    {}

    mpv_render_context *m_context;
};

} // namespace vorka
