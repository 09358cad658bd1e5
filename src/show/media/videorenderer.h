#pragma once

#include "show/media/mpvglrender.h"
#include "show/media/mpvloadtracker.h"
#include "show/media/videodeck.h"
#include "show/media/videosurface.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QOpenGLFramebufferObject>
#include <QSize>
#include <QTimer>
#include <qopengl.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>

class QOpenGLContext;

namespace vorka {

class MpvCore;
class PictureSizes;

// Lives on the drawing thread: owns the two players, draws their frames and
// carries out what the deck (VideoDeck) decides of their turns. It feeds the
// deck what the players say (which of their loads is the latest and how far
// it got, their first frames, their pictures' sizes) and tells PictureSizes
// how large each file shows. Everything here runs there, apart from the
// update callback, which only raises a flag and asks for a paint.
class VideoRenderer : public QObject
{
    Q_OBJECT
public:
    // `sizes`: where the players tell, and ask, which files are large.
    VideoRenderer(VideoSurface *surface, const QColor &background, bool instant, std::shared_ptr<PictureSizes> sizes);
    ~VideoRenderer() override;

    struct Slot
    {
        VideoRenderer *owner = nullptr;
        int index = 0;
        std::unique_ptr<MpvCore> core;
        std::unique_ptr<MpvGlRender> render; // the core's drawing, freed before it
        std::atomic_bool updated = false;

        // Which load the slot's frames belong to, learnt from the core's own
        // events, on this thread, in the order the core sent them.
        std::unique_ptr<MpvLoadTracker> loads;
        QSize display; // the picture's size, as the player shows it

        // As the core reports them.
        QString loadedPath;
        double timePosition = -1.0;
        double duration = -1.0;
        bool paused = true;

        quint64 latestLoad() const { return loads ? loads->latest() : 0; }
    };

    // What the surface shows.
    enum class Showing { Nothing, Live, Held, Blank };

    void setGeometry(QSize pixels, bool exposed);

    void adopt(VideoSurface::Cores cores);

    void show(quint64 move, const QString &path, const FileStamp &stamp, bool blank);

    void prepare(const QString &path, const FileStamp &stamp);

    void play() { setOn(live(), "pause", "no"); }
    void pause() { setOn(live(), "pause", "yes"); }

    void stop();

    void requestPaint();

    // Both players, the one in waiting too: it goes live on the next key.
    void setAudioDevice(const QByteArray &device);

    void shutDown();

signals:
    void attached(bool ok);
    void opened(quint64 move, const QString &path);
    void presented(quint64 move, const QString &path, QSize pixels);
    void noPicture(quint64 move, const QString &path, const QString &error);
    void statusChanged(const vorka::VideoStatus &status);
    void failed(const QString &reason);

private:
    static constexpr int kFrameDueMs = 80; // two frames of a 25 fps clip

    Slot &live() { return m_slots[std::size_t(m_deck.live())]; }
    // What the deck knows of the slot's file.
    const VideoDeck::Slot &held(const Slot &slot) const { return m_deck.slot(slot.index); }
    // Does what the deck asked, in order. Returns the player's words when it
    // refused a load outright; `why` goes with a Blank.
    QString carryOut(const VideoDeck::Intents &intents, const QString &why = {});

    static void onUpdate(void *data);

    void paintQueued();

    // Opens the file in the slot, paused (a bare move never starts playback).
    // Throws vorka::Error when the player refuses outright.
    void load(Slot &slot, const QString &path);

    // The slot lets its file go (the core stays, idle).
    void unload(Slot &slot);

    // What the surface shows from now on: the slot's frames of its latest
    // load, once they come. Until then the window's colour when `blank`, else
    // what is already on screen.
    void present(int index, bool blank);

    void setOn(Slot &slot, const QByteArray &name, const QByteArray &value);

    // What the players report, told when it changes.
    void report();

    bool ensureContext();

    void createRenderContext(Slot &slot);

    // Draws the first frame of an entry opened ahead, out of sight, as the
    // screen would show it: kept, it becomes the live frame on the cue.
    void warmUp(Slot &slot);

    // On the cue, the frame drawn ahead goes on screen with a copy alone (the
    // player draws nothing): a frame's time even with software drawing.
    bool showWarmUp(const Slot &slot);

    // The live frame: drawn into a framebuffer of ours, then copied to the
    // screen. The copy stays, to be shown again at once when the screen
    // loses it (uncovered, or a new size) without asking the player.
    void renderLive(Slot &live);

    // The frame in hand on the screen again, scaled when the size changed;
    // only while it is a frame of what the surface shows now.
    bool showFrameAgain();

    // Where a picture for the screen is drawn: the window's back buffer, or,
    // where frames are copied, a framebuffer of ours of the same size (the
    // window's own is never swapped, so it may not follow the window's size).
    QOpenGLFramebufferObject *screenBuffer();

    GLuint screenHandle();

    // The picture drawn for the screen goes there: swapped in, or read back
    // for the window to paint where swapping shows nothing.
    void putOnScreen();

    // Renders the slot's next (or current) frame into `target` (the screen by
    // default) unless skip.
    void renderSlot(Slot &slot, bool skip, GLuint target = 0);

    void clear();

    void paint();

    void paintNow();

    VideoSurface *m_surface;
    QColor m_background;
    std::shared_ptr<PictureSizes> m_sizes;
    VideoDeck m_deck;                   // which slot is live, and what each holds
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
    Showing m_showing = Showing::Nothing;
};

} // namespace vorka
