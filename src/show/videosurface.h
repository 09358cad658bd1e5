#pragma once

#include <QColor>
#include <QWindow>

#include <QImage>

#include <memory>
#include <mutex>

namespace vorka {

class MpvCore;
class VideoRenderer;
class WorkerThread;

// The show's video surface: a native window of its own, drawn by a thread of
// its own straight to the screen. Pictures never pass through the window's
// widget painting, so a frame costs the UI thread nothing, and a new entry's
// picture can be on screen one paint after the key.
//
// Several player cores draw here, one at a time: the live one. The others
// (a standby that opened the next entry ahead) decode without being seen.
// Between two entries the surface never shows black: it keeps the old picture
// until the new file's own first frame is drawn; an entry that cannot show a
// picture gets the window's colour.
//
// Embed it with QWidget::createWindowContainer. Panels that lie over it must
// be native child widgets stacked above the container.
//
// Where a child window's OpenGL never reaches the screen (copiesFrames()),
// each picture is read back instead and handed to the window to paint:
// frameCopied() says one is waiting, takeCopiedFrame() takes the latest.
class VideoSurface : public QWindow
{
    Q_OBJECT
public:
    static constexpr int kSlots = 2;

    explicit VideoSurface(const QColor &background);
    ~VideoSurface() override;

    // Draws the core's frames as slot `slot` (0..kSlots-1). The core is moved to
    // the drawing thread, where its signals are emitted from then on. The
    // window must have been created. attached() follows; no file may be
    // opened in the core before it.
    void attach(int slot, MpvCore *core);

    // Says that `generation` (a number that grows with every load) is the load
    // just queued in the slot's core with replyId `generation`. Call it before
    // queuing the load, so no reply can come first.
    void noteLoad(int slot, quint64 generation);

    // What the surface shows from now on: the slot's frames of its latest load,
    // once they come. Until then the window's colour when `blank`, else what
    // is already on screen.
    void present(int slot, bool blank);

    // Stops drawing and frees what the cores lent the surface; the cores may be
    // destroyed after it. Blocks until the drawing thread is done. Idempotent.
    void shutDown();

    int liveSlot() const { return m_live; }

    bool copiesFrames() const { return m_copies; }
    // The latest picture read back, at the surface's size in pixels; null
    // when none came since the last call. Thread-safe.
    QImage takeCopiedFrame();

signals:
    // The slot is ready to draw (ok), or cannot draw at all.
    void attached(int slot, bool ok);
    // The slot's latest load is open.
    void loaded(int slot, quint64 generation);
    // A slot that is not live decoded the first frame of its latest load.
    void frameTaken(int slot, quint64 generation);
    // A frame of the live slot's latest load reached the screen, drawn at
    // that size (in pixels).
    void framePresented(int slot, quint64 generation, QSize pixels);
    // The slot's latest load cannot show a picture: the file could not be
    // opened, or it has no video. error is empty for a file without video.
    void noPicture(int slot, quint64 generation, const QString &error);
    // The surface could not be drawn at all (no OpenGL); the show goes on
    // with sound and panels only.
    void failed(const QString &reason);
    // A picture waits in takeCopiedFrame(); said once until it is taken.
    void frameCopied();

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class VideoRenderer;
    void sendGeometry();
    // From the drawing thread: the picture that would have gone on screen.
    void offerCopy(QImage image);

    std::unique_ptr<WorkerThread> m_drawing;
    VideoRenderer *m_renderer = nullptr; // lives on m_drawing's thread
    int m_live = 0;
    bool m_shutDown = false;
    bool m_copies = false;
    std::mutex m_copyMutex;
    QImage m_copied;          // guarded by m_copyMutex
    bool m_copyWaits = false; // guarded by m_copyMutex
};

} // namespace vorka
