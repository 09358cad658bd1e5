#include "app/contentpaths.h"
#include "app/error.h"
#include "download/batches.h"
#include "download/ftpfetch.h"
#include "ftptestserver.h"
#include "recordingview.h"
#include "testcertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// What is wrong with the labels a fetch put up, or nothing. Each 32 KiB
// block gives its label (blockLabels, in order, the last the file's own);
// between blocks the bytes received so far are shown with the clock, so those
// labels vary from run to run, but every label shows more than the one before.
QString wrongLabels(const QStringList &shown, const QStringList &blockLabels)
{
    const QString all = shown.join(QLatin1Char('|'));
    const auto amount = [](QString label) {
        label.remove(QStringLiteral(" bytes")).remove(QLatin1Char('%'));
        bool ok = false;
        const qint64 n = label.toLongLong(&ok);
        return ok ? n : -1;
    };
    qint64 before = -1;
    for (const QString &label : shown) {
        if (amount(label) <= before)
            return QStringLiteral("not growing: ") + all;
        before = amount(label);
    }
    qsizetype from = 0;
    for (const QString &label : blockLabels) {
        from = shown.indexOf(label, from);
        if (from < 0)
            return QStringLiteral("no %1 in order: %2").arg(label, all);
        ++from;
    }
    if (shown.isEmpty() || shown.constLast() != blockLabels.constLast())
        return QStringLiteral("does not end with %1: %2").arg(blockLabels.constLast(), all);
    return QString();
}

// A short accept and stall time keep the failing cases fast; the product's
// values are checked separately.
FetchTimeouts testTimeouts()
{
    FetchTimeouts t;
    t.connectSeconds = 10;
    t.dataConnectionMs = 1000;
    t.replySeconds = 10;
    t.slowSeconds = 1;
    return t;
}

// A port whose connection attempts are never answered: its queue of
// connections not yet accepted is full, so the system drops further SYNs and
// a client waits as it would for a host that is switched off.
class UnansweringPort
{
public:
    UnansweringPort()
    {
#ifdef Q_OS_UNIX
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_filler >= 0 && ::connect(m_filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            m_port = ntohs(addr.sin_port);
#endif
    }
    ~UnansweringPort()
    {
#ifdef Q_OS_UNIX
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_listener >= 0)
            ::close(m_listener);
#endif
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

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
    void slowServer_averageOverTheWindowDecides_data();
    void slowServer_averageOverTheWindowDecides();
    void firstBytes_reportedAtOnce_data();
    void firstBytes_reportedAtOnce();
    void lateFinalReply_notTakenForSlowData_data();
    void lateFinalReply_notTakenForSlowData();
    void targetCannotBeReplaced_failsAndKeepsIt();
    void productTimeouts();
    void destroyedWhileRunning_cancelsPromptly();
    void startWhileRunning_earlierOneEndsUnheard();
    void quitNeverAnswered_fileStillInPlace();

    void noSizeFromSize_shortOrEmptyTransferFails_data();
    void noSizeFromSize_shortOrEmptyTransferFails();
    void foreignDataConnection_refused_data();
    void foreignDataConnection_refused();
    void cancel_stopsPromptlyWhateverTheStep_data();
    void cancel_stopsPromptlyWhateverTheStep();
    void everyStepBounded_data();
    void everyStepBounded();
    void progressCrossingThreads_everyCountInOrder();
    void progressToThePanel_onlyWhatTheLabelShows();

    void activeBlocked_sameFileThroughPassive_data();
    void activeBlocked_sameFileThroughPassive();
    void modeSetting_decidesTheDataConnection_data();
    void modeSetting_decidesTheDataConnection();
    void fallback_rememberedPerServer_nextFetchStartsPassive();
    void rememberedInConfig_firstFetchStartsPassive();
    void ipv6Server_bothModes_data();
    void ipv6Server_bothModes();

    void tls_usedWhenTheServerOffersIt_data();
    void tls_usedWhenTheServerOffersIt();

private:
    vorka::ContentServerSettings serverSettings() const;
    QString fetch(const QString &name, const FetchTimeouts &timeouts = testTimeouts(),
                  const QString &directory = QStringLiteral("/pruebas/"));
    QString content(const QString &name) const { return m_paths->content(name); }

    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<ContentPaths> m_paths;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<RecordingView> m_view;
    std::unique_ptr<FtpFileFetcher> m_fetcher;
    TransferMode m_mode = TransferMode::Auto; // Modo for the next fetch
    bool m_encryption = true;                 // Cifrado for the next fetch
    QString m_settingsFile;                   // where the settings "came from"
};

Q_DECLARE_METATYPE(vorka::TransferMode)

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
    m_mode = TransferMode::Auto;
    m_encryption = true;
    m_settingsFile.clear();
}

void TestFtpFetch::cleanup()
{
    qunsetenv(kCaFileVariable);
    m_fetcher.reset();
    m_server.reset();
    m_paths.reset();
    m_base.reset();
}

