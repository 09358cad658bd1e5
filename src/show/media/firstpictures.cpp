#include "show/media/firstpictures.h"

#include "app/error.h"
#include "platform/threads.h"
#include "platform/memory.h"
#include "show/media/mpvcore.h"
#include "show/media/mpvglrender.h"
#include "show/media/mpvloadtracker.h"
#include "show/media/pictureorder.h"
#include "show/media/picturesizes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QThread>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <memory>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcPictures, "vorka.show.pictures", QtWarningMsg)

constexpr int kGiveUpMs = 8000; // a file that shows nothing by then is left for later

MpvCore::Options decoderOptions()
{
    MpvCore::Options options = {
        {"vo", "libmpv"},
        {"ao", "null"},
        {"aid", "no"},
        {"sid", "no"},
        {"hwdec", "no"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"osd-level", "0"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        // One decoding thread while the show plays: the live player comes
        // first. A large file gets more when it does not (see next()).
        {"vd-lavc-threads", "1"},
        // Only the first frame is wanted: nothing read or decoded ahead of it.
        {"cache", "no"},
        {"demuxer-readahead-secs", "0"},
        {"demuxer-max-bytes", "4MiB"},
        {"demuxer-max-back-bytes", "0"},
        {"video-latency-hacks", "yes"},
    };
    options.append(MpvCore::pictureOptions());
    return options;
}

} // namespace

// Lives on the cache's thread; decodes one file at a time. The picture is
// drawn by the same OpenGL renderer of the player that draws the live frame
// (turned, scaled, colour-converted and tone-mapped alike), into a
// framebuffer of ours, and read back: what is shown ahead is what plays.
class FirstPictureDecoder : public QObject
{
    Q_OBJECT
public:
    FirstPictureDecoder(FirstPictureCache &cache, QOffscreenSurface *surface)
        : m_cache(cache),
          m_surface(surface)
    {}
    // What was made on the decoder's thread goes there too.
    void finish()
    {
        stopAll();
        if (m_gl) {
            m_gl->doneCurrent();
            delete m_gl;
            m_gl = nullptr;
        }
    }

    void start(const QStringList &paths, QSize area, quint64 request)
    {
        m_order.reset(paths);
        m_area = area;
        m_request = request;
        if (m_current.isEmpty())
            next();
    }

    void stopAll()
    {
        m_order.reset({});
        release();
    }

    void setShowPlaying(bool playing) { m_showPlaying = playing; }

private:
    static void onUpdate(void *self)
    {
        auto *d = static_cast<FirstPictureDecoder *>(self);
        if (!d->m_updateQueued.exchange(true))
            QMetaObject::invokeMethod(d, &FirstPictureDecoder::frameOffered, Qt::QueuedConnection);
    }

    bool ensurePlayer()
    {
        if (m_core)
            return true;
        try {
            m_core = std::make_unique<MpvCore>(decoderOptions());
            m_core->observe("dwidth", MPV_FORMAT_INT64);
            m_core->observe("dheight", MPV_FORMAT_INT64);
            // The renderer turns the picture itself: the size is the unturned one.
            m_core->observe("video-out-params/rotate", MPV_FORMAT_INT64);
        } catch (const Error &e) {
            qCWarning(lcPictures) << "first pictures are off:" << e.message();
            m_core.reset();
            return false;
        }
        if (!ensureContext()) {
            m_core.reset();
            return false;
        }
        m_render = MpvGlRender::create(m_core->handle());
        if (!m_render) {
            qCWarning(lcPictures) << "first pictures are off: the player cannot draw into OpenGL here";
            m_core.reset();
            return false;
        }
        m_render->setUpdateCallback(&FirstPictureDecoder::onUpdate, this);
        connect(m_core.get(), &MpvCore::propertyChanged, this, [this](const QByteArray &name, const QVariant &v) {
            if (name == "dwidth")
                m_display.setWidth(v.isValid() ? v.toInt() : 0);
            else if (name == "dheight")
                m_display.setHeight(v.isValid() ? v.toInt() : 0);
            else if (name == "video-out-params/rotate")
                m_rotate = v.isValid() ? v.toInt() : 0;
            // Whoever shows a file first tells how large it is.
            if (!m_display.isEmpty() && !m_current.isEmpty() && m_loadsOfCore && m_loadsOfCore->isOpen())
                m_cache.m_sizes->learn(m_current, m_stamp, m_display);
            askForFrameAgain();
        });
        m_loadsOfCore = std::make_unique<MpvLoadTracker>([this](const MpvLoadTracker::Change &change) {
            using State = MpvLoadTracker::State;
            if (change.state == State::NoVideo || change.state == State::NotOpened)
                finish(FirstPictureCache::Verdict::NoPicture, {});
            else if (change.state == State::Picture && !putBackIfLarge())
                askForFrameAgain();
        });
        followLoads(*m_core, *m_loadsOfCore, this);
        m_giveUp.setSingleShot(true);
        m_giveUp.setInterval(kGiveUpMs);
        connect(&m_giveUp, &QTimer::timeout, this, [this] { finish(FirstPictureCache::Verdict::Unknown, {}); });
        return true;
    }

