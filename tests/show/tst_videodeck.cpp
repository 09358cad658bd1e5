#include "show/media/videodeck.h"

#include <QHash>
#include <QSet>
#include <QtTest>

using namespace vorka;

namespace {

QString text(const VideoDeck::Intent &i)
{
    using K = VideoDeck::Intent::Kind;
    const QString slot = QString::number(i.slot);
    switch (i.kind) {
    case K::Pause:
        return QStringLiteral("pause ") + slot;
    case K::Load:
        return QStringLiteral("load %1 %2").arg(slot, i.path);
    case K::Drop:
        return QStringLiteral("drop ") + slot;
    case K::Present:
        return QStringLiteral("present ") + slot + (i.blank ? QStringLiteral(" blank") : QString());
    case K::Opened:
        return QStringLiteral("opened ") + slot;
    case K::Blank:
        return QStringLiteral("blank ") + slot;
    case K::WarmUp:
        return QStringLiteral("warmup ") + slot;
    }
    return {};
}

MpvLoadTracker::State stateNamed(const QString &name)
{
    using S = MpvLoadTracker::State;
    static const QHash<QString, S> states = {
        {QStringLiteral("opening"), S::Opening},     {QStringLiteral("opened"), S::Opened},
        {QStringLiteral("picture"), S::Picture},     {QStringLiteral("novideo"), S::NoVideo},
        {QStringLiteral("notopened"), S::NotOpened}, {QStringLiteral("ended"), S::Ended},
    };
    return states.value(name, S::Opening);
}

} // namespace

class TestVideoDeck : public QObject
{
    Q_OBJECT
private slots:
    void events_data();
    void events();
};

// The events, in a few words (files are single letters; each exists, with a
// stamp of its own, until told otherwise):
//   show M F [blank]   move M brings file F (blank: known to show no picture)
//   prepare F | -      F is the entry the next key brings; - for none
//   touch F            F is written over: its stamp changes
//   missing F          F is gone
//   large F            F is known to be large (PictureSizes)
//   state S NAME       slot S's latest load is now opening, opened, picture,
//                      novideo, notopened or ended
//   size S             slot S's player told its picture's size
//   restart S          slot S's player decoded its first frame
//   frame S            a frame of slot S's latest load was drawn
//   refuse S           slot S's player refused its load outright
// What the deck asks comes out as "pause S", "load S F", "drop S",
// "present S [blank]", "opened S", "blank S" and "warmup S". Slot 0 starts live.
void TestVideoDeck::events_data()
{
    QTest::addColumn<bool>("instant");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("asked");

    const auto l = [](const char *t) { return QString::fromLatin1(t).split(QLatin1Char(','), Qt::SkipEmptyParts); };
    QTest::newRow("a move opens in the standby, the picture on screen untouched")
        << true << l("show 1 a,state 1 opened") << l("pause 0,load 1 a,present 1,opened 1");
    QTest::newRow("take over: the entry opened ahead goes live, nothing opened")
        << true << l("show 1 a,state 1 opened,prepare b,state 0 opened,show 2 b")
        << l("pause 0,load 1 a,present 1,opened 1,load 0 b,pause 1,present 0,opened 0");
    QTest::newRow("take over while the entry ahead still opens")
        << true << l("show 1 a,prepare b,show 2 b,state 0 opened")
        << l("pause 0,load 1 a,present 1,load 0 b,pause 1,present 0,opened 0");
    QTest::newRow("the same entry asked ahead twice opens once")
        << true << l("show 1 a,prepare b,state 0 opened,prepare b") << l("pause 0,load 1 a,present 1,load 0 b");
    QTest::newRow("file changed on disk after it was opened ahead: opened again on its key")
        << true << l("show 1 a,prepare b,state 0 opened,touch b,show 2 b")
        << l("pause 0,load 1 a,present 1,load 0 b,pause 1,load 0 b,present 0");
    QTest::newRow("file changed on disk: opened again ahead")
        << true << l("show 1 a,prepare b,touch b,prepare b") << l("pause 0,load 1 a,present 1,load 0 b,load 0 b");
    QTest::newRow("previous large: the next file opens where it played")
        << true << l("show 1 a,large a,show 2 b") << l("pause 0,load 1 a,present 1,load 1 b,present 1");
    QTest::newRow("previous large and the standby takes over: the large file is let go")
        << true << l("show 1 a,prepare b,large a,show 2 b")
        << l("pause 0,load 1 a,present 1,load 0 b,pause 1,drop 1,present 0");
    QTest::newRow("an entry opened ahead turns out large: let go")
        << true << l("show 1 a,prepare b,state 0 opened,large b,size 0")
        << l("pause 0,load 1 a,present 1,load 0 b,drop 0");
    QTest::newRow("the live entry turns out large: kept")
        << true << l("show 1 a,state 1 opened,large a,size 1") << l("pause 0,load 1 a,present 1,opened 1");
    QTest::newRow("an entry opened ahead turns out small: kept")
        << true << l("show 1 a,prepare b,state 0 opened,size 0") << l("pause 0,load 1 a,present 1,load 0 b");
    QTest::newRow("an entry known to be large is not opened ahead; the standby lets go")
        << true << l("show 1 a,prepare c,large b,prepare b,prepare b")
        << l("pause 0,load 1 a,present 1,load 0 c,drop 0");
    QTest::newRow("no next entry: the standby lets go")
        << true << l("show 1 a,prepare b,prepare -,prepare -") << l("pause 0,load 1 a,present 1,load 0 b,drop 0");
    QTest::newRow("a missing next entry is not opened ahead")
        << true << l("show 1 a,missing b,prepare b") << l("pause 0,load 1 a,present 1");
    QTest::newRow("blank: known to show no picture")
        << true << l("show 1 a blank") << l("pause 0,load 1 a,present 1 blank");
    QTest::newRow("blank is not for an entry taken over")
        << true << l("show 1 a,prepare b,show 2 b blank") << l("pause 0,load 1 a,present 1,load 0 b,pause 1,present 0");
    QTest::newRow("blank: the live entry shows no picture after all")
        << true << l("show 1 a,state 1 opened,state 1 novideo") << l("pause 0,load 1 a,present 1,opened 1,blank 1");
    QTest::newRow("blank: the live entry fails to open")
        << true << l("show 1 a,state 1 notopened") << l("pause 0,load 1 a,present 1,blank 1");
    QTest::newRow("an entry ahead without a picture does not blank, and is not taken over")
        << true << l("show 1 a,prepare b,state 0 notopened,show 2 b")
        << l("pause 0,load 1 a,present 1,load 0 b,pause 1,load 0 b,present 0");
    QTest::newRow("an entry ahead the player refused is not taken over")
        << true << l("show 1 a,prepare b,refuse 0,show 2 b")
        << l("pause 0,load 1 a,present 1,load 0 b,pause 1,load 0 b,present 0");
    QTest::newRow("first frame decoded ahead but taken unseen: drawn out of sight")
        << true << l("show 1 a,prepare b,state 0 opened,restart 0")
        << l("pause 0,load 1 a,present 1,load 0 b,warmup 0");
    QTest::newRow("first frame decoded ahead and already drawn: nothing more")
        << true << l("show 1 a,prepare b,state 0 opened,frame 0,restart 0") << l("pause 0,load 1 a,present 1,load 0 b");
    QTest::newRow("first frame decoded before its load is open: nothing yet")
        << true << l("show 1 a,prepare b,restart 0") << l("pause 0,load 1 a,present 1,load 0 b");
    QTest::newRow("first frame of the live entry: it draws it on screen")
        << true << l("show 1 a,state 1 opened,restart 1") << l("pause 0,load 1 a,present 1,opened 1");
    QTest::newRow("a new load forgets the frame drawn of the one before")
        << true << l("show 1 a,prepare b,state 0 opened,frame 0,touch b,prepare b,state 0 opened,restart 0")
        << l("pause 0,load 1 a,present 1,load 0 b,load 0 b,warmup 0");
    QTest::newRow("one player: every move opens where it plays, nothing ahead")
        << false << l("show 1 a,prepare b,show 2 b,large b,show 3 c")
        << l("load 0 a,present 0,load 0 b,present 0,load 0 c,present 0");
}

