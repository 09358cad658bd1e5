#include "show/media/videorenderer.h"

#include "app/error.h"
#include "platform/threads.h"
#include "show/media/mpvcore.h"
#include "show/media/mpvglrender.h"
#include "show/media/picturesizes.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <mpv/client.h>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcSurface, "vorka.show.surface", QtWarningMsg)

} // namespace

VideoRenderer::VideoRenderer(VideoSurface *surface, const QColor &background, bool instant,
                             std::shared_ptr<PictureSizes> sizes)
    : m_surface(surface),
      m_background(background),
      m_sizes(sizes ? std::move(sizes) : std::make_shared<PictureSizes>()),
      m_deck(instant, [sizes = m_sizes](const QString &path, const FileStamp &stamp) {
          return sizes && sizes->isLarge(path, stamp);
      })
{
    // Uncovered while playing, and no frame came after all (the clip
    // ended or was paused meanwhile): then the picture is drawn again.
    m_uncoveredTimer.setSingleShot(true);
    m_uncoveredTimer.setInterval(kFrameDueMs);
    connect(&m_uncoveredTimer, &QTimer::timeout, this, [this] {
        m_redraw = true;
        paint();
    });
}

VideoRenderer::~VideoRenderer() = default;

void VideoRenderer::setGeometry(QSize pixels, bool exposed)
{
    qCDebug(lcSurface) << "geometry" << pixels << "exposed" << exposed;
    const bool resized = pixels != m_size;
    m_size = pixels;
    m_exposed = exposed;
    if (!exposed)
        return;
    // A part uncovered (a panel closed over it) while the video plays: the
    // next frame, due within a frame's time, draws it anyway, and drawing
    // the same picture once more would only hold that frame back.
    if (!resized && m_showing == Showing::Live && m_sinceLiveFrame.isValid()
        && m_sinceLiveFrame.elapsed() < kFrameDueMs) {
        m_uncoveredTimer.start();
        return;
    }
    // A new size, or uncovered while nothing plays: the screen lost what
    // was drawn there. The picture in hand goes back at once (scaled to
    // the new size: a maximised window never shows black meanwhile), then
    // it is drawn properly at the new size.
    if (resized && m_showing == Showing::Live && showFrameAgain()) {
        qCDebug(lcSurface) << "quick swap at" << m_size;
        putOnScreen();
    }
    m_redraw = true;
    paint();
    // Entries opened ahead are made ready for the new size too, after.
    if (resized && !pixels.isEmpty() && m_gl && m_gl->makeCurrent(m_surface)) {
        for (Slot &slot : m_slots) {
            if (slot.index != m_deck.live() && slot.render && held(slot).current() && held(slot).hasFrame)
                warmUp(slot);
        }
    }
}

void VideoRenderer::adopt(VideoSurface::Cores cores)
{
    bool ok = ensureContext();
    for (int index = 0; index < VideoSurface::kSlots; ++index) {
        Slot &slot = m_slots[std::size_t(index)];
        slot.owner = this;
        slot.index = index;
        slot.core = std::move(cores[std::size_t(index)]);
        MpvCore *core = slot.core.get();
        if (!core) {
            ok = false;
            continue;
        }
        slot.loads = std::make_unique<MpvLoadTracker>([this, index](const MpvLoadTracker::Change &change) {
            carryOut(m_deck.loadChanged(index, change.state), change.why);
            report();
        });
        followLoads(*core, *slot.loads, this);
        connect(core, &MpvCore::playbackRestarted, this, [this, index] {
            carryOut(m_deck.firstFrameDecoded(index));
            report();
        });
        try {
            // The picture's own size, to place the picture in hand at a new size.
            core->observe("dwidth", MPV_FORMAT_INT64);
            core->observe("dheight", MPV_FORMAT_INT64);
            core->observe("time-pos", MPV_FORMAT_DOUBLE);
            core->observe("duration", MPV_FORMAT_DOUBLE);
            core->observe("pause", MPV_FORMAT_FLAG);
            core->observe("path", MPV_FORMAT_STRING);
        } catch (const Error &e) {
            qCWarning(lcSurface) << e.message();
            ok = false;
        }
        connect(core, &MpvCore::propertyChanged, this, [this, index](const QByteArray &name, const QVariant &value) {
            Slot &s = m_slots[std::size_t(index)];
            if (name == "dwidth" || name == "dheight") {
                (name == "dwidth" ? s.display.rwidth() : s.display.rheight()) = value.isValid() ? value.toInt() : 0;
                // Told once the file this slot holds now is open: a size of
                // the file before is never counted for it.
                const VideoDeck::Slot &file = held(s);
                if (!s.display.isEmpty() && file.current()) {
                    m_sizes->learn(file.path, file.stamp, s.display);
                    carryOut(m_deck.sizeKnown(index));
                }
            } else if (name == "time-pos")
                s.timePosition = value.isValid() ? value.toDouble() : -1.0;
            else if (name == "duration")
                s.duration = value.isValid() ? value.toDouble() : -1.0;
            else if (name == "pause")
                s.paused = value.toBool();
            else if (name == "path")
                s.loadedPath = value.toString();
            report();
        });
        // The player can only open a video once it has somewhere to draw:
        // the slot counts as attached when its render context exists.
        if (ok)
            createRenderContext(slot);
        ok = ok && slot.render;
    }
    emit attached(ok);
}

