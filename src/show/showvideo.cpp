#include "show/showvideo.h"

#include "app/error.h"
#include "app/playlist.h"
#include "platform/threads.h"
#include "show/media/firstpictures.h"
#include "show/media/mpvcore.h"
#include "show/media/pictureconversions.h"
#include "show/media/picturesizes.h"
#include "show/media/videosurface.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcVideo, "vorka.show.video", QtWarningMsg)

const QString kFileScheme = QStringLiteral("file://");

// After a move, the next entry is opened ahead once the new one is on screen,
// so opening it never competes with the cue itself.
constexpr int kStandbyAfterFrameMs = 150;
constexpr int kStandbyAtLatestMs = 600;
// How long the content folder must be quiet before its clips are looked at.
constexpr int kFolderQuietMs = 400;

MpvCore::Options videoOptions(const QColor &background)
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
        // A sound output that cannot be opened leaves the video silent rather
        // than failed, and a player with an output of some kind follows a
        // new choice of output at once.
        {"audio-fallback-to-null", "yes"},
        {"speed", "1.0"},
        // Picture only: no controls, no on-screen messages, no key handling of
        // its own (the window's keys drive the show).
        {"osd-level", "0"},
        {"input-vo-keyboard", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        // Frames are handed over at their display time, so drawing one never
        // waits for it.
        {"video-timing-offset", "0"},
        // Beside a picture narrower or wider than the screen lies the
        // window's colour, as around the first picture shown ahead.
        {"background", background.name(QColor::HexRgb).toLatin1()},
    };
    options.append(MpvCore::pictureOptions());
    const QByteArray ao = MpvCore::audioOutput();
    if (!ao.isEmpty())
        options.append({"ao", ao});
    return options;
}

