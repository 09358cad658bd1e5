#include "download/batches.h"
#include "formfixture.h"
#include "ftptestserver.h"
#include "ui/controls.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace vorka;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A show folder pointed at the test server through its settings file, as a host's PC is.
void pointAt(FormFixture &fx, const FtpTestServer &server)
{
    fx.touch(QStringLiteral("Config/Servidor.ini"),
             QStringLiteral("[ContentServer]\nHost=%1\nUser=%2\nPassword=%3\n")
                 .arg(server.hostSetting(), FtpTestServer::user(), FtpTestServer::password())
                 .toUtf8());
}

QStringList fullSet()
{
    QStringList names{names::win, names::fail(1), names::fail(2), names::fail(3)};
    for (int k = 1; k <= 10; ++k)
        names << names::challenge(k);
    return names << names::intro << names::countdown << names::titles;
}

} // namespace

class TestWindowDownload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void baseDownload_offeredAtStart_data();
    void baseDownload_offeredAtStart();
    void fullDownload_fetchesMissingAndTitles();
    void failure_restoresWindowSilently();
    void keysDuringBatch_waitUntilAfter();

private:
    std::unique_ptr<FtpTestServer> m_server;
};

void TestWindowDownload::init()
{
    m_server = std::make_unique<FtpTestServer>();
    QString why;
    QVERIFY2(m_server->start(&why), qPrintable(why));
    int seed = 0;
    for (const QString &name : {names::intro, names::countdown, names::marker}) {
        ++seed;
        m_server->putFile(QStringLiteral("pruebas"), name, FtpTestServer::pattern(70000 + seed * 1000, seed));
    }
    for (const QString &name : fullSet()) {
        ++seed;
        m_server->putFile(QStringLiteral("premiumm"), name, FtpTestServer::pattern(40000 + seed * 1000, seed));
    }
    m_server->putFile(QStringLiteral("premiumm"), names::titles, "Retos\r\nServidor 1\r\n");
}

void TestWindowDownload::cleanup()
{
    m_server.reset();
}

void TestWindowDownload::baseDownload_offeredAtStart_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes-fetches-base-set") << true;
    QTest::newRow("no-fetches-nothing") << false;
}

void TestWindowDownload::baseDownload_offeredAtStart()
{
    QFETCH(bool, yes);
    FormFixture fx(false);
    pointAt(fx, *m_server);
    fx.touch(QStringLiteral("PRUEBAS/mpg-intro01.mp4"), "old intro"); // fetched again all the same
    fx.dialogs.answerYes = yes;
    TForm1 &form = fx.start();

    QTRY_COMPARE(fx.dialogs.count(QStringLiteral("question")), 1);
    QCOMPARE(fx.dialogs.shown.first().caption, QStringLiteral("VORKA: Descarga de Archivos"));
    QTRY_VERIFY(!form.downloads().isRunning());
    const QStringList expected = yes ? QStringList{names::intro, names::countdown, names::marker} : QStringList{};
    QCOMPARE(m_server->served(), expected);
    for (const QString &name : expected)
        QCOMPARE(fileBytes(fx.path(QStringLiteral("PRUEBAS/") + name)).size(), qsizetype(70000 + (expected.indexOf(name) + 1) * 1000));
    QCOMPARE(fileBytes(fx.path(QStringLiteral("PRUEBAS/mpg-intro01.mp4"))) == "old intro", !yes);
    QVERIFY(form.Panel2->isVisible());
    QVERIFY(form.Panel3->isHidden());
    QVERIFY(!QApplication::overrideCursor());
    if (yes) {
        QCOMPARE(form.Memo4->toPlainText(), QStringLiteral("Descargando archivo...\nmpg-intro01.mp4   Ok\n"
                                                           "mpg-timer00.mp4   Ok\nmpg-intro00.mp4   Ok"));
        QCOMPARE(form.Barra->value(), 0);
        QVERIFY(form.Label3->text().endsWith(QLatin1Char('%')));
    }
    QCOMPARE(fx.dialogs.count(QStringLiteral("error")), 0);
}