void VideoRenderer::show(quint64 move, const QString &path, const FileStamp &stamp, bool blank)
{
    const VideoDeck::Intents intents = m_deck.show(move, path, stamp, blank);
    qCDebug(lcSurface) << "move" << move << path << "live slot" << m_deck.live() << "intents" << intents.size();
    const QString refused = carryOut(intents);
    if (!refused.isEmpty())
        emit noPicture(move, path, refused);
    report();
}

void VideoRenderer::prepare(const QString &path, const FileStamp &stamp)
{
    carryOut(m_deck.prepare(path, stamp));
    report();
}

QString VideoRenderer::carryOut(const VideoDeck::Intents &intents, const QString &why)
{
    using Kind = VideoDeck::Intent::Kind;
    QString refused;
    for (const VideoDeck::Intent &intent : intents) {
        Slot &slot = m_slots[std::size_t(intent.slot)];
        const VideoDeck::Slot &file = held(slot);
        switch (intent.kind) {
        case Kind::Pause:
            setOn(slot, "pause", "yes");
            break;
        case Kind::Load:
            try {
                load(slot, intent.path);
            } catch (const Error &e) {
                refused = e.message();
                m_deck.refused(intent.slot);
            }
            break;
        case Kind::Drop:
            unload(slot);
            break;
        case Kind::Present:
            // A file the player refused outright shows nothing either.
            present(intent.slot, intent.blank || !refused.isEmpty());
            break;
        case Kind::Opened:
            emit opened(file.move, file.path);
            break;
        case Kind::Blank:
            emit noPicture(file.move, file.path, why);
            m_showing = Showing::Blank;
            m_redraw = true;
            paint();
            break;
        case Kind::WarmUp:
            if (slot.render && !m_size.isEmpty() && m_gl && m_gl->makeCurrent(m_surface)) {
                warmUp(slot);
                m_deck.frameTaken(intent.slot);
            }
            break;
        }
    }
    return refused;
}

void VideoRenderer::stop()
{
    // mpv's own "stop" would close the file and leave nothing for play() to
    // start; holding at the beginning keeps stop-then-play working.
    pause();
    if (!held(live()).path.isEmpty()) {
        try {
            live().core->command({"seek", "0", "absolute"});
        } catch (const Error &e) {
            qCWarning(lcSurface) << e.message();
        }
    }
}

void VideoRenderer::requestPaint()
{
    if (!m_paintQueued.exchange(true))
        QMetaObject::invokeMethod(this, &VideoRenderer::paintQueued, Qt::QueuedConnection);
}

void VideoRenderer::setAudioDevice(const QByteArray &device)
{
    for (Slot &slot : m_slots) {
        if (!slot.core)
            continue;
        try {
            slot.core->setProperty("audio-device", device);
        } catch (const Error &e) {
            qCWarning(lcSurface) << e.message();
        }
    }
}

void VideoRenderer::shutDown()
{
    if (m_gl)
        m_gl->makeCurrent(m_surface);
    for (Slot &slot : m_slots)
        slot.render.reset();
    if (m_gl) {
        m_warmUp.reset();
        m_frame.reset();
        m_screen.reset();
        m_gl->doneCurrent();
        delete m_gl;
        m_gl = nullptr;
    }
    // The players go last, here, where they live: their connections name
    // the trackers, which go after them.
    for (Slot &slot : m_slots) {
        if (slot.core)
            slot.core->disconnect(this);
        slot.core.reset();
        slot.loads.reset();
    }
}

