// The real libmpv players, on a real X display (Xvfb) with media made here by ffmpeg.
#include "app/error.h"
#include "show/mpvcore.h"
#include "show/mpvsoundplayer.h"
#include "show/mpvvideowidget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

using namespace vorka;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

bool isRed(QRgb c) { return qRed(c) > 190 && qGreen(c) < 70 && qBlue(c) < 70; }
bool isBlue(QRgb c) { return qBlue(c) > 190 && qRed(c) < 70 && qGreen(c) < 70; }
bool isYellow(QRgb c) { return qRed(c) > 190 && qGreen(c) > 190 && qBlue(c) < 90; }

QByteArray mpvString(mpv_handle *handle, const char *name)
{
    char *value = mpv_get_property_string(handle, name);
    const QByteArray result(value ? value : "<unavailable>");
    mpv_free(value);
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

} // namespace

class TestMpvPlayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settings_data();
    void settings();
    void core_reportsRefusals();
    void url_roundTrip_data();
    void url_roundTrip();
    void beforeFirstEntry_showsParentBackground();
    void setUrl_aloneDoesNotPlay();
    void play_rendersUprightMovingPicture();
    void pause_holdsAndPlayResumes();
    void stop_holdsAtStartAndPlayWorksAgain();
    void fileSwitch_keepsPreviousPictureUntilNewFrame();
    void resize_redrawsHeldPicture();
    void setUrlBeforeShown_opensOnceShown();
    void soundCue_replacedByNextAndRunsToEnd();
    void soundCue_missingFileSwallowed();

private:
    QString media(const QString &name) const { return m_dir.filePath(name); }
    void makeMedia(const QString &name, const QStringList &args);

    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_host;
    MpvVideoWidget *m_video = nullptr;
};

void TestMpvPlayers::makeMedia(const QString &name, const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")}
                     + args + QStringList{media(name)});
    QVERIFY2(ffmpeg.waitForStarted(), "ffmpeg is needed to make the test media (scripts/setup installs it)");
    QVERIFY(ffmpeg.waitForFinished(60000));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
             ffmpeg.readAll().constData());
}

void TestMpvPlayers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const auto lavfi = [](const QString &graph) {
        return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
    };
    const QStringList h264 = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    const QStringList aac = {QStringLiteral("-c:a"), QStringLiteral("aac")};
    const QStringList mp3 = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};

    // A moving picture with sound, long enough to pause, stop and resume in.
    makeMedia(QStringLiteral("moving.mp4"),
              lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=6"))
                  + lavfi(QStringLiteral("sine=frequency=440:duration=6")) + h264 + aac);
    // Yellow over red: tells upright from upside down.
    makeMedia(QStringLiteral("upright.mp4"),
              lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=2,"
                                   "drawbox=x=0:y=0:w=320:h=120:color=yellow:t=fill"))
                  + h264);
    makeMedia(QStringLiteral("red.mp4"),
              lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=3")) + h264);
    makeMedia(QStringLiteral("blue.mp4"),
              lavfi(QStringLiteral("color=c=blue:size=640x360:rate=30:duration=3")) + h264);
    makeMedia(QStringLiteral("long.mp3"), lavfi(QStringLiteral("sine=frequency=330:duration=4")) + mp3);
    makeMedia(QStringLiteral("short.mp3"), lavfi(QStringLiteral("sine=frequency=660:duration=0.5")) + mp3);
    QVERIFY(QFile::copy(media(QStringLiteral("red.mp4")), media(QStringLiteral("vídeo de la prueba #1.mp4"))));
}

void TestMpvPlayers::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(kWidth, kHeight);
    QPalette palette = m_host->palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 0));
    m_host->setPalette(palette);
    m_video = new MpvVideoWidget(m_host.get());
    m_video->setGeometry(0, 0, kWidth, kHeight);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestMpvPlayers::cleanup()
{
    m_video = nullptr;
    m_host.reset();
}

void TestMpvPlayers::settings_data()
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