// Fetches through the batches' DownloadFile, so the view sees what the window
// would; returns the failure text, empty on success.
QString TestFtpFetch::fetch(const QString &name, const FetchTimeouts &timeouts, const QString &directory)
{
    m_fetcher = std::make_unique<FtpFileFetcher>(serverSettings(), m_paths->contentFolder(), timeouts);
    DownloadBatches batches(*m_paths, *m_view, *m_fetcher);
    try {
        batches.DownloadFile(directory, name);
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

ContentServerSettings TestFtpFetch::serverSettings() const
{
    ContentServerSettings s = m_server->settings();
    s.transferMode = m_mode;
    s.encryption = m_encryption;
    s.settingsFile = m_settingsFile;
    s.settingsFileFound = !m_settingsFile.isEmpty();
    return s;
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
                                        << qint64(65536) << QStringList{QStringLiteral("50%"), QStringLiteral("100%")};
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
        QVERIFY2(wrongLabels(m_view->labels, labels).isEmpty(), qPrintable(wrongLabels(m_view->labels, labels)));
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
    // The directory goes out exactly as the batch names it.
    QCOMPARE(t.value(cwd), QStringLiteral("> CWD /pruebas/"));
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
    const QStringList blocks{QStringLiteral("32%"), QStringLiteral("65%"), QStringLiteral("98%"),
                             QStringLiteral("100%")};
    QVERIFY2(wrongLabels(m_view->labels, blocks).isEmpty(), qPrintable(wrongLabels(m_view->labels, blocks)));
    QCOMPARE(m_view->barPosition, 97);
    // The maximum first, the log line last, and in between every report
    // moves the bar, then puts up the percentage of where the bar stands.
    const QStringList calls = m_view->calls;
    QCOMPARE(calls.constFirst(), QStringLiteral("max:97"));
    QCOMPARE(calls.constLast(), QStringLiteral("log:mpg-intro01.mp4   Ok"));
    QCOMPARE(calls.size() % 2, 0);
    for (qsizetype i = 1; i + 1 < calls.size(); i += 2) {
        QVERIFY2(calls.at(i).startsWith(QLatin1String("pos:")), qPrintable(calls.join(QLatin1Char('|'))));
        const int position = calls.at(i).mid(4).toInt();
        QCOMPARE(calls.at(i + 1), QStringLiteral("label:%1%").arg(position * 100 / 97));
    }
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
    connect(&job, &FtpFetch::finished, this,
            [&](const FetchResult &r) { events << (r.ok ? QStringLiteral("ok") : r.message); });
    job.start(
        {m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), testTimeouts()});
    QVERIFY(finished.wait(20000));
    // The size, then the counts, then the outcome; each block's count comes
    // (160 KiB in five blocks, each a new percentage), and between them
    // whatever counts the clock picked, always growing.
    QCOMPARE(events.constFirst(), QStringLiteral("size:%1").arg(size));
    QCOMPARE(events.constLast(), QStringLiteral("ok"));
    const QStringList counts = events.mid(1, events.size() - 2);
    QStringList labels;
    for (const QString &count : std::as_const(counts))
        labels << count + QStringLiteral(" bytes");
    const QStringList blocks{QStringLiteral("32768 bytes"),  QStringLiteral("65536 bytes"),
                             QStringLiteral("98304 bytes"),  QStringLiteral("131072 bytes"),
                             QStringLiteral("163840 bytes"), QStringLiteral("%1 bytes").arg(size)};
    QVERIFY2(wrongLabels(labels, blocks).isEmpty(), qPrintable(wrongLabels(labels, blocks)));
}

void TestFtpFetch::sizeRefused_countsBytes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("sizeInRetrReply");
    QTest::newRow("502") << QStringLiteral("502") << false;
    QTest::newRow("550") << QStringLiteral("550") << false;
    QTest::newRow("not-a-number") << QStringLiteral("junk") << false;
    // The size in "150 ... (N bytes)" checks the transfer; the label still
    // counts bytes, as for any file whose SIZE was refused.
    QTest::newRow("502-size-in-150") << QStringLiteral("502") << true;
}

void TestFtpFetch::sizeRefused_countsBytes()
{
    QFETCH(QString, mode);
    QFETCH(bool, sizeInRetrReply);
    const QByteArray data = FtpTestServer::pattern(70000, 9);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("size"), mode}, {QStringLiteral("announce"), sizeInRetrReply}});
    m_view->barPosition = 12; // left from an earlier file: byte counts do not move it
    const QString error = fetch(names::intro);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
    QCOMPARE(m_view->barMaximum, 0);
    QCOMPARE(m_view->barPosition, 12);
    const QStringList blocks{QStringLiteral("32768 bytes"), QStringLiteral("65536 bytes"),
                             QStringLiteral("70000 bytes")};
    QVERIFY2(wrongLabels(m_view->labels, blocks).isEmpty(), qPrintable(wrongLabels(m_view->labels, blocks)));
    QCOMPARE(m_view->log, QStringList{QStringLiteral("mpg-intro01.mp4   Ok")});
    QCOMPARE(m_fetcher->lastResult().statedSize, sizeInRetrReply ? qint64(70000) : qint64(-1));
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
    // Only a data connection that could not be made is tried again, in
    // passive mode, and says so; every other failure ends the fetch at once.
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("retrs");
    QTest::newRow("missing-file") << QJsonObject{} << false
                                  << QStringLiteral("No se pudo obtener el archivo; el servidor respondió: «550 ")
                                  << QStringList() << 1;
    QTest::newRow("early-close-then-226")
        << QJsonObject{{QStringLiteral("retr"), QStringLiteral("early_close")}} << true
        << QStringLiteral("La transferencia quedó incompleta: llegaron 100000 de 200000 bytes") << QStringList() << 1;
    QTest::newRow("data-connection-refused")
        << QJsonObject{{QStringLiteral("retr"), QStringLiteral("refuse_data")}} << true
        << QStringLiteral("No se pudo obtener el archivo; el servidor respondió: «425 Can't open data connection.»")
        << QStringList{passiveFallbackNotice()} << 2;
    QTest::newRow("server-fails-the-file")
        << QJsonObject{{QStringLiteral("fail_at"), 1}} << true
        << QStringLiteral(
               "No se pudo obtener el archivo; el servidor respondió: «550 mpg-intro01.mp4: failure requested")
        << QStringList() << 1;
    QTest::newRow("login-refused") << QJsonObject{{QStringLiteral("login"), QStringLiteral("refuse")}} << true
                                   << QStringLiteral("No se ha podido conectar con el servidor ") << QStringList() << 0;
    // A first burst, then too little: which of the two reasons is given
    // depends on whether the stretch that decided still held the burst.
    QTest::newRow("slow-data-connection")
        << QJsonObject{{QStringLiteral("retr"), QStringLiteral("stall")}, {QStringLiteral("part"), 1000}} << true
        << QStringLiteral("El servidor envía demasiado despacio|No llegaron datos durante 1 s") << QStringList() << 1;
}

