// The real libmpv players on a real X display (Xvfb), with media made here by
// ffmpeg. What the host would see is read from the screen itself.
#include "app/error.h"
#include "app/playlist.h"
#include "app/titles.h"
#include "show/media/firstpicture.h"
#include "show/media/mpvapi.h"
#include "show/media/mpvcore.h"
#include "show/media/picturesizes.h"
#include "show/mpvsoundplayer.h"
#include "show/showcontrol.h"
#include "show/showvideo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

using namespace vorka;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kWait = 10000;
const QColor kBackground(0, 128, 0);

bool isRed(QRgb c) { return qRed(c) > 190 && qGreen(c) < 70 && qBlue(c) < 70; }
bool isBlue(QRgb c) { return qBlue(c) > 190 && qRed(c) < 70 && qGreen(c) < 70; }
bool isYellow(QRgb c) { return qRed(c) > 190 && qGreen(c) > 190 && qBlue(c) < 90; }
QString hex(QRgb c);
bool isBackground(QRgb c) { return qAbs(qRed(c) - 0) < 12 && qAbs(qGreen(c) - 128) < 12 && qAbs(qBlue(c) - 0) < 12; }

QString hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

QByteArray mpvString(mpv_handle *handle, const char *name)
{
    char *value = mpvApi().mpv_get_property_string(handle, name);
    const QByteArray result(value ? value : "<unavailable>");
    mpvApi().mpv_free(value);
    return result;
}

int distinctColours(const QImage &image)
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
double settledPosition(const ShowVideoPlayer &player)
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

} // namespace

class TestShowPlayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void settings_data();
    void settings();
    void core_reportsRefusals();
    void cores_runNoScripts();
    void start_failsWithTheReason();
    void callsBeforeReady_areCarriedOut();
    void url_roundTrip_data();
    void url_roundTrip();
    void beforeFirstEntry_showsTheWindowColour();
    void setUrl_aloneDoesNotPlay();
    void play_showsUprightMovingPicture();
    void pause_holdsAndPlayResumes();
    void stop_holdsAtStartAndPlayWorksAgain();
    void moves_neverShowBlackOrAnOlderClip_data();
    void moves_neverShowBlackOrAnOlderClip();
    void manyQuickMoves_theLastOneShows();
    void next_isOpenedAheadAndTakesOverAtOnce();
    void largeEntry_neverHeldByTheIdlePlayer();
    void jump_showsTheFirstPictureBeforeItsOwnFrame();
    void quickJumps_onlyTheLastPictureIsMadeAndShown();
    void entryWithoutPicture_showsTheWindowColour_data();
    void entryWithoutPicture_showsTheWindowColour();
    void resize_redrawsThePictureAtOnce();
    void firstPicture_isTheLiveFrame_data();
    void firstPicture_isTheLiveFrame();
    void firstPictures_earlierSizeServesUntilTheNewOneIsMade();
    void firstPictures_newSizeMidwayMakesEveryOne();
    void firstPictures_largeFilesDoNotHoldTheSmallOnesBack();
    void firstPicture_roundTrip();
    void soundCue_replacedByNextAndRunsToEnd();
    void soundCue_missingFileSwallowed();

private:
    QString media(const QString &name) const { return m_dir.filePath(name); }
    void makeMedia(const QString &name, const QStringList &args);
    // A 4K clip of one colour, made the first time it is asked for.
    QString bigClip(const QString &colour = QStringLiteral("yellow"));

    QTemporaryDir m_dir;
};

void TestShowPlayers::makeMedia(const QString &name, const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-y")}
                                               + args + QStringList{media(name)});
    QVERIFY2(ffmpeg.waitForStarted(), "ffmpeg is needed to make the test media (scripts/setup installs it)");
    QVERIFY(ffmpeg.waitForFinished(60000));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
}

QString TestShowPlayers::bigClip(const QString &colour)
{
    const QString name =
        colour == QLatin1String("yellow") ? QStringLiteral("4k.mp4") : QStringLiteral("4k-%1.mp4").arg(colour);
    const QString big = media(name);
    if (!QFileInfo::exists(big))
        makeMedia(name,
                  QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("color=c=%1:size=3840x2160:rate=25:duration=0.4").arg(colour),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    return big;
}

void TestShowPlayers::initTestCase()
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
    makeMedia(QStringLiteral("moving.mp4"), lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=6"))
                                                + lavfi(QStringLiteral("sine=frequency=440:duration=6")) + h264 + aac);
    // Yellow over red: tells upright from upside down.
    makeMedia(QStringLiteral("upright.mp4"), lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=2,"
                                                                  "drawbox=x=0:y=0:w=320:h=120:color=yellow:t=fill"))
                                                 + h264);
    makeMedia(QStringLiteral("red.mp4"), lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=4")) + h264);
    makeMedia(QStringLiteral("blue.mp4"), lavfi(QStringLiteral("color=c=blue:size=640x360:rate=30:duration=4")) + h264);
    // Yellow for its first second, red after: its first picture is not what
    // it shows once it plays.
    makeMedia(QStringLiteral("yellow-then-red.mp4"),
              lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=4,"
                                   "drawbox=x=0:y=0:w=320:h=240:color=yellow:t=fill:enable='lt(t,1)'"))
                  + h264);
    // Sound only, named as a clip.
    makeMedia(QStringLiteral("voice.mp4"), lavfi(QStringLiteral("sine=frequency=300:duration=4")) + aac);
    makeMedia(QStringLiteral("long.mp3"), lavfi(QStringLiteral("sine=frequency=330:duration=4")) + mp3);
    makeMedia(QStringLiteral("short.mp3"), lavfi(QStringLiteral("sine=frequency=660:duration=0.5")) + mp3);
    QVERIFY(QFile::copy(media(QStringLiteral("red.mp4")), media(QStringLiteral("vídeo de la prueba #1.mp4"))));
    QFile corrupt(media(QStringLiteral("corrupt.mp4")));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray(64 * 1024, '\x5a'));
}

