// The live players alone: their settings, what their cores refuse, how they
// fail to start, calls made before they are ready, the address, and play,
// pause and stop, on a real X display (Xvfb).
#include "showfixture.h"

#include "app/error.h"
#include "show/media/mpvcore.h"
#include "show/mpvsoundplayer.h"

#include <QDir>
#include <QFile>

using namespace vorka;
using namespace vorka::showtest;

// Checks a single live player from its creation to its stop: first that libmpv took the settings
// and that refusals arrive as errors, then how address, play, pause and stop behave on the screen.
// The tests that need a player build their own Show, so no player state passes from one to the
// next; what they share is the media made once at the start and the process environment. Player
// calls take effect asynchronously, so a test acts, then waits on a signal or polls a reported
// state before it compares.
class TestShowPlayerBasics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test pairs a table with its test by name: settings_data fills the rows and settings then
    // runs once per row. Renaming one without the other breaks the pair.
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

private:
    QString media(const QString &name) const { return m_media.path(name); }

    // Shared by all the tests and filled before the first one runs, so a test must leave these
    // files as it found them.
    TestMedia m_media;
};

void TestShowPlayerBasics::initTestCase() { m_media.makeCommon(); }

// The expected values are the text libmpv gives back, not the text an option was set with, hence
// the six decimals on volume and speed.
void TestShowPlayerBasics::settings_data()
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
    // Read when the table is built, so it must still be the value the players start with; a test
    // that changes this variable has to put it back.
    QTest::newRow("audio-output-from-environment") << QByteArray("ao") << qgetenv("VORKA_AUDIO_OUTPUT");
}

// Asks the running core for each property instead of looking at the options passed in, so a
// setting that libmpv dropped or changed shows up here.
void TestShowPlayerBasics::settings()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, value);
    Show show({media(QStringLiteral("red.mp4"))});
    QVERIFY(show.start());
    QCOMPARE(mpvString(show.player->mpvHandle(), property.constData()), value);
}

// An Error must be thrown and must name what was refused, whether an option fails at construction
// or a command on a running core. QFAIL is reached when nothing was thrown, and ends the test.
void TestShowPlayerBasics::core_reportsRefusals()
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

    // Made outside the try block: an Error from building this core must not pass for the refused
    // command.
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
void TestShowPlayerBasics::cores_runNoScripts()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        QSKIP("the threads of a process are read from /proc here");
    // Counts the threads whose name contains "lua". The && yields 0 or 1, so a thread that ended
    // between the listing and the open adds nothing.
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
    // The spy has to exist before start(), or a ready signal sent early would be missed.
    QSignalSpy soundReady(&sound, &MpvSoundPlayer::ready);
    sound.start();
    MpvCore bare{MpvCore::Options{}};
    QVERIFY(soundReady.wait(kWait));
    QTest::qWait(500); // scripts start with their core, on threads of their own
    // The show, the sound player and the bare core are all still in scope here, so a script thread
    // of any of them would be counted.
    QCOMPARE(scriptThreads(), 0);
}

void TestShowPlayerBasics::start_failsWithTheReason()
{
    // An audio output mpv refuses: the player cannot be made, and says why.
    const QByteArray saved = qgetenv("VORKA_AUDIO_OUTPUT");
    // Set before the player is made and started, so that its core meets the bad value.
    qputenv("VORKA_AUDIO_OUTPUT", "a b");
    Show show({media(QStringLiteral("red.mp4"))});
    show.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&show.host));
    QSignalSpy failed(show.player.get(), &ShowVideoPlayer::failed);
    QSignalSpy ready(show.player.get(), &ShowVideoPlayer::ready);
    show.player->start(&show.host);
    // The result is kept and checked after the environment is restored: a failing QVERIFY here
    // would leave the function with the bad value still set for the tests that follow.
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

void TestShowPlayerBasics::callsBeforeReady_areCarriedOut()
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
    // Three stages, each able to fail alone: the file is open, its clock runs, and its picture has
    // reached the screen.
    QTRY_COMPARE_WITH_TIMEOUT(show.player->loadedPath(), media(QStringLiteral("red.mp4")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(show.shown()), show.state().constData(), kWait);
}

void TestShowPlayerBasics::url_roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("plain") << QStringLiteral("red.mp4") << true;
    QTest::newRow("spaces-accents-hash") << QStringLiteral("vídeo de la prueba #1.mp4") << true;
    QTest::newRow("missing") << QStringLiteral("mpg-prueba04.mp4") << false;
}