void TestFtpFetch::failures_previousCopyWhole_noPartialFile()
{
    QFETCH(QJsonObject, behaviour);
    QFETCH(bool, onServer);
    QFETCH(QString, message);
    QFETCH(QStringList, log);
    QFETCH(int, retrs);
    if (onServer)
        m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(200000, 1));
    m_server->setBehaviour(behaviour);
    writeFile(content(names::intro), "previous intro");
    writeFile(content(names::countdown), "countdown");
    const Folder before = snapshot(m_paths->contentFolder());

    const QString error = fetch(names::intro);
    const QStringList reasons = message.split(QLatin1Char('|'));
    QVERIFY2(std::any_of(reasons.cbegin(), reasons.cend(), [&error](const QString &r) { return error.startsWith(r); }),
             qPrintable(error + QLatin1Char('\n') + m_fetcher->lastResult().transcript.join(QLatin1Char('\n'))));
    QVERIFY(!error.contains(FtpTestServer::password()));
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
    QCOMPARE(m_view->log, log);
    QCOMPARE(m_server->served().size(), retrs);
}

void TestFtpFetch::noDataConnection_endsAfterAcceptTimeout_uiThreadKeepsRunning()
{
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(5000, 1));
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("no_connect")}});
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());
    FetchTimeouts t = testTimeouts();
    t.dataConnectionMs = 1500;
    t.slowSeconds = 60;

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

    QCOMPARE(error, QStringLiteral("El servidor no abrió la conexión de datos en 1,5 s"));
    // Passive mode was tried too, without a second wait, and said why not.
    QCOMPARE(m_fetcher->lastResult().detail,
             QStringLiteral(
                 "en modo pasivo, el servidor respondió: «425 Can't open passive connection (refused by the test).»"));
    QCOMPARE(m_view->log, QStringList{passiveFallbackNotice()});
    QCOMPARE(m_server->served(), QStringList{names::intro});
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
    // The stall is seen once a whole stall time has passed without a byte,
    // never before the data connection has been open that long.
    QCOMPARE(error, QStringLiteral("No llegaron datos durante 1 s"));
    QVERIFY2(elapsed >= 1000 && elapsed < 15000, qPrintable(QString::number(elapsed)));
    qInfo("stall ended after %lld ms", elapsed);
    QCOMPARE(m_view->labels.constLast(), QStringLiteral("33%")); // what had arrived was shown
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
}

void TestFtpFetch::slowServer_averageOverTheWindowDecides_data()
{
    QTest::addColumn<QJsonObject>("behaviour");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("givenUp");
    const auto bursts = [](int bytes) {
        return QJsonObject{{QStringLiteral("retr"), QStringLiteral("bursts")},
                           {QStringLiteral("burst"), bytes},
                           {QStringLiteral("burst_every"), 1.5}};
    };
    // About 1 KiB every 2 s: the file would take over a minute.
    QTest::newRow("throttled-0.5-KB/s") << QJsonObject{{QStringLiteral("throttle"), 512}} << 40000 << true;
    // 0.96 KB/s on average, but every burst is well above the limit on its
    // own, and a few seconds always hold a burst: the file would take 30 s.
    QTest::newRow("bursts-0.96-KB/s") << bursts(1475) << 30000 << true;
    // 1.4 KB/s in the same bursts: any 4 s hold two of them (4300 bytes),
    // even with one a second late, all through the file's 7.5 s.
    QTest::newRow("bursts-1.4-KB/s") << bursts(2150) << 6 * 2150 << false;
}

void TestFtpFetch::slowServer_averageOverTheWindowDecides()
{
    QFETCH(QJsonObject, behaviour);
    QFETCH(int, size);
    QFETCH(bool, givenUp);
    const QByteArray data = FtpTestServer::pattern(size, 1);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour(behaviour);
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());
    FetchTimeouts t = testTimeouts();
    t.slowSeconds = 4;
    QElapsedTimer clock;
    clock.start();
    const QString error = fetch(names::intro, t);
    const qint64 elapsed = clock.elapsed();
    qInfo("%s after %lld ms", error.isEmpty() ? "fetched" : "given up", elapsed);
    QVERIFY(!m_view->labels.isEmpty()); // what arrived was shown
    if (!givenUp) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
        return;
    }
    QCOMPARE(error, QStringLiteral("El servidor envía demasiado despacio: menos de 1 KB/s durante 4 s"));
    // Never before the data connection had a whole window, and about one
    // window later rather than when the file would have been complete.
    QVERIFY2(elapsed >= 4000 && elapsed < 15000, qPrintable(QString::number(elapsed)));
    // Nothing half-written is left to pass for the file.
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
}

void TestFtpFetch::firstBytes_reportedAtOnce_data()
{
    QTest::addColumn<QString>("sizeReply");
    QTest::newRow("size-known") << QStringLiteral("ok");
    QTest::newRow("size-refused") << QStringLiteral("502");
}