void TestShowPlayers::settings_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("render-api") << QByteArray("vo") << QByteArray("libmpv");
    QTest::newRow("ended-entry-stays") << QByteArray("keep-open") << QByteArray("yes");
    QTest::newRow("volume") << QByteArray("volume") << QByteArray("100.000000");
    QTest::newRow("speed") << QByteArray("speed") << QByteArray("1.000000");
    QTest::newRow("no-controls") << QByteArray("osc") << QByteArray("no");
    QTest::newRow("no-own-keys") << QByteArray("input-default-bindings") << QByteArray("no");
    QTest::newRow("no-window-keys") << QByteArray("input-vo-keyboard") << QByteArray("no");
    QTest::newRow("software-decoding") << QByteArray("hwdec") << QByteArray("no");
    QTest::newRow("audio-output-from-environment") << QByteArray("ao") << qgetenv("VORKA_AUDIO_OUTPUT");
}

void TestShowPlayers::settings()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, value);
    Show show({media(QStringLiteral("red.mp4"))});
    QVERIFY(show.start());
    QCOMPARE(mpvString(show.player->mpvHandle(), property.constData()), value);
}

void TestShowPlayers::core_reportsRefusals()
{
    try {
        MpvCore core(MpvCore::Options{{"no-such-setting", "1"}});
        QFAIL("an unknown setting was accepted");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QLatin1String("no-such-setting")), qPrintable(e.message()));
    }
    // Switching off a built-in script this libmpv was built without (this
    // one's console, the Windows build's controls) is no refusal; asking
    // for it is.
    MpvCore{MpvCore::Options{{"load-console", "no"}, {"osc", "no"}}};
    try {
        MpvCore core(MpvCore::Options{{"load-console", "yes"}});
        QFAIL("a script the build lacks was accepted");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QLatin1String("load-console")), qPrintable(e.message()));
    }

    MpvCore core{MpvCore::Options{}};
    try {
        core.command({"no-such-command"});
        QFAIL("an unknown command was accepted");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QLatin1String("no-such-command")), qPrintable(e.message()));
    }
}

// No core runs any of mpv's own scripts (the live ones, the sound player's,
// a bare one as the first pictures and the check make theirs): each script
// would be a thread of its own, in every core.
void TestShowPlayers::cores_runNoScripts()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        QSKIP("the threads of a process are read from /proc here");
    const auto scriptThreads = [&tasks] {
        int n = 0;
        for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
            n += comm.open(QIODevice::ReadOnly) && comm.readAll().contains("lua");
        }
        return n;
    };
    Show show({media(QStringLiteral("red.mp4")), media(QStringLiteral("blue.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    MpvSoundPlayer sound;
    QSignalSpy soundReady(&sound, &MpvSoundPlayer::ready);
    sound.start();
    MpvCore bare{MpvCore::Options{}};
    QVERIFY(soundReady.wait(kWait));
    QTest::qWait(500); // scripts start with their core, on threads of their own
    QCOMPARE(scriptThreads(), 0);
}

void TestShowPlayers::start_failsWithTheReason()
{
    // An audio output mpv refuses: the player cannot be made, and says why.
    const QByteArray saved = qgetenv("VORKA_AUDIO_OUTPUT");
    qputenv("VORKA_AUDIO_OUTPUT", "a b");
    Show show({media(QStringLiteral("red.mp4"))});
    show.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&show.host));
    QSignalSpy failed(show.player.get(), &ShowVideoPlayer::failed);
    QSignalSpy ready(show.player.get(), &ShowVideoPlayer::ready);
    show.player->start(&show.host);
    const bool gotFailure = failed.wait(kWait);
    qputenv("VORKA_AUDIO_OUTPUT", saved);
    QVERIFY(gotFailure);
    QVERIFY2(failed.first().first().toString().contains(QLatin1String("ao=a b")),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(ready.count(), 0);
    QVERIFY(!show.player->isReady());
    // Calls made anyway do nothing and do not fail.
    show.player->setUrl(QStringLiteral("file://") + media(QStringLiteral("red.mp4")));
    show.player->play();
}

void TestShowPlayers::callsBeforeReady_areCarriedOut()
{
    Show show({media(QStringLiteral("red.mp4"))});
    show.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&show.host));
    // The show asks before libmpv is even loaded: the address is kept and
    // played once the players are there.
    show.playlist.setPosition(0);
    show.player->setUrl(QStringLiteral("file://") + media(QStringLiteral("red.mp4")));
    show.player->play();
    QCOMPARE(show.player->url(), media(QStringLiteral("red.mp4")));
    QSignalSpy ready(show.player.get(), &ShowVideoPlayer::ready);
    show.player->start(&show.host);
    QVERIFY(ready.wait(kWait));
    QTRY_COMPARE_WITH_TIMEOUT(show.player->loadedPath(), media(QStringLiteral("red.mp4")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
}

void TestShowPlayers::url_roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("plain") << QStringLiteral("red.mp4") << true;
    QTest::newRow("spaces-accents-hash") << QStringLiteral("vídeo de la prueba #1.mp4") << true;
    QTest::newRow("missing") << QStringLiteral("mpg-prueba04.mp4") << false;
}

void TestShowPlayers::url_roundTrip()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QString path = media(name);
    Show show({path});
    QVERIFY(show.start());
    QSignalSpy loaded(show.player.get(), &ShowVideoPlayer::fileLoaded);
    QSignalSpy failed(show.player.get(), &ShowVideoPlayer::loadFailed);

    show.playlist.setPosition(0);
    show.player->setUrl(QStringLiteral("file://") + path);
    QCOMPARE(show.player->url(), path);

    if (exists) {
        QTRY_VERIFY2_WITH_TIMEOUT(show.player->loadedPath() == path, show.state().constData(), kWait);
        QVERIFY(loaded.count() >= 1 || loaded.wait(kWait));
        QCOMPARE(failed.count(), 0);
    } else {
        // The player says it could not open the file; nothing is thrown, the
        // address stays what was set.
        QVERIFY(failed.count() >= 1 || failed.wait(kWait));
        QCOMPARE(failed.first().at(0).toString(), path);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(show.player->url(), path);
        QCOMPARE(loaded.count(), 0);
    }
}

