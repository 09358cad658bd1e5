// The reference for the presenter's video figures: libmpv drawing through its
// OpenGL render API into a QOpenGLWidget, with nothing else around it.
//
//   bench_bare_mpv --cues LISTFILE [--window 1920x1080] [--video X,Y,W,H] [--settle-ms 500]
//       loads the files of LISTFILE (one path a line) one after another with
//       "loadfile" and times each to its first drawn frame; the first file is a
//       warm-up.
//   bench_bare_mpv --play FILE [--seconds 9] [--window ...] [--video ...]
//       plays FILE and reports the peak memory of the process.
//   bench_bare_mpv --start [--window 527x421]
//       opens the window with nothing loaded, timed to its first paint like
//       the presenter's start (started through bench_exec).

#include "benchutil.h"
#include "cuerun.h"
#include "startprobe.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QTextStream>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <clocale>
#include <functional>

namespace {

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

class BareVideo : public QOpenGLWidget
{
public:
    explicit BareVideo(QWidget *parent) : QOpenGLWidget(parent)
    {
        // mpv refuses to start under a locale with another decimal separator.
        std::setlocale(LC_NUMERIC, "C");
        m_mpv = mpv_create();
        if (!m_mpv)
            bench::fail(QStringLiteral("mpv_create failed"));
        // The decoding and frame-timing settings of the presenter's player, so
        // the comparison is of the program around libmpv, not of mpv settings.
        const QByteArray ao = qgetenv("VORKA_AUDIO_OUTPUT");
        const std::pair<const char *, QByteArray> options[] = {
            {"vo", "libmpv"},       {"hwdec", "no"},          {"keep-open", "yes"},
            {"idle", "yes"},        {"load-scripts", "no"},   {"osd-level", "0"},
            {"ytdl", "no"},         {"input-default-bindings", "no"},
            {"video-timing-offset", "0"}, {"gpu-hwdec-interop", "no"},
            {"ao", ao.isEmpty() ? QByteArray("null") : ao},
        };
        for (const auto &[name, value] : options) {
            if (mpv_set_option_string(m_mpv, name, value.constData()) < 0)
                bench::fail(QStringLiteral("mpv refused %1").arg(QLatin1String(name)));
        }
        if (mpv_initialize(m_mpv) < 0)
            bench::fail(QStringLiteral("mpv_initialize failed"));
        mpv_observe_property(m_mpv, 0, "path", MPV_FORMAT_STRING);
        mpv_set_wakeup_callback(m_mpv, &BareVideo::onWakeup, this);
    }

    ~BareVideo() override
    {
        makeCurrent();
        if (m_render)
            mpv_render_context_free(m_render);
        doneCurrent();
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
    }

    void load(const QString &path)
    {
        m_loaded.clear();
        m_requested = path;
        const QByteArray file = path.toUtf8();
        const char *args[] = {"loadfile", file.constData(), "replace", nullptr};
        if (mpv_command_async(m_mpv, 0, args) < 0)
            bench::fail(QStringLiteral("loadfile refused"));
    }

    // mpv reports the new path as soon as it starts opening the file, and a
    // frame of the old one may still be drawn after that: a file counts as
    // shown once mpv said it is loaded and its path is the current one (the
    // two reports may come in either order).
    QString loadedPath() const { return m_loaded == m_path ? m_loaded : QString(); }
    int frames() const { return m_frames; }

    std::function<void()> onFrame;
    std::function<void()> onLoaded;
    std::function<void()> onReady;

protected:
    void initializeGL() override
    {
        mpv_opengl_init_params glInit{&glProcAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_render, m_mpv, params) < 0)
            bench::fail(QStringLiteral("mpv_render_context_create failed"));
        mpv_render_context_set_update_callback(m_render, &BareVideo::onRenderUpdate, this);
        const auto *renderer = context()->functions()->glGetString(GL_RENDERER);
        bench::note("gl_renderer", QString::fromLatin1(reinterpret_cast<const char *>(renderer)));
        if (onReady)
            QTimer::singleShot(0, this, onReady);
    }

