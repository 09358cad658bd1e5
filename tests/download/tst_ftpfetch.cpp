#include "app/contentpaths.h"
#include "app/error.h"
#include "download/batches.h"
#include "download/ftpfetch.h"
#include "ftptestserver.h"
#include "recordingview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>

#include <memory>

using namespace vorka;

namespace {

using Folder = QMap<QString, QByteArray>;

// Every file of the folder, hidden ones too, with its bytes.
Folder snapshot(const QString &folder)
{
    Folder files;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// A short accept and stall time keep the failing cases fast; the product's
// values are checked separately.
FetchTimeouts testTimeouts()
{
    FetchTimeouts t;
    t.dataConnectionMs = 1000;
    t.replySeconds = 10;
    t.stallSeconds = 1;
    return t;
}

} // namespace

class TestFtpFetch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void success_storesExactBytes_data();
    void success_storesExactBytes();
    void success_replacesPreviousCopy();
    void wireSequence_absoluteCwdActiveModeQuit();
    void workedExample_labelsFromTheRealServer();
    void progressArrivesBeforeCompletion_inOrder();
    void sizeRefused_countsBytes_data();
    void sizeRefused_countsBytes();
    void moreBytesThanAnnounced_allStored();
    void finalReply_data();
    void finalReply();
    void cannotConnect_exactMessage_nothingTouched_data();
    void cannotConnect_exactMessage_nothingTouched();
    void failures_previousCopyWhole_noPartialFile_data();
    void failures_previousCopyWhole_noPartialFile();
    void noDataConnection_endsAfterAcceptTimeout_uiThreadKeepsRunning();
    void stall_endsAfterStallTime();
    void targetCannotBeReplaced_failsAndKeepsIt();
    void productTimeouts();
    void destroyedWhileRunning_cancelsPromptly();
    void quitNeverAnswered_fileStillInPlace();

private:
    QString fetch(const QString &name, const FetchTimeouts &timeouts = testTimeouts(),
                  const QString &directory = QStringLiteral("/pruebas/"));
    QString content(const QString &name) const { return m_paths->content(name); }

    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<ContentPaths> m_paths;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<RecordingView> m_view;
    std::unique_ptr<FtpFileFetcher> m_fetcher;
};

void TestFtpFetch::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    m_paths = std::make_unique<ContentPaths>(m_base->path());
    m_paths->ensureContentFolder();
    m_server = std::make_unique<FtpTestServer>();
    QString why;
    QVERIFY2(m_server->start(&why), qPrintable(why));
    m_view = std::make_unique<RecordingView>();
}

void TestFtpFetch::cleanup()
{
    m_fetcher.reset();
    m_server.reset();
    m_paths.reset();
    m_base.reset();
}

// Fetches through the batches' DownloadFile, so the view sees what the window
// would; returns the failure text, empty on success.
QString TestFtpFetch::fetch(const QString &name, const FetchTimeouts &timeouts, const QString &directory)
{
    m_fetcher = std::make_unique<FtpFileFetcher>(m_server->settings(), m_paths->contentFolder(), timeouts);
    DownloadBatches batches(*m_paths, *m_view, *m_fetcher);
    try {
        batches.DownloadFile(directory, name);
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

void TestFtpFetch::success_storesExactBytes_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("titles-317") << QStringLiteral("premiumm") << QStringLiteral("pruebas.txt") << qint64(317)
                                << QStringList{QStringLiteral("317 bytes")};
    QTest::newRow("exactly-two-blocks") << QStringLiteral("pruebas") << QStringLiteral("mpg-timer00.mp4")
                                        << qint64(65536)
                                        << QStringList{QStringLiteral("50%"), QStringLiteral("100%")};
    QTest::newRow("5-MiB-and-a-bit") << QStringLiteral("premiumm") << QStringLiteral("mpg-prueba01.mp4")
                                     << qint64(5 * 1024 * 1024 + 7) << QStringList{};
    // Nothing arrives on the data connection, so there is no progress report.
    QTest::newRow("empty") << QStringLiteral("premiumm") << QStringLiteral("mpg-fail01.mp3") << qint64(0)
                           << QStringList{};
}

void TestFtpFetch::success_storesExactBytes()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QStringList, labels);
    const QByteArray data = FtpTestServer::pattern(size, 7);
    m_server->putFile(directory, name, data);

    const QString error = fetch(name, testTimeouts(), QLatin1Char('/') + directory + QLatin1Char('/'));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{name, data}}));
    QCOMPARE(m_view->log, QStringList{name + QStringLiteral("   Ok")});
    QCOMPARE(m_fetcher->lastResult().announcedSize, size);
    if (!labels.isEmpty())
        QCOMPARE(m_view->labels, labels);
    if (size >= 1024 * 1024) {
        // 160 blocks, but a repaint only for each new percent.
        QVERIFY2(m_view->labels.size() >= 90 && m_view->labels.size() <= 101,
                 qPrintable(QString::number(m_view->labels.size())));
        QCOMPARE(m_view->labels.constLast(), QStringLiteral("100%"));
        QCOMPARE(m_view->labels.removeDuplicates(), 0);
    }
    if (size == 0)
        QCOMPARE(m_view->label, QStringLiteral("0%"));
}