void TestShowPlayers::beforeFirstEntry_showsTheWindowColour()
{
    Show show({media(QStringLiteral("red.mp4"))});
    QVERIFY(show.start());
    // Give the surface every chance to draw something of its own.
    QTest::qWait(300);
    const QImage image = show.screenshot();
    QVERIFY2(isBackground(image.pixel(image.width() / 2, image.height() / 2)),
             qPrintable(hex(image.pixel(image.width() / 2, image.height() / 2))));
    QCOMPARE(distinctColours(image), 1);
}

void TestShowPlayers::setUrl_aloneDoesNotPlay()
{
    Show show({media(QStringLiteral("red.mp4")), media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);

    // Set while another file plays: the new one opens on its first frame, held.
    const QString next = media(QStringLiteral("moving.mp4"));
    show.playlist.setPosition(1);
    show.player->setUrl(QStringLiteral("file://") + next);
    QTRY_COMPARE_WITH_TIMEOUT(show.player->loadedPath(), next, kWait);
    QTRY_VERIFY(show.player->timePosition() >= 0.0 && show.player->timePosition() < 0.1);
    QVERIFY(show.player->playerPaused());
    const double start = settledPosition(*show.player);
    QTest::qWait(400);
    QCOMPARE(show.player->timePosition(), start);
    QVERIFY(show.player->playerPaused());
}

void TestShowPlayers::play_showsUprightMovingPicture()
{
    Show show({media(QStringLiteral("upright.mp4")), media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->hasPicture() && show.player->timePosition() > 0.2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(isYellow(show.screenshot().pixel(kWidth / 2, kHeight / 4)), kWait);
    QVERIFY2(isRed(show.screenshot().pixel(kWidth / 2, 3 * kHeight / 4)), "bottom half should be red");

    show.moveTo(1);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.5, kWait);
    QVERIFY(!show.player->playerPaused());
    QTRY_VERIFY2_WITH_TIMEOUT(distinctColours(show.screenshot()) > 20,
                              "the test pattern should be drawn, not a flat colour", kWait);
}

void TestShowPlayers::pause_holdsAndPlayResumes()
{
    Show show({media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.3, kWait);

    show.player->pause();
    QTRY_VERIFY(show.player->playerPaused());
    const double held = settledPosition(*show.player);
    QTest::qWait(400);
    QCOMPARE(show.player->timePosition(), held);

    show.player->play();
    QTRY_VERIFY(show.player->timePosition() > held + 0.2);
}

void TestShowPlayers::stop_holdsAtStartAndPlayWorksAgain()
{
    Show show({media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.5, kWait);

    show.player->stop();
    QTRY_VERIFY(show.player->playerPaused());
    QTRY_VERIFY(show.player->timePosition() >= 0.0 && show.player->timePosition() < 0.05);
    QCOMPARE(show.player->url(), media(QStringLiteral("moving.mp4")));

    show.player->play();
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);
}

void TestShowPlayers::moves_neverShowBlackOrAnOlderClip_data()
{
    QTest::addColumn<QByteArray>("instantCues");
    QTest::newRow("instant-cues") << QByteArray("1");
    QTest::newRow("one-player") << QByteArray("0");
}

void TestShowPlayers::moves_neverShowBlackOrAnOlderClip()
{
    QFETCH(QByteArray, instantCues);
    qputenv("VORKA_INSTANT_CUES", instantCues);
    QStringList order;
    for (int i = 0; i < 8; ++i)
        order << media(i % 2 ? QStringLiteral("blue.mp4") : QStringLiteral("red.mp4"));
    Show show(order);
    const bool started = show.start();
    qunsetenv("VORKA_INSTANT_CUES");
    QVERIFY(started);

    // The screen is read every few milliseconds through all the moves.
    QList<QRgb> shown;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { shown << show.shown(); });
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    sampler.start(4);

    for (int position = 1; position < order.size(); ++position) {
        // Long enough for the next entry to be opened ahead (with instant cues).
        QTest::qWait(700);
        const qsizetype before = shown.size();
        show.moveTo(position);
        bool (*wanted)(QRgb) = position % 2 ? isBlue : isRed;
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() > before && wanted(shown.last()), kWait);
        // Once the new clip is on screen, the old one never comes back.
        const qsizetype arrived = shown.size() - 1;
        QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);
        for (qsizetype i = arrived; i < shown.size(); ++i)
            QVERIFY2(
                wanted(shown.at(i)),
                qPrintable(
                    QStringLiteral("move %1: an older picture came back: %2").arg(position).arg(hex(shown.at(i)))));
    }
    sampler.stop();
    for (const QRgb colour : std::as_const(shown)) {
        QVERIFY2(isRed(colour) || isBlue(colour),
                 qPrintable(QStringLiteral("the screen showed neither clip: %1").arg(hex(colour))));
    }
}