void TestFtpFetch::firstBytes_reportedAtOnce()
{
    // 1000 bytes, then nothing for as long as the product waits: the panel
    // must not wait for a 32 KiB block to show that the file has begun.
    QFETCH(QString, sizeReply);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(300000, 1));
    m_server->setBehaviour({{QStringLiteral("size"), sizeReply},
                            {QStringLiteral("retr"), QStringLiteral("stall")},
                            {QStringLiteral("part"), 1000}});
    FtpFetch job;
    QList<qint64> counts;
    connect(&job, &FtpFetch::progress, this, [&counts](qint64 c) { counts << c; });
    QSignalSpy finished(&job, &FtpFetch::finished);
    job.start(
        {m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), FetchTimeouts{}});
    QTRY_VERIFY_WITH_TIMEOUT(!counts.isEmpty(), 10000);
    QVERIFY(finished.isEmpty());
    QVERIFY2(counts.first() > 0 && counts.first() <= 1000, qPrintable(QString::number(counts.first())));
    // Without a size the label counts bytes, so it follows every byte.
    if (sizeReply != QLatin1String("ok"))
        QTRY_COMPARE_WITH_TIMEOUT(counts.constLast(), qint64(1000), 5000);
    QVERIFY(finished.isEmpty());
    job.cancel();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
}

void TestFtpFetch::lateFinalReply_notTakenForSlowData_data()
{
    QTest::addColumn<QString>("sizeReply");
    QTest::newRow("size-known") << QStringLiteral("ok");
    // Nothing tells the end of the data but the closed connection.
    QTest::newRow("size-refused") << QStringLiteral("502");
}

void TestFtpFetch::lateFinalReply_notTakenForSlowData()
{
    // Every byte is in at once; the 226 takes longer than the slow time.
    QFETCH(QString, sizeReply);
    const QByteArray data = FtpTestServer::pattern(40000, 3);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("size"), sizeReply}, {QStringLiteral("final_delay"), 2.5}});
    const QString error = fetch(names::intro); // slow time 1 s, replies 10 s
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
}

void TestFtpFetch::targetCannotBeReplaced_failsAndKeepsIt()
{
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(5000, 1));
    // A folder in the way cannot be replaced by a file.
    QVERIFY(QDir().mkpath(content(names::intro)));
    writeFile(content(names::intro) + QStringLiteral("/inside"), "keep me");
    const QString error = fetch(names::intro);
    QVERIFY2(error.startsWith(QStringLiteral("No se pudo reemplazar ")), qPrintable(error));
    QCOMPARE(snapshot(content(names::intro)), (Folder{{QStringLiteral("inside"), "keep me"}}));
    QCOMPARE(snapshot(m_paths->contentFolder()), Folder{});
}

void TestFtpFetch::productTimeouts()
{
    const FetchTimeouts t;
    QCOMPARE(t.connectSeconds, 60);
    QCOMPARE(t.dataConnectionMs, 10000);
    QCOMPARE(t.replySeconds, 60);
    QCOMPARE(t.slowSeconds, 30);
    QCOMPARE(t.slowBytesPerSecond, 1024);
}

void TestFtpFetch::destroyedWhileRunning_cancelsPromptly()
{
    // Closing the program during a download must not wait for the time-outs.
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(300000, 1));
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("stall")}});
    auto job = std::make_unique<FtpFetch>();
    QSignalSpy progress(job.get(), &FtpFetch::progress);
    job->start(
        {m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), FetchTimeouts{}});
    QVERIFY(progress.wait(10000)); // data is flowing, then stalls for a minute
    QElapsedTimer clock;
    clock.start();
    job.reset();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(snapshot(m_paths->contentFolder()), Folder{});
}

void TestFtpFetch::startWhileRunning_earlierOneEndsUnheard()
{
    // The first file stalls with the product's limits; a second start on the
    // same object ends it and fetches the other file on the same thread.
    const QByteArray second = FtpTestServer::pattern(40000, 8);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(300000, 1));
    m_server->putFile(QStringLiteral("pruebas"), names::countdown, second);
    m_server->setBehaviour({{QStringLiteral("retr"), QStringLiteral("stall")}, {QStringLiteral("retr_at"), 1}});
    FtpFetch job;
    QSignalSpy progress(&job, &FtpFetch::progress);
    QSignalSpy finished(&job, &FtpFetch::finished);
    job.start(
        {m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), FetchTimeouts{}});
    QVERIFY(progress.wait(10000)); // data came, then nothing for half a minute
    const QThread *thread = job.fetchThread();
    QVERIFY(thread != nullptr);
    const qsizetype heardOfFirst = progress.size();
    job.start({m_server->settings(), QStringLiteral("/pruebas/"), names::countdown, m_paths->contentFolder(),
               testTimeouts()});
    QCOMPARE(job.fetchThread(), thread);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    const FetchResult result = finished.first().first().value<FetchResult>();
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(m_server->served(), (QStringList{names::intro, names::countdown}));
    // Only the second file was heard of once it started: the first one's
    // reports still on their way (150000 bytes had come) and its outcome,
    // all queued before the second's, were dropped. Only its file is there.
    for (qsizetype i = heardOfFirst; i < progress.size(); ++i)
        QVERIFY2(progress.at(i).first().toLongLong() <= second.size(), qPrintable(progress.at(i).first().toString()));
    QCOMPARE(progress.constLast().first().toLongLong(), qint64(second.size()));
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::countdown, second}}));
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
    t.slowSeconds = 60;
    QElapsedTimer clock;
    clock.start();
    const QString error = fetch(names::intro, t);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
    qInfo("QUIT never answered: fetch took %lld ms", elapsed);
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
}

void TestFtpFetch::noSizeFromSize_shortOrEmptyTransferFails_data()
{
    QTest::addColumn<QString>("sizeReply");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("sizeInRetrReply");
    QTest::addColumn<QString>("message");
    const QString empty = QStringLiteral("El servidor no envió ningún byte ni dijo el tamaño del archivo");
    const QString shortOf = QStringLiteral("La transferencia quedó incompleta: llegaron %1 de 200000 bytes");
    QTest::newRow("502-nothing-sent") << QStringLiteral("502") << 0 << false << empty;
    QTest::newRow("550-nothing-sent") << QStringLiteral("550") << 0 << false << empty;
    QTest::newRow("502-nothing-sent-150-states-size") << QStringLiteral("502") << 0 << true << shortOf.arg(0);
    QTest::newRow("550-50000-sent-150-states-size") << QStringLiteral("550") << 50000 << true << shortOf.arg(50000);
    QTest::newRow("junk-50000-sent-150-states-size") << QStringLiteral("junk") << 50000 << true << shortOf.arg(50000);
}