void TestWindowDownload::fullDownload_fetchesMissingAndTitles()
{
    FormFixture fx;
    pointAt(fx, *m_server);
    for (const QString &name : fullSet()) {
        if (name != names::challenge(5) && name != names::titles)
            fx.touch(QStringLiteral("PRUEBAS/") + name, "present");
    }
    fx.touch(QStringLiteral("PRUEBAS/pruebas.txt"), "Local\r\nMi reto");
    TForm1 &form = fx.start();
    form.playTest(5);
    QCOMPARE(form.playlist().position(), 5);

    form.SpeedButton25->click();
    form.SpeedButtonDescargar->click();
    QCOMPARE(fx.dialogs.shown.first().kind, QStringLiteral("message"));
    QVERIFY(fx.dialogs.shown.first().text.startsWith(QStringLiteral("Se descargarán los archivos del juego.\n\n")));
    QCOMPARE(m_server->served(), (QStringList{names::challenge(5), names::titles}));
    QCOMPARE(fileBytes(fx.path(QStringLiteral("PRUEBAS/pruebas.txt"))), QByteArray("Retos\r\nServidor 1\r\n"));
    QCOMPARE(fileBytes(fx.path(QStringLiteral("PRUEBAS/mpg-win01.mp3"))), QByteArray("present"));
    QCOMPARE(form.Memo4->toPlainText(),
             QStringLiteral("Descargando archivos...\nmpg-prueba05.mp4   Ok\npruebas.txt   Ok"));
    QCOMPARE(form.Label3->text(), QStringLiteral("19 bytes")); // the titles file was the last, under 1 KiB
    QCOMPARE(form.playlist().position(), -1);
    QCOMPARE(form.titleLines().line(1), QStringLiteral("Mi reto")); // in use until the next start
    QVERIFY(form.Panel2->isVisible());
    QVERIFY(form.Panel3->isHidden());
}

void TestWindowDownload::failure_restoresWindowSilently()
{
    FormFixture fx;
    pointAt(fx, *m_server);
    fx.touch(QStringLiteral("PRUEBAS/mpg-win01.mp3"), "kept whole");
    TForm1 &form = fx.start();
    form.playTest(3);
    m_server->setBehaviour({{QStringLiteral("fail_at"), 3}});
    form.SpeedButton7->click();
    // Two files arrived before the third failed; nothing after it was asked for.
    QCOMPARE(m_server->served().size(), 3);
    QVERIFY(QFileInfo::exists(fx.path(QStringLiteral("PRUEBAS/mpg-fail01.mp3"))));
    QVERIFY(QFileInfo::exists(fx.path(QStringLiteral("PRUEBAS/mpg-fail02.mp3"))));
    QVERIFY(!QFileInfo::exists(fx.path(QStringLiteral("PRUEBAS/mpg-fail03.mp3"))));
    QCOMPARE(fileBytes(fx.path(QStringLiteral("PRUEBAS/mpg-win01.mp3"))), QByteArray("kept whole"));
    QCOMPARE(QDir(fx.path(QStringLiteral("PRUEBAS"))).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(form.playlist().position(), 3); // no rebuild after a failure
    QVERIFY(fx.dialogs.shown.isEmpty());
    QVERIFY(form.Panel2->isVisible());
    QVERIFY(form.Panel3->isHidden());
    QVERIFY(!QApplication::overrideCursor());

    // Unreachable server: the same silent recovery.
    m_server->stop();
    form.SpeedButton7->click();
    QVERIFY(fx.dialogs.shown.isEmpty());
    QVERIFY(form.Panel3->isHidden());
    QCOMPARE(form.playlist().position(), 3);
}

void TestWindowDownload::keysDuringBatch_waitUntilAfter()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed to type a real key");
    FormFixture fx;
    fx.fetchTimeouts.dataConnectionMs = 2000;
    pointAt(fx, *m_server);
    TForm1 &form = fx.start();
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("no_connect")}});

    bool movedDuringBatch = false;
    connect(&form.playlist(), &Playlist::positionChanged, this, [&] { movedDuringBatch |= form.downloads().isRunning(); });
    bool painted = false;
    QTimer::singleShot(300, this, [&] {
        painted = form.Panel3->isVisible();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("s")});
    });
    form.SpeedButton7->click();
    QVERIFY(painted); // the window kept running its loop during the fetch
    QCOMPARE(form.playlist().position(), -1);
    QTRY_COMPARE(form.playlist().position(), 0); // the key, once the batch was over
    QVERIFY(!movedDuringBatch);
}

QTEST_MAIN(TestWindowDownload)
#include "tst_windowdownload.moc"