void TestShowPlayers::manyQuickMoves_theLastOneShows()
{
    // A host hammering the keys: far more loads than a core keeps track of at
    // once, each replacing the one before while it opens.
    QStringList order;
    for (int i = 0; i < 6; ++i)
        order << media(i % 2 ? QStringLiteral("blue.mp4") : QStringLiteral("red.mp4"));
    Show show(order);
    QVERIFY(show.start());
    for (int round = 0; round < 8; ++round) {
        for (int move = 0; move < 30; ++move)
            show.moveTo((move + round) % 6);
        const int last = (round % 2) ? 1 : 2;
        show.moveTo(last);
        bool (*wanted)(QRgb) = last % 2 ? isBlue : isRed;
        QTRY_VERIFY2_WITH_TIMEOUT(show.player->hasPicture() && wanted(show.shown()), show.state().constData(), kWait);
        QCOMPARE(show.player->loadedPath(), order.at(last));
    }
}

void TestShowPlayers::next_isOpenedAheadAndTakesOverAtOnce()
{
    if (!ShowVideoPlayer::instantCuesEnabled())
        QSKIP("instant cues are switched off in this environment");
    const QString first = media(QStringLiteral("red.mp4"));
    const QString second = media(QStringLiteral("yellow-then-red.mp4"));
    Show show({first, second});
    QVERIFY(show.start());
    QSignalSpy pictures(show.player.get(), &ShowVideoPlayer::picturePresented);
    show.moveTo(0);
    // While the first entry plays, the next one waits open on its first frame.
    QTRY_COMPARE_WITH_TIMEOUT(show.player->standbyPath(), second, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->standbyReady(), kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    // Frames of the entry ahead would be drawn beside the live ones: after
    // a few of those, however slow the machine, it would have shown.
    QSignalSpy liveFrames(show.player.get(), &ShowVideoPlayer::frameRendered);
    QTRY_VERIFY_WITH_TIMEOUT(liveFrames.count() >= 8, kWait);
    QVERIFY2(isRed(show.shown()), "the entry opened ahead must not be seen");

    const quint64 loads = show.player->loadsAsked();
    QElapsedTimer clock;
    clock.start();
    show.moveTo(1);
    QTRY_VERIFY_WITH_TIMEOUT(isYellow(show.shown()), kWait);
    QCOMPARE(pictures.count(), 1);
    // The waiting player took over: the file was already open, nothing loaded.
    QTRY_COMPARE_WITH_TIMEOUT(show.player->loadedPath(), second, kWait);
    QCOMPARE(show.player->loadsAsked(), loads);
    qInfo("S -> first picture on screen: %lld ms", clock.elapsed());
    // And it plays on from there: yellow turns red after a second.
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 1.2, kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
}

void TestShowPlayers::largeEntry_neverHeldByTheIdlePlayer()
{
    if (!ShowVideoPlayer::instantCuesEnabled())
        QSKIP("instant cues are switched off in this environment");
    // Two 4K files open at once are hundreds of megabytes: a 4K entry is not
    // opened ahead (its first picture covers S instead), and a 4K file
    // leaves its player before the next entry opens, as with one player.
    const QString big = bigClip(), bigBlue = bigClip(QStringLiteral("blue"));
    const QString red = media(QStringLiteral("red.mp4"));
    Show show({red, big, bigBlue, red});
    QVERIFY(show.start());
    // Everything the players report holding, as they report it.
    int mostLargeOpen = 0;
    connect(show.player->surface(), &VideoSurface::statusChanged, this, [&](const VideoStatus &status) {
        mostLargeOpen = std::max(mostLargeOpen, int(status.openFiles.count(big) + status.openFiles.count(bigBlue)));
    });
    // At once, before the files are known to be large: the standby may open
    // the next one, and lets it go when it finds it large.
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->pictureSizes().isLarge(big, FileStamp::of(big)), 3 * kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->pictureSizes().isLarge(bigBlue, FileStamp::of(bigBlue)), 3 * kWait);
    QVERIFY(!show.player->pictureSizes().isLarge(red, FileStamp::of(red)));
    QTest::qWait(800); // the standby would have opened the next entry by now
    QCOMPARE(show.player->standbyPath(), QString());
    QVERIFY(!show.player->openFiles().contains(big));

    // S onto each 4K clip: the picture made ahead at once, then the clip's
    // own frames; and never two of them open.
    QSignalSpy frames(show.player.get(), &ShowVideoPlayer::frameRendered);
    QList<int> framesAtPicture;
    connect(show.player.get(), &ShowVideoPlayer::picturePresented, this,
            [&] { framesAtPicture << int(frames.count()); });
    for (int position : {1, 2}) {
        frames.clear();
        framesAtPicture.clear();
        show.moveTo(position);
        QTRY_COMPARE_WITH_TIMEOUT(framesAtPicture, QList<int>{0}, kWait);
        bool (*wanted)(QRgb) = position == 1 ? isYellow : isBlue;
        QTRY_VERIFY2_WITH_TIMEOUT(wanted(show.shown()), show.state().constData(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kWait);
        QVERIFY2(wanted(show.shown()), show.state().constData());
    }

    // On to a small entry: the 4K file goes, the screen never black meanwhile.
    show.moveTo(3);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(!show.player->openFiles().contains(bigBlue) && show.player->openFiles().contains(red),
                              qPrintable(show.player->openFiles().join(QLatin1Char(' '))), kWait);
    QVERIFY(!show.player->openFiles().contains(big));
    QCOMPARE(mostLargeOpen, 1);
}

void TestShowPlayers::jump_showsTheFirstPictureBeforeItsOwnFrame()
{
    if (!ShowVideoPlayer::instantCuesEnabled())
        QSKIP("instant cues are switched off in this environment");
    const QString target = media(QStringLiteral("yellow-then-red.mp4"));
    Show show({media(QStringLiteral("blue.mp4")), media(QStringLiteral("red.mp4")), target});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isBlue(show.shown()), show.state().constData(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->firstPictures()->verdict(target) == FirstPictureCache::Verdict::Picture,
                             kWait);

    // Not the entry S would bring: it has to be opened on the key, but its
    // first picture, decoded ahead, is on screen before its own first frame.
    QSignalSpy frames(show.player.get(), &ShowVideoPlayer::frameRendered);
    QList<QRgb> atPicture;
    int framesAtPicture = -1;
    connect(show.player.get(), &ShowVideoPlayer::picturePresented, this, [&] {
        atPicture << show.shown();
        framesAtPicture = int(frames.count());
    });
    show.moveTo(2);
    QTRY_COMPARE_WITH_TIMEOUT(atPicture.size(), 1, kWait);
    QCOMPARE(framesAtPicture, 0);
    QVERIFY2(isYellow(atPicture.first()), qPrintable(hex(atPicture.first())));
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 1.2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(show.shown()), kWait);
}