void TestShowPlayerBasics::url_roundTrip()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QString path = media(name);
    Show show({path});
    QVERIFY(show.start());
    QSignalSpy loaded(show.player.get(), &ShowVideoPlayer::fileLoaded);
    QSignalSpy failed(show.player.get(), &ShowVideoPlayer::loadFailed);

    show.playlist.setPosition(0);
    // The address is joined as plain text, with nothing percent-encoded. For "vídeo de la prueba
    // #1.mp4", a reader that treated # as the start of a fragment would lose "#1.mp4" and open the
    // wrong name.
    show.player->setUrl(QStringLiteral("file://") + path);
    QCOMPARE(show.player->url(), path);

    if (exists) {
        QTRY_VERIFY2_WITH_TIMEOUT(show.player->loadedPath() == path, show.state().constData(), kWait);
        // The count is looked at first because wait() returns true just for a new signal; one that
        // had already arrived would otherwise cost the full wait and fail.
        QVERIFY(loaded.count() >= 1 || loaded.wait(kWait));
        QCOMPARE(failed.count(), 0);
    } else {
        // The player says it could not open the file; nothing is thrown, the
        // address stays what was set.
        QVERIFY(failed.count() >= 1 || failed.wait(kWait));
        // The signal carries the path first and the reason second; the reason's wording is left
        // open, but it may not be empty.
        QCOMPARE(failed.first().at(0).toString(), path);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(show.player->url(), path);
        QCOMPARE(loaded.count(), 0);
    }
}

void TestShowPlayerBasics::beforeFirstEntry_showsTheWindowColour()
{
    Show show({media(QStringLiteral("red.mp4"))});
    QVERIFY(show.start());
    // Give the surface every chance to draw something of its own.
    QTest::qWait(300);
    const QImage image = show.screenshot();
    // The middle pixel settles which colour is shown, and the colour count below that the rest of
    // the window has the same one.
    QVERIFY2(isBackground(image.pixel(image.width() / 2, image.height() / 2)),
             qPrintable(hex(image.pixel(image.width() / 2, image.height() / 2))));
    QCOMPARE(distinctColours(image), 1);
}

void TestShowPlayerBasics::setUrl_aloneDoesNotPlay()
{
    Show show({media(QStringLiteral("red.mp4")), media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);

    // Set while another file plays: the new one opens on its first frame, held.
    const QString next = media(QStringLiteral("moving.mp4"));
    // moveTo would start the entry as well, so the position and the address are set by hand here.
    show.playlist.setPosition(1);
    show.player->setUrl(QStringLiteral("file://") + next);
    QTRY_COMPARE_WITH_TIMEOUT(show.player->loadedPath(), next, kWait);
    QTRY_VERIFY(show.player->timePosition() >= 0.0 && show.player->timePosition() < 0.1);
    QVERIFY(show.player->playerPaused());
    const double start = settledPosition(*show.player);
    QTest::qWait(400);
    // Had the clip been running, 400 ms would have moved the position by about 0.4 s.
    QCOMPARE(show.player->timePosition(), start);
    QVERIFY(show.player->playerPaused());
}

void TestShowPlayerBasics::play_showsUprightMovingPicture()
{
    Show show({media(QStringLiteral("upright.mp4")), media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->hasPicture() && show.player->timePosition() > 0.2, kWait);
    // The clip is yellow above red, so a quarter of the way down must be yellow and three quarters
    // down red; a picture drawn upside down would swap the two.
    QTRY_VERIFY_WITH_TIMEOUT(isYellow(show.screenshot().pixel(kWidth / 2, kHeight / 4)), kWait);
    QVERIFY2(isRed(show.screenshot().pixel(kWidth / 2, 3 * kHeight / 4)), "bottom half should be red");

    show.moveTo(1);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.5, kWait);
    QVERIFY(!show.player->playerPaused());
    QTRY_VERIFY2_WITH_TIMEOUT(distinctColours(show.screenshot()) > 20,
                              "the test pattern should be drawn, not a flat colour", kWait);
}

void TestShowPlayerBasics::pause_holdsAndPlayResumes()
{
    Show show({media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.3, kWait);

    show.player->pause();
    QTRY_VERIFY(show.player->playerPaused());
    // A position sent just before the pause can still arrive after it, so the comparison starts
    // from a value that has stopped changing.
    const double held = settledPosition(*show.player);
    QTest::qWait(400);
    QCOMPARE(show.player->timePosition(), held);

    show.player->play();
    // Measured from the held position, so a player that stayed paused cannot pass: held at 0.35,
    // it has to get beyond 0.55.
    QTRY_VERIFY(show.player->timePosition() > held + 0.2);
}

void TestShowPlayerBasics::stop_holdsAtStartAndPlayWorksAgain()
{
    Show show({media(QStringLiteral("moving.mp4"))});
    QVERIFY(show.start());
    show.moveTo(0);
    // The clip must be well past the start first, or the check for a position under 0.05 after
    // stop() would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.5, kWait);

    show.player->stop();
    QTRY_VERIFY(show.player->playerPaused());
    QTRY_VERIFY(show.player->timePosition() >= 0.0 && show.player->timePosition() < 0.05);
    QCOMPARE(show.player->url(), media(QStringLiteral("moving.mp4")));

    // No setUrl in between: stop() has to leave the entry ready to be played again.
    show.player->play();
    QTRY_VERIFY_WITH_TIMEOUT(show.player->timePosition() > 0.2, kWait);
}

// Supplies main(), which runs the private slots in the order they are declared. The moc file is
// included below because a Q_OBJECT class defined in a .cpp needs its generated code in the same
// unit.
QTEST_MAIN(TestShowPlayerBasics)
#include "tst_showplayerbasics.moc"