void TestFtpFetch::success_replacesPreviousCopy()
{
    const QByteArray data = FtpTestServer::pattern(50000, 3);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    writeFile(content(names::intro), "an older intro");
    QVERIFY(fetch(names::intro).isEmpty());
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
}

void TestFtpFetch::wireSequence_absoluteCwdActiveModeQuit()
{
    // The login folder is /home/demo: a relative CWD would not find /pruebas.
    m_server->putFile(QStringLiteral("pruebas"), names::countdown, "x");
    QVERIFY(fetch(names::countdown).isEmpty());
    const QStringList t = m_fetcher->lastResult().transcript;
    const auto indexOf = [&t](const QString &prefix) {
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).startsWith(prefix))
                return i;
        }
        return -1;
    };
    const int user = indexOf(QStringLiteral("> USER demo"));
    const int pass = indexOf(QStringLiteral("> PASS "));
    const int cwd = indexOf(QStringLiteral("> CWD /pruebas"));
    const int type = indexOf(QStringLiteral("> TYPE I"));
    const int size = indexOf(QStringLiteral("> SIZE mpg-timer00.mp4"));
    const int port = indexOf(QStringLiteral("> PORT 127,0,0,1,"));
    const int retr = indexOf(QStringLiteral("> RETR mpg-timer00.mp4"));
    const int done = indexOf(QStringLiteral("< 226"));
    const int quit = indexOf(QStringLiteral("> QUIT"));
    QVERIFY2(user >= 0 && user < pass && pass < cwd && cwd < size && type < size && port < retr && size < retr
                 && retr < done && done < quit,
             qPrintable(t.join(QLatin1Char('\n'))));
    QVERIFY(indexOf(QStringLiteral("> EPRT")) < 0 && indexOf(QStringLiteral("> PASV")) < 0
            && indexOf(QStringLiteral("> EPSV")) < 0);
    QCOMPARE(t.at(pass), QStringLiteral("> PASS ****"));
    QVERIFY(!t.join(QLatin1Char('\n')).contains(FtpTestServer::password()));
}

void TestFtpFetch::workedExample_labelsFromTheRealServer()
{
    const QByteArray data = FtpTestServer::pattern(97 * 1024 + 672, 11);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    QVERIFY(fetch(names::intro).isEmpty());
    QCOMPARE(m_view->barMaximum, 97);
    QCOMPARE(m_view->labels, (QStringList{QStringLiteral("32%"), QStringLiteral("65%"), QStringLiteral("98%"),
                                         QStringLiteral("100%")}));
    QCOMPARE(m_view->barPosition, 97);
    QCOMPARE(m_view->calls, (QStringList{QStringLiteral("max:97"), QStringLiteral("pos:32"),
                                        QStringLiteral("label:32%"), QStringLiteral("pos:64"),
                                        QStringLiteral("label:65%"), QStringLiteral("pos:96"),
                                        QStringLiteral("label:98%"), QStringLiteral("pos:97"),
                                        QStringLiteral("label:100%"),
                                        QStringLiteral("log:mpg-intro01.mp4   Ok")}));
}

void TestFtpFetch::progressArrivesBeforeCompletion_inOrder()
{
    const qint64 size = 5 * 32768 + 100;
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(size, 5));
    FtpFetch job;
    QStringList events;
    connect(&job, &FtpFetch::sizeKnown, this, [&](qint64 s) { events << QStringLiteral("size:%1").arg(s); });
    connect(&job, &FtpFetch::progress, this, [&](qint64 c) { events << QString::number(c); });
    QSignalSpy finished(&job, &FtpFetch::finished);
    connect(&job, &FtpFetch::finished, this, [&](const FetchResult &r) { events << (r.ok ? QStringLiteral("ok") : r.message); });
    job.start({m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), testTimeouts()});
    QVERIFY(finished.wait(20000));
    QCOMPARE(events, (QStringList{QStringLiteral("size:%1").arg(size), QStringLiteral("32768"),
                                  QStringLiteral("65536"), QStringLiteral("98304"), QStringLiteral("131072"),
                                  QStringLiteral("163840"), QString::number(size), QStringLiteral("ok")}));
}