void TestFtpFetch::noSizeFromSize_shortOrEmptyTransferFails()
{
    QFETCH(QString, sizeReply);
    QFETCH(int, sent);
    QFETCH(bool, sizeInRetrReply);
    QFETCH(QString, message);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(200000, 4));
    m_server->setBehaviour({{QStringLiteral("size"), sizeReply},
                            {QStringLiteral("retr"), QStringLiteral("early_close")},
                            {QStringLiteral("part"), sent},
                            {QStringLiteral("announce"), sizeInRetrReply}});
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());

    const QString error = fetch(names::intro);
    QCOMPARE(error, message);
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
    QVERIFY(m_view->log.isEmpty());
    const QStringList t = m_fetcher->lastResult().transcript;
    QVERIFY2(t.contains(QStringLiteral("< 226 Transfer complete.")), qPrintable(t.join(QLatin1Char('\n'))));
}

void TestFtpFetch::foreignDataConnection_refused_data()
{
    QTest::addColumn<QString>("sizeReply");
    QTest::newRow("size-known") << QStringLiteral("ok");
    QTest::newRow("size-refused") << QStringLiteral("502");
}

void TestFtpFetch::foreignDataConnection_refused()
{
    QFETCH(QString, sizeReply);
    // The stranger sends as many bytes as the real file has, so only where
    // the connection comes from tells them apart.
    const QByteArray data = FtpTestServer::pattern(40000, 8);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("size"), sizeReply},
                            {QStringLiteral("foreign_data"), QStringLiteral("127.0.0.2")},
                            {QStringLiteral("foreign_size"), int(data.size())}});
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());

    const QString error = fetch(names::intro);
    QCOMPARE(error,
             QStringLiteral("Se rechazó una conexión de datos desde 127.0.0.2, que no es el servidor (127.0.0.1)"));
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
    QCOMPARE(m_server->served(), QStringList{names::intro});

    // The same server without the stranger: the file comes through.
    m_server->setBehaviour({{QStringLiteral("size"), sizeReply}});
    QCOMPARE(fetch(names::intro), QString());
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
}

void TestFtpFetch::cancel_stopsPromptlyWhateverTheStep_data()
{
    QTest::addColumn<QJsonObject>("behaviour");
    QTest::addColumn<QString>("waitFor"); // what shows the fetch reached the step
    // One byte a second: the greeting alone takes half a minute.
    QTest::newRow("slow-greeting") << QJsonObject{{QStringLiteral("slow_replies"), true}} << QString();
    QTest::newRow("waiting-for-data-connection")
        << QJsonObject{{QStringLiteral("retr"), QStringLiteral("no_connect")}} << QStringLiteral("size");
    QTest::newRow("data-at-one-byte-a-second")
        << QJsonObject{{QStringLiteral("retr"), QStringLiteral("trickle")}} << QStringLiteral("size");
    QTest::newRow("stalled-data") << QJsonObject{{QStringLiteral("retr"), QStringLiteral("stall")}}
                                  << QStringLiteral("progress");
}

void TestFtpFetch::cancel_stopsPromptlyWhateverTheStep()
{
    QFETCH(QJsonObject, behaviour);
    QFETCH(QString, waitFor);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(300000, 1));
    m_server->setBehaviour(behaviour);
    writeFile(content(names::intro), "previous intro");
    const Folder before = snapshot(m_paths->contentFolder());

    // The product's limits: only the cancel can end these fetches soon.
    FtpFetch job;
    QSignalSpy size(&job, &FtpFetch::sizeKnown);
    QSignalSpy progress(&job, &FtpFetch::progress);
    QSignalSpy finished(&job, &FtpFetch::finished);
    job.start(
        {m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), FetchTimeouts{}});
    if (waitFor == QLatin1String("size"))
        QVERIFY(size.wait(20000));
    else if (waitFor == QLatin1String("progress"))
        QVERIFY(progress.wait(20000));
    QTest::qWait(1500); // well into the step
    QVERIFY(finished.isEmpty());

    QElapsedTimer clock;
    clock.start();
    job.cancel();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    qInfo("cancelled in %lld ms", clock.elapsed());
    const FetchResult result = finished.first().first().value<FetchResult>();
    QVERIFY(!result.ok);
    QVERIFY(result.cancelled);
    QCOMPARE(result.message, QStringLiteral("Descarga cancelada"));
    QCOMPARE(snapshot(m_paths->contentFolder()), before);
}

void TestFtpFetch::everyStepBounded_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("fileExpected");
    QTest::newRow("connect-never-answered") << QStringLiteral("connect") << false;
    QTest::newRow("quit-never-answered") << QStringLiteral("quit") << true;
}