    bool ensureContext()
    {
        if (m_gl)
            return m_gl->makeCurrent(m_surface);
        if (!m_surface || !m_surface->isValid())
            return false;
        auto gl = std::make_unique<QOpenGLContext>();
        gl->setFormat(m_surface->requestedFormat());
        if (!gl->create() || !gl->makeCurrent(m_surface)) {
            qCWarning(lcPictures) << "first pictures are off: no OpenGL context for them";
            return false;
        }
        m_gl = gl.release();
        // The driver is in now, with its own exit handler.
        WorkerThread::endBeforeExitHandlersSoFar();
        return true;
    }

    // A frame came before the file was known to have a picture, or before
    // its size was known: it was taken unseen, so the player shows it again.
    void askForFrameAgain()
    {
        if (m_frameAgain && hasVideo() && !m_display.isEmpty() && !m_current.isEmpty()) {
            m_frameAgain = false;
            m_core->command({"seek", "0", "absolute", "exact"});
        }
    }

    void release()
    {
        if (m_render) {
            // The renderer lets its OpenGL objects go in the context they were made in.
            const bool current = m_gl && m_gl->makeCurrent(m_surface);
            m_render.reset();
            m_target.reset();
            if (current)
                m_gl->doneCurrent();
        }
        m_core.reset(); // first: its connections name the tracker
        m_loadsOfCore.reset();
        m_current.clear();
    }

    // A file slow to decode (large as stored) opened among the others waits
    // until they are done, and is then opened with the threads a large file
    // may have.
    bool putBackIfLarge()
    {
        if (m_current.isEmpty())
            return false;
        const QVariant w = m_core->property("width", MPV_FORMAT_INT64);
        const QVariant h = m_core->property("height", MPV_FORMAT_INT64);
        if (!w.isValid() || !h.isValid())
            return false;
        const QSize source(w.toInt(), h.toInt());
        if (!m_order.opened(m_taken, source))
            return false;
        qCDebug(lcPictures) << "later:" << m_current << w.toInt() << "x" << h.toInt();
        m_giveUp.stop();
        m_current.clear();
        QMetaObject::invokeMethod(this, &FirstPictureDecoder::next, Qt::QueuedConnection);
        return true;
    }

    bool hasVideo() const { return m_loadsOfCore && m_loadsOfCore->state() == MpvLoadTracker::State::Picture; }