void TestFtpFetch::sizeRefused_countsBytes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("502") << QStringLiteral("502");
    QTest::newRow("550") << QStringLiteral("550");
    QTest::newRow("not-a-number") << QStringLiteral("junk");
}

void TestFtpFetch::sizeRefused_countsBytes()
{
    QFETCH(QString, mode);
    const QByteArray data = FtpTestServer::pattern(70000, 9);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("size"), mode}});
    m_view->barPosition = 12; // left from an earlier file: byte counts do not move it
    const QString error = fetch(names::intro);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
    QCOMPARE(m_view->barMaximum, 0);
    QCOMPARE(m_view->barPosition, 12);
    QCOMPARE(m_view->labels, (QStringList{QStringLiteral("32768 bytes"), QStringLiteral("65536 bytes"),
                                         QStringLiteral("70000 bytes")}));
    QCOMPARE(m_view->log, QStringList{QStringLiteral("mpg-intro01.mp4   Ok")});
}

void TestFtpFetch::moreBytesThanAnnounced_allStored()
{
    const QByteArray data = FtpTestServer::pattern(100000, 13);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("size"), QStringLiteral("less:30000")}});
    QVERIFY(fetch(names::intro).isEmpty());
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
    QCOMPARE(m_view->barMaximum, 70000 / 1024);
    QCOMPARE(m_view->barPosition, 70000 / 1024);
    QCOMPARE(m_view->label, QStringLiteral("100%"));
}

void TestFtpFetch::finalReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("226") << QStringLiteral("226") << true;
    QTest::newRow("250") << QStringLiteral("250") << true;
    QTest::newRow("225") << QStringLiteral("225") << true;
    QTest::newRow("451") << QStringLiteral("451") << false;
    QTest::newRow("200") << QStringLiteral("200") << false;
}

void TestFtpFetch::finalReply()
{
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    const QByteArray data = FtpTestServer::pattern(40000, 21);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("final"), reply}});
    writeFile(content(names::intro), "previous intro");
    const QString error = fetch(names::intro);
    QCOMPARE(error.isEmpty(), accepted);
    QCOMPARE(snapshot(m_paths->contentFolder()),
             (Folder{{names::intro, accepted ? data : QByteArray("previous intro")}}));
    if (!accepted)
        QVERIFY2(error.contains(reply + QStringLiteral(" Transfer over")), qPrintable(error));
}

void TestFtpFetch::cannotConnect_exactMessage_nothingTouched_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("login-refused") << true;
    QTest::newRow("nothing-listening") << false;
}

void TestFtpFetch::cannotConnect_exactMessage_nothingTouched()
{
    QFETCH(bool, listening);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, "new");
    m_server->setBehaviour({{QStringLiteral("login"), QStringLiteral("refuse")}});
    writeFile(content(names::intro), "previous intro");
    const QString host = m_server->hostSetting();
    if (!listening)
        m_server->stop();
    const Folder before = snapshot(m_paths->contentFolder());

    const QString error = fetch(names::intro);
    QCOMPARE(error, QStringLiteral("No se ha podido conectar con el servidor ") + host);
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
    QVERIFY(m_view->log.isEmpty());
    QVERIFY(!m_fetcher->lastResult().transcript.join(QLatin1Char('\n')).contains(FtpTestServer::password()));
}

void TestFtpFetch::failures_previousCopyWhole_noPartialFile_data()
{
    QTest::addColumn<QJsonObject>("behaviour");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing-file") << QJsonObject{} << false << QStringLiteral("550 ");
    QTest::newRow("early-close-then-226") << QJsonObject{{QStringLiteral("retr"), QStringLiteral("early_close")}}
                                          << true << QStringLiteral("Transfer ended short: 100000 of 200000 bytes");
    QTest::newRow("data-connection-refused")
        << QJsonObject{{QStringLiteral("retr"), QStringLiteral("refuse_data")}} << true
        << QStringLiteral("425 Can't open data connection.");
    QTest::newRow("server-fails-the-file") << QJsonObject{{QStringLiteral("fail_at"), 1}} << true
                                           << QStringLiteral("550 mpg-intro01.mp4: failure requested");
}