void VideoRenderer::onUpdate(void *data)
{
    // On an mpv thread: no mpv call and no drawing here.
    auto *slot = static_cast<Slot *>(data);
    slot->updated = true;
    slot->owner->requestPaint();
}

void VideoRenderer::paintQueued()
{
    m_paintQueued = false;
    paint();
}

void VideoRenderer::load(Slot &slot, const QString &path)
{
    const MpvLoadTracker::LoadId load = ++m_loads;
    // Told before the load is queued; the core's answers come on this
    // thread, after.
    slot.loads->sent(load);
    slot.core->setProperty("pause", "yes");
    slot.core->command({"loadfile", path.toUtf8(), "replace"}, load);
    qCDebug(lcSurface) << "slot" << slot.index << "loads" << path << "as" << load;
}

void VideoRenderer::unload(Slot &slot)
{
    try {
        slot.core->command({"stop"});
    } catch (const Error &e) {
        qCWarning(lcSurface) << e.message();
    }
    qCDebug(lcSurface) << "slot" << slot.index << "emptied";
}

void VideoRenderer::present(int index, bool blank)
{
    Slot &slot = m_slots[std::size_t(index)];
    const VideoDeck::Slot &file = held(slot);
    qCDebug(lcSurface) << "present slot" << index << "load" << slot.latestLoad() << "open" << file.current()
                       << "first frame taken" << file.hasFrame << "blank" << blank;
    if (file.showsNoPicture() || blank) {
        m_showing = Showing::Blank;
        m_redraw = true;
    } else if (file.current() && file.hasFrame) {
        // A standby that already holds its first frame: draw it here,
        // straight from where it was drawn ahead when that is at hand.
        m_showing = Showing::Live;
        if (showWarmUp(slot))
            return;
        m_redraw = true;
    } else if (m_showing != Showing::Nothing) {
        m_showing = Showing::Held;
    }
    paint();
}

void VideoRenderer::setOn(Slot &slot, const QByteArray &name, const QByteArray &value)
{
    if (!slot.core)
        return;
    try {
        slot.core->setProperty(name, value);
    } catch (const Error &e) {
        qCWarning(lcSurface) << e.message();
    }
}

void VideoRenderer::report()
{
    const Slot &now = m_slots[std::size_t(m_deck.live())];
    const VideoDeck::Slot &waiting = m_deck.slot(m_deck.standby());
    VideoStatus status;
    status.loadedPath = now.loadedPath;
    status.timePosition = now.timePosition;
    status.duration = now.duration;
    status.paused = now.paused;
    if (waiting.prepared) {
        status.standbyPath = waiting.path;
        status.standbyReady = waiting.hasFrame && !waiting.showsNoPicture();
    }
    for (const Slot &slot : m_slots) {
        if (!slot.loadedPath.isEmpty())
            status.openFiles << slot.loadedPath;
    }
    status.loads = m_loads;
    if (status == m_reported)
        return;
    m_reported = status;
    emit statusChanged(status);
}

bool VideoRenderer::ensureContext()
{
    if (m_gl)
        return true;
    if (m_failed)
        return false;
    auto *gl = new QOpenGLContext;
    gl->setFormat(m_surface->requestedFormat());
    if (!gl->create() || !gl->makeCurrent(m_surface)) {
        delete gl;
        m_failed = true;
        emit failed(QStringLiteral("No se puede dibujar el video (OpenGL no disponible)"));
        return false;
    }
    m_gl = gl;
    // A software renderer builds each kind of copy the first time it is
    // asked for (tens of milliseconds): both kinds are built now, not at
    // the first resize, when the host is watching.
    // Into the window's own framebuffer, whose pixel format is the one
    // that counts; nothing is put on screen.
    QOpenGLFramebufferObject small(QSize(4, 4));
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, QRect(0, 0, 8, 8), &small, QRect(0, 0, 4, 4),
                                              GL_COLOR_BUFFER_BIT, GL_LINEAR);
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, QRect(0, 0, 4, 4), &small, QRect(0, 0, 4, 4),
                                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->functions()->glFinish();
    // The driver is in now, with its own exit handler.
    WorkerThread::endBeforeExitHandlersSoFar();
    return true;
}