    void next()
    {
        // One file at a time: a next() queued by the file before may come
        // after start() has already taken the first of a new order.
        if (!m_current.isEmpty())
            return;
        while (!m_order.isEmpty()) {
            const PictureOrder::Next taken = m_order.takeNext();
            const QString &path = taken.path;
            if (m_cache.verdict(path) != FirstPictureCache::Verdict::Unknown)
                continue; // in hand, for this size
            if (!QFileInfo(path).isFile())
                continue; // missing files are not remembered: they may arrive later
            if (!ensurePlayer())
                break;
            // A large file while nothing plays: the machine is ours, and
            // one decoding thread takes seconds over a 4K picture.
            const int threads = taken.large && !m_showPlaying ? std::clamp(QThread::idealThreadCount(), 1, 4) : 1;
            m_core->setProperty("vd-lavc-threads", QByteArray::number(threads));
            m_taken = taken;
            m_current = path;
            m_stamp = FileStamp::of(path);
            m_frameAgain = false;
            m_display = {};
            m_load = ++m_loads;
            m_loadsOfCore->sent(m_load);
            m_giveUp.start();
            try {
                m_core->command({"loadfile", path.toUtf8(), "replace"}, m_load);
            } catch (const Error &) {
                finish(FirstPictureCache::Verdict::NoPicture, {});
            }
            return;
        }
        // Nothing left: the decoder's memory goes back until the next prepare(),
        // and what its threads freed is handed back to the system, not kept.
        release();
        platform::releaseFreedMemory();
        // A prepare() may be on its way meanwhile: the cache is idle only when
        // this was the last one it asked for.
        QMetaObject::invokeMethod(
            &m_cache,
            [c = &m_cache, request = m_request] {
                if (request != c->m_requests)
                    return;
                c->m_busy = false;
                emit c->idle();
            },
            Qt::QueuedConnection);
    }

    void frameOffered()
    {
        m_updateQueued = false;
        if (!m_render)
            return;
        if (!m_render->frameWaiting())
            return;
        const bool redraw = m_render->nextFrameIsRedraw();
        const bool ours = !m_current.isEmpty() && m_loadsOfCore->isOpen() && !redraw;
        const bool wanted = ours && hasVideo() && !m_display.isEmpty();
        if (ours && !wanted)
            m_frameAgain = true;
        if (!m_gl->makeCurrent(m_surface))
            return;
        // Rows top first, as they are read back; every frame is taken, also
        // those not wanted: the player waits for it.
        MpvGlRender::Target frame{0, QSize(16, 16), false, !wanted};
        QSize target;
        if (wanted) {
            // Drawn at the size the live player will draw it, with the
            // picture's own proportions: no bars of the renderer's inside.
            const QSize upright = m_rotate % 180 == 0 ? m_display : m_display.transposed();
            target = fittedRect(upright, m_area.boundedTo(FirstPictureCache::kLargest)).size();
            target = target.expandedTo(QSize(2, 2));
            if (!m_target || m_target->size() != target)
                m_target = std::make_unique<QOpenGLFramebufferObject>(target);
            frame.framebuffer = m_target->handle();
            frame.size = target;
        }
        const bool rendered = m_render->render(frame);
        FirstPicturePtr picture;
        if (rendered && wanted) {
            const QImage pixels = MpvGlRender::readBack(m_target->handle(), target);
            if (!pixels.isNull())
                picture = std::make_shared<FirstPicture>(
                    FirstPicture::fromBgrx(pixels.constBits(), target, pixels.bytesPerLine()));
        }
        // Nothing of the renderer's lingers in this context between files.
        m_gl->doneCurrent();
        if (picture)
            finish(FirstPictureCache::Verdict::Picture, std::move(picture));
    }

    void finish(FirstPictureCache::Verdict verdict, FirstPicturePtr picture)
    {
        if (m_current.isEmpty())
            return;
        m_giveUp.stop();
        const QString path = m_current;
        m_current.clear();
        qCDebug(lcPictures) << "decoded" << path << int(verdict) << (picture ? picture->size : QSize());
        if (verdict != FirstPictureCache::Verdict::Unknown)
            m_cache.store(path, m_stamp, m_area, verdict, std::move(picture));
        // A 4K decoder's frames are a hundred megabytes, freed now but kept
        // by the C library, and the next file's come from elsewhere: given
        // back after each, the peak is one file's, not the sum (measured:
        // 100 MiB less over twelve 4K clips).
        if (m_taken.large)
            platform::releaseFreedMemory();
        // The next file is opened from the event loop, never from inside a
        // call of the player.
        QMetaObject::invokeMethod(this, &FirstPictureDecoder::next, Qt::QueuedConnection);
    }