void TestFtpFetch::everyStepBounded()
{
    QFETCH(QString, step);
    QFETCH(bool, fileExpected);
    const QByteArray data = FtpTestServer::pattern(40000, 2);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    UnansweringPort unanswering;
    ContentServerSettings server = m_server->settings();
    FetchTimeouts t; // the product's limits, but for the step's own one
    if (step == QLatin1String("connect")) {
#ifndef Q_OS_UNIX
        QSKIP("Windows answers a full listening queue with a refusal: no port here stays silent");
#endif
        QVERIFY(unanswering.port() > 0);
        server.ContentServerHost = QStringLiteral("127.0.0.1:%1").arg(unanswering.port());
        t.connectSeconds = 2;
    } else {
        // QUIT is not worth waiting the reply time-out for: the file is in.
        m_server->setBehaviour({{QStringLiteral("quit"), QStringLiteral("silent")}});
    }
    FtpFetch job;
    QSignalSpy finished(&job, &FtpFetch::finished);
    QElapsedTimer clock;
    clock.start();
    job.start({server, QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), t});
    // Far less than the operating system's TCP time-out or the 60 s reply time-out.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    qInfo("%s step ended after %lld ms", qPrintable(step), clock.elapsed());
    const FetchResult result = finished.first().first().value<FetchResult>();
    QCOMPARE(result.ok, fileExpected);
    if (fileExpected)
        QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
    else
        QCOMPARE(result.message,
                 QStringLiteral("No se ha podido conectar con el servidor ") + server.ContentServerHost);
}

void TestFtpFetch::progressCrossingThreads_everyCountInOrder()
{
    // 160 blocks of 32 KiB and a few bytes.
    const qint64 size = 5 * 1024 * 1024 + 7;
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(size, 6));
    FtpFetch job;
    QList<qint64> counts;
    connect(&job, &FtpFetch::progress, this, [&counts](qint64 c) { counts << c; });
    QSignalSpy finished(&job, &FtpFetch::finished);
    job.start(
        {m_server->settings(), QStringLiteral("/pruebas/"), names::intro, m_paths->contentFolder(), testTimeouts()});
    QVERIFY(finished.wait(30000));
    const FetchResult result = finished.first().first().value<FetchResult>();
    QVERIFY(result.ok);

    // Nothing is dropped on the way, however the counts travelled: every
    // block's count, growing, and the file's size last.
    for (qsizetype i = 1; i < counts.size(); ++i)
        QVERIFY2(counts.at(i) > counts.at(i - 1),
                 qPrintable(QStringLiteral("%1 after %2").arg(counts.at(i)).arg(counts.at(i - 1))));
    for (qint64 block = 32768; block <= size; block += 32768)
        QVERIFY2(counts.contains(block), qPrintable(QStringLiteral("no count %1").arg(block)));
    QCOMPARE(counts.constLast(), size);
    // Never a queued call without a count to carry.
    QVERIFY2(result.progressCalls >= 1 && result.progressCalls <= counts.size(),
             qPrintable(QString::number(result.progressCalls)));
    qInfo("%lld counts crossed to the UI thread in %d calls for %lld blocks", qint64(counts.size()),
          result.progressCalls, size / 32768 + 1);
}

void TestFtpFetch::progressToThePanel_onlyWhatTheLabelShows()
{
    // The same file through the batches: of its counts, the panel is only
    // given those that change what it shows, at most one per percentage.
    const qint64 size = 5 * 1024 * 1024 + 7;
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(size, 6));
    QVERIFY(fetch(names::intro).isEmpty());
    QCOMPARE(m_view->barMaximum, 5 * 1024);
    QCOMPARE(m_view->labels.constLast(), QStringLiteral("100%"));
    QVERIFY2(m_view->labels.size() <= 101, qPrintable(m_view->labels.join(QLatin1Char('|'))));
    // Each label a percentage above the one before, each with its bar position.
    const QStringList blocks{QStringLiteral("100%")};
    QVERIFY2(wrongLabels(m_view->labels, blocks).isEmpty(), qPrintable(wrongLabels(m_view->labels, blocks)));
    const QStringList calls = m_view->calls;
    QCOMPARE(calls.constFirst(), QStringLiteral("max:5120"));
    QCOMPARE(calls.constLast(), QStringLiteral("log:mpg-intro01.mp4   Ok"));
    QCOMPARE(calls.size(), 2 + 2 * m_view->labels.size());
    for (qsizetype i = 1; i + 1 < calls.size(); i += 2) {
        QVERIFY2(calls.at(i).startsWith(QLatin1String("pos:")), qPrintable(calls.join(QLatin1Char('|'))));
        QCOMPARE(calls.at(i + 1), QStringLiteral("label:%1%").arg(calls.at(i).mid(4).toInt() * 100 / 5120));
    }
}

void TestFtpFetch::activeBlocked_sameFileThroughPassive_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<int>("retrs"); // RETRs the server saw
    // The RETR of the active attempt goes out before the wait for the
    // server's connection; a refused PORT stops curl before it.
    QTest::newRow("no-connection-back") << QStringLiteral("no_connect") << 2;
    QTest::newRow("port-refused") << QStringLiteral("refuse") << 1;
}

void TestFtpFetch::activeBlocked_sameFileThroughPassive()
{
    QFETCH(QString, active);
    QFETCH(int, retrs);
    const QByteArray data = FtpTestServer::pattern(150000, 4);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("active"), active}});
    writeFile(content(names::intro), "previous intro");
    FetchTimeouts t = testTimeouts();
    // Were the product's wait taken, the fetch would fail on its reply time.
    t.dataConnectionMs = 60000;
    t.activeProbeMs = 1000;

    const QString error = fetch(names::intro, t);
    const QStringList transcript = m_fetcher->lastResult().transcript;
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + transcript.join(QLatin1Char('\n'))));
    // The previous copy was replaced whole; nothing half-written is left.
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
    QCOMPARE(m_view->log, (QStringList{passiveFallbackNotice(), QStringLiteral("mpg-intro01.mp4   Ok (modo pasivo)")}));
    QCOMPARE(m_server->served().size(), retrs);
    QVERIFY(transcript.join(QLatin1Char('\n')).contains(QStringLiteral("> PORT 127,0,0,1,")));
    QVERIFY(transcript.join(QLatin1Char('\n')).contains(QStringLiteral("> EPSV")));
    // One size for the file, though it was asked twice.
    QCOMPARE(m_view->calls.filter(QStringLiteral("max:")).size(), 1);
    QCOMPARE(m_view->labels.constLast(), QStringLiteral("100%"));
}

