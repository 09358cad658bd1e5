// The order the first pictures are made in, without a player: each file is
// "opened" with the size the table gives it.
#include "show/media/pictureorder.h"

#include <QtTest>

using namespace vorka;

namespace {

// "a:1280x720 B:3840x2160" -> names in running order and their sizes ("-" for
// a file that shows no picture size).
struct Files
{
    QStringList names;
    QHash<QString, QSize> sizes;
};

Files files(const QString &text)
{
    Files f;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = word.section(QLatin1Char(':'), 0, 0);
        const QStringList wh = word.section(QLatin1Char(':'), 1).split(QLatin1Char('x'));
        f.names << name;
        f.sizes.insert(name, wh.size() == 2 ? QSize(wh.at(0).toInt(), wh.at(1).toInt()) : QSize());
    }
    return f;
}

// Makes every file as the decoder does and says what happened, in order:
// "a" made, "A*" made as a large file, "-A" put back when found large.
QString run(PictureOrder &order, const Files &f)
{
    order.reset(f.names);
    QStringList said;
    for (int guard = 0; !order.isEmpty() && guard < 100; ++guard) {
        const PictureOrder::Next next = order.takeNext();
        if (order.opened(next, f.sizes.value(next.path)))
            said << QLatin1Char('-') + next.path;
        else
            said << next.path + (next.large ? QStringLiteral("*") : QString());
    }
    return said.join(QLatin1Char(' '));
}

} // namespace

class TestPictureOrder : public QObject
{
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void pendingKeepsTheRunningOrderAmongTheLarge();
};

void TestPictureOrder::order_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("first"); // the first time these files are met
    QTest::addColumn<QString>("again"); // the next running order, sizes known
    const auto s = [](const char *text) { return QString::fromLatin1(text); };

    QTest::newRow("small-only") << s("a:1280x720 b:1920x1080 c:640x480") << s("a b c") << s("a b c");
    QTest::newRow("large-first-waits") << s("A:3840x2160 b:1280x720 c:1280x720") << s("-A b c A*") << s("b c A*");
    QTest::newRow("large-in-running-order")
        << s("A:3840x2160 b:1280x720 C:2560x1440 d:1280x720") << s("-A b -C d A* C*") << s("b d A* C*");
    QTest::newRow("large-last-opened-again-as-large") << s("a:1280x720 B:3840x2160") << s("a -B B*") << s("a B*");
    QTest::newRow("only-large") << s("A:3840x2160 B:3840x2160") << s("-A -B A* B*") << s("A* B*");
    // A portrait phone clip is as large as its landscape self.
    QTest::newRow("portrait-4k") << s("A:2160x3840 b:720x1280") << s("-A b A*") << s("b A*");
    // No picture size (a sound, a damaged file): made where it stands.
    QTest::newRow("no-size") << s("a:- B:3840x2160 c:-") << s("a -B c B*") << s("a c B*");
    QTest::newRow("a-file-twice") << s("a:1280x720 B:3840x2160 a:1280x720") << s("a -B B*") << s("a B*");
}

void TestPictureOrder::order()
{
    QFETCH(QString, running);
    QFETCH(QString, first);
    QFETCH(QString, again);
    PictureOrder order;
    const Files f = files(running);
    QCOMPARE(run(order, f), first);
    QCOMPARE(run(order, f), again);
}

void TestPictureOrder::pendingKeepsTheRunningOrderAmongTheLarge()
{
    // Found large out of running order (the later one first): still made in
    // running order.
    PictureOrder order;
    const auto l = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    order.reset(l("a B C d"));
    PictureOrder::Next next = order.takeNext();
    QCOMPARE(next.path, QStringLiteral("a"));
    QVERIFY(!order.opened(next, QSize(1280, 720)));
    order.reset(l("C B d")); // the show moved on: C comes before B now
    next = order.takeNext();
    QCOMPARE(next.path, QStringLiteral("C"));
    QVERIFY(order.opened(next, QSize(3840, 2160)));
    next = order.takeNext();
    QCOMPARE(next.path, QStringLiteral("B"));
    QVERIFY(order.opened(next, QSize(3840, 2160)));
    QCOMPARE(order.pending(), l("d C B"));
}

QTEST_GUILESS_MAIN(TestPictureOrder)
#include "tst_pictureorder.moc"