    FirstPictureCache &m_cache;
    QOffscreenSurface *m_surface; // the cache's: made on the UI thread, as it must be
    QOpenGLContext *m_gl = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
    std::unique_ptr<MpvCore> m_core;
    std::unique_ptr<MpvGlRender> m_render; // m_core's drawing; freed before it
    std::atomic_bool m_updateQueued = false;
    PictureOrder m_order;
    PictureOrder::Next m_taken; // what m_current was taken as
    std::atomic_bool m_showPlaying = false;
    QSize m_area;
    QString m_current;
    FileStamp m_stamp;
    quint64 m_request = 0; // the cache's prepare() being worked on
    quint64 m_loads = 0;
    quint64 m_load = 0;
    std::unique_ptr<MpvLoadTracker> m_loadsOfCore; // what became of each file asked of m_core
    bool m_frameAgain = false;
    QSize m_display;
    int m_rotate = 0;
    QTimer m_giveUp{this}; // a child, so it moves to the thread with its owner
};

FirstPictureCache::FirstPictureCache(std::shared_ptr<PictureSizes> sizes, QObject *parent)
    : QObject(parent),
      m_sizes(sizes ? std::move(sizes) : std::make_shared<PictureSizes>())
{
    // The pictures are drawn on a thread of their own, which needs OpenGL
    // that can be used from more than one thread; without it there are no
    // pictures ahead, and every move opens its file as it comes.
    if (QOpenGLContext::supportsThreadedOpenGL()) {
        m_surface = std::make_unique<QOffscreenSurface>();
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setAlphaBufferSize(0);
        format.setDepthBufferSize(0);
        format.setStencilBufferSize(0);
        m_surface->setFormat(format);
        m_surface->create();
    } else {
        qCWarning(lcPictures) << "first pictures are off: OpenGL cannot be used from a second thread here";
    }
    auto decoder = std::make_unique<FirstPictureDecoder>(*this, m_surface.get());
    m_decoder = decoder.get();
    m_work = std::make_unique<WorkerThread>(QStringLiteral("vorka-pictures"), std::move(decoder), QThread::LowPriority);
}

FirstPictureCache::~FirstPictureCache()
{
    m_work->stop([d = m_decoder] { d->finish(); });
}

void FirstPictureCache::prepare(const QStringList &paths, QSize area)
{
    {
        const std::lock_guard lock(m_mutex);
        m_area = area;
    }
    QStringList distinct;
    for (const QString &p : paths) {
        if (!distinct.contains(p))
            distinct << p;
    }
    m_prepared = distinct;
    m_busy = true;
    QMetaObject::invokeMethod(
        m_decoder, [d = m_decoder, distinct, area, request = ++m_requests] { d->start(distinct, area, request); },
        Qt::QueuedConnection);
}

void FirstPictureCache::store(const QString &path, const FileStamp &stamp, QSize area, Verdict verdict,
                              FirstPicturePtr picture)
{
    {
        const std::lock_guard lock(m_mutex);
        m_entries.insert(path, Entry{stamp, area, verdict, std::move(picture)});
    }
    QMetaObject::invokeMethod(
        this, [this, path] { emit decoded(path); }, Qt::QueuedConnection);
}

bool FirstPictureCache::isCurrent(const Entry &entry, const FileStamp &stamp) const
{
    // A file without a picture has none at any size.
    return entry.stamp == stamp && (entry.area == m_area || entry.verdict == Verdict::NoPicture);
}

FirstPicturePtr FirstPictureCache::picture(const QString &path, const FileStamp &stamp) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_entries.constFind(path);
    // A picture made for another size (before the window was maximised, say)
    // still serves, scaled, until the one for the new size is made: a big
    // clip takes seconds, and a jump meanwhile must not show the clip before.
    if (it == m_entries.constEnd() || it->stamp != stamp)
        return {};
    return it->picture;
}

FirstPictureCache::Verdict FirstPictureCache::verdict(const QString &path, const FileStamp &stamp) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd() || !isCurrent(*it, stamp))
        return Verdict::Unknown;
    return it->verdict;
}

bool FirstPictureCache::isBusy() const { return m_busy; }

void FirstPictureCache::setShowPlaying(bool playing) { m_decoder->setShowPlaying(playing); }

FirstPictureCache::Progress FirstPictureCache::progress() const
{
    Progress p;
    for (const QString &path : m_prepared) {
        if (!QFileInfo(path).isFile())
            continue;
        ++p.files;
        p.made += verdict(path) != Verdict::Unknown;
    }
    return p;
}

} // namespace vorka

#include "firstpictures.moc"
