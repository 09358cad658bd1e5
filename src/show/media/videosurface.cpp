#include "show/media/videosurface.h"

#include "app/error.h"
#include "show/media/firstpicture.h"
#include "show/media/mpvcore.h"
#include "show/media/mpvglrender.h"
#include "show/media/mpvloadtracker.h"
#include "show/media/pictureorder.h"
#include "app/threads.h"
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QExposeEvent>
#include <QPlatformSurfaceEvent>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFramebufferObject>
#include <QThread>
#include <QTimer>

#include <mpv/client.h>

#include <array>
#include <atomic>
#include <cmath>
#include <utility>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcSurface, "vorka.show.surface", QtWarningMsg)

QSurfaceFormat surfaceFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    return format;
}

} // namespace

// Lives on the drawing thread and owns the players and all that is known of
// their files: which one is live, which file each holds, which of their loads
// is the latest and how far it got. Everything here runs there, apart from
// the update callback, which only raises a flag and asks for a paint.
class VideoRenderer : public QObject
{
    Q_OBJECT
public:
    VideoRenderer(VideoSurface *surface, const QColor &background, bool instant)
        : m_surface(surface),
          m_background(background),
          m_instant(instant)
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

    struct FileStamp
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QFileInfo &info)
    {
        return info.isFile() ? FileStamp{info.size(), info.lastModified()} : FileStamp{};
    }

    struct Slot
    {
        VideoRenderer *owner = nullptr;
        int index = 0;
        std::unique_ptr<MpvCore> core;
        std::unique_ptr<MpvGlRender> render; // the core's drawing, freed before it
        std::atomic_bool updated = false;

        // What it was asked to hold: a file, as it was when opened (a file
        // replaced since is opened again, never shown stale).
        QString path;
        FileStamp stamp;
        bool prepared = false; // opened ahead for a move, untouched since
        quint64 move = 0;      // the move it went live for

        // Which load the slot's frames belong to, learnt from the core's own
        // events, on this thread, in the order the core sent them.
        std::unique_ptr<MpvLoadTracker> loads;
        bool hasFrame = false;  // a frame of the latest load was taken
        bool restarted = false; // its first frame is decoded: a redraw now shows it
        QSize display;          // the picture's size, as the player shows it

        // As the core reports them.
        QString loadedPath;
        double timePosition = -1.0;
        double duration = -1.0;
        bool paused = true;

        quint64 wanted() const { return loads ? loads->latest() : 0; }
        bool current() const { return loads && loads->isOpen(); }
        bool showsNoPicture() const { return loads && MpvLoadTracker::showsNoPicture(loads->state()); }
        // Its file is large (a 4K decoder is hundreds of megabytes), as the
        // player shows it.
        bool large() const { return PictureOrder::isLarge(display); }
    };

    // What the surface shows.
    enum class Showing { Nothing, Live, Held, Blank };

    void setGeometry(QSize pixels, bool exposed)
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
        if (resized && m_showing == Showing::Live && showFrameAgain())
            swapNow();
        m_redraw = true;
        paint();
        // Entries opened ahead are made ready for the new size too, after.
        if (resized && !pixels.isEmpty() && m_gl && m_gl->makeCurrent(m_surface)) {
            for (Slot &slot : m_slots) {
                if (slot.index != m_live && slot.render && slot.current() && slot.hasFrame)
                    warmUp(slot);
            }
        }
    }

    void adopt(VideoSurface::Cores cores)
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
                loadChanged(m_slots[std::size_t(index)], change);
            });
            followLoads(*core, *slot.loads, this);
            connect(core, &MpvCore::playbackRestarted, this, [this, index] {
                Slot &s = m_slots[std::size_t(index)];
                s.restarted = s.current();
                // An entry opened ahead whose first frame was offered, and
                // taken unseen, before its load was known here as the
                // current one: paused on that frame, its core offers nothing
                // more, and it would never be ready. Decoded now, the frame
                // is drawn out of sight at once instead.
                if (s.restarted && s.index != m_live && !s.hasFrame && !s.showsNoPicture() && s.render
                    && !m_size.isEmpty() && m_gl && m_gl->makeCurrent(m_surface)) {
                    warmUp(s);
                    s.hasFrame = true;
                    report();
                }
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
            connect(core, &MpvCore::propertyChanged, this,
                    [this, index](const QByteArray &name, const QVariant &value) {
                        Slot &s = m_slots[std::size_t(index)];
                        if (name == "dwidth" || name == "dheight") {
                            (name == "dwidth" ? s.display.rwidth() : s.display.rheight()) =
                                value.isValid() ? value.toInt() : 0;
                            // An entry opened ahead that turns out large is not kept
                            // (the file was not known to be large when asked for).
                            if (s.index != m_live && s.prepared && s.large())
                                unload(s);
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

    void show(quint64 move, const QString &path, bool blank, bool previousIsLarge)
    {
        previousIsLarge = previousIsLarge || live().large();
        const QFileInfo info(path);
        Slot &waiting = standby();
        const bool tookOver = m_instant && waiting.prepared && !waiting.showsNoPicture() && waiting.path == path
                              && waiting.stamp == stampOf(info);
        QString refused;
        if (tookOver) {
            // The entry waits, opened or opening: the two players swap. The
            // one that played goes quiet at once.
            pauseLive();
            m_live = waiting.index;
        } else {
            // Anything else is opened now. With instant cues it opens in the
            // standby, so the picture on screen stays untouched meanwhile;
            // but a large file is replaced where it plays, as one player
            // would: it is let go before the new one opens, never two 4K
            // decoders at once. The screen keeps its picture from the copy.
            const bool inStandby = m_instant && !previousIsLarge;
            if (inStandby)
                pauseLive();
            Slot &target = inStandby ? waiting : live();
            m_live = target.index;
            target.move = move; // before the load: its answer may come at once
            try {
                load(target, path);
            } catch (const Error &e) {
                refused = e.message();
            }
        }
        Slot &now = live();
        now.prepared = false;
        now.move = move;
        qCDebug(lcSurface) << "move" << move << path << "live slot" << m_live << "took over" << tookOver;
        if (tookOver && previousIsLarge)
            unload(standby());
        present(m_live, (blank && !tookOver) || !refused.isEmpty());
        if (!refused.isEmpty())
            emit noPicture(move, path, refused);
        else if (now.current())
            emit opened(move, path);
        report();
    }

    void prepare(const QString &path)
    {
        if (!m_instant)
            return;
        Slot &waiting = standby();
        if (path.isEmpty()) {
            if (!waiting.path.isEmpty())
                unload(waiting);
            report();
            return;
        }
        const QFileInfo info(path);
        if (!info.isFile())
            return;
        if (waiting.prepared && !waiting.showsNoPicture() && waiting.path == path && waiting.stamp == stampOf(info))
            return;
        try {
            load(waiting, path);
            waiting.prepared = true;
        } catch (const Error &) {
            // Not prepared: the key will open it as it would without a standby.
            waiting.path.clear();
        }
        report();
    }

    void play() { setLive("pause", "no"); }
    void pause() { setLive("pause", "yes"); }

    void stop()
    {
        // mpv's own "stop" would close the file and leave nothing for play() to
        // start; holding at the beginning keeps stop-then-play working.
        pause();
        if (!live().path.isEmpty()) {
            try {
                live().core->command({"seek", "0", "absolute"});
            } catch (const Error &e) {
                qCWarning(lcSurface) << e.message();
            }
        }
    }

    void requestPaint()
    {
        if (!m_paintQueued.exchange(true))
            QMetaObject::invokeMethod(this, &VideoRenderer::paintQueued, Qt::QueuedConnection);
    }

    // Both players, the one in waiting too: it goes live on the next key.
    void setAudioDevice(const QByteArray &device)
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

    void shutDown()
    {
        if (m_gl)
            m_gl->makeCurrent(m_surface);
        for (Slot &slot : m_slots) {
            slot.render.reset();
        }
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

signals:
    void attached(bool ok);
    void opened(quint64 move, const QString &path);
    void presented(quint64 move, const QString &path, QSize pixels);
    void noPicture(quint64 move, const QString &path, const QString &error);
    void statusChanged(const vorka::VideoStatus &status);
    void failed(const QString &reason);

private:
    static constexpr int kFrameDueMs = 80; // two frames of a 25 fps clip

    Slot &live() { return m_slots[std::size_t(m_live)]; }
    Slot &standby() { return m_slots[std::size_t(1 - m_live)]; }
    const Slot &standby() const { return m_slots[std::size_t(1 - m_live)]; }

    static void onUpdate(void *data)
    {
        // On an mpv thread: no mpv call and no drawing here.
        auto *slot = static_cast<Slot *>(data);
        slot->updated = true;
        slot->owner->requestPaint();
    }

    void paintQueued()
    {
        m_paintQueued = false;
        paint();
    }

    // Opens the file in the slot, paused (a bare move never starts playback).
    // Throws vorka::Error when the player refuses outright.
    void load(Slot &slot, const QString &path)
    {
        slot.path = path;
        slot.stamp = stampOf(QFileInfo(path));
        slot.prepared = false;
        const MpvLoadTracker::LoadId load = ++m_loads;
        // Told before the load is queued; the core's answers come on this
        // thread, after.
        slot.loads->sent(load);
        slot.core->setProperty("pause", "yes");
        slot.core->command({"loadfile", path.toUtf8(), "replace"}, load);
        qCDebug(lcSurface) << "slot" << slot.index << "loads" << path << "as" << load;
    }

    // The slot lets its file go (the core stays, idle).
    void unload(Slot &slot)
    {
        if (slot.path.isEmpty())
            return;
        slot.path.clear();
        slot.stamp = {};
        slot.prepared = false;
        try {
            slot.core->command({"stop"});
        } catch (const Error &e) {
            qCWarning(lcSurface) << e.message();
        }
        qCDebug(lcSurface) << "slot" << slot.index << "emptied";
    }

    void pauseLive() { setLive("pause", "yes"); }

    // What the surface shows from now on: the slot's frames of its latest
    // load, once they come. Until then the window's colour when `blank`, else
    // what is already on screen.
    void present(int index, bool blank)
    {
        m_live = index;
        Slot &slot = m_slots[std::size_t(index)];
        qCDebug(lcSurface) << "present slot" << index << "load" << slot.wanted() << "open" << slot.current()
                           << "first frame taken" << slot.hasFrame << "blank" << blank;
        if (slot.showsNoPicture() || blank) {
            m_showing = Showing::Blank;
            m_redraw = true;
        } else if (slot.current() && slot.hasFrame) {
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

    void setLive(const QByteArray &name, const QByteArray &value)
    {
        if (!live().core)
            return;
        try {
            live().core->setProperty(name, value);
        } catch (const Error &e) {
            qCWarning(lcSurface) << e.message();
        }
    }

    // What the players report, told when it changes.
    void report()
    {
        const Slot &now = m_slots[std::size_t(m_live)];
        const Slot &waiting = standby();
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

    bool ensureContext()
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

    void createRenderContext(Slot &slot)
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

    void loadChanged(Slot &slot, const MpvLoadTracker::Change &change)
    {
        using State = MpvLoadTracker::State;
        const bool isLive = slot.index == m_live;
        switch (change.state) {
        case State::Opening:
            slot.hasFrame = false;
            slot.restarted = false;
            break;
        case State::Opened:
            if (isLive)
                emit opened(slot.move, slot.path);
            break;
        case State::NoVideo:
        case State::NotOpened:
            if (isLive) {
                emit noPicture(slot.move, slot.path, change.why);
                m_showing = Showing::Blank;
                m_redraw = true;
                paint();
            }
            break;
        case State::Picture:
        case State::Ended:
            break;
        }
        report();
    }

    // Draws the first frame of an entry opened ahead, out of sight, as the
    // screen would show it: kept, it becomes the live frame on the cue.
    void warmUp(Slot &slot)
    {
        if (!m_warmUp || m_warmUp->size() != m_size)
            m_warmUp = std::make_unique<QOpenGLFramebufferObject>(m_size);
        m_warmUpOf = {slot.index, slot.wanted()};
        m_warmUpDisplay = slot.display;
        renderSlot(slot, false, m_warmUp->handle());
    }

    // On the cue, the frame drawn ahead goes on screen with a copy alone (the
    // player draws nothing): a frame's time even with software drawing.
    bool showWarmUp(const Slot &slot)
    {
        if (!m_warmUp || m_warmUpOf != std::pair{slot.index, slot.wanted()} || m_warmUp->size() != m_size || !m_exposed
            || !ensureContext() || !m_gl->makeCurrent(m_surface))
            return false;
        std::swap(m_frame, m_warmUp);
        m_frameOf = m_warmUpOf;
        m_frameDisplay = m_warmUpDisplay;
        m_warmUpOf = {-1, 0};
        QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), QRect(QPoint(), m_size), m_frame.get(),
                                                  QRect(QPoint(), m_size), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        m_redraw = false;
        m_sinceLiveFrame.start();
        m_uncoveredTimer.stop();
        qCDebug(lcSurface) << "frame drawn ahead shown at" << m_size;
        putOnScreen();
        emit presented(slot.move, slot.path, m_size);
        return true;
    }

    // The live frame: drawn into a framebuffer of ours, then copied to the
    // screen. The copy stays, to be shown again at once when the screen
    // loses it (uncovered, or a new size) without asking the player.
    void renderLive(Slot &live)
    {
        if (!m_frame || m_frame->size() != m_size)
            m_frame = std::make_unique<QOpenGLFramebufferObject>(m_size);
        m_frameDisplay = live.display;
        m_frameOf = {live.index, live.wanted()};
        renderSlot(live, false, m_frame->handle());
        QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), QRect(QPoint(), m_size), m_frame.get(),
                                                  QRect(QPoint(), m_size), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // The frame in hand on the screen again, scaled when the size changed;
    // only while it is a frame of what the surface shows now.
    bool showFrameAgain()
    {
        const Slot &live = m_slots[std::size_t(m_live)];
        if (!m_frame || m_frameOf != std::pair{live.index, live.wanted()} || !m_gl || !m_gl->makeCurrent(m_surface))
            return false;
        const QSize old = m_frame->size();
        if (old == m_size) {
            QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), QRect(QPoint(), m_size), m_frame.get(),
                                                      QRect(QPoint(), old), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            return true;
        }
        const QSize picture = m_frameDisplay.isEmpty() ? old : m_frameDisplay;
        const QRect from = fittedRect(picture, old);
        const QRect to = fittedRect(picture, m_size);
        if (from.isEmpty() || to.isEmpty())
            return false;
        clear();
        // Framebuffers count rows from the bottom.
        const auto upward = [](const QRect &r, int height) {
            return QRect(r.x(), height - r.y() - r.height(), r.width(), r.height());
        };
        QOpenGLFramebufferObject::blitFramebuffer(screenBuffer(), upward(to, m_size.height()), m_frame.get(),
                                                  upward(from, old.height()), GL_COLOR_BUFFER_BIT, GL_LINEAR);
        return true;
    }

    // Where a picture for the screen is drawn: the window's back buffer, or,
    // where frames are copied, a framebuffer of ours of the same size (the
    // window's own is never swapped, so it may not follow the window's size).
    QOpenGLFramebufferObject *screenBuffer()
    {
        if (!m_surface->copiesFrames())
            return nullptr;
        if (!m_screen || m_screen->size() != m_size)
            m_screen = std::make_unique<QOpenGLFramebufferObject>(m_size);
        return m_screen.get();
    }

    GLuint screenHandle()
    {
        QOpenGLFramebufferObject *buffer = screenBuffer();
        return buffer ? buffer->handle() : m_gl->defaultFramebufferObject();
    }

    // The picture drawn for the screen goes there: swapped in, or read back
    // for the window to paint where swapping shows nothing.
    void putOnScreen()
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

    void swapNow()
    {
        qCDebug(lcSurface) << "quick swap at" << m_size;
        putOnScreen();
    }

    // Renders the slot's next (or current) frame into `target` (the screen by
    // default) unless skip.
    void renderSlot(Slot &slot, bool skip, GLuint target = 0)
    {
        // Never waiting for a frame's display time: this thread draws for
        // both players.
        slot.render->render({target ? target : screenHandle(), m_size, true, skip, false});
    }

    void clear()
    {
        QOpenGLFunctions *f = m_gl->functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, screenHandle());
        f->glViewport(0, 0, m_size.width(), m_size.height());
        f->glDisable(GL_SCISSOR_TEST);
        f->glClearColor(float(m_background.redF()), float(m_background.greenF()), float(m_background.blueF()), 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }

    void paint()
    {
        // QT_LOGGING_RULES="vorka.show.surface.debug=true" shows what each paint costs.
        QElapsedTimer clock;
        clock.start();
        paintNow();
        qCDebug(lcSurface) << "paint" << clock.nsecsElapsed() / 1000 << "us";
    }

    void paintNow()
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
        Slot &live = m_slots[std::size_t(m_live)];
        if (live.render && frameWaiting[std::size_t(m_live)]) {
            const bool redraw = live.render->nextFrameIsRedraw();
            if (live.current() && !redraw) {
                renderLive(live);
                live.hasFrame = true;
                m_showing = Showing::Live;
                swap = liveShown = true;
                m_sinceLiveFrame.start();
                m_uncoveredTimer.stop();
            } else if (live.current() && live.hasFrame && m_showing == Showing::Live) {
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
            if (slot.index == m_live || !slot.render || !frameWaiting[std::size_t(slot.index)])
                continue;
            // A paused core whose first frame went by untaken (this thread
            // was busy) offers only redraws of it from then on: once the core
            // has said that frame is decoded, a redraw is that frame.
            const bool redraw = slot.render->nextFrameIsRedraw();
            const bool first = slot.current() && !slot.hasFrame && (!redraw || slot.restarted);
            // The first frame of an entry opened ahead is drawn once, out of
            // sight, at the surface's size: the player then has everything it
            // needs at that size, and its first frame on screen comes quickly.
            if (first)
                warmUp(slot);
            else
                renderSlot(slot, true);
            if (first) {
                slot.hasFrame = true;
                report();
            }
        }

        if (m_redraw && !swap) {
            switch (m_showing) {
            case Showing::Live:
                if (live.render) {
                    // Uncovered at the same size: the copy in hand will do.
                    if (!(m_frame && m_frame->size() == m_size && live.hasFrame && showFrameAgain()))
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
            emit presented(live.move, live.path, m_size);
    }

    VideoSurface *m_surface;
    QColor m_background;
    const bool m_instant;
    MpvLoadTracker::LoadId m_loads = 0; // files asked of the players so far
    VideoStatus m_reported;
    QOpenGLContext *m_gl = nullptr;
    bool m_failed = false;
    std::unique_ptr<QOpenGLFramebufferObject> m_warmUp; // the first frame of an entry opened ahead
    std::pair<int, quint64> m_warmUpOf{-1, 0};          // the slot and load it is a frame of
    QSize m_warmUpDisplay;
    std::unique_ptr<QOpenGLFramebufferObject> m_frame;  // the live frame last shown
    QSize m_frameDisplay;                               // its picture's own size
    std::pair<int, quint64> m_frameOf{-1, 0};           // the slot and load it is a frame of
    std::unique_ptr<QOpenGLFramebufferObject> m_screen; // the screen's picture, where frames are copied
    std::array<Slot, VideoSurface::kSlots> m_slots;
    std::atomic_bool m_paintQueued = false;
    QSize m_size;
    bool m_exposed = false;
    bool m_redraw = false;
    QElapsedTimer m_sinceLiveFrame;
    QTimer m_uncoveredTimer{this}; // a child, so it moves to the drawing thread with its owner
    int m_live = 0;
    Showing m_showing = Showing::Nothing;
};

VideoSurface::VideoSurface(const QColor &background, bool instant)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(surfaceFormat());
    // The surface only shows: clicks and the keyboard belong to the window around it.
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    // VORKA_VIDEO_COPY=1 (or 0) forces the read-back way (or the direct one).
    const QString copy = qEnvironmentVariable("VORKA_VIDEO_COPY");
    m_copies = copy.isEmpty() ? !platform::childOpenGLReachesScreen() : copy == QLatin1String("1");
    if (m_copies)
        qCInfo(lcSurface) << "the video is read back and painted by the window";

    auto renderer = std::make_unique<VideoRenderer>(this, background, instant);
    m_renderer = renderer.get();
    // Wired once: what the drawing thread says comes back queued, in order.
    connect(m_renderer, &VideoRenderer::attached, this, &VideoSurface::attached);
    connect(m_renderer, &VideoRenderer::opened, this, &VideoSurface::opened);
    connect(m_renderer, &VideoRenderer::presented, this, &VideoSurface::presented);
    connect(m_renderer, &VideoRenderer::noPicture, this, &VideoSurface::noPicture);
    connect(m_renderer, &VideoRenderer::statusChanged, this, &VideoSurface::statusChanged);
    connect(m_renderer, &VideoRenderer::failed, this, &VideoSurface::failed);
    // Drawing from a thread of its own needs OpenGL that allows it; elsewhere
    // (or when asked, with VORKA_VIDEO_THREAD=0) the same drawing runs on
    // this thread, between its other events.
    const bool ownThread =
        QOpenGLContext::supportsThreadedOpenGL() && qEnvironmentVariable("VORKA_VIDEO_THREAD") != QLatin1String("0");
    if (!ownThread)
        qCInfo(lcSurface) << "the video is drawn on the window's own thread";
    m_drawing = std::make_unique<WorkerThread>(
        QStringLiteral("vorka-video"), std::move(renderer), QThread::InheritPriority,
        ownThread ? WorkerThread::Placement::OwnThread : WorkerThread::Placement::CallersThread);
    // The display lost while a frame is drawn must end the process, not
    // leave it to die on a signal.
    platform::endAtOnceWhenDisplayLost();
}

VideoSurface::~VideoSurface() { shutDown(); }

void VideoSurface::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_drawing->stop([r = m_renderer] { r->shutDown(); });
    m_renderer = nullptr;
}

void VideoSurface::offerCopy(QImage image)
{
    bool tell = false;
    {
        std::lock_guard lock(m_copyMutex);
        m_copied = std::move(image);
        tell = !std::exchange(m_copyWaits, true);
    }
    // Once per picture taken: a window slower than the frames gets the latest.
    if (tell)
        emit frameCopied();
}

QImage VideoSurface::takeCopiedFrame()
{
    std::lock_guard lock(m_copyMutex);
    m_copyWaits = false;
    return std::exchange(m_copied, QImage());
}

template <typename F>
void VideoSurface::tell(F intent)
{
    if (m_shutDown)
        return;
    // Queued even where the drawing runs on this thread: an intent never
    // runs inside the caller, and intents keep the order they were told in.
    QMetaObject::invokeMethod(
        m_renderer, [r = m_renderer, intent] { intent(*r); }, Qt::QueuedConnection);
}

void VideoSurface::adopt(Cores cores)
{
    if (m_shutDown)
        return;
    for (std::unique_ptr<MpvCore> &core : cores)
        core->moveToThread(m_drawing->thread());
    // Handed over whole; freed on the drawing thread by the renderer.
    auto handed = std::make_shared<Cores>(std::move(cores));
    tell([handed](VideoRenderer &r) { r.adopt(std::move(*handed)); });
}

void VideoSurface::show(quint64 move, const QString &path, bool blank, bool previousIsLarge)
{
    tell([=](VideoRenderer &r) { r.show(move, path, blank, previousIsLarge); });
}

void VideoSurface::prepare(const QString &path)
{
    tell([=](VideoRenderer &r) { r.prepare(path); });
}

void VideoSurface::play()
{
    tell([](VideoRenderer &r) { r.play(); });
}

void VideoSurface::pause()
{
    tell([](VideoRenderer &r) { r.pause(); });
}

void VideoSurface::stop()
{
    tell([](VideoRenderer &r) { r.stop(); });
}

void VideoSurface::setAudioDevice(const QByteArray &device)
{
    tell([device](VideoRenderer &r) { r.setAudioDevice(device); });
}

bool VideoSurface::event(QEvent *event)
{
    // The native window goes away (with the window it belongs to, which may
    // be before this object is deleted): the players' drawing is freed while
    // there is still a surface to make their context current on.
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
               == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        shutDown();
    return QWindow::event(event);
}

void VideoSurface::exposeEvent(QExposeEvent *event)
{
    QWindow::exposeEvent(event);
    // An exposure can be delivered before the new size that caused it: the
    // size is read once the window system's pending events are through, or a
    // larger window would be drawn at its old size, the rest left black.
    QMetaObject::invokeMethod(this, &VideoSurface::sendGeometry, Qt::QueuedConnection);
}

void VideoSurface::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
    sendGeometry();
}

void VideoSurface::sendGeometry()
{
    if (m_shutDown)
        return;
    const QSize pixels = size() * devicePixelRatio();
    const bool exposed = isExposed();
    tell([=](VideoRenderer &r) { r.setGeometry(pixels, exposed); });
}

} // namespace vorka

#include "videosurface.moc"
