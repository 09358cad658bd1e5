// The first pictures, made ahead so a jump shows one at once: on screen
// before the entry's own frame and matching it, made again for a new size,
// the large files last, and kept in their compact form.
#include "showfixture.h"

#include "show/media/firstpicture.h"

#include <QFileInfo>

#include <algorithm>

using namespace vorka;
using namespace vorka::showtest;

class TestShowFirstPictures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void jump_showsTheFirstPictureBeforeItsOwnFrame();
    void quickJumps_onlyTheLastPictureIsMadeAndShown();
    void firstPicture_isTheLiveFrame_data();
    void firstPicture_isTheLiveFrame();
    void firstPictures_earlierSizeServesUntilTheNewOneIsMade();
    void firstPictures_newSizeMidwayMakesEveryOne();
    void firstPictures_largeFilesDoNotHoldTheSmallOnesBack();
    void firstPicture_roundTrip();

private:
    QString media(const QString &name) const { return m_media.path(name); }
    void makeMedia(const QString &name, const QStringList &args) { m_media.make(name, args); }
    QString bigClip(const QString &colour = QStringLiteral("yellow")) { return m_media.bigClip(colour); }

    TestMedia m_media;
};

void TestShowFirstPictures::initTestCase() { m_media.makeCommon(); }

void TestShowFirstPictures::jump_showsTheFirstPictureBeforeItsOwnFrame()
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

void TestShowFirstPictures::quickJumps_onlyTheLastPictureIsMadeAndShown()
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

// Hosts' own files: turned phone clips, SD colours, HDR, anamorphic, odd
// sizes and losslessly cut clips. Each is marked (yellow above red, a blue
// corner at the top left, when upright) so the screen tells its orientation,
// shape and colours; the first picture shown ahead must be the live frame.
void TestShowFirstPictures::firstPicture_isTheLiveFrame_data()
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

void TestShowFirstPictures::firstPicture_isTheLiveFrame()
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

void TestShowFirstPictures::firstPictures_earlierSizeServesUntilTheNewOneIsMade()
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

void TestShowFirstPictures::firstPictures_newSizeMidwayMakesEveryOne()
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

void TestShowFirstPictures::firstPictures_largeFilesDoNotHoldTheSmallOnesBack()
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

void TestShowFirstPictures::firstPicture_roundTrip()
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

QTEST_MAIN(TestShowFirstPictures)
#include "tst_showfirstpictures.moc"
