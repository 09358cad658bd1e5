// The queue of first pictures to be turned into pixels, without a window: a
// conversion that can be held shows what the worker takes next once free.
#include "show/media/pictureconversions.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>

using namespace vorka;

namespace {

using Kind = PictureConversions::Kind;

// A request, written as in the table: "m3" is move 3, "a3" S's picture 3.
struct Request
{
    Kind kind;
    quint64 ticket;
};

Request parse(const QString &text)
{
    return {text.startsWith(QLatin1Char('m')) ? Kind::Move : Kind::Ahead, text.mid(1).toULongLong()};
}

QString written(Kind kind, quint64 ticket)
{
    return (kind == Kind::Move ? QStringLiteral("m") : QStringLiteral("a")) + QString::number(ticket);
}

// The request travels in the area asked for, so the conversion knows it.
QSize areaOf(const Request &r) { return {int(r.ticket), r.kind == Kind::Move ? 1 : 2}; }

} // namespace

class TestPictureConversions : public QObject
{
    Q_OBJECT
private slots:
    void newestFirst_data();
    void newestFirst();
};

void TestPictureConversions::newestFirst_data()
{
    QTest::addColumn<bool>("busy"); // the worker is converting m1 meanwhile
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("converted"); // in the order made

    const auto list = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("moves while busy: the last one only") << true << list("m2 m3 m4") << list("m1 m4");
    QTest::newRow("a move goes before S's picture") << true << list("a7 m2") << list("m1 m2 a7");
    QTest::newRow("S's picture replaced by a newer one") << true << list("a7 a8") << list("m1 a8");
    QTest::newRow("mixed keys while busy") << true << list("m2 a7 m3 a8 m4") << list("m1 m4 a8");
    QTest::newRow("keys one turn apart, worker free") << false << list("m1 a7") << list("m1 a7");
}

void TestPictureConversions::newestFirst()
{
    QFETCH(bool, busy);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, converted);

    QSemaphore entered;
    QSemaphore gate;
    std::mutex mutex;
    QStringList made;
    PictureConversions conversions([&](const FirstPicture &, QSize area) {
        const Request r{area.height() == 1 ? Kind::Move : Kind::Ahead, quint64(area.width())};
        {
            const std::lock_guard lock(mutex);
            made << written(r.kind, r.ticket);
        }
        if (busy && r.kind == Kind::Move && r.ticket == 1) {
            entered.release();
            gate.acquire();
        }
        return QImage(2, 2, QImage::Format_RGB32);
    });
    // Never left waiting, whatever fails first.
    const auto open = qScopeGuard([&] { gate.release(); });
    QStringList delivered;
    connect(&conversions, &PictureConversions::converted, this, [&](Kind kind, quint64 ticket, const QImage &image) {
        QVERIFY(!image.isNull());
        delivered << written(kind, ticket);
    });
    const auto picture = std::make_shared<const FirstPicture>();
    const auto ask = [&](const QString &text) {
        const Request r = parse(text);
        conversions.request(r.kind, r.ticket, picture, areaOf(r));
    };

    if (busy) {
        ask(QStringLiteral("m1"));
        QTRY_VERIFY(entered.available() > 0);
    }
    for (const QString &request : std::as_const(requests)) {
        ask(request);
        // Each key in a turn of its own, as the host presses them.
        QCoreApplication::processEvents();
    }
    gate.release();
    QTRY_COMPARE(delivered.size(), converted.size());
    {
        const std::lock_guard lock(mutex);
        QCOMPARE(made, converted);
    }
    QCOMPARE(delivered, converted);
    QCOMPARE(conversions.begun(Kind::Move) + conversions.begun(Kind::Ahead), int(converted.size()));
}

QTEST_GUILESS_MAIN(TestPictureConversions)
#include "tst_pictureconversions.moc"