void TestFtpFetch::modeSetting_decidesTheDataConnection_data()
{
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QString>("active"); // the server's behaviour for PORT
    QTest::addColumn<QString>("error");  // empty: fetched
    QTest::addColumn<QString>("sent");   // the data command that went out
    QTest::addColumn<QString>("notSent");
    QTest::newRow("activo") << TransferMode::Active << QStringLiteral("ok") << QString() << QStringLiteral("> PORT ")
                            << QStringLiteral("> EPSV");
    QTest::newRow("activo-port-refused") << TransferMode::Active << QStringLiteral("refuse")
                                         << QStringLiteral("El servidor respondió: «500 Command PORT not understood.»")
                                         << QStringLiteral("> PORT ") << QStringLiteral("> EPSV");
    QTest::newRow("pasivo") << TransferMode::Passive << QStringLiteral("ok") << QString() << QStringLiteral("> EPSV")
                            << QStringLiteral("> PORT ");
    QTest::newRow("pasivo-active-blocked") << TransferMode::Passive << QStringLiteral("no_connect") << QString()
                                           << QStringLiteral("> EPSV") << QStringLiteral("> PORT ");
    QTest::newRow("auto") << TransferMode::Auto << QStringLiteral("ok") << QString() << QStringLiteral("> PORT ")
                          << QStringLiteral("> EPSV");
}

void TestFtpFetch::modeSetting_decidesTheDataConnection()
{
    QFETCH(TransferMode, mode);
    QFETCH(QString, active);
    QFETCH(QString, error);
    QFETCH(QString, sent);
    QFETCH(QString, notSent);
    const QByteArray data = FtpTestServer::pattern(70000, 5);
    m_server->putFile(QStringLiteral("pruebas"), names::countdown, data);
    m_server->setBehaviour({{QStringLiteral("active"), active}});
    m_mode = mode;

    QCOMPARE(fetch(names::countdown), error);
    const QString transcript = m_fetcher->lastResult().transcript.join(QLatin1Char('\n'));
    QVERIFY2(transcript.contains(sent) && !transcript.contains(notSent), qPrintable(transcript));
    if (error.isEmpty()) {
        QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::countdown, data}}));
        const QString suffix = mode == TransferMode::Passive ? QStringLiteral(" (modo pasivo)") : QString();
        QCOMPARE(m_view->log, QStringList{QStringLiteral("mpg-timer00.mp4   Ok") + suffix});
    } else {
        QCOMPARE(snapshot(m_paths->contentFolder()), Folder());
        QVERIFY(m_view->log.isEmpty());
    }
}

void TestFtpFetch::fallback_rememberedPerServer_nextFetchStartsPassive()
{
    // As the program loads them: from Config/Servidor.ini beside Config/ModoFTP.txt.
    QVERIFY(QDir(m_base->path()).mkpath(QStringLiteral("Config")));
    m_settingsFile = m_paths->serverSettings();
    const QString memory = QDir(m_base->path()).filePath(QStringLiteral("Config/ModoFTP.txt"));
    writeFile(memory, "ftp.example.org:21 activo\r\n");
    m_server->putFile(QStringLiteral("pruebas"), names::intro, FtpTestServer::pattern(5000, 1));
    m_server->putFile(QStringLiteral("pruebas"), names::countdown, FtpTestServer::pattern(6000, 2));
    m_server->setBehaviour({{QStringLiteral("active"), QStringLiteral("no_connect")}});
    FetchTimeouts t = testTimeouts();
    t.dataConnectionMs = 60000;
    t.activeProbeMs = 1000;

    QCOMPARE(fetch(names::intro, t), QString());
    QFile file(memory);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray remembered = file.readAll();
    // Every other server's line stays; no user or password goes there.
    QCOMPARE(remembered, "ftp.example.org:21 activo\r\n127.0.0.1:" + QByteArray::number(m_server->port()) + " pasivo");
    QCOMPARE(m_server->served(), (QStringList{names::intro, names::intro}));

    // A new fetcher, as the program makes for every file: no wait for the
    // connection back, no notice, and the file through passive mode.
    m_view->log.clear();
    QCOMPARE(fetch(names::countdown, t), QString());
    QCOMPARE(m_server->served(), (QStringList{names::intro, names::intro, names::countdown}));
    QVERIFY(!m_fetcher->lastResult().transcript.join(QLatin1Char('\n')).contains(QStringLiteral("> PORT")));
    QCOMPARE(m_view->log, QStringList{QStringLiteral("mpg-timer00.mp4   Ok (modo pasivo)")});
}

void TestFtpFetch::rememberedInConfig_firstFetchStartsPassive()
{
    // Written by an earlier run of the program: this run has learnt nothing.
    QVERIFY(QDir(m_base->path()).mkpath(QStringLiteral("Config")));
    m_settingsFile = m_paths->serverSettings();
    writeFile(QDir(m_base->path()).filePath(QStringLiteral("Config/ModoFTP.txt")),
              "127.0.0.1:" + QByteArray::number(m_server->port() + 1)
                  + " activo\r\n127.0.0.1:" + QByteArray::number(m_server->port()) + " pasivo");
    const QByteArray data = FtpTestServer::pattern(8000, 3);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_server->setBehaviour({{QStringLiteral("active"), QStringLiteral("no_connect")}});

    QCOMPARE(fetch(names::intro), QString());
    QCOMPARE(m_server->served(), QStringList{names::intro});
    QVERIFY(!m_fetcher->lastResult().transcript.join(QLatin1Char('\n')).contains(QStringLiteral("> PORT")));
    QCOMPARE(m_view->log, QStringList{QStringLiteral("mpg-intro01.mp4   Ok (modo pasivo)")});
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
}