void TestMpvPlayers::settings()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, value);
    QCOMPARE(mpvString(m_video->mpvHandle(), property.constData()), value);
}

void TestMpvPlayers::core_reportsRefusals()
{
    try {
        MpvCore core(MpvCore::Options{{"no-such-setting", "1"}});
        QFAIL("an unknown setting was accepted");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QLatin1String("no-such-setting")), qPrintable(e.message()));
    }

    MpvCore core{MpvCore::Options{}};
    try {
        core.command({"no-such-command"});
        QFAIL("an unknown command was accepted");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QLatin1String("no-such-command")), qPrintable(e.message()));
    }
}

void TestMpvPlayers::url_roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("plain") << QStringLiteral("red.mp4") << true;
    QTest::newRow("spaces-accents-hash") << QStringLiteral("vídeo de la prueba #1.mp4") << true;
    QTest::newRow("missing") << QStringLiteral("mpg-prueba04.mp4") << false;
}

void TestMpvPlayers::url_roundTrip()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QString path = media(name);
    QSignalSpy loaded(m_video, &MpvVideoWidget::fileLoaded);
    QSignalSpy failed(m_video, &MpvVideoWidget::loadFailed);

    m_video->setUrl(QStringLiteral("file://") + path);
    QCOMPARE(m_video->url(), path);

    if (exists) {
        QTRY_COMPARE_WITH_TIMEOUT(m_video->loadedPath(), path, 5000);
        QVERIFY(loaded.count() >= 1 || loaded.wait(5000));
        QCOMPARE(failed.count(), 0);
    } else {
        // The player says it could not open the file; nothing is thrown, the
        // address stays what was set.
        QVERIFY(failed.count() >= 1 || failed.wait(5000));
        QCOMPARE(failed.first().at(0).toString(), path);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(m_video->url(), path);
        QCOMPARE(loaded.count(), 0);
    }
}

void TestMpvPlayers::beforeFirstEntry_showsParentBackground()
{
    const QImage image = m_video->grabFramebuffer();
    QCOMPARE(image.pixelColor(kWidth / 2, kHeight / 2), QColor(0, 128, 0));
    QCOMPARE(distinctColours(image), 1);
}

void TestMpvPlayers::setUrl_aloneDoesNotPlay()
{
    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("red.mp4")));
    m_video->play();
    QTRY_VERIFY_WITH_TIMEOUT(m_video->timePosition() > 0.2, 5000);

    // Set while another file plays: the new one opens on its first frame, held.
    const QString next = media(QStringLiteral("moving.mp4"));
    m_video->setUrl(QStringLiteral("file://") + next);
    QTRY_COMPARE_WITH_TIMEOUT(m_video->loadedPath(), next, 5000);
    QTRY_VERIFY(m_video->timePosition() >= 0.0 && m_video->timePosition() < 0.1);
    QVERIFY(m_video->playerPaused());
    const double start = m_video->timePosition();
    QTest::qWait(400);
    QCOMPARE(m_video->timePosition(), start);
    QVERIFY(m_video->playerPaused());
}

void TestMpvPlayers::play_rendersUprightMovingPicture()
{
    QSignalSpy frames(m_video, &MpvVideoWidget::frameRendered);
    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("upright.mp4")));
    m_video->play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 5000);
    const QImage upright = m_video->grabFramebuffer();
    QVERIFY2(isYellow(upright.pixel(kWidth / 2, kHeight / 4)), "top half should be yellow");
    QVERIFY2(isRed(upright.pixel(kWidth / 2, 3 * kHeight / 4)), "bottom half should be red");

    frames.clear();
    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("moving.mp4")));
    m_video->play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 10, 5000);
    QVERIFY(!m_video->playerPaused());
    QTRY_VERIFY(m_video->timePosition() > 0.2);
    const QImage picture = m_video->grabFramebuffer();
    QVERIFY2(distinctColours(picture) > 20, "the test pattern should be drawn, not a flat colour");
}