// A first picture in pixels at the size the overlay draws it, so drawing it
// on the UI thread is a copy: a picture decoded for another size (before the
// window was maximised, say) is scaled here, on the worker.
QImage overlayImage(const FirstPicture &picture, QSize area)
{
    const QImage image = picture.toImage();
    const QSize target = fittedRect(image.size(), area).size();
    if (target.isEmpty() || target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// The first picture of the entry being brought up, over the video surface
// until the entry's own first frame is drawn there. A native window of its
// own above the surface: painted by the UI thread in one go, never waiting for
// the drawing thread, which may be busy with a frame of the entry before.
class PictureOverlay : public QWidget
{
public:
    PictureOverlay(QWidget *parent, const QColor &background)
        : QWidget(parent),
          m_background(background)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void showPicture(const QImage &image)
    {
        m_image = image;
        if (isHidden())
            show();
        // Painted and put on screen now, not at the next turn of the loop.
        repaint();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect target = fittedRect(m_image.size(), size());
        if (target != rect()) {
            const QRegion bars = QRegion(rect()) - target;
            for (const QRect &bar : bars)
                painter.fillRect(bar, m_background);
        }
        painter.drawImage(target, m_image);
    }

    void hideEvent(QHideEvent *) override
    {
        // A full-screen picture is megabytes: not kept once the live frame took over.
        m_image = QImage();
    }

private:
    QColor m_background;
    QImage m_image;
};

ShowVideoPlayer::ShowVideoPlayer(QObject *parent)
    : QObject(parent),
      m_instant(instantCuesEnabled()),
      m_sizes(std::make_shared<PictureSizes>())
{
    m_standbyTimer = new QTimer(this);
    m_standbyTimer->setSingleShot(true);
    connect(m_standbyTimer, &QTimer::timeout, this, [this] {
        prepareStandby();
        prepareImage();
    });
    m_conversions = std::make_unique<PictureConversions>(&overlayImage);
    connect(m_conversions.get(), &PictureConversions::converted, this,
            [this](PictureConversions::Kind kind, quint64 ticket, const QImage &image) {
                if (kind == PictureConversions::Kind::Ahead) {
                    if (ticket == m_readyImage.ticket)
                        m_readyImage.image = image;
                    return;
                }
                // Only the last move's, and only until the entry's own frame is there.
                if (ticket != m_moves || m_hasPicture)
                    return;
                m_overlay->showPicture(image);
                emit picturePresented();
            });
    // Clips arrive, change and go while the show is set up (a download, a
    // copy by hand, a file replaced): each gets its first picture made again,
    // and the next entry is opened ahead once it is there. A download writes
    // aside and renames, a copy writes for a while: the folder is looked at
    // once it has been quiet for a moment.
    m_folderWatch = new QFileSystemWatcher(this);
    m_folderSettled = new QTimer(this);
    m_folderSettled->setSingleShot(true);
    m_folderSettled->setInterval(kFolderQuietMs);
    connect(m_folderWatch, &QFileSystemWatcher::directoryChanged, m_folderSettled, qOverload<>(&QTimer::start));
    connect(m_folderWatch, &QFileSystemWatcher::fileChanged, m_folderSettled, qOverload<>(&QTimer::start));
    connect(m_folderSettled, &QTimer::timeout, this, [this] {
        watchFiles();
        prepareFirstPictures();
        // After a move the timer does it, once the move's own picture is up.
        if (!m_standbyTimer->isActive())
            prepareStandby();
    });
    m_resizedTimer = new QTimer(this);
    m_resizedTimer->setSingleShot(true);
    m_resizedTimer->setInterval(300);
    connect(m_resizedTimer, &QTimer::timeout, this, [this] {
        prepareFirstPictures();
        // S's picture at the new size at once, from the old one scaled, until
        // the new one is decoded.
        prepareImage();
    });
}

ShowVideoPlayer::~ShowVideoPlayer()
{
    m_conversions.reset();
    // Cores still being made are waited for and freed with it.
    m_start.reset();
    // The surface frees the players, on its thread.
    if (m_surface) {
        m_surface->shutDown();
        delete m_surface;
    }
    m_pictures.reset();
}

bool ShowVideoPlayer::instantCuesEnabled() { return qgetenv("VORKA_INSTANT_CUES").trimmed() != "0"; }

void ShowVideoPlayer::start(QWidget *host)
{
    if (m_ready || (m_start && m_start->isRunning()))
        return;
    m_host = host;
    // Loading libmpv and starting its cores takes a few hundred milliseconds
    // of library loading: done on a thread of its own so the window stays live.
    const QColor background = host->palette().color(host->backgroundRole());
    m_start = std::make_unique<OffThreadCreation<CreatedCores>>(
        QStringLiteral("vorka-video-start"),
        [background](QThread *adopter) {
            CreatedCores created;
            try {
                for (std::unique_ptr<MpvCore> &core : created.cores) {
                    core = std::make_unique<MpvCore>(videoOptions(background));
                    core->moveToThread(adopter);
                }
            } catch (const Error &e) {
                created = {};
                created.error = e.message();
            }
            return created;
        },
        [this](CreatedCores created) {
            if (!created.error.isEmpty()) {
                emit failed(created.error);
                return;
            }
            coresCreated(std::move(created.cores));
        });
}

void ShowVideoPlayer::coresCreated(VideoSurface::Cores cores)
{
    if (!m_host)
        return;
    const QColor background = m_host->palette().color(m_host->backgroundRole());
    m_surface = new VideoSurface(background, m_instant, m_sizes);
    // A child window of the area's own native window: it takes the area's
    // place in the stacking order, under every panel made after the area.
    m_host->winId();
    m_surface->setParent(m_host->windowHandle());
    m_surface->setGeometry(QRect(QPoint(), m_host->size()));
    m_host->installEventFilter(this);
    m_surface->setVisible(true);
    // Where the surface's own drawing never reaches the screen, its pictures
    // are painted by a widget over it, from the first (the window's colour).
    if (m_surface->copiesFrames()) {
        m_copy = new PictureOverlay(m_host, background);
        m_copy->setGeometry(m_host->rect());
        m_copy->show();
        connect(m_surface, &VideoSurface::frameCopied, m_copy, [this] {
            const QImage image = m_surface->takeCopiedFrame();
            if (!image.isNull())
                m_copy->showPicture(image);
        });
    }
    // Made after the surface, so it lies above it.
    m_overlay = new PictureOverlay(m_host, background);
    m_overlay->setGeometry(m_host->rect());
    // Its native window is made now, not on the first key.
    m_overlay->winId();

    connect(m_surface, &VideoSurface::failed, this, &ShowVideoPlayer::failed);
    // What became of each move: only the last move's counts.
    connect(m_surface, &VideoSurface::opened, this, [this](quint64 move, const QString &path) {
        if (move == m_moves)
            emit fileLoaded(path);
    });
    connect(m_surface, &VideoSurface::presented, this, [this](quint64 move, const QString &, QSize pixels) {
        if (move != m_moves)
            return;
        m_lastFrameSize = pixels;
        // The entry's own frame is there: the picture made ahead steps aside.
        m_overlay->hide();
        if (!m_hasPicture) {
            m_hasPicture = true;
            if (m_standbyTimer->isActive() && m_standbyTimer->remainingTime() > kStandbyAfterFrameMs)
                m_standbyTimer->start(kStandbyAfterFrameMs);
        }
        emit frameRendered();
    });
    connect(m_surface, &VideoSurface::noPicture, this, [this](quint64 move, const QString &path, const QString &error) {
        if (move != m_moves)
            return;
        m_overlay->hide();
        if (!error.isEmpty())
            emit loadFailed(path, error);
    });
    connect(m_surface, &VideoSurface::statusChanged, this, [this](const VideoStatus &status) {
        const bool wasPaused = m_status.paused;
        m_status = status;
        if (status.paused != wasPaused)
            tellPicturesPlaying();
    });
    connect(m_surface, &VideoSurface::attached, this, [this](bool ok) {
        if (!ok) {
            emit failed(QStringLiteral("el video no se puede dibujar en esta pantalla"));
            return;
        }
        becomeReady();
    });
    m_handle = cores[0]->handle();
    m_surface->adopt(std::move(cores));
    if (!m_audioDevice.isEmpty())
        m_surface->setAudioDevice(m_audioDevice.toUtf8());
}

void ShowVideoPlayer::becomeReady()
{
    if (m_instant) {
        m_pictures = std::make_unique<FirstPictureCache>(m_sizes);
        connect(m_pictures.get(), &FirstPictureCache::decoded, this, [this](const QString &path) {
            if (path == nextEntry())
                prepareImage();
            emit firstPicturesChanged();
        });
        connect(m_pictures.get(), &FirstPictureCache::idle, this, &ShowVideoPlayer::firstPicturesChanged);
        tellPicturesPlaying();
    }
    m_ready = true;
    if (m_urlPending) {
        m_urlPending = false;
        try {
            bringUp(m_path);
            if (m_playWanted)
                play();
        } catch (const Error &) {
            // As a load refused on the key: nothing plays.
        }
    }
    prepareFirstPictures();
    emit ready();
}

bool ShowVideoPlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_surface) {
        m_surface->setGeometry(QRect(QPoint(), m_host->size()));
        // A picture made for the old size would be drawn at the wrong place.
        m_overlay->hide();
        m_overlay->setGeometry(m_host->rect());
        if (m_copy)
            m_copy->setGeometry(m_host->rect());
        m_resizedTimer->start();
    }
    return QObject::eventFilter(watched, event);
}