void TestFtpFetch::ipv6Server_bothModes_data()
{
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QString>("sent");
    QTest::newRow("activo") << TransferMode::Active << QStringLiteral("> EPRT |2|::1|");
    QTest::newRow("pasivo") << TransferMode::Passive << QStringLiteral("> EPSV");
    QTest::newRow("auto") << TransferMode::Auto << QStringLiteral("> EPRT |2|::1|");
}

void TestFtpFetch::ipv6Server_bothModes()
{
    QFETCH(TransferMode, mode);
    QFETCH(QString, sent);
    m_server = std::make_unique<FtpTestServer>(QStringLiteral("::1"));
    QString why;
    QVERIFY2(m_server->start(&why), qPrintable(why));
    QVERIFY(m_server->hostSetting().startsWith(QLatin1String("[::1]:")));
    const QByteArray data = FtpTestServer::pattern(90000, 6);
    m_server->putFile(QStringLiteral("pruebas"), names::intro, data);
    m_mode = mode;

    const QString error = fetch(names::intro);
    const QString transcript = m_fetcher->lastResult().transcript.join(QLatin1Char('\n'));
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + transcript));
    QVERIFY2(transcript.contains(sent), qPrintable(transcript));
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::intro, data}}));
    QCOMPARE(m_server->served(), QStringList{names::intro});
}

void TestFtpFetch::tls_usedWhenTheServerOffersIt_data()
{
    QTest::addColumn<bool>("serverOffersTls"); // with a certificate of the CA the test trusts
    QTest::addColumn<bool>("cifrado");         // false: Cifrado=no
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QString>("active"); // the server's behaviour for PORT
    QTest::addColumn<bool>("authSent");
    QTest::addColumn<bool>("controlProtected");
    QTest::addColumn<bool>("dataProtected");
    QTest::addColumn<QStringList>("log");
    const QString ok = QStringLiteral("mpg-timer00.mp4   Ok");
    const QString passiveOk = ok + QStringLiteral(" (modo pasivo)");
    QTest::newRow("tls-auto") << true << true << TransferMode::Auto << QStringLiteral("ok") << true << true << true
                              << QStringList{encryptedPassiveNotice(), passiveOk};
    QTest::newRow("tls-auto-active-blocked")
        << true << true << TransferMode::Auto << QStringLiteral("no_connect") << true << true << true
        << QStringList{encryptedPassiveNotice(), passiveOk};
    QTest::newRow("tls-pasivo") << true << true << TransferMode::Passive << QStringLiteral("ok") << true << true << true
                                << QStringList{passiveOk};
    QTest::newRow("tls-activo") << true << true << TransferMode::Active << QStringLiteral("ok") << true << true << false
                                << QStringList{activeInClearNotice(), ok};
    QTest::newRow("tls-offered-cifrado-no")
        << true << false << TransferMode::Auto << QStringLiteral("ok") << false << false << false << QStringList{ok};
    // Asked, refused, and used as today.
    QTest::newRow("plain-server") << false << true << TransferMode::Auto << QStringLiteral("ok") << true << false
                                  << false << QStringList{ok};
}

void TestFtpFetch::tls_usedWhenTheServerOffersIt()
{
    QFETCH(bool, serverOffersTls);
    QFETCH(bool, cifrado);
    QFETCH(TransferMode, mode);
    QFETCH(QString, active);
    QFETCH(bool, authSent);
    QFETCH(bool, controlProtected);
    QFETCH(bool, dataProtected);
    QFETCH(QStringList, log);
    TestCertificates certificates;
    QString why;
    QVERIFY2(certificates.makeCa(&why) && certificates.makeServer(QStringLiteral("server"), true, &why),
             qPrintable(why));
    if (serverOffersTls) {
        m_server = std::make_unique<FtpTestServer>();
        m_server->useTls(certificates.server(QStringLiteral("server")).certificate,
                         certificates.server(QStringLiteral("server")).key);
        QVERIFY2(m_server->start(&why), qPrintable(why));
    }
    qputenv(kCaFileVariable, QFile::encodeName(certificates.ca().certificate));
    const QByteArray data = FtpTestServer::pattern(70000, 9);
    m_server->putFile(QStringLiteral("pruebas"), names::countdown, data);
    m_server->setBehaviour({{QStringLiteral("active"), active}});
    m_mode = mode;
    m_encryption = cifrado;

    QCOMPARE(fetch(names::countdown), QString());
    QCOMPARE(snapshot(m_paths->contentFolder()), (Folder{{names::countdown, data}}));
    QCOMPARE(m_view->log, log);
    QCOMPARE(m_fetcher->lastResult().encrypted, controlProtected);
    // What the server itself received: AUTH TLS before the login, PROT P
    // before the data connection, which is then protected too.
    const QStringList commands = m_server->commands();
    const QString all = commands.join(QLatin1Char('|'));
    QCOMPARE(commands.contains(QStringLiteral("AUTH TLS")), authSent);
    if (authSent)
        QVERIFY2(commands.indexOf(QStringLiteral("AUTH TLS")) < commands.indexOf(QStringLiteral("USER demo")),
                 qPrintable(all));
    QCOMPARE(commands.contains(QStringLiteral("PROT P")), dataProtected);
    // The data connection that carried the file is the last one.
    const QStringList connections = commands.filter(QRegularExpression(QStringLiteral("^DATA ")));
    QVERIFY2(!connections.isEmpty(), qPrintable(all));
    QCOMPARE(connections.constLast(), dataProtected ? QStringLiteral("DATA TLS") : QStringLiteral("DATA CLEAR"));
    QVERIFY2(!all.contains(FtpTestServer::password()), qPrintable(all));
}

QTEST_GUILESS_MAIN(TestFtpFetch)
#include "tst_ftpfetch.moc"