void TestShowPlayers::quickJumps_onlyTheLastPictureIsMadeAndShown()
{
    if (!ShowVideoPlayer::instantCuesEnabled())
        QSKIP("instant cues are switched off in this environment");
    // Five different files: none of the jumps finds its picture made ahead for S.
    const QString last = media(QStringLiteral("yellow-then-red.mp4"));
    const QStringList order = {media(QStringLiteral("red.mp4")), media(QStringLiteral("blue.mp4")),
                               media(QStringLiteral("upright.mp4")), media(QStringLiteral("moving.mp4")), last};
    Show show(order);
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    for (const QString &path : order) {
        QTRY_VERIFY_WITH_TIMEOUT(show.player->firstPictures()->verdict(path) == FirstPictureCache::Verdict::Picture,
                                 kWait);
    }

    QList<QRgb> atPicture;
    connect(show.player.get(), &ShowVideoPlayer::picturePresented, this, [&] { atPicture << show.shown(); });
    const int before = show.player->movePicturesConverted();
    // Keys taken in one go (a held key, a busy machine): each jump asks for
    // its picture, but only the last one's is worth making.
    for (int move = 0; move < 12; ++move)
        show.moveTo(2 + move % 3);
    QCOMPARE(show.player->url(), last);
    QTRY_COMPARE_WITH_TIMEOUT(atPicture.size(), 1, kWait);
    QVERIFY2(isYellow(atPicture.first()), qPrintable(hex(atPicture.first())));
    QTRY_VERIFY2_WITH_TIMEOUT(show.player->hasPicture(), show.state().constData(), kWait);
    // Once the entry's own frame is there, no picture of an earlier jump comes.
    QCOMPARE(atPicture.size(), 1);
    // Pictures of jumps left behind are not all made: a conversion begun
    // only replaces the one waiting. How many are made depends on how long
    // the burst takes beside one conversion (a busy machine made three), so
    // the exact count is tst_pictureconversions' with the worker held.
    QVERIFY2(show.player->movePicturesConverted() - before < 12,
             qPrintable(QString::number(show.player->movePicturesConverted() - before)));
}

void TestShowPlayers::entryWithoutPicture_showsTheWindowColour_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("instantCues");
    for (const char *cues : {"1", "0"}) {
        for (const char *name : {"missing.mp4", "corrupt.mp4", "voice.mp4"}) {
            QTest::addRow("%s-%s", name, *cues == '1' ? "instant" : "one-player")
                << QString::fromLatin1(name) << QByteArray(cues);
        }
    }
}

void TestShowPlayers::entryWithoutPicture_showsTheWindowColour()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, instantCues);
    qputenv("VORKA_INSTANT_CUES", instantCues);
    Show show({media(QStringLiteral("red.mp4")), media(name)});
    const bool started = show.start();
    qunsetenv("VORKA_INSTANT_CUES");
    QVERIFY(started);
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
    QTest::qWait(700);

    // The red clip must not stay frozen on screen: the host would not tell
    // that the entry is broken.
    show.moveTo(1);
    QTRY_VERIFY2_WITH_TIMEOUT(isBackground(show.shown()), qPrintable(hex(show.shown())), kWait);
    QCOMPARE(show.player->url(), media(name));
    if (name == QLatin1String("voice.mp4")) {
        // Its sound plays, over the window's colour.
        QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.5, kWait);
        QVERIFY(isBackground(show.shown()));
    }
}

