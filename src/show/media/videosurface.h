#pragma once

#include "show/media/filestamp.h"

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QStringList>
#include <QWindow>

#include <array>
#include <memory>
#include <mutex>

namespace vorka {

class MpvCore;
class PictureSizes;
class VideoRenderer;
class WorkerThread;

// What the players report, as last heard on the drawing thread.
struct VideoStatus
{
    QString loadedPath; // the live player's open file
    double timePosition = -1.0;
    double duration = -1.0;    // the live file's length; negative while unknown
    bool paused = true;        // the live player's
    QString standbyPath;       // the entry opened ahead, if any
    bool standbyReady = false; // and its first frame is decoded
    QStringList openFiles;     // what every player holds open
    quint64 loads = 0;         // files asked of the players so far
    bool operator==(const VideoStatus &) const = default;
};

// The show's video surface: a native window of its own, drawn by a thread of
// its own straight to the screen. Pictures never pass through the window's
// widget painting, so a frame costs the UI thread nothing, and a new entry's
// picture can be on screen one paint after the key.
//
// The drawing thread owns the players and everything known of their files:
// two cores take turns, one live (drawn here) and one standby that opens
// the next entry ahead, unseen. The UI thread only says what it wants (show,
// prepare, play, pause, stop) and hears back what became of each move
// (opened, presented, noPicture) and what the players report (status).
// Between two entries the surface never shows black: it keeps the old picture
// until the new file's own first frame is drawn; an entry that cannot show a
// picture gets the window's colour.
//
// Panels that lie over it must be native child widgets stacked above it.
//
// Where a child window's OpenGL never reaches the screen (copiesFrames()),
// each picture is read back instead and handed to the window to paint:
// frameCopied() says one is waiting, takeCopiedFrame() takes the latest.
class VideoSurface : public QWindow
{
    Q_OBJECT
public:
    static constexpr int kSlots = 2;
    using Cores = std::array<std::unique_ptr<MpvCore>, kSlots>;

    // `instant`: the standby takes turns with the live player; without it
    // one player opens every entry on its move. `sizes`: which files are
    // large, as told by whichever player showed them first.
    VideoSurface(const QColor &background, bool instant, std::shared_ptr<PictureSizes> sizes);
    ~VideoSurface() override;

    // Takes the players: from now on they live, and are freed, on the drawing
    // thread. The window must have been created. attached() follows; nothing
    // may be shown before it.
    void adopt(Cores cores);

    // Move `move`: `path`, as stamped when the move was made, becomes the
    // live entry. The standby takes over when it holds that very file;
    // otherwise it is opened now (in the standby, so the live picture stays
    // untouched meanwhile, unless the entry before is large: a 4K decoder is
    // hundreds of megabytes, so it leaves its player before anything else
    // opens). Until its own first frame the screen keeps what it shows, or
    // the window's colour when `blank` (the file is missing or known to show
    // no picture) and nothing took over.
    void show(quint64 move, const QString &path, const FileStamp &stamp, bool blank);
    // The entry the standby opens ahead, paused on its first frame; an empty
    // path, or a large file, empties the standby. Ignored without instant cues.
    void prepare(const QString &path, const FileStamp &stamp);
    // On the live player.
    void play();
    void pause();
    // Held at the beginning, paused: play() starts it again.
    void stop();
    // Where every player's sound goes: the player's name of an output, as in
    // its "audio-device-list", or "auto" for the system's default.
    void setAudioDevice(const QByteArray &device);

    // Stops drawing and frees the players. Blocks until the drawing thread is
    // done. Idempotent.
    void shutDown();

    bool copiesFrames() const { return m_copies; }
    // The latest picture read back, at the surface's size in pixels; null
    // when none came since the last call. Thread-safe.
    QImage takeCopiedFrame();

signals:
    // Every player is ready to draw (ok), or the surface cannot draw at all.
    void attached(bool ok);
    // The move's entry is open.
    void opened(quint64 move, const QString &path);
    // A frame of the move's entry reached the screen, drawn at that size (in pixels).
    void presented(quint64 move, const QString &path, QSize pixels);
    // The move's entry cannot show a picture: the file could not be opened,
    // or it has no video. error is empty for a file without video.
    void noPicture(quint64 move, const QString &path, const QString &error);
    void statusChanged(const vorka::VideoStatus &status);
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
    // Runs `intent` on the drawing thread, in the order asked.
    template <typename F>
    void tell(F intent);

    std::unique_ptr<WorkerThread> m_drawing;
    VideoRenderer *m_renderer = nullptr; // lives on m_drawing's thread
    bool m_shutDown = false;
    bool m_copies = false;
    std::mutex m_copyMutex;
    QImage m_copied;          // guarded by m_copyMutex
    bool m_copyWaits = false; // guarded by m_copyMutex
};

} // namespace vorka

Q_DECLARE_METATYPE(vorka::VideoStatus)
