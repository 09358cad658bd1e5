#include "download/progress.h"

#include <QTest>

#include <atomic>
#include <thread>

using vorka::CountMailbox;
using vorka::DownloadProgress;

class TestProgress : public QObject
{
    Q_OBJECT
private slots:
    void maximum_data();
    void maximum();
    void labels_data();
    void labels();
    void repaints_boundedWhateverTheSize_data();
    void repaints_boundedWhateverTheSize();
    void sameLabelAfterReset_stillShowsTheBar();
    void startsAtZeroPercent();
    void mailbox_oneCallWaitingAtATime_data();
    void mailbox_oneCallWaitingAtATime();
    void mailbox_acrossThreads_everyCountOnceInOrder();
};

void TestProgress::maximum_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("maximum");
    QTest::newRow("no-size") << qint64(-1) << 0;
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("under-1-KiB") << qint64(1023) << 0;
    QTest::newRow("1-KiB") << qint64(1024) << 1;
    QTest::newRow("97-KiB-672") << qint64(97 * 1024 + 672) << 97;
    QTest::newRow("1-byte") << qint64(1) << 0;
    QTest::newRow("4-GiB") << qint64(4) * 1024 * 1024 * 1024 << 4 * 1024 * 1024;
}

void TestProgress::maximum()
{
    QFETCH(qint64, size);
    QFETCH(int, maximum);
    DownloadProgress p;
    p.setSize(size);
    QCOMPARE(p.maximum(), maximum);
}

void TestProgress::labels_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("worked-example") << qint64(97 * 1024 + 672) << QList<qint64>{32768, 65536, 98304, 98304 + 1696}
                                    << QStringList{QStringLiteral("32%"), QStringLiteral("65%"), QStringLiteral("98%"),
                                                   QStringLiteral("100%")}
                                    << QList<int>{32, 64, 96, 97};
    QTest::newRow("titles-file-317") << qint64(317) << QList<qint64>{317} << QStringList{QStringLiteral("317 bytes")}
                                     << QList<int>{0};
    QTest::newRow("no-size") << qint64(-1) << QList<qint64>{32768, 40000}
                             << QStringList{QStringLiteral("32768 bytes"), QStringLiteral("40000 bytes")}
                             << QList<int>{0, 0};
    QTest::newRow("more-than-announced") << qint64(10 * 1024) << QList<qint64>{32768, 40000}
                                         << QStringList{QStringLiteral("100%"), QStringLiteral("100%")}
                                         << QList<int>{10, 10};
}

void TestProgress::labels()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, counts);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, positions);
    DownloadProgress p;
    p.setSize(size);
    for (int i = 0; i < counts.size(); ++i) {
        p.work(counts.at(i));
        QCOMPARE(p.label(), labels.at(i));
        QCOMPARE(p.position(), positions.at(i));
    }
}

void TestProgress::repaints_boundedWhateverTheSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("100-KiB") << qint64(100) * 1024;
    QTest::newRow("50-MiB") << qint64(50) * 1024 * 1024 + 5;
    QTest::newRow("700-MiB") << qint64(700) * 1024 * 1024 + 999;
}

void TestProgress::repaints_boundedWhateverTheSize()
{
    QFETCH(qint64, size);
    DownloadProgress p;
    p.setSize(size);
    int changes = 0;
    qint64 count = 0;
    while (count < size) {
        count = std::min<qint64>(count + 32768, size);
        if (p.work(count))
            ++changes;
    }
    QCOMPARE(p.label(), QStringLiteral("100%"));
    QCOMPARE(p.position(), p.maximum());
    QVERIFY2(changes <= 101, qPrintable(QString::number(changes)));
    QVERIFY(changes >= std::min<qint64>(size / 32768, 100));
}

void TestProgress::sameLabelAfterReset_stillShowsTheBar()
{
    // Two small files in a row both read "100%" after their only block; the
    // bar went back to 0 in between, so the second report must be shown.
    DownloadProgress p;
    p.setSize(5000);
    QVERIFY(p.work(5000));
    QCOMPARE(p.label(), QStringLiteral("100%"));
    p.resetPosition();
    p.setSize(6000);
    QCOMPARE(p.position(), 0);
    QVERIFY(p.work(6000));
    QCOMPARE(p.position(), 5);
    QCOMPARE(p.label(), QStringLiteral("100%"));
    QVERIFY(!p.work(6000));
}

void TestProgress::startsAtZeroPercent()
{
    DownloadProgress p;
    QCOMPARE(p.label(), QStringLiteral("0%"));
    QCOMPARE(p.position(), 0);
    QCOMPARE(p.maximum(), 0);
}

void TestProgress::mailbox_oneCallWaitingAtATime_data()
{
    // Each step: "a:N" adds N and expects whether a call must be posted
    // ("a:N+" yes, "a:N-" no); "t:LIST" takes and expects the counts.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one") << QStringList{QStringLiteral("a:5+"), QStringLiteral("t:5")};
    QTest::newRow("joined-while-waiting") << QStringList{QStringLiteral("a:1+"), QStringLiteral("a:2-"),
                                                         QStringLiteral("a:3-"), QStringLiteral("t:1,2,3")};
    QTest::newRow("new-call-after-take") << QStringList{QStringLiteral("a:1+"), QStringLiteral("t:1"),
                                                        QStringLiteral("a:2+"), QStringLiteral("a:3-"),
                                                        QStringLiteral("t:2,3")};
    // A call posted for counts that another call already took finds none.
    QTest::newRow("take-nothing") << QStringList{QStringLiteral("t:"), QStringLiteral("a:7+"), QStringLiteral("t:7"),
                                                 QStringLiteral("t:")};
}

void TestProgress::mailbox_oneCallWaitingAtATime()
{
    QFETCH(QStringList, steps);
    CountMailbox box;
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith(QLatin1String("a:"))) {
            const bool post = step.endsWith(QLatin1Char('+'));
            QCOMPARE(box.add(step.mid(2, step.size() - 3).toLongLong()), post);
        } else {
            QStringList taken;
            for (const qint64 c : box.take())
                taken << QString::number(c);
            QCOMPARE(taken.join(QLatin1Char(',')), step.mid(2));
        }
    }
}

void TestProgress::mailbox_acrossThreads_everyCountOnceInOrder()
{
    // A fetch thread adding as fast as it can while this thread takes, as
    // the posted calls would: every count arrives once, in order, and each
    // post is answered by one take that finds counts.
    constexpr qint64 kCounts = 200000;
    CountMailbox box;
    std::atomic<int> posts = 0;
    std::thread adder([&] {
        for (qint64 c = 1; c <= kCounts; ++c) {
            if (box.add(c))
                ++posts;
        }
    });
    QList<qint64> received;
    int takes = 0;
    while (received.size() < kCounts) {
        if (takes < posts.load()) {
            const QList<qint64> taken = box.take();
            QVERIFY(!taken.isEmpty());
            received += taken;
            ++takes;
        }
    }
    adder.join();
    QCOMPARE(takes, posts.load());
    for (qint64 i = 0; i < kCounts; ++i) {
        if (received.at(i) != i + 1)
            QFAIL(qPrintable(QStringLiteral("count %1 at place %2").arg(received.at(i)).arg(i)));
    }
    qInfo("%d calls carried %lld counts", takes, kCounts);
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
