#include "show/media/videosurface.h"

#include "platform/threads.h"
#include "platform/desktop.h"
#include "show/media/mpvcore.h"
#include "show/media/videorenderer.h"

#include <QExposeEvent>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QThread>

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

VideoSurface::VideoSurface(const QColor &background, bool instant, std::shared_ptr<PictureSizes> sizes)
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

    auto renderer = std::make_unique<VideoRenderer>(this, background, instant, std::move(sizes));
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

void VideoSurface::show(quint64 move, const QString &path, const FileStamp &stamp, bool blank)
{
    tell([=](VideoRenderer &r) { r.show(move, path, stamp, blank); });
}

void VideoSurface::prepare(const QString &path, const FileStamp &stamp)
{
    tell([=](VideoRenderer &r) { r.prepare(path, stamp); });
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