void VideoRenderer::createRenderContext(Slot &slot)
{
    if (slot.render || !m_gl->makeCurrent(m_surface))
        return;
    QString why;
    slot.render = MpvGlRender::create(slot.core->handle(), &why);
    if (!slot.render) {
        qCWarning(lcSurface) << "the player cannot draw here:" << why;
        return;
    }
    slot.render->setUpdateCallback(&VideoRenderer::onUpdate, &slot);
}

void VideoRenderer::paint()
{
    // QT_LOGGING_RULES="vorka.show.surface.debug=true" shows what each paint costs.
    QElapsedTimer clock;
    clock.start();
    paintNow();
    qCDebug(lcSurface) << "paint" << clock.nsecsElapsed() / 1000 << "us";
}

void VideoRenderer::paintNow()
{
    if (!m_exposed || m_size.isEmpty() || !ensureContext() || !m_gl->makeCurrent(m_surface)) {
        qCDebug(lcSurface) << "nothing drawn: exposed" << m_exposed << "size" << m_size;
        return;
    }
    // Every core's frame is taken when offered: a core that waits too long
    // for its frame to be taken drops it.
    std::array<bool, VideoSurface::kSlots> frameWaiting{};
    for (Slot &slot : m_slots) {
        if (slot.render && slot.updated.exchange(false))
            frameWaiting[std::size_t(slot.index)] = slot.render->frameWaiting();
    }

    bool swap = false;
    bool liveShown = false;
    Slot &live = this->live();
    const VideoDeck::Slot &liveFile = held(live);
    if (live.render && frameWaiting[std::size_t(live.index)]) {
        const bool redraw = live.render->nextFrameIsRedraw();
        if (liveFile.current() && !redraw) {
            renderLive(live);
            m_deck.frameTaken(live.index);
            m_showing = Showing::Live;
            swap = liveShown = true;
            m_sinceLiveFrame.start();
            m_uncoveredTimer.stop();
        } else if (liveFile.current() && liveFile.hasFrame && m_showing == Showing::Live) {
            // A redraw of the picture already on screen (after a pause or
            // a seek): harmless, and it keeps the size right.
            renderLive(live);
            swap = liveShown = true;
        } else {
            // A frame of an older load, or a redraw while the next file
            // opens (which can be black): taken, never shown.
            renderSlot(live, true);
        }
        m_redraw = m_redraw && !swap;
    }
    for (Slot &slot : m_slots) {
        if (slot.index == live.index || !slot.render || !frameWaiting[std::size_t(slot.index)])
            continue;
        // A paused core whose first frame went by untaken (this thread
        // was busy) offers only redraws of it from then on: once the core
        // has said that frame is decoded, a redraw is that frame.
        const bool redraw = slot.render->nextFrameIsRedraw();
        const VideoDeck::Slot &file = held(slot);
        const bool first = file.current() && !file.hasFrame && (!redraw || file.restarted);
        // The first frame of an entry opened ahead is drawn once, out of
        // sight, at the surface's size: the player then has everything it
        // needs at that size, and its first frame on screen comes quickly.
        if (first)
            warmUp(slot);
        else
            renderSlot(slot, true);
        if (first) {
            m_deck.frameTaken(slot.index);
            report();
        }
    }

    if (m_redraw && !swap) {
        switch (m_showing) {
        case Showing::Live:
            if (live.render) {
                // Uncovered at the same size: the copy in hand will do.
                if (!(m_frame && m_frame->size() == m_size && liveFile.hasFrame && showFrameAgain()))
                    renderLive(live);
                swap = liveShown = true;
            }
            break;
        case Showing::Nothing:
        case Showing::Blank:
            clear();
            swap = true;
            break;
        case Showing::Held:
            // The old picture stays; there is nothing newer to draw yet.
            break;
        }
    }
    m_redraw = false;
    if (!swap)
        return;
    qCDebug(lcSurface) << "swap at" << m_size << "live shown" << liveShown;
    putOnScreen();
    if (live.render)
        live.render->reportSwap();
    if (liveShown)
        emit presented(liveFile.move, liveFile.path, m_size);
}

} // namespace vorka