    void paintGL() override
    {
        const bool update = (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) != 0;
        bool redraw = false;
        if (update) {
            mpv_render_frame_info info{};
            mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
            redraw = mpv_render_context_get_info(m_render, param) >= 0
                && (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0;
        }
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
        int flipY = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        // Only a frame of the video counts, not a redraw of the held picture.
        if (update && !redraw) {
            ++m_frames;
            if (onFrame)
                onFrame();
        }
    }

private:
    static void onWakeup(void *self)
    {
        auto *w = static_cast<BareVideo *>(self);
        QMetaObject::invokeMethod(w, [w] { w->drainEvents(); }, Qt::QueuedConnection);
    }

    static void onRenderUpdate(void *self)
    {
        auto *w = static_cast<BareVideo *>(self);
        QMetaObject::invokeMethod(w, [w] { w->update(); }, Qt::QueuedConnection);
    }

    void drainEvents()
    {
        for (;;) {
            const mpv_event *event = mpv_wait_event(m_mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                const auto *property = static_cast<const mpv_event_property *>(event->data);
                if (qstrcmp(property->name, "path") == 0)
                    m_path = property->format == MPV_FORMAT_STRING
                        ? QString::fromUtf8(*static_cast<const char *const *>(property->data))
                        : QString();
            } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
                m_loaded = m_requested;
                if (onLoaded)
                    onLoaded();
            } else if (event->event_id == MPV_EVENT_END_FILE) {
                const auto *end = static_cast<const mpv_event_end_file *>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    bench::fail(QStringLiteral("mpv could not play a file: %1")
                                    .arg(QString::fromUtf8(mpv_error_string(end->error))));
            }
        }
    }

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    QString m_path;
    QString m_requested;
    QString m_loaded;
    int m_frames = 0;
};

QRect parseRect(const QString &text, QRect fallback)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return fallback;
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

} // namespace

int main(int argc, char *argv[])
{
    bench::StartProbe probe;
    bench::TimedApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--start")))
        probe.mark("app_ready_ms");
    const QSize windowSize = bench::argSize(args, QStringLiteral("--window"), QSize(1920, 1080));
    // The presenter's video surface fills the window below its 17-pixel strip.
    const QRect videoRect = parseRect(bench::argValue(args, QStringLiteral("--video")),
                                      QRect(0, 17, windowSize.width(), windowSize.height() - 17));

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(QRect(QPoint(0, 0), windowSize));
    auto *video = new BareVideo(&window);
    video->setGeometry(videoRect);

    // Everything the callbacks below use lives as long as the event loop.
    bench::Heartbeat heartbeat;
    std::unique_ptr<bench::CueRun> run;
    QStringList files;
    qint64 warmupStart = 0;
    const int seconds = bench::argInt(args, QStringLiteral("--seconds"), 9);
    qint64 firstFrame = 0;
    int framesAtStart = 0;
    const QString listFile = bench::argValue(args, QStringLiteral("--cues"));
    const QString playFile = bench::argValue(args, QStringLiteral("--play"));

    if (!listFile.isEmpty()) {
        QFile list(listFile);
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            bench::fail(QStringLiteral("cannot read %1").arg(listFile));
        QTextStream in(&list);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty())
                files << line;
        }
        bench::CueRun::Hooks hooks;
        hooks.move = [&, video](int i) {
            if (i == 0)
                warmupStart = bench::monotonicNs();
            video->load(files.at(i));
            return files.at(i);
        };
        hooks.loadedPath = [video] { return video->loadedPath(); };
        // The presenter's first measured move waits for its reveal, 3 s after
        // the warm-up; this one waits as long, so both start from a settled state.
        hooks.ready = [&](int i) { return i != 1 || bench::monotonicNs() - warmupStart > 3200000000LL; };
        run = std::make_unique<bench::CueRun>(hooks, int(files.size()), 1,
                                              bench::argInt(args, QStringLiteral("--settle-ms"), 500), heartbeat);
        run->finished = [&] {
            bench::note("video_size", QStringLiteral("%1x%2").arg(video->width()).arg(video->height()));
            QCoreApplication::exit(run->timeouts() == 0 ? 0 : 3);
        };
        video->onFrame = [&] { run->frameDrawn(); };
        video->onLoaded = [&] { run->fileLoaded(); };
        video->onReady = [&] {
            heartbeat.start();
            run->begin();
        };
    } else if (!playFile.isEmpty()) {
        video->onFrame = [&, video] {
            if (firstFrame != 0 || video->loadedPath() != playFile)
                return;
            firstFrame = bench::monotonicNs();
            framesAtStart = video->frames();
            QTimer::singleShot(seconds * 1000, [&, video] {
                const double played = double(bench::monotonicNs() - firstFrame) / 1e9;
                bench::report("play_fps", double(video->frames() - framesAtStart) / played);
                bench::reportMemory("play");
                QCoreApplication::exit(0);
            });
        };
        video->onReady = [&, video] { video->load(playFile); };
        QTimer::singleShot(60000, [] { bench::fail(QStringLiteral("no frame within 60 s")); });
    } else if (args.contains(QStringLiteral("--start"))) {
        probe.mark("window_built_ms");
        probe.watch(&window);
    } else {
        bench::fail(QStringLiteral("usage: bench_bare_mpv --cues LISTFILE | --play FILE | --start"));
    }

    window.show();
    return app.exec();
}
