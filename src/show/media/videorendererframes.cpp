// VideoRenderer's frame copies: the first frame of an entry opened ahead, the
// live frame kept to be shown again at once, and the screen's own picture
// where frames are read back for the window. Apart from the players' turns,
// so that what decides the turns reads without the framebuffers.
#include "show/media/videorenderer.h"

#include "show/media/mpvglrender.h"
#include "show/media/firstpicture.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcSurface, "vorka.show.surface", QtWarningMsg)

} // namespace

// Expects the context to be current already, unlike showWarmUp, which makes it so. The frame is
// tagged with its slot and load, so showWarmUp can tell later whether it still belongs to what the
// slot holds.
void VideoRenderer::warmUp(Slot &slot)
{
    if (!m_warmUp || m_warmUp->size() != m_size)
        m_warmUp = std::make_unique<QOpenGLFramebufferObject>(m_size);
    m_warmUpOf = {slot.index, slot.latestLoad()};
    m_warmUpDisplay = slot.display;
    renderSlot(slot, false, m_warmUp->handle());
}

bool VideoRenderer::showWarmUp(const Slot &slot)
{
    // The copy below is unscaled, so a frame drawn at another size is refused. ensureContext comes
    // before m_gl is used.
    if (!m_warmUp || m_warmUpOf != std::pair{slot.index, slot.latestLoad()} || m_warmUp->size() != m_size || !m_exposed
        || !ensureContext() || !m_gl->makeCurrent(m_surface))
        return false;
    // Swapped, not moved: the old live framebuffer becomes the spare that the next warmUp draws
    // into, with no new allocation while the size stays the same.
    std::swap(m_frame, m_warmUp);
    m_frameOf = m_warmUpOf;
    m_frameDisplay = m_warmUpDisplay;
    // m_warmUp now holds the former live frame, so its tag must go, or a second call could match
    // it and show the wrong picture.
    m_warmUpOf = {-1, 0};
    QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), QRect(QPoint(), m_size), m_frame.get(),
                                              QRect(QPoint(), m_size), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_redraw = false;
    m_sinceLiveFrame.start();
    m_uncoveredTimer.stop();
    qCDebug(lcSurface) << "frame drawn ahead shown at" << m_size;
    putOnScreen();
    emit presented(held(slot).move, held(slot).path, m_size);
    return true;
}

// Leaves the picture in the screen's buffer; it appears only once putOnScreen runs.
void VideoRenderer::renderLive(Slot &live)
{
    if (!m_frame || m_frame->size() != m_size)
        m_frame = std::make_unique<QOpenGLFramebufferObject>(m_size);
    m_frameDisplay = live.display;
    m_frameOf = {live.index, live.latestLoad()};
    renderSlot(live, false, m_frame->handle());
    QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), QRect(QPoint(), m_size), m_frame.get(),
                                              QRect(QPoint(), m_size), GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool VideoRenderer::showFrameAgain()
{
    const Slot &live = this->live();
    // Once the slot has a newer load the tags differ, and the old file's frame is not shown again.
    if (!m_frame || m_frameOf != std::pair{live.index, live.latestLoad()} || !m_gl || !m_gl->makeCurrent(m_surface))
        return false;
    const QSize old = m_frame->size();
    if (old == m_size) {
        QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), QRect(QPoint(), m_size), m_frame.get(),
                                                  QRect(QPoint(), old), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return true;
    }
    // With no picture size known, the whole old framebuffer counts as the picture.
    const QSize picture = m_frameDisplay.isEmpty() ? old : m_frameDisplay;
    const QRect from = fittedRect(picture, old);
    const QRect to = fittedRect(picture, m_size);
    if (from.isEmpty() || to.isEmpty())
        return false;
    // The scaled picture may leave borders, which would otherwise keep stale pixels. Done after
    // the empty check, so a refused call leaves the buffer untouched.
    clear();
    // Framebuffers count rows from the bottom.
    const auto upward = [](const QRect &r, int height) {
        // For example, y 100 and height 600 in a buffer 1000 high give 1000 - 100 - 600 = 300 from
        // the bottom.
        return QRect(r.x(), height - r.y() - r.height(), r.width(), r.height());
    };
    QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), upward(to, m_size.height()), m_frame.get(),
                                              upward(from, old.height()), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    return true;
}

// Null stands for the window's own framebuffer, which blitFramebuffer also takes it to mean. The
// renderer owns the result, and a call after a size change replaces it, so don't keep the pointer.
QOpenGLFramebufferObject *VideoRenderer::screenBuffer()
{
    if (!m_surface->copiesFrames())
        return nullptr;
    if (!m_screen || m_screen->size() != m_size)
        m_screen = std::make_unique<QOpenGLFramebufferObject>(m_size);
    return m_screen.get();
}

GLuint VideoRenderer::screenHandle()
{
    QOpenGLFramebufferObject *buffer = screenBuffer();
    // The default framebuffer is not number 0 on every platform, so the context is asked.
    return buffer ? buffer->handle() : m_gl->defaultFramebufferObject();
}

void VideoRenderer::putOnScreen()
{
    if (!m_surface->copiesFrames()) {
        m_gl->swapBuffers(m_surface);
        return;
    }
    QImage image = MpvGlRender::readBack(screenHandle(), m_size);
    if (image.isNull())
        return;
    // The framebuffer counts rows from the bottom.
    image.mirror();
    m_surface->offerCopy(std::move(image));
}

// A target of 0 can stand for the screen because no framebuffer object has that handle.
void VideoRenderer::renderSlot(Slot &slot, bool skip, GLuint target)
{
    // Never waiting for a frame's display time: this thread draws for
    // both players.
    slot.render->render({target ? target : screenHandle(), m_size, true, skip, false});
}

void VideoRenderer::clear()
{
    QOpenGLFunctions *f = m_gl->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, screenHandle());
    f->glViewport(0, 0, m_size.width(), m_size.height());
    // glClear is cut to the scissor box, so one left enabled would leave part of the buffer
    // uncleared.
    f->glDisable(GL_SCISSOR_TEST);
    f->glClearColor(float(m_background.redF()), float(m_background.greenF()), float(m_background.blueF()), 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace vorka
