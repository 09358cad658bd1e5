#include "show/mpvvideowidget.h"

#include "app/error.h"
#include "show/mpvcore.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/render_gl.h>

#include <cmath>

namespace vorka {

namespace {

const QString kFileScheme = QStringLiteral("file://");

MpvCore::Options videoOptions()
{
    MpvCore::Options options = {
        {"vo", "libmpv"},
        // Software decoding behaves the same on every machine; the show's
        // videos are small enough for it.
        {"hwdec", "no"},
        {"gpu-hwdec-interop", "no"},
        // The show never moves by itself: an ended entry stays on its last frame.
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"volume", "100"},
        {"speed", "1.0"},
        // Picture only: no controls, no on-screen messages, no key handling of
        // its own (the window's keys drive the show).
        {"osc", "no"},
        {"osd-level", "0"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"sub-auto", "no"},
        // Frames are handed over at their display time, so drawing one on the
        // UI thread never waits for it.
        {"video-timing-offset", "0"},
    };
    const QByteArray ao = MpvCore::audioOutput();
    if (!ao.isEmpty())
        options.append({"ao", ao});
    return options;
}

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvVideoWidget::MpvVideoWidget(QWidget *parent)
    : QOpenGLWidget(parent), m_core(std::make_unique<MpvCore>(videoOptions()))
{
    // The framebuffer must survive paints that draw nothing new: that is what
    // holds the previous entry's picture while the next file opens.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);

    m_core->observe("time-pos", MPV_FORMAT_DOUBLE);
    m_core->observe("pause", MPV_FORMAT_FLAG);
    m_core->observe("path", MPV_FORMAT_STRING);

    connect(m_core.get(), &MpvCore::propertyChanged, this,
            [this](const QByteArray &name, const QVariant &value) {
                if (name == "time-pos")
                    m_timePosition = value.isValid() ? value.toDouble() : -1.0;
                else if (name == "pause")
                    m_playerPaused = value.toBool();
                else if (name == "path")
                    m_loadedPath = value.toString();
            });
    connect(m_core.get(), &MpvCore::fileLoaded, this, [this] { emit fileLoaded(m_path); });
    connect(m_core.get(), &MpvCore::fileEnded, this, [this](int reason, const QString &error) {
        if (reason == MPV_END_FILE_REASON_ERROR)
            emit loadFailed(m_path, error);
    });
}

MpvVideoWidget::~MpvVideoWidget()
{
    // The render context must go before the core, with its GL context current.
    // The GL context outlives this part of the object, so it must not call back.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    releaseRenderContext();
    m_core.reset();
}

mpv_handle *MpvVideoWidget::mpvHandle() const
{
    return m_core->handle();
}

void MpvVideoWidget::setUrl(const QString &url)
{
    m_path = url.startsWith(kFileScheme) ? url.mid(kFileScheme.size()) : url;
    // Opening paused keeps a bare address change from starting playback; the
    // previous picture stays until the new file's first frame replaces it.
    m_core->setProperty("pause", "yes");
    if (m_render)
        loadCurrent();
    else
        m_loadPending = true; // mpv can only open video once it has somewhere to draw
}

QString MpvVideoWidget::url() const
{
    return m_path;
}

void MpvVideoWidget::play()
{
    m_core->setProperty("pause", "no");
}

void MpvVideoWidget::pause()
{
    m_core->setProperty("pause", "yes");
}

void MpvVideoWidget::stop()
{
    // mpv's own "stop" would close the file and leave nothing for play() to
    // start; holding at the beginning keeps stop-then-play working.
    m_core->setProperty("pause", "yes");
    if (!m_path.isEmpty() && !m_loadPending)
        m_core->command({"seek", "0", "absolute"});
}

void MpvVideoWidget::loadCurrent()
{
    m_loadPending = false;
    m_core->command({"loadfile", m_path.toUtf8(), "replace"});
}

void MpvVideoWidget::initializeGL()
{
    // A widget moved to another window gets a new GL context; the render
    // context belongs to the old one and is rebuilt here for the new one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &MpvVideoWidget::releaseRenderContext, Qt::UniqueConnection);
    createRenderContext();
}

void MpvVideoWidget::createRenderContext()
{
    if (m_render)
        return;
    mpv_opengl_init_params glInit{&glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = mpv_render_context_create(&m_render, m_core->handle(), params);
    if (rc < 0) {
        // Called from Qt's paint machinery, where nothing can be thrown; the
        // player then plays sound only and the surface keeps the background.
        m_render = nullptr;
        qWarning("vorka: the video surface could not be set up: %s", mpv_error_string(rc));
        return;
    }
    mpv_render_context_set_update_callback(m_render, &MpvVideoWidget::onRenderUpdate, this);
    m_hasPicture = false;
    if (m_loadPending)
        loadCurrent();
}

void MpvVideoWidget::releaseRenderContext()
{
    makeCurrent();
    freeRenderContext();
    doneCurrent();
}

void MpvVideoWidget::freeRenderContext()
{
    if (!m_render)
        return;
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    m_hasPicture = false;
}

void MpvVideoWidget::onRenderUpdate(void *self)
{
    // Runs on an mpv thread; painting belongs to the UI thread.
    auto *widget = static_cast<MpvVideoWidget *>(self);
    QMetaObject::invokeMethod(widget, [widget] { widget->update(); }, Qt::QueuedConnection);
}

void MpvVideoWidget::resizeGL(int, int)
{
    // A new size means a new, empty framebuffer: draw the current frame again.
    m_redrawNeeded = true;
}

void MpvVideoWidget::fillWithBackground()
{
    const QWidget *owner = parentWidget() ? parentWidget() : this;
    const QColor colour = owner->palette().color(owner->backgroundRole());
    QOpenGLFunctions *gl = context()->functions();
    gl->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

bool MpvVideoWidget::nextFrameIsRedraw() const
{
    mpv_render_frame_info info{};
    mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    return mpv_render_context_get_info(m_render, param) >= 0
        && (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0;
}

void MpvVideoWidget::paintGL()
{
    const bool newFrame =
        m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) != 0;
    // mpv asks for redraws of the picture it holds (on pause, on opening the
    // next file); the framebuffer already holds that picture. Measured at a
    // file switch: a redraw can come after mpv has dropped the old picture and
    // before the new file's first frame, and then draws black. So redraws are
    // taken from mpv without drawing, and only real frames reach the surface.
    const bool skip = newFrame && nextFrameIsRedraw();
    const bool redrawForResize = m_redrawNeeded && m_hasPicture;
    m_redrawNeeded = false;

    if (!newFrame && !redrawForResize) {
        // Nothing new from mpv (for example while the next file opens): the
        // framebuffer still holds the last picture, which must not be touched.
        if (!m_hasPicture)
            fillWithBackground();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(std::lround(width() * ratio)),
                       int(std::lround(height() * ratio)), 0};
    int flipY = 1; // the widget's framebuffer is read bottom-up, like a window's
    int blockForTargetTime = 0;
    int skipRendering = skip && !redrawForResize ? 1 : 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
    if (newFrame && !skip) {
        m_hasPicture = true;
        emit frameRendered();
    } else if (!m_hasPicture) {
        fillWithBackground();
    }
}

} // namespace vorka
