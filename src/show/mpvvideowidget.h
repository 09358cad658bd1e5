#pragma once

#include "show/players.h"

#include <QOpenGLWidget>
#include <QString>

#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace vorka {

class MpvCore;

// The show's video surface: libmpv decodes, and draws each frame through its
// OpenGL render API into this widget, so panels laid over it are ordinary
// sibling widgets. No controls, no on-screen text; the show never advances by
// itself, an ended entry holds its last frame.
//
// Create it after QApplication: its constructor puts LC_NUMERIC back to "C",
// which libmpv needs and QApplication changes. The widget must be shown (it
// may be covered by other widgets) for pictures to be drawn; a file set before
// its first showing is opened once it is shown. Until the first frame it shows
// its parent's background; between two entries it keeps the previous picture
// until the new entry's first frame is drawn.
class MpvVideoWidget : public QOpenGLWidget, public VideoPlayer
{
    Q_OBJECT
public:
    // Throws vorka::Error when the player cannot be created.
    explicit MpvVideoWidget(QWidget *parent = nullptr);
    ~MpvVideoWidget() override;

    // All of these return at once: the player works in the background.
    // setUrl opens the file paused, so loading alone starts no playback.
    void setUrl(const QString &url) override;
    QString url() const override;
    void play() override;
    void pause() override;
    // Holds the picture at the start of the media, so a later play() plays it
    // again from its beginning.
    void stop() override;

    // What the player itself reports, as last heard from it (never a blocking
    // query): for diagnostics, benchmarks and tests.
    QString loadedPath() const { return m_loadedPath; }
    double timePosition() const { return m_timePosition; } // seconds; -1 when nothing is open
    bool playerPaused() const { return m_playerPaused; }
    bool hasPicture() const { return m_hasPicture; }
    mpv_handle *mpvHandle() const;

signals:
    // After each paint that drew a new video frame into the framebuffer.
    void frameRendered();
    void fileLoaded(const QString &path);
    // The player could not open or play the current file.
    void loadFailed(const QString &path, const QString &reason);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    static void onRenderUpdate(void *self);
    void createRenderContext();
    void freeRenderContext();
    void releaseRenderContext();
    void loadCurrent();
    void fillWithBackground();
    bool nextFrameIsRedraw() const;

    std::unique_ptr<MpvCore> m_core;
    mpv_render_context *m_render = nullptr;
    QString m_path;
    bool m_loadPending = false;
    bool m_hasPicture = false;
    bool m_redrawNeeded = false;
    QString m_loadedPath;
    double m_timePosition = -1.0;
    bool m_playerPaused = true;
};

} // namespace vorka