void TestShowPlayers::resize_redrawsThePictureAtOnce()
{
    Show show({media(QStringLiteral("upright.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 1.95, kWait); // ended: held on its last frame
    QTRY_VERIFY_WITH_TIMEOUT(isYellow(show.screenshot().pixel(kWidth / 2, kHeight / 4)), kWait);

    // A maximised window: the surface grows, and what it held is drawn again
    // at the new size without waiting for a frame from the player (the clip
    // has ended: none will come), and stays.
    QList<QImage> seen;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { seen << show.screenshot(); });
    sampler.start(4);
    show.host.resize(2 * kWidth, 2 * kHeight);
    const auto atNewSize = [](const QImage &image) {
        return image.size() == QSize(2 * kWidth, 2 * kHeight) && isYellow(image.pixel(kWidth, kHeight / 2))
               && isRed(image.pixel(kWidth, 3 * kHeight / 2)) && isYellow(image.pixel(kWidth / 2, kHeight / 8));
    };
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && atNewSize(seen.last()), kWait);
    const qsizetype arrived = seen.size() - 1;
    QTest::qWait(300);
    sampler.stop();
    for (qsizetype i = arrived; i < seen.size(); ++i)
        QVERIFY2(atNewSize(seen.at(i)), qPrintable(QStringLiteral("the picture at the new size went away (%1)")
                                                       .arg(hex(seen.at(i).pixel(kWidth, kHeight / 2)))));
}

// Hosts' own files: turned phone clips, SD colours, HDR, anamorphic, odd
// sizes and losslessly cut clips. Each is marked (yellow above red, a blue
// corner at the top left, when upright) so the screen tells its orientation,
// shape and colours; the first picture shown ahead must be the live frame.
void TestShowPlayers::firstPicture_isTheLiveFrame_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("display"); // the picture's shape, upright
    QTest::addColumn<bool>("marked");   // false: plain red once cut
    QTest::addColumn<bool>("sdr");      // the marks keep their plain colours

    // An upright marked picture of the given size, then the ffmpeg filters
    // that store it turned or re-coloured.
    const auto marked = [](QSize size) {
        const int w = size.width(), h = size.height();
        return QStringLiteral("color=c=red:size=%1x%2:rate=25:duration=2,"
                              "drawbox=x=0:y=0:w=%1:h=%3:color=yellow:t=fill,"
                              "drawbox=x=0:y=0:w=%4:h=%5:color=blue:t=fill,"
                              "drawbox=x=%6:y=%7:w=%4:h=%5:color=0x3CA0C8:t=fill")
            .arg(w)
            .arg(h)
            .arg(h / 2)
            .arg(w / 4)
            .arg(h / 4)
            .arg(w - w / 4)
            .arg(h - h / 4);
    };
    const QString x264 = QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    struct Clip
    {
        const char *name;
        QString graph, codec, tags;
        QString rotate; // the display matrix, set on a copy
        QSize display;
        bool marked = true, sdr = true;
    };
    const QString sd601 = QStringLiteral("-colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m");
    const QList<Clip> clips = {
        // A phone held upright stores its picture on its side.
        {"rotation-90",
         marked({240, 320}) + QStringLiteral(",transpose=1"),
         x264,
         {},
         QStringLiteral("90"),
         {240, 320}},
        {"rotation-180",
         marked({320, 240}) + QStringLiteral(",hflip,vflip"),
         x264,
         {},
         QStringLiteral("180"),
         {320, 240}},
        {"rotation-270",
         marked({240, 320}) + QStringLiteral(",transpose=2"),
         x264,
         {},
         QStringLiteral("270"),
         {240, 320}},
        {"bt601-full-range",
         marked({640, 480}),
         QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuvj420p -color_range pc"),
         sd601,
         {},
         {640, 480}},
        {"bt601-limited", marked({640, 480}), x264, sd601, {}, {640, 480}},
        {"untagged-sd", marked({640, 480}), x264, {}, {}, {640, 480}},
        {"pal-anamorphic",
         marked({1024, 576}) + QStringLiteral(",scale=720:576,setsar=64/45"),
         x264,
         {},
         {},
         {1024, 576}},
        {"hdr-hlg",
         marked({1280, 720}),
         QStringLiteral("-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=error"),
         QStringLiteral("-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc"),
         {},
         {1280, 720},
         true,
         false},
        {"odd-size",
         marked({321, 241}),
         QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv444p"),
         {},
         {},
         {321, 241}},
    };
    const auto words = [](const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
    for (const Clip &c : clips) {
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".mp4");
        if (!QFileInfo::exists(media(name))) {
            const QString raw = c.rotate.isEmpty() ? name : QStringLiteral("raw-") + name;
            makeMedia(raw, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), c.graph}
                               + words(c.codec) + words(c.tags));
            if (!c.rotate.isEmpty())
                makeMedia(name,
                          QStringList{QStringLiteral("-i"), media(raw), QStringLiteral("-c"), QStringLiteral("copy"),
                                      QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=") + c.rotate});
        }
        QTest::newRow(c.name) << media(name) << c.display << c.marked << c.sdr;
    }
    // Cut losslessly a second in, as phone trimmers do: the cut-away second
    // (yellow) is still in the file, before the edit list's start.
    if (!QFileInfo::exists(media(QStringLiteral("edit-list.mp4")))) {
        makeMedia(QStringLiteral("raw-edit-list.mp4"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("color=c=red:size=320x240:rate=25:duration=3,"
                                             "drawbox=x=0:y=0:w=320:h=240:color=yellow:t=fill:enable='lt(t,1)'")}
                      + words(x264) + QStringList{QStringLiteral("-g"), QStringLiteral("250")});
        makeMedia(QStringLiteral("edit-list.mp4"),
                  QStringList{QStringLiteral("-ss"), QStringLiteral("1"), QStringLiteral("-i"),
                              media(QStringLiteral("raw-edit-list.mp4")), QStringLiteral("-c"),
                              QStringLiteral("copy")});
    }
    QTest::newRow("edit-list") << media(QStringLiteral("edit-list.mp4")) << QSize(320, 240) << false << true;
}

void TestShowPlayers::firstPicture_isTheLiveFrame()
{
    if (!ShowVideoPlayer::instantCuesEnabled())
        QSKIP("instant cues are switched off in this environment");
    QFETCH(QString, file);
    QFETCH(QSize, display);
    QFETCH(bool, marked);
    QFETCH(bool, sdr);
    Show show({media(QStringLiteral("blue.mp4")), file});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY2_WITH_TIMEOUT(isBlue(show.shown()), show.state().constData(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->firstPictures()->verdict(file) == FirstPictureCache::Verdict::Picture, kWait);

    QSignalSpy frames(show.player.get(), &ShowVideoPlayer::frameRendered);
    QImage atPicture;
    int framesAtPicture = -1;
    connect(show.player.get(), &ShowVideoPlayer::picturePresented, this, [&] {
        atPicture = show.screenshot();
        framesAtPicture = int(frames.count());
    });
    // The clip's own first frames, as they come: a cut clip shows none of
    // what was cut away.
    QList<QRgb> firstFrames;
    connect(show.player.get(), &ShowVideoPlayer::frameRendered, this, [&] {
        if (firstFrames.size() < 10)
            firstFrames << show.shown();
    });
    show.moveTo(1);
    QTRY_VERIFY_WITH_TIMEOUT(!atPicture.isNull(), kWait);
    QCOMPARE(framesAtPicture, 0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.5 && frames.count() > 3, kWait);
    QTest::qWait(100);
    const QImage live = show.screenshot();
    QCOMPARE(atPicture.size(), live.size());

    // Where the live picture lies, and the window's colour around it.
    const QRect area = fittedRect(display, live.size());
    const auto at = [&](const QImage &image, double fx, double fy) {
        return image.pixel(area.x() + int(fx * area.width()), area.y() + int(fy * area.height()));
    };
    if (area.left() > 4)
        QVERIFY2(isBackground(live.pixel(area.left() / 2, live.height() / 2)), "no bar beside a narrow picture");
    if (area.top() > 4)
        QVERIFY2(isBackground(live.pixel(live.width() / 2, area.top() / 2)), "no bar above a wide picture");
    if (marked) {
        QVERIFY2(isYellow(at(live, 0.5, 0.3)) || !sdr, qPrintable(hex(at(live, 0.5, 0.3))));
        QVERIFY2(isRed(at(live, 0.5, 0.6)) || !sdr, qPrintable(hex(at(live, 0.5, 0.6))));
        QVERIFY2(isBlue(at(live, 0.1, 0.1)) || !sdr, qPrintable(hex(at(live, 0.1, 0.1))));
        // Upright whatever the colours: the top differs from the bottom, the
        // blue corner from the one opposite.
        QVERIFY(at(live, 0.1, 0.1) != at(live, 0.9, 0.1));
    } else {
        QVERIFY2(isRed(at(live, 0.5, 0.5)), qPrintable(hex(at(live, 0.5, 0.5))));
        QVERIFY(!firstFrames.isEmpty());
        for (const QRgb c : std::as_const(firstFrames))
            QVERIFY2(isRed(c), qPrintable(QStringLiteral("a cut-away frame was shown: ") + hex(c)));
    }

    // The first picture matches the live frame wherever the live frame is
    // even (away from edges, where scaling may differ by a pixel): same
    // place, same turn, same colours within a few levels.
    int worst = 0;
    QPoint worstAt;
    const auto near = [](QRgb a, QRgb b, int levels) {
        return qAbs(qRed(a) - qRed(b)) <= levels && qAbs(qGreen(a) - qGreen(b)) <= levels
               && qAbs(qBlue(a) - qBlue(b)) <= levels;
    };
    for (int y = 4; y < live.height() - 4; y += 6) {
        for (int x = 4; x < live.width() - 4; x += 6) {
            const QRgb c = live.pixel(x, y);
            bool even = true;
            for (int dy = -4; dy <= 4 && even; dy += 4) {
                for (int dx = -4; dx <= 4 && even; dx += 4)
                    even = near(c, live.pixel(x + dx, y + dy), 6);
            }
            if (!even)
                continue;
            const QRgb a = atPicture.pixel(x, y);
            const int off = std::max({qAbs(qRed(a) - qRed(c)), qAbs(qGreen(a) - qGreen(c)), qAbs(qBlue(a) - qBlue(c))});
            if (off > worst) {
                worst = off;
                worstAt = QPoint(x, y);
            }
        }
    }
    QVERIFY2(worst <= 8, qPrintable(QStringLiteral("first picture %1 against the live %2 at %3,%4")
                                        .arg(hex(atPicture.pixel(worstAt)), hex(live.pixel(worstAt)))
                                        .arg(worstAt.x())
                                        .arg(worstAt.y())));
}

void TestShowPlayers::firstPictures_earlierSizeServesUntilTheNewOneIsMade()
{
    // The window is maximised: every picture is made again at the new size,
    // and until then the one in hand is shown scaled, never nothing.
    const QString clip = media(QStringLiteral("upright.mp4"));
    FirstPictureCache cache;
    QSignalSpy idle(&cache, &FirstPictureCache::idle);
    cache.prepare({clip}, QSize(320, 240));
    QVERIFY(idle.wait(kWait));
    const FirstPicturePtr small = cache.picture(clip);
    QVERIFY(small);
    QCOMPARE(small->size, QSize(320, 240));

    cache.prepare({clip}, QSize(640, 480));
    QCOMPARE(cache.verdict(clip), FirstPictureCache::Verdict::Unknown); // to be made again
    QCOMPARE(cache.picture(clip), small);
    QVERIFY(idle.wait(kWait));
    QVERIFY(cache.picture(clip));
    QCOMPARE(cache.picture(clip)->size, QSize(640, 480));
    QCOMPARE(cache.verdict(clip), FirstPictureCache::Verdict::Picture);
}

void TestShowPlayers::firstPictures_newSizeMidwayMakesEveryOne()
{
    // The window changes size while the pictures are being made, at any
    // moment of a file's making: every picture of the running order is then
    // made at the new size, none dropped for the one the change caught.
    const QStringList files = {media(QStringLiteral("red.mp4")), media(QStringLiteral("blue.mp4")),
                               media(QStringLiteral("upright.mp4")), media(QStringLiteral("moving.mp4"))};
    FirstPictureCache cache;
    QSignalSpy idle(&cache, &FirstPictureCache::idle);
    QSignalSpy decoded(&cache, &FirstPictureCache::decoded);
    for (int round = 0; round < 12; ++round) {
        const QSize before(320 + 16 * round, 240), after(640, 360 + 8 * round);
        cache.prepare(files, before);
        QVERIFY(decoded.wait(kWait));
        QTest::qSleep(round * 3); // a different moment of the next file each round
        cache.prepare(files, after);
        QTRY_VERIFY_WITH_TIMEOUT(!cache.isBusy(), 3 * kWait);
        for (const QString &path : files) {
            QVERIFY2(cache.verdict(path) == FirstPictureCache::Verdict::Picture,
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QFileInfo(path).fileName())));
        }
        QCOMPARE(cache.progress().made, int(files.size()));
        decoded.clear();
        idle.clear();
    }
}