void TestFtpFetch::failures_previousCopyWhole_noPartialFile()
{
    QFETCH(QJsonObject, behaviour);
    QFETCH(bool, onServer);
    QFETCH(QString, message);
    if (onServer)
        m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(200000, 1));
    m_server->setBehaviour(behaviour);
    writeFile(content(names::intro), "previous intro");
    writeFile(content(names::countdown), "countdown");
    const Folder before = snapshot(m_paths->contentFolder());

    const QString error = fetch(names::intro);
    QVERIFY2(error.startsWith(message),
             qPrintable(error + QLatin1Char('\n') + m_fetcher->lastResult().transcript.join(QLatin1Char('\n'))));
    QVERIFY(!error.contains(FtpTestServer::password()));
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
    QVERIFY(m_view->log.isEmpty());
}

void TestFtpFetch::noDataConnection_endsAfterAcceptTimeout_uiThreadKeepsRunning()
{
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(5000, 1));
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("no_connect")}});
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());
    FetchTimeouts t = testTimeouts();
    t.dataConnectionMs = 1500;
    t.stallSeconds = 60;

    // The fetch blocks its caller, yet the UI thread's event loop keeps
    // turning (timers, paints) while it waits.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    const QString error = fetch(names::intro, t);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(error, QString::fromUtf8(curl_easy_strerror(CURLE_FTP_ACCEPT_TIMEOUT)));
    QVERIFY2(elapsed >= 1400 && elapsed < 6000, qPrintable(QString::number(elapsed)));
    qInfo("no data connection: failed after %lld ms", elapsed);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
}

void TestFtpFetch::stall_endsAfterStallTime()
{
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(300000, 1));
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("stall")}, {QStringLiteral("part"), 100000}});
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());
    QElapsedTimer clock;
    clock.start();
    const QString error = fetch(names::intro);
    const qint64 elapsed = clock.elapsed();
    // curl measures the speed over its last few seconds, so a stall is seen
    // some seconds after the data stopped, plus the stall time itself.
    QCOMPARE(error, QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
    QVERIFY2(elapsed >= 1000 && elapsed < 15000, qPrintable(QString::number(elapsed)));
    qInfo("stall ended after %lld ms", elapsed);
    QCOMPARE(m_view->labels.constLast(), QStringLiteral("33%")); // what had arrived was shown
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
}

void TestFtpFetch::targetCannotBeReplaced_failsAndKeepsIt()
{
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(5000, 1));
    // A folder in the way cannot be replaced by a file.
    QVERIFY(QDir().mkpath(content(names::intro)));
    writeFile(content(names::intro) + QStringLiteral("/inside"), "keep me");
    const QString error = fetch(names::intro);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot replace ")), qPrintable(error));
    QCOMPARE(snapshot(content(names::intro)), (Folder{{QStringLiteral("inside"), "keep me"}}));
    QCOMPARE(snapshot(m_paths->contentFolder()), Folder{});
}

void TestFtpFetch::productTimeouts()
{
    const FetchTimeouts t;
    QCOMPARE(t.dataConnectionMs, 10000);
    QCOMPARE(t.replySeconds, 60);
    QCOMPARE(t.stallSeconds, 60);
}

void TestFtpFetch::destroyedWhileRunning_cancelsPromptly()
{
    // Closing the program during a download must not wait for the time-outs.
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(300000, 1));
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("stall")}});
    auto job = std::make_unique<FtpFetch>();
    QSignalSpy progress(job.get(), &FtpFetch::progress);
    job->start({m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), FetchTimeouts{}});
    QVERIFY(progress.wait(10000)); // data is flowing, then stalls for a minute
    QElapsedTimer clock;
    clock.start();
    job.reset();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(snapshot(m_paths->contentFolder()), Folder{});
}

void TestFtpFetch::quitNeverAnswered_fileStillInPlace()
{
    const QByteArray data = FtpTestServer::pattern(40000, 2);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("quit"), QStringLiteral("silent")}});
    // The data and the 226 are in before QUIT; its missing reply costs at
    // most the reply time-out and loses nothing.
    FetchTimeouts t = testTimeouts();
    t.replySeconds = 2;
    t.stallSeconds = 60;
    QElapsedTimer clock;
    clock.start();
    const QString error = fetch(names::intro, t);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
    qInfo("QUIT never answered: fetch took %lld ms", elapsed);
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
}

QTEST_GUILESS_MAIN(TestFtpFetch)
#include "tst_ftpfetch.moc"
