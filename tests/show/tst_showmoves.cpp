// Moving through the show with the real players: what the screen shows on
// each move, the entry opened ahead taking over, large files, entries
// without a picture, and a new window size.
#include "showfixture.h"

#include "show/media/picturesizes.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

using namespace vorka;
using namespace vorka::showtest;

class TestShowMoves : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void moves_neverShowBlackOrAnOlderClip_data();
    void moves_neverShowBlackOrAnOlderClip();
    void manyQuickMoves_theLastOneShows();
    void next_isOpenedAheadAndTakesOverAtOnce();
    void largeEntry_neverHeldByTheIdlePlayer();
    void entryWithoutPicture_showsTheWindowColour_data();
    void entryWithoutPicture_showsTheWindowColour();
    void resize_redrawsThePictureAtOnce();

private:
    QString media(const QString &name) const { return m_media.path(name); }
    QString bigClip(const QString &colour = QStringLiteral("yellow")) { return m_media.bigClip(colour); }

    TestMedia m_media;
};

void TestShowMoves::initTestCase() { m_media.makeCommon(); }

void TestShowMoves::moves_neverShowBlackOrAnOlderClip_data()
{
    QTest::addColumn<QByteArray>("instantCues");
    QTest::newRow("instant-cues") << QByteArray("1");
    QTest::newRow("one-player") << QByteArray("0");
}

void TestShowMoves::moves_neverShowBlackOrAnOlderClip()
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

void TestShowMoves::manyQuickMoves_theLastOneShows()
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

void TestShowMoves::next_isOpenedAheadAndTakesOverAtOnce()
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

void TestShowMoves::largeEntry_neverHeldByTheIdlePlayer()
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

void TestShowMoves::entryWithoutPicture_showsTheWindowColour_data()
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

void TestShowMoves::entryWithoutPicture_showsTheWindowColour()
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

void TestShowMoves::resize_redrawsThePictureAtOnce()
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

QTEST_MAIN(TestShowMoves)
#include "tst_showmoves.moc"
