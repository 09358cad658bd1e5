#include "show/media/mpvloadtracker.h"

#include <QtTest>

#include <mpv/client.h>

using namespace vorka;

namespace {

QString name(MpvLoadTracker::State s)
{
    using S = MpvLoadTracker::State;
    switch (s) {
    case S::Opening:
        return QStringLiteral("opening");
    case S::Opened:
        return QStringLiteral("opened");
    case S::Picture:
        return QStringLiteral("picture");
    case S::NoVideo:
        return QStringLiteral("novideo");
    case S::NotOpened:
        return QStringLiteral("notopened");
    case S::Ended:
        return QStringLiteral("ended");
    }
    return {};
}

} // namespace

class TestMpvLoadTracker : public QObject
{
    Q_OBJECT
private slots:
    void eventOrders_data();
    void eventOrders();
};

// Each event as a core sends it, in a few words:
//   send N           a load of ours, number N
//   reply N eE       the core's answer to load N: playlist entry E
//   refuse N         the core refused load N outright
//   start E / load   a file began opening (entry E) / is open
//   end eof|error|stop E
//   vid N yes|no     the answer to the video-track question asked for load N
// What the tracker says comes out as "N:state", "N:notopened(why)" and "ask N".
void TestMpvLoadTracker::eventOrders_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("said");

    const auto l = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(',')); };
    QTest::newRow("in-order") << l("send 1,reply 1 e5,start 5,load,vid 1 yes")
                              << l("1:opening,1:opened,ask 1,1:picture");
    QTest::newRow("opened-before-the-reply")
        << l("send 1,start 5,load,reply 1 e5,vid 1 yes") << l("1:opening,1:opened,ask 1,1:picture");
    QTest::newRow("no-video") << l("send 1,reply 1 e5,start 5,load,vid 1 no")
                              << l("1:opening,1:opened,ask 1,1:novideo");
    QTest::newRow("fails-before-the-reply")
        << l("send 1,start 5,end error 5,reply 1 e5") << l("1:opening,1:notopened(error)");
    QTest::newRow("fails-after-the-reply")
        << l("send 1,reply 1 e5,start 5,end error 5") << l("1:opening,1:notopened(error)");
    QTest::newRow("refused") << l("send 1,refuse 1") << l("1:opening,1:notopened(refused)");
    QTest::newRow("replied-before-the-tracker-heard-of-the-load")
        << l("reply 1 e5,start 5,load,send 1") << l("1:opening,1:opened,ask 1");
    QTest::newRow("refused-before-the-tracker-heard-of-the-load")
        << l("refuse 1,send 1") << l("1:opening,1:notopened(refused)");
    QTest::newRow("older-opens-after-newer-sent")
        << l("send 1,reply 1 e5,start 5,send 2,load,reply 2 e6,end stop 5,start 6,load")
        << l("1:opening,2:opening,2:opened,ask 2");
    QTest::newRow("older-reply-after-newer")
        << l("send 1,send 2,reply 2 e6,reply 1 e5,start 6,load") << l("1:opening,2:opening,2:opened,ask 2");
    QTest::newRow("older-fails-after-newer-sent")
        << l("send 1,send 2,reply 1 e5,reply 2 e6,start 5,end error 5,start 6,load")
        << l("1:opening,2:opening,2:opened,ask 2");
    QTest::newRow("older-video-answer-after-newer")
        << l("send 1,reply 1 e5,start 5,load,send 2,vid 1 no,reply 2 e6,start 6,load,vid 2 yes")
        << l("1:opening,1:opened,ask 1,2:opening,2:opened,ask 2,2:picture");
    QTest::newRow("played-to-its-end") << l("send 1,reply 1 e5,start 5,load,vid 1 yes,end eof 5,end eof 5")
                                       << l("1:opening,1:opened,ask 1,1:picture,1:ended");
    QTest::newRow("same-file-again") << l("send 1,reply 1 e5,start 5,load,send 2,end stop 5,reply 2 e6,start 6,load")
                                     << l("1:opening,1:opened,ask 1,2:opening,2:opened,ask 2");
}

void TestMpvLoadTracker::eventOrders()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, said);

    QStringList heard;
    MpvLoadTracker tracker([&heard](const MpvLoadTracker::Change &c) {
        QString text = QStringLiteral("%1:%2").arg(c.load).arg(name(c.state));
        if (c.state == MpvLoadTracker::State::NotOpened)
            text += QLatin1Char('(') + c.why + QLatin1Char(')');
        heard << text;
    });
    tracker.setVideoTrackQuestion(
        [&heard](MpvLoadTracker::LoadId load) { heard << QStringLiteral("ask %1").arg(load); });

    for (const QString &event : std::as_const(events)) {
        const QStringList w = event.split(QLatin1Char(' '));
        const QString &what = w.at(0);
        if (what == QLatin1String("send"))
            tracker.sent(w.at(1).toULongLong());
        else if (what == QLatin1String("reply"))
            tracker.replied(w.at(1).toULongLong(), 0, w.at(2).mid(1).toLongLong(), {});
        else if (what == QLatin1String("refuse"))
            tracker.replied(w.at(1).toULongLong(), MPV_ERROR_INVALID_PARAMETER, -1, QStringLiteral("refused"));
        else if (what == QLatin1String("start"))
            tracker.started(w.at(1).toLongLong());
        else if (what == QLatin1String("load"))
            tracker.loaded();
        else if (what == QLatin1String("end")) {
            const int reason = w.at(1) == QLatin1String("error") ? MPV_END_FILE_REASON_ERROR
                               : w.at(1) == QLatin1String("eof") ? MPV_END_FILE_REASON_EOF
                                                                 : MPV_END_FILE_REASON_STOP;
            tracker.ended(reason, reason == MPV_END_FILE_REASON_ERROR ? QStringLiteral("error") : QString(),
                          w.at(2).toLongLong());
        } else if (what == QLatin1String("vid"))
            tracker.videoTrack(w.at(1).toULongLong(), w.at(2) == QLatin1String("yes") ? QVariant(QStringLiteral("1"))
                                                                                      : QVariant(QStringLiteral("no")));
        else
            QFAIL(qPrintable(QStringLiteral("unknown event in the table: ") + event));
    }
    QCOMPARE(heard, said);
}

QTEST_GUILESS_MAIN(TestMpvLoadTracker)
#include "tst_mpvloadtracker.moc"