void TestShowPlayers::firstPictures_largeFilesDoNotHoldTheSmallOnesBack()
{
    // A 4K clip first in the running order: the small clips after it have
    // their pictures first, then it has its own, and every one is made.
    const QString big = bigClip();
    const QString red = media(QStringLiteral("red.mp4")), blue = media(QStringLiteral("blue.mp4"));
    FirstPictureCache cache;
    QStringList made;
    connect(&cache, &FirstPictureCache::decoded, this,
            [&](const QString &path) { made << QFileInfo(path).fileName(); });
    QSignalSpy idle(&cache, &FirstPictureCache::idle);
    cache.prepare({big, red, big, blue}, QSize(640, 480));
    QVERIFY(idle.wait(3 * kWait));
    QCOMPARE(made, QStringList({QStringLiteral("red.mp4"), QStringLiteral("blue.mp4"), QStringLiteral("4k.mp4")}));
    for (const QString &path : {big, red, blue})
        QCOMPARE(cache.verdict(path), FirstPictureCache::Verdict::Picture);
    QCOMPARE(cache.picture(big)->size, QSize(640, 360));
    QCOMPARE(cache.progress().made, 3);
    QCOMPARE(cache.progress().files, 3);

    // Known to be large now: a new running order puts it last at once.
    made.clear();
    cache.prepare({big, red}, QSize(320, 240));
    QVERIFY(idle.wait(3 * kWait));
    QCOMPARE(made, QStringList({QStringLiteral("red.mp4"), QStringLiteral("4k.mp4")}));
}