void TestVideoDeck::events()
{
    QFETCH(bool, instant);
    QFETCH(QStringList, events);
    QFETCH(QStringList, asked);

    QHash<QString, FileStamp> disk;
    const auto stamp = [&disk](const QString &f) {
        if (!disk.contains(f))
            disk.insert(f, FileStamp{100, QDateTime::fromSecsSinceEpoch(1000)});
        return disk.value(f);
    };
    QSet<QString> large;
    VideoDeck deck(instant,
                   [&large](const QString &path, const FileStamp &s) { return s.exists() && large.contains(path); });

    QStringList heard;
    const auto hear = [&heard](const VideoDeck::Intents &intents) {
        for (const VideoDeck::Intent &i : intents)
            heard << text(i);
    };
    for (const QString &event : std::as_const(events)) {
        const QStringList w = event.split(QLatin1Char(' '));
        const QString &what = w.at(0);
        const int slot = w.value(1).toInt();
        if (what == QLatin1String("show"))
            hear(deck.show(w.at(1).toULongLong(), w.at(2), stamp(w.at(2)), w.value(3) == QLatin1String("blank")));
        else if (what == QLatin1String("prepare"))
            hear(w.at(1) == QLatin1String("-") ? deck.prepare({}, {}) : deck.prepare(w.at(1), stamp(w.at(1))));
        else if (what == QLatin1String("touch"))
            disk.insert(w.at(1), FileStamp{stamp(w.at(1)).size + 1, stamp(w.at(1)).modified.addSecs(1)});
        else if (what == QLatin1String("missing"))
            disk.insert(w.at(1), FileStamp{});
        else if (what == QLatin1String("large"))
            large.insert(w.at(1));
        else if (what == QLatin1String("state"))
            hear(deck.loadChanged(slot, stateNamed(w.at(2))));
        else if (what == QLatin1String("size"))
            hear(deck.sizeKnown(slot));
        else if (what == QLatin1String("restart"))
            hear(deck.firstFrameDecoded(slot));
        else if (what == QLatin1String("frame"))
            deck.frameTaken(slot);
        else if (what == QLatin1String("refuse"))
            deck.refused(slot);
        else
            QFAIL(qPrintable(QStringLiteral("unknown event in the table: ") + event));
    }
    QCOMPARE(heard, asked);
}

QTEST_GUILESS_MAIN(TestVideoDeck)
#include "tst_videodeck.moc"
