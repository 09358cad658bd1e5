#pragma once

#include "show/media/firstpictures.h"
#include "show/players.h"
#include "show/media/videosurface.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <QImage>

#include <memory>

struct mpv_handle;
class QFileSystemWatcher;
class QTimer;

namespace vorka {

class FirstPictureCache;
class MpvCore;
class PictureConversions;
class PictureOverlay;
class PictureSizes;
template <typename T>
class OffThreadCreation;

// The show's video player. Behind the plain player calls (setUrl, play,
// pause, stop) it keeps each move instant:
//  - two player cores take turns: while one plays the current entry, the other
//    has the entry the next key (S) would bring open, paused on its first
//    frame and silent; S then only swaps them and starts the one in waiting.
//    The cores and all they hold belong to the video surface's drawing
//    thread: this side says what it wants and hears what became of it;
//  - the first picture of every entry is decoded ahead, so any other move (a
//    jump, going back, a replay, a standby not ready yet) shows its picture
//    at once while a core opens the file behind it.
// With VORKA_INSTANT_CUES=0 neither is done: one core loads each entry on its
// key, the old picture staying until the new file's first frame.
//
// Nothing of libmpv is loaded until start(): the window can show first.
// Calls made before the players are ready are kept and carried out then.
class ShowVideoPlayer : public QObject, public VideoPlayer
{
    Q_OBJECT
public:
    explicit ShowVideoPlayer(QObject *parent = nullptr);
    ~ShowVideoPlayer() override;

    // Loads libmpv and creates the players off the UI thread, then puts the
    // video surface into `host`, filling it. Emits ready() or failed().
    void start(QWidget *host);
    bool isReady() const { return m_ready; }

    void setUrl(const QString &url) override;
    QString url() const override { return m_path; }
    void play() override;
    void pause() override;
    void stop() override;
    void prepare(const QStringList &upcoming) override;

    static bool instantCuesEnabled();

    // Where the video's sound goes: the player's name of an output (as in its
    // "audio-device-list"), empty for the system's default. Kept until the
    // players are ready, and applied then.
    void setAudioDevice(const QString &device);

    // The size (in pixels) the video area will have when the pictures made
    // ahead are first shown (the maximised window's, before the reveal
    // maximises it): they are made for it rather than for the area's present
    // size. An empty size: the area's own again, once it has settled.
    void setPictureArea(QSize pixels);

    // What the live player reports, as last heard from it (never a blocking
    // query): for diagnostics, benchmarks and tests.
    QString loadedPath() const;
    double timePosition() const;
    double duration() const { return m_status.duration; }
    bool playerPaused() const;
    // The live entry's own frames are on screen.
    bool hasPicture() const;
    // The size (in pixels) the last of them was drawn at.
    QSize lastFrameSize() const { return m_lastFrameSize; }
    // The entry opened ahead for the next S, and whether its first frame is
    // decoded.
    QString standbyPath() const { return m_status.standbyPath; }
    bool standbyReady() const { return m_status.standbyReady; }
    // The files the players hold open.
    QStringList openFiles() const { return m_status.openFiles; }
    // Files asked of the players so far.
    quint64 loadsAsked() const { return m_status.loads; }
    VideoSurface *surface() const { return m_surface; }
    FirstPictureCache *firstPictures() const { return m_pictures.get(); }
    // Which files are large, as the players found them.
    const PictureSizes &pictureSizes() const { return *m_sizes; }
    // How many moves' first pictures were turned into pixels on the key.
    int movePicturesConverted() const;
    mpv_handle *mpvHandle() const;

signals:
    void ready();
    // The players could not be created: the show cannot play video.
    void failed(const QString &reason);
    void fileLoaded(const QString &path);
    void loadFailed(const QString &path, const QString &reason);
    // A frame of the current entry reached the screen.
    void frameRendered();
    // The current entry's first picture, decoded ahead, reached the screen.
    void picturePresented();
    // Another first picture was made, or a new set of them begun (see
    // firstPictures()->progress()).
    void firstPicturesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct CreatedCores
    {
        VideoSurface::Cores cores;
        QString error; // why they could not be made
    };
    void coresCreated(VideoSurface::Cores cores);
    void becomeReady();
    void bringUp(const QString &path);
    void prepareStandby();
    void prepareImage();
    void prepareFirstPictures();
    void watchFiles();
    QSize surfaceSize() const;
    void tellPicturesPlaying();
    // What the next S brings, as last told.
    QString nextEntry() const { return m_upcoming.value(0); }

    QStringList m_upcoming; // what the show said comes next
    const bool m_instant;
    QPointer<QWidget> m_host;
    std::unique_ptr<OffThreadCreation<CreatedCores>> m_start;
    QPointer<VideoSurface> m_surface;
    std::shared_ptr<PictureSizes> m_sizes; // told by every player, asked by the deck
    std::unique_ptr<FirstPictureCache> m_pictures;
    VideoStatus m_status;           // what the players last reported
    mpv_handle *m_handle = nullptr; // a player's, to read its settings
    bool m_ready = false;
    bool m_hasPicture = false;
    QSize m_lastFrameSize;
    QTimer *m_standbyTimer = nullptr;
    PictureOverlay *m_overlay = nullptr;
    PictureOverlay *m_copy = nullptr;            // the surface's pictures, where it copies them
    QTimer *m_resizedTimer = nullptr;            // pictures are made again once the size settles
    QFileSystemWatcher *m_folderWatch = nullptr; // the running order's files and folders
    QTimer *m_folderSettled = nullptr;
    QSize m_pictureArea; // what the pictures are made for, when not the surface's size
    // The picture of the entry S would bring, turned into pixels ahead.
    struct ReadyImage
    {
        FirstPicturePtr source;
        QSize area; // the overlay's size it was made for
        QImage image;
        quint64 ticket = 0;
    };
    ReadyImage m_readyImage;
    quint64 m_readyImages = 0;
    std::unique_ptr<PictureConversions> m_conversions; // first pictures turned into pixels
    quint64 m_moves = 0;

    QString m_audioDevice; // as last told; empty: the system's default

    // What was asked before the players were ready.
    QString m_path;
    bool m_playWanted = false;
    bool m_urlPending = false;
};

} // namespace vorka