void ShowVideoPlayer::prepareFirstPictures()
{
    if (!m_ready || !m_pictures)
        return;
    // In the order the show will need them: from the next entry on.
    const QStringList &order = m_upcoming;
    m_pictures->prepare(order, m_pictureArea.isEmpty() ? surfaceSize() : m_pictureArea);
    emit firstPicturesChanged();
}

void ShowVideoPlayer::setAudioDevice(const QString &device)
{
    if (device == m_audioDevice)
        return;
    m_audioDevice = device;
    if (m_surface)
        m_surface->setAudioDevice(device.isEmpty() ? QByteArrayLiteral("auto") : device.toUtf8());
}

void ShowVideoPlayer::setPictureArea(QSize pixels)
{
    if (pixels == m_pictureArea)
        return;
    m_pictureArea = pixels;
    // Not at once when it goes back to the area's own size: the window is
    // about to take the size told, and pictures made for it are not made
    // again unless it turns out otherwise.
    if (pixels.isEmpty())
        m_resizedTimer->start();
    else
        prepareFirstPictures();
}

void ShowVideoPlayer::tellPicturesPlaying()
{
    if (m_pictures)
        m_pictures->setShowPlaying(m_ready && !m_status.paused);
}

void ShowVideoPlayer::setUrl(const QString &url)
{
    m_path = url.startsWith(kFileScheme) ? url.mid(kFileScheme.size()) : url;
    if (!m_ready) {
        m_urlPending = true;
        m_playWanted = false;
        return;
    }
    bringUp(m_path);
}