void TestMpvPlayers::pause_holdsAndPlayResumes()
{
    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("moving.mp4")));
    m_video->play();
    QTRY_VERIFY_WITH_TIMEOUT(m_video->timePosition() > 0.3, 5000);

    m_video->pause();
    QTRY_VERIFY(m_video->playerPaused());
    const double held = m_video->timePosition();
    QTest::qWait(400);
    QCOMPARE(m_video->timePosition(), held);

    m_video->play();
    QTRY_VERIFY(m_video->timePosition() > held + 0.2);
}

void TestMpvPlayers::stop_holdsAtStartAndPlayWorksAgain()
{
    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("moving.mp4")));
    m_video->play();
    QTRY_VERIFY_WITH_TIMEOUT(m_video->timePosition() > 0.5, 5000);

    m_video->stop();
    QTRY_VERIFY(m_video->playerPaused());
    QTRY_VERIFY(m_video->timePosition() >= 0.0 && m_video->timePosition() < 0.05);
    QCOMPARE(m_video->url(), media(QStringLiteral("moving.mp4")));

    m_video->play();
    QTRY_VERIFY(m_video->timePosition() > 0.2);
}

void TestMpvPlayers::fileSwitch_keepsPreviousPictureUntilNewFrame()
{
    // Every picture the window composes from the surface is sampled.
    QList<QRgb> shown;
    connect(m_video, &QOpenGLWidget::frameSwapped, this, [&shown, this] {
        m_video->makeCurrent();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        uchar rgba[4] = {};
        gl->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        shown << qRgb(rgba[0], rgba[1], rgba[2]);
        m_video->doneCurrent();
    });
    QSignalSpy frames(m_video, &MpvVideoWidget::frameRendered);
    // Repaints asked for by others (panels, exposure) come at any time, also
    // while the next file opens.
    QTimer repaints;
    connect(&repaints, &QTimer::timeout, m_video, qOverload<>(&QWidget::update));
    repaints.start(5);
    const auto lastShown = [&shown] { return shown.isEmpty() ? QRgb(0) : shown.last(); };

    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("red.mp4")));
    m_video->play();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(lastShown()), 5000);
    QTRY_VERIFY(m_video->timePosition() > 0.3);
    // Before the first frame the surface showed the window's background.
    while (!isRed(shown.first())) {
        QCOMPARE(shown.first(), qRgb(0, 128, 0));
        shown.removeFirst();
    }

    qint64 longestBlock = 0; // microseconds
    qint64 firstFrameMs = 0;
    // Each switch gives mpv a chance to slip in a picture of neither file
    // (measured: a black redraw, now and then), so several are made.
    for (int i = 1; i <= 10; ++i) {
        const QString next = i % 2 ? QStringLiteral("blue.mp4") : QStringLiteral("red.mp4");
        bool (*wanted)(QRgb) = i % 2 ? isBlue : isRed;
        QElapsedTimer clock;
        clock.start();
        m_video->setUrl(QStringLiteral("file://") + media(next));
        m_video->play();
        longestBlock = qMax(longestBlock, clock.nsecsElapsed() / 1000);

        // Until the new file's first frame the old picture stays on the surface.
        const QImage meanwhile = m_video->grabFramebuffer();
        QVERIFY(isRed(meanwhile.pixel(kWidth / 2, kHeight / 2)) || isBlue(meanwhile.pixel(kWidth / 2, kHeight / 2)));

        QTRY_VERIFY_WITH_TIMEOUT(wanted(lastShown()), 5000);
        firstFrameMs = qMax(firstFrameMs, clock.elapsed());
        QTRY_VERIFY(m_video->timePosition() > 0.1);
    }

    QVERIFY(frames.count() > 20);
    for (const QRgb colour : std::as_const(shown)) {
        QVERIFY2(isRed(colour) || isBlue(colour),
                 qPrintable(QStringLiteral("the window showed neither picture: #%1")
                                .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
    }
    qInfo("UI thread blocked by setUrl+play: at most %lld us; first frame of the next file after at most %lld ms",
          longestBlock, firstFrameMs);
}

void TestMpvPlayers::resize_redrawsHeldPicture()
{
    m_video->setUrl(QStringLiteral("file://") + media(QStringLiteral("upright.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(m_video->hasPicture(), 5000);
    // Let the redraws that follow opening pass, so that what the larger surface
    // shows is drawn because of the resize alone.
    QSignalSpy frames(m_video, &MpvVideoWidget::frameRendered);
    do {
        frames.clear();
        QTest::qWait(250);
    } while (!frames.isEmpty());

    // A maximised window gives the surface a new, larger framebuffer.
    QSignalSpy swapped(m_video, &QOpenGLWidget::frameSwapped);
    m_host->resize(2 * kWidth, 2 * kHeight);
    m_video->setGeometry(0, 0, 2 * kWidth, 2 * kHeight);
    QVERIFY(swapped.wait(5000));
    const QImage image = m_video->grabFramebuffer();
    QCOMPARE(image.size(), QSize(2 * kWidth, 2 * kHeight) * m_video->devicePixelRatio());
    QVERIFY(isYellow(image.pixel(image.width() / 2, image.height() / 4)));
    QVERIFY(isRed(image.pixel(image.width() / 2, 3 * image.height() / 4)));
}

void TestMpvPlayers::setUrlBeforeShown_opensOnceShown()
{
    QWidget host;
    host.resize(kWidth, kHeight);
    auto *video = new MpvVideoWidget(&host);
    video->setGeometry(0, 0, kWidth, kHeight);
    const QString path = media(QStringLiteral("red.mp4"));

    video->setUrl(QStringLiteral("file://") + path);
    video->play();
    QCOMPARE(video->url(), path);

    host.show();
    QTRY_VERIFY_WITH_TIMEOUT(video->hasPicture(), 5000);
    QCOMPARE(video->loadedPath(), path);
    QTRY_VERIFY(video->timePosition() > 0.2);
    QVERIFY(isRed(video->grabFramebuffer().pixel(kWidth / 2, kHeight / 2)));
}

void TestMpvPlayers::soundCue_replacedByNextAndRunsToEnd()
{
    MpvSoundPlayer sound;
    QVERIFY(sound.isAvailable());
    QSignalSpy ended(&sound, &MpvSoundPlayer::cueEnded);
    const QString first = media(QStringLiteral("long.mp3"));
    const QString second = media(QStringLiteral("short.mp3"));

    sound.playEffect(first);
    QTRY_VERIFY_WITH_TIMEOUT(sound.loadedPath() == first && sound.isSounding(), 5000);

    sound.playEffect(second);
    QTRY_COMPARE_WITH_TIMEOUT(sound.loadedPath(), second, 5000);
    QTRY_VERIFY(!ended.isEmpty());
    QCOMPARE(ended.first().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Stopped);

    // The short cue plays to its end by itself (well before the long one would have).
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isSounding(), 3000);
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended.last().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Completed);
}

void TestMpvPlayers::soundCue_missingFileSwallowed()
{
    MpvSoundPlayer sound;
    QSignalSpy ended(&sound, &MpvSoundPlayer::cueEnded);
    const QString cue = media(QStringLiteral("long.mp3"));

    sound.playEffect(cue);
    QTRY_VERIFY_WITH_TIMEOUT(sound.isSounding(), 5000);

    // A cue that cannot be opened still stops the one sounding.
    sound.playEffect(media(QStringLiteral("mpg-fail02.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2, 5000);
    QCOMPARE(ended.at(0).at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Stopped);
    QCOMPARE(ended.at(1).at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Failed);
    QTRY_VERIFY(!sound.isSounding());

    // And the player is still good for the next cue.
    sound.playEffect(media(QStringLiteral("short.mp3")));
    QTRY_COMPARE_WITH_TIMEOUT(sound.loadedPath(), media(QStringLiteral("short.mp3")), 5000);
}

QTEST_MAIN(TestMpvPlayers)
#include "tst_showplayers.moc"