void TestShowPlayers::firstPicture_roundTrip()
{
    // A picture kept in the compact form comes back as it went in.
    QImage original(101, 57, QImage::Format_RGB32);
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x)
            original.setPixel(x, y, qRgb(x * 2, y * 4, 255 - x));
    }
    // Colour is shared by 2x2 pixels; a smooth picture loses almost nothing.
    const FirstPicture picture = FirstPicture::fromBgrx(original.constBits(), original.size(), original.bytesPerLine());
    QCOMPARE(picture.size, original.size());
    QCOMPARE(picture.bytes(), qsizetype(101 * 57 + 2 * 51 * 29));
    const QImage back = picture.toImage();
    QCOMPARE(back.size(), original.size());
    int worst = 0;
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            const QRgb a = original.pixel(x, y), b = back.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
        }
    }
    QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));

    QCOMPARE(fittedRect(QSize(1280, 720), QSize(1920, 1063)), QRect(15, 0, 1889, 1063));
    QCOMPARE(fittedRect(QSize(1280, 720), QSize(527, 404)), QRect(0, 54, 527, 296));
    QCOMPARE(fittedRect(QSize(), QSize(527, 404)), QRect());
}

void TestShowPlayers::soundCue_replacedByNextAndRunsToEnd()
{
    MpvSoundPlayer sound;
    QSignalSpy ready(&sound, &MpvSoundPlayer::ready);
    sound.start();
    QVERIFY(ready.wait(kWait));
    QVERIFY(sound.isAvailable());
    QSignalSpy ended(&sound, &MpvSoundPlayer::cueEnded);
    const QString first = media(QStringLiteral("long.mp3"));
    const QString second = media(QStringLiteral("short.mp3"));

    sound.playEffect(first);
    QTRY_VERIFY_WITH_TIMEOUT(sound.loadedPath() == first && sound.isSounding(), kWait);

    sound.playEffect(second);
    QTRY_COMPARE_WITH_TIMEOUT(sound.loadedPath(), second, kWait);
    QTRY_VERIFY(!ended.isEmpty());
    QCOMPARE(ended.first().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Stopped);

    // The short cue plays to its end by itself (well before the long one would have).
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isSounding(), 3000);
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended.last().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Completed);
}

void TestShowPlayers::soundCue_missingFileSwallowed()
{
    MpvSoundPlayer sound;
    // Before its player is made, a cue is silent and harmless.
    sound.playEffect(media(QStringLiteral("long.mp3")));
    QSignalSpy ready(&sound, &MpvSoundPlayer::ready);
    sound.start();
    QVERIFY(ready.wait(kWait));
    QSignalSpy ended(&sound, &MpvSoundPlayer::cueEnded);
    const QString cue = media(QStringLiteral("long.mp3"));

    sound.playEffect(cue);
    QTRY_VERIFY_WITH_TIMEOUT(sound.isSounding(), kWait);

    // A cue that cannot be opened still stops the one sounding.
    sound.playEffect(media(QStringLiteral("mpg-fail02.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2, kWait);
    QCOMPARE(ended.at(0).at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Stopped);
    QCOMPARE(ended.at(1).at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Failed);
    QTRY_VERIFY(!sound.isSounding());

    // And the player is still good for the next cue.
    sound.playEffect(media(QStringLiteral("short.mp3")));
    QTRY_COMPARE_WITH_TIMEOUT(sound.loadedPath(), media(QStringLiteral("short.mp3")), kWait);
}

QTEST_MAIN(TestShowPlayers)
#include "tst_showplayers.moc"