void ShowVideoPlayer::bringUp(const QString &path)
{
    // One look at the file for the whole move: every part of it (the
    // picture made ahead, the standby, the player opening it) agrees on it.
    const FileStamp stamp = FileStamp::of(path);
    m_hasPicture = false;
    // Known to show no picture (or missing): the window's colour, unless the
    // standby holds it after all.
    const bool blank =
        !stamp.exists() || (m_pictures && m_pictures->verdict(path, stamp) == FirstPictureCache::Verdict::NoPicture);
    ++m_moves;
    // The drawing thread takes the standby over when it holds this entry,
    // else opens it (with instant cues in the standby, so the one on screen
    // keeps its picture untouched, unless that one holds a large file).
    m_surface->show(m_moves, path, stamp, blank);
    // The entry's first picture, decoded ahead, covers the surface until the
    // entry's own first frame is drawn there (the drawing thread may be busy
    // with a frame of the clip before). S's is ready in pixels; any other is
    // turned into pixels on a worker, so the key never holds the UI thread,
    // and shown unless the entry's own frame or another move came first.
    // Meanwhile the old picture stays.
    const FirstPicturePtr picture = m_pictures && !blank ? m_pictures->picture(path, stamp) : nullptr;
    qCDebug(lcVideo) << "bring up" << path << "move" << m_moves << "picture" << bool(picture) << "blank" << blank;
    if (picture && m_readyImage.source == picture && m_readyImage.area == m_host->size()
        && !m_readyImage.image.isNull()) {
        m_overlay->showPicture(m_readyImage.image);
        emit picturePresented();
    } else if (picture) {
        m_overlay->hide();
        m_conversions->request(PictureConversions::Kind::Move, m_moves, picture, m_host->size());
    } else {
        m_overlay->hide();
    }
    if (m_instant)
        m_standbyTimer->start(kStandbyAtLatestMs);
}

void ShowVideoPlayer::prepareImage()
{
    if (!m_pictures)
        return;
    // Only S's: one full-screen image in memory. A, the jumps and Replay turn
    // theirs on the key, a few milliseconds later.
    const FirstPicturePtr picture = m_pictures->picture(nextEntry());
    if (picture == m_readyImage.source && m_readyImage.area == m_host->size())
        return;
    m_readyImage = {picture, m_host->size(), {}, ++m_readyImages};
    if (picture)
        m_conversions->request(PictureConversions::Kind::Ahead, m_readyImage.ticket, picture, m_readyImage.area);
}

QSize ShowVideoPlayer::surfaceSize() const { return m_host ? m_host->size() * m_host->devicePixelRatio() : QSize(); }

void ShowVideoPlayer::prepare(const QStringList &upcoming)
{
    const QSet<QString> before(m_upcoming.cbegin(), m_upcoming.cend());
    const QSet<QString> now(upcoming.cbegin(), upcoming.cend());
    m_upcoming = upcoming;
    // Files may have arrived or changed with a new running order: their first
    // pictures are decoded again. A move only turns the order round.
    if (before != now) {
        watchFiles();
        prepareFirstPictures();
    }
}

void ShowVideoPlayer::watchFiles()
{
    // The folders, for files that come and go; the files there, for one
    // written over in place.
    QSet<QString> wanted;
    for (const QString &path : std::as_const(m_upcoming)) {
        const QFileInfo info(path);
        if (info.isFile())
            wanted.insert(info.absoluteFilePath());
        if (info.dir().exists())
            wanted.insert(info.absolutePath());
    }
    QStringList watched = m_folderWatch->files() + m_folderWatch->directories();
    QStringList gone;
    for (const QString &path : std::as_const(watched)) {
        if (!wanted.remove(path))
            gone << path;
    }
    if (!gone.isEmpty())
        m_folderWatch->removePaths(gone);
    // A file deleted and made anew is watched again.
    if (!wanted.isEmpty())
        m_folderWatch->addPaths(QStringList(wanted.cbegin(), wanted.cend()));
}

void ShowVideoPlayer::prepareStandby()
{
    if (!m_ready || !m_instant)
        return;
    const QString next = nextEntry();
    const FileStamp stamp = FileStamp::of(next);
    if (next.isEmpty() || !stamp.exists())
        return;
    // A large entry is not opened ahead (the deck lets the standby go
    // instead): its first picture, ready in pixels, covers S while the file
    // opens on the key.
    m_surface->prepare(next, stamp);
}

void ShowVideoPlayer::play()
{
    if (!m_ready) {
        m_playWanted = true;
        return;
    }
    m_surface->play();
}

void ShowVideoPlayer::pause()
{
    if (!m_ready) {
        m_playWanted = false;
        return;
    }
    m_surface->pause();
}

void ShowVideoPlayer::stop()
{
    if (!m_ready) {
        m_playWanted = false;
        return;
    }
    m_surface->stop();
}

QString ShowVideoPlayer::loadedPath() const { return m_status.loadedPath; }

double ShowVideoPlayer::timePosition() const { return m_status.timePosition; }

bool ShowVideoPlayer::playerPaused() const { return m_status.paused; }

bool ShowVideoPlayer::hasPicture() const { return m_hasPicture; }

int ShowVideoPlayer::movePicturesConverted() const { return m_conversions->begun(PictureConversions::Kind::Move); }

mpv_handle *ShowVideoPlayer::mpvHandle() const { return m_ready ? m_handle : nullptr; }

} // namespace vorka
