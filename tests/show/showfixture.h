#pragma once
// What the tests of the real libmpv players share: a show on a real X display
// (Xvfb) moved through by the program's own control, media made here by
// ffmpeg, and what the host would see, read from the screen itself.
#include "app/playlist.h"
#include "app/titles.h"
#include "show/media/mpvapi.h"
#include "show/showcontrol.h"
#include "show/showvideo.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace vorka::showtest {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;
inline constexpr int kWait = 10000;
inline const QColor kBackground(0, 128, 0);

inline bool isRed(QRgb c) { return qRed(c) > 190 && qGreen(c) < 70 && qBlue(c) < 70; }
inline bool isBlue(QRgb c) { return qBlue(c) > 190 && qRed(c) < 70 && qGreen(c) < 70; }
inline bool isYellow(QRgb c) { return qRed(c) > 190 && qGreen(c) > 190 && qBlue(c) < 90; }
inline bool isBackground(QRgb c)
{
    return qAbs(qRed(c) - 0) < 12 && qAbs(qGreen(c) - 128) < 12 && qAbs(qBlue(c) - 0) < 12;
}

inline QString hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

inline QByteArray mpvString(mpv_handle *handle, const char *name)
{
    char *value = mpvApi().mpv_get_property_string(handle, name);
    const QByteArray result(value ? value : "<unavailable>");
    mpvApi().mpv_free(value);
    return result;
}

inline int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
    }
    return int(colours.size());
}

// The position the player reports once it stops changing: a report sent
// just before the pause took effect can still be on its way.
inline double settledPosition(const ShowVideoPlayer &player)
{
    double last = player.timePosition();
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const double now = player.timePosition();
        if (now == last)
            break;
        last = now;
    }
    return last;
}

// The test's files as the running order, moved through by the show's own
// control, as the window sets it up: what the player is told, and in which
// order, is the program's.
struct Show
{
    QWidget host;
    Playlist playlist;
    TitleLines titles;
    TitleBanner banner;
    std::unique_ptr<ShowVideoPlayer> player;
    std::unique_ptr<ShowControl> control;

    explicit Show(const QStringList &entries)
    {
        host.resize(kWidth, kHeight);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, kBackground);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.setAttribute(Qt::WA_NativeWindow);
        playlist.rebuild(entries);
        player = std::make_unique<ShowVideoPlayer>();
        control = std::make_unique<ShowControl>(playlist, titles, banner, *player);
    }

    bool start()
    {
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return false;
        QSignalSpy ready(player.get(), &ShowVideoPlayer::ready);
        player->start(&host);
        return ready.wait(kWait);
    }

    // What the screen shows in the middle of the video area.
    QRgb shown() const
    {
        const QImage image = host.screen()->grabWindow(host.winId()).toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }
    QImage screenshot() const { return host.screen()->grabWindow(host.winId()).toImage(); }

    // For failure messages: what the player says and what the screen shows.
    QByteArray state() const
    {
        return QStringLiteral("loaded %1 at %2 s, paused %3, own frame %4, standby %5, screen %6")
            .arg(player->loadedPath())
            .arg(player->timePosition())
            .arg(player->playerPaused())
            .arg(player->hasPicture())
            .arg(player->standbyPath())
            .arg(hex(shown()))
            .toUtf8();
    }

    // Moves as the host does: the next and previous keys for the neighbours,
    // a digit key (which plays the entry through the one before it) for any
    // other.
    void moveTo(int position)
    {
        const int from = playlist.position();
        if (position == from + 1)
            control->next();
        else if (position == from - 1)
            control->previous();
        else
            control->playTest(position);
    }
};

// The test's media, made by ffmpeg in a folder of its own.
class TestMedia
{
public:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void make(const QString &name, const QStringList &args)
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                           QStringLiteral("error"), QStringLiteral("-y")}
                                                   + args + QStringList{path(name)});
        QVERIFY2(ffmpeg.waitForStarted(), "ffmpeg is needed to make the test media (scripts/setup installs it)");
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
    }

    // A 4K clip of one colour, made the first time it is asked for.
    QString bigClip(const QString &colour)
    {
        const QString name =
            colour == QLatin1String("yellow") ? QStringLiteral("4k.mp4") : QStringLiteral("4k-%1.mp4").arg(colour);
        const QString big = path(name);
        if (!QFileInfo::exists(big))
            make(name, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("color=c=%1:size=3840x2160:rate=25:duration=0.4").arg(colour),
                                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                   QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        return big;
    }

    // The clips and sounds the tests share.
    void makeCommon()
    {
        QVERIFY(m_dir.isValid());
        const auto lavfi = [](const QString &graph) {
            return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
        };
        const QStringList h264 = {QStringLiteral("-c:v"),      QStringLiteral("libx264"),  QStringLiteral("-preset"),
                                  QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        const QStringList aac = {QStringLiteral("-c:a"), QStringLiteral("aac")};
        const QStringList mp3 = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};

        // A moving picture with sound, long enough to pause, stop and resume in.
        make(QStringLiteral("moving.mp4"), lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=6"))
                                               + lavfi(QStringLiteral("sine=frequency=440:duration=6")) + h264 + aac);
        // Yellow over red: tells upright from upside down.
        make(QStringLiteral("upright.mp4"), lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=2,"
                                                                 "drawbox=x=0:y=0:w=320:h=120:color=yellow:t=fill"))
                                                + h264);
        make(QStringLiteral("red.mp4"), lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=4")) + h264);
        make(QStringLiteral("blue.mp4"), lavfi(QStringLiteral("color=c=blue:size=640x360:rate=30:duration=4")) + h264);
        // Yellow for its first second, red after: its first picture is not what
        // it shows once it plays.
        make(QStringLiteral("yellow-then-red.mp4"),
             lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=4,"
                                  "drawbox=x=0:y=0:w=320:h=240:color=yellow:t=fill:enable='lt(t,1)'"))
                 + h264);
        // Sound only, named as a clip.
        make(QStringLiteral("voice.mp4"), lavfi(QStringLiteral("sine=frequency=300:duration=4")) + aac);
        make(QStringLiteral("long.mp3"), lavfi(QStringLiteral("sine=frequency=330:duration=4")) + mp3);
        make(QStringLiteral("short.mp3"), lavfi(QStringLiteral("sine=frequency=660:duration=0.5")) + mp3);
        QVERIFY(QFile::copy(path(QStringLiteral("red.mp4")), path(QStringLiteral("vídeo de la prueba #1.mp4"))));
        QFile corrupt(path(QStringLiteral("corrupt.mp4")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray(64 * 1024, '\x5a'));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace vorka::showtest
