#include "app/contentpaths.h"
#include "app/error.h"
#include "download/batches.h"
#include "download/ftpfetch.h"
#include "ftptestserver.h"
#include "recordingview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using namespace vorka;

namespace {

// Stands in for the FTP client in the logic tests: "fetches" by writing the
// file, reports a size and one block, and fails on request.
class FakeFetcher : public FileFetcher
{
public:
    explicit FakeFetcher(QString contentFolder)
        : m_folder(std::move(contentFolder))
    {}

    QStringList fetched; // "directory name", in call order
    int failAtCall = 0;  // 1-based; 0 never
    std::function<void()> duringFetch;
    int cancels = 0;
    int batchesOver = 0;
    bool ignoresCancel = false; // as a fetch does once its file is complete

    void batchOver() override { ++batchesOver; }

    void cancel() override
    {
        ++cancels;
        m_cancelled = !ignoresCancel;
    }

    void fetch(const QString &directory, const QString &name, FetchObserver &observer) override
    {
        fetched << directory + QLatin1Char(' ') + name;
        m_cancelled = false;
        if (duringFetch)
            duringFetch();
        // A cancel while the file is in hand drops it, as the real fetch does.
        if (m_cancelled)
            throw FetchError(QStringLiteral("Descarga cancelada"), QString(), true);
        if (fetched.size() == failAtCall)
            throw Error(QStringLiteral("550 failure requested"));
        observer.sizeKnown(2048);
        observer.FTPWork(2048);
        QFile f(QDir(m_folder).filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("fetched " + name.toUtf8());
    }

private:
    QString m_folder;
    bool m_cancelled = false;
};

QStringList fullSet()
{
    QStringList all = DownloadBatches::fullSetMissingOnly();
    all << names::titles;
    return all;
}

QStringList prefixed(const QString &directory, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << directory + QLatin1Char(' ') + n;
    return out;
}

} // namespace

class TestBatches : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fullSet_order();
    void markerPresent_nothingAskedNothingFetched();
    void markerMissing_declined_nothingFetched_askedAgainLater();
    void base_refetchesPresentFiles_markerLast();
    void full_everythingPresent_onlyTitles();
    void full_onlyPrueba05Missing();
    void full_neverFetchesTheMarker();
    void full_failureAtThirdMissing_keepsFirstTwo_nothingLater();
    void full_barBackToZero_labelClearedAndFileNamedPerFile();
    void leftoverPartialFiles_removed_neverCountedAsPresent();
    void noSecondBatchWhileOneRuns();
    void cancel_dropsFileInHand_keepsFetched_rebuildsPlaylist_data();
    void cancel_dropsFileInHand_keepsFetched_rebuildsPlaylist();
    void cancel_whenIdle_doesNothing();
    void failureLine_data();
    void failureLine();
    void batchOver_toldHoweverTheBatchEnds_data();
    void batchOver_toldHoweverTheBatchEnds();

    void realServer_baseDownload();
    void realServer_fullDownload_failureThenResume();
    void realServer_unreachable_silentRecovery();
    void realServer_activeBlocked_wholeBatchThroughPassive_data();
    void realServer_activeBlocked_wholeBatchThroughPassive();
    void realServer_filesOfABatchShareOneFetchThread();
    void realServer_cancelDuringSecondFile_endsTheBatch();

private:
    void present(const QStringList &names);
    QStringList missing(const QStringList &names) const;

    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<ContentPaths> m_paths;
    std::unique_ptr<RecordingView> m_view;
    std::unique_ptr<FakeFetcher> m_fake;
};

void TestBatches::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    m_paths = std::make_unique<ContentPaths>(m_base->path());
    m_paths->ensureContentFolder();
    m_view = std::make_unique<RecordingView>();
    m_fake = std::make_unique<FakeFetcher>(m_paths->contentFolder());
}

void TestBatches::cleanup()
{
    m_fake.reset();
    m_view.reset();
    m_paths.reset();
    m_base.reset();
}

void TestBatches::present(const QStringList &names)
{
    for (const QString &n : names) {
        QFile f(m_paths->content(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("present " + n.toUtf8());
    }
}

QStringList TestBatches::missing(const QStringList &names) const
{
    QStringList out;
    for (const QString &n : names) {
        if (!QFileInfo::exists(m_paths->content(n)))
            out << n;
    }
    return out;
}

void TestBatches::fullSet_order()
{
    QCOMPARE(fullSet(), (QStringList{QStringLiteral("mpg-win01.mp3"), QStringLiteral("mpg-fail01.mp3"),
                                     QStringLiteral("mpg-fail02.mp3"), QStringLiteral("mpg-fail03.mp3"),
                                     QStringLiteral("mpg-prueba01.mp4"), QStringLiteral("mpg-prueba02.mp4"),
                                     QStringLiteral("mpg-prueba03.mp4"), QStringLiteral("mpg-prueba04.mp4"),
                                     QStringLiteral("mpg-prueba05.mp4"), QStringLiteral("mpg-prueba06.mp4"),
                                     QStringLiteral("mpg-prueba07.mp4"), QStringLiteral("mpg-prueba08.mp4"),
                                     QStringLiteral("mpg-prueba09.mp4"), QStringLiteral("mpg-prueba10.mp4"),
                                     QStringLiteral("mpg-intro01.mp4"), QStringLiteral("mpg-timer00.mp4"),
                                     QStringLiteral("pruebas.txt")}));
    QCOMPARE(DownloadBatches::baseSet(),
             (QStringList{QStringLiteral("mpg-intro01.mp4"), QStringLiteral("mpg-timer00.mp4"),
                          QStringLiteral("mpg-intro00.mp4")}));
}

void TestBatches::markerPresent_nothingAskedNothingFetched()
{
    present({names::marker});
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(!batches.baseDownloadNeeded());
    bool asked = false;
    QVERIFY(!batches.offerBaseDownload([&asked] {
        asked = true;
        return true;
    }));
    QVERIFY(!asked);
    QVERIFY(m_fake->fetched.isEmpty());
    QVERIFY(m_view->calls.isEmpty());
}

void TestBatches::markerMissing_declined_nothingFetched_askedAgainLater()
{
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    int asked = 0;
    QVERIFY(!batches.offerBaseDownload([&asked] {
        ++asked;
        return false;
    }));
    QCOMPARE(asked, 1);
    QVERIFY(m_fake->fetched.isEmpty());
    QVERIFY(m_view->calls.isEmpty());
    // The next start offers it again.
    DownloadBatches nextStart(*m_paths, *m_view, *m_fake);
    QVERIFY(nextStart.baseDownloadNeeded());
}

void TestBatches::base_refetchesPresentFiles_markerLast()
{
    present({names::intro, names::countdown});
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(batches.offerBaseDownload([] { return true; }));
    QCOMPARE(m_fake->fetched, prefixed(QStringLiteral("/pruebas/"), DownloadBatches::baseSet()));
    const QStringList perFile{QStringLiteral("max:2"), QStringLiteral("pos:2"), QStringLiteral("label:100%")};
    QStringList expected{QStringLiteral("hideCover"), QStringLiteral("label:"),
                         QStringLiteral("file:"),     QStringLiteral("showDownloadPanel"),
                         QStringLiteral("clearLog"),  QStringLiteral("log:Descargando archivo..."),
                         QStringLiteral("busy:1")};
    int number = 0;
    for (const QString &n : DownloadBatches::baseSet()) {
        expected << QStringLiteral("label:") << QStringLiteral("file:%1 (%2 de 3)").arg(n).arg(++number) << perFile
                 << QStringLiteral("log:") + n + QStringLiteral("   Ok") << QStringLiteral("pos:0");
    }
    expected << QStringLiteral("busy:0") << QStringLiteral("hideDownloadPanel") << QStringLiteral("rebuildPlaylist")
             << QStringLiteral("showCover");
    QCOMPARE(m_view->calls, expected);
    QVERIFY(!batches.baseDownloadNeeded());
    QFile intro(m_paths->content(names::intro));
    QVERIFY(intro.open(QIODevice::ReadOnly));
    QCOMPARE(intro.readAll(), QByteArray("fetched mpg-intro01.mp4"));
}

void TestBatches::full_everythingPresent_onlyTitles()
{
    present(DownloadBatches::fullSetMissingOnly());
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_fake->fetched, QStringList{QStringLiteral("/premiumm/ pruebas.txt")});
    QCOMPARE(m_view->log, (QStringList{QStringLiteral("Descargando archivos..."), QStringLiteral("pruebas.txt   Ok")}));
    QCOMPARE(m_view->playlistRebuilds, 1);
    QVERIFY(m_view->coverShown && !m_view->panelShown && !m_view->busy);
}

void TestBatches::full_onlyPrueba05Missing()
{
    QStringList all = DownloadBatches::fullSetMissingOnly();
    all.removeOne(names::challenge(5));
    present(all);
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_fake->fetched,
             (QStringList{QStringLiteral("/premiumm/ mpg-prueba05.mp4"), QStringLiteral("/premiumm/ pruebas.txt")}));
    QCOMPARE(m_view->log, (QStringList{QStringLiteral("Descargando archivos..."),
                                       QStringLiteral("mpg-prueba05.mp4   Ok"), QStringLiteral("pruebas.txt   Ok")}));
}

void TestBatches::full_neverFetchesTheMarker()
{
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_fake->fetched, prefixed(QStringLiteral("/premiumm/"), fullSet()));
    QVERIFY(batches.baseDownloadNeeded());
}

void TestBatches::full_failureAtThirdMissing_keepsFirstTwo_nothingLater()
{
    present({names::win, names::fail(2), names::challenge(1)});
    m_fake->failAtCall = 3;
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(!batches.runFullDownload());
    QCOMPARE(m_fake->fetched,
             (QStringList{QStringLiteral("/premiumm/ mpg-fail01.mp3"), QStringLiteral("/premiumm/ mpg-fail03.mp3"),
                          QStringLiteral("/premiumm/ mpg-prueba02.mp4")}));
    QVERIFY(QFileInfo::exists(m_paths->content(names::fail(1))));
    QVERIFY(QFileInfo::exists(m_paths->content(names::fail(3))));
    QVERIFY(!QFileInfo::exists(m_paths->content(names::challenge(2))));
    QCOMPARE(m_view->playlistRebuilds, 0);
    // No box: the reason in the log, the cover back, and the panel left up
    // with the reason until the next batch.
    QCOMPARE(m_view->calls.mid(m_view->calls.size() - 4),
             (QStringList{QStringLiteral("busy:0"),
                          QStringLiteral("log:Error al descargar mpg-prueba02.mp4. 550 failure requested."),
                          QStringLiteral("showCover"), QStringLiteral("keepPanel")}));
    QVERIFY(m_view->coverShown && m_view->panelShown && !m_view->busy);

    // The next full download fetches only what is still missing.
    const QStringList stillMissing = missing(DownloadBatches::fullSetMissingOnly());
    QCOMPARE(stillMissing.first(), names::challenge(2));
    m_fake->fetched.clear();
    m_fake->failAtCall = 0;
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_fake->fetched, prefixed(QStringLiteral("/premiumm/"), stillMissing + QStringList{names::titles}));
    QCOMPARE(m_view->playlistRebuilds, 1);
}

void TestBatches::full_barBackToZero_labelClearedAndFileNamedPerFile()
{
    QStringList have = DownloadBatches::fullSetMissingOnly();
    have.removeOne(names::fail(2));
    have.removeOne(names::challenge(9));
    present(have);
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_view->calls.count(QStringLiteral("pos:0")), 17);
    // The label starts empty with the batch and with every file; the panel
    // names each file with its place among those fetched.
    QCOMPARE(m_view->labels, (QStringList{QString(), QString(), QStringLiteral("100%"), QString(),
                                          QStringLiteral("100%"), QString(), QStringLiteral("100%")}));
    QStringList files;
    for (const QString &call : std::as_const(m_view->calls)) {
        if (call.startsWith(QLatin1String("file:")))
            files << call.mid(5);
    }
    QCOMPARE(files, (QStringList{QString(), QStringLiteral("mpg-fail02.mp3 (1 de 3)"),
                                 QStringLiteral("mpg-prueba09.mp4 (2 de 3)"), QStringLiteral("pruebas.txt (3 de 3)")}));

    // The next batch clears what the last one left, before anything arrives.
    m_view->calls.clear();
    m_view->labels.clear();
    m_fake->failAtCall = 4; // the titles, the one file left to fetch
    QVERIFY(!batches.runFullDownload());
    QCOMPARE(m_view->labels, (QStringList{QString(), QString()}));
    QCOMPARE(m_view->label, QString());
    QVERIFY(m_view->calls.indexOf(QStringLiteral("label:"))
            < m_view->calls.indexOf(QStringLiteral("showDownloadPanel")));
}

void TestBatches::leftoverPartialFiles_removed_neverCountedAsPresent()
{
    QStringList all = DownloadBatches::fullSetMissingOnly();
    all.removeOne(names::win);
    present(all);
    const QString part = partialDownloadPath(m_paths->contentFolder(), names::win);
    QVERIFY(QFileInfo(part).fileName().startsWith(QLatin1Char('.')));
    {
        QFile f(part);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a file from a crash");
    }
    QFile other(m_paths->content(QStringLiteral("notes.part")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    m_fake->duringFetch = [&part] { QVERIFY(!QFileInfo::exists(part)); };
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_fake->fetched,
             (QStringList{QStringLiteral("/premiumm/ mpg-win01.mp3"), QStringLiteral("/premiumm/ pruebas.txt")}));
    QVERIFY(!QFileInfo::exists(part));
    QVERIFY(QFileInfo::exists(m_paths->content(QStringLiteral("notes.part")))); // not ours: kept
}

void TestBatches::noSecondBatchWhileOneRuns()
{
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    bool nestedResult = true;
    m_fake->duringFetch = [&] {
        if (m_fake->fetched.size() == 1)
            nestedResult = batches.runFullDownload() || batches.runBaseDownload();
    };
    QVERIFY(batches.runBaseDownload());
    QVERIFY(!nestedResult);
    QCOMPARE(m_fake->fetched, prefixed(QStringLiteral("/pruebas/"), DownloadBatches::baseSet()));
}

void TestBatches::cancel_dropsFileInHand_keepsFetched_rebuildsPlaylist_data()
{
    QTest::addColumn<bool>("fetcherStops");
    // The real fetch stops the file in hand; a cancel that comes as a file
    // completes still ends the batch before the next one.
    QTest::newRow("during-a-file") << true;
    QTest::newRow("as-a-file-completes") << false;
}

void TestBatches::cancel_dropsFileInHand_keepsFetched_rebuildsPlaylist()
{
    QFETCH(bool, fetcherStops);
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    m_fake->ignoresCancel = !fetcherStops;
    m_fake->duringFetch = [&] {
        if (m_fake->fetched.size() == 2)
            batches.cancel();
    };
    QVERIFY(!batches.runBaseDownload());
    QCOMPARE(m_fake->fetched.size(), 2);
    QCOMPARE(m_fake->cancels, 1);
    QVERIFY(QFileInfo::exists(m_paths->content(names::intro)));
    QCOMPARE(QFileInfo::exists(m_paths->content(names::countdown)), !fetcherStops);
    QVERIFY(!QFileInfo::exists(m_paths->content(names::marker)));
    // As after any batch: the playlist rebuilt, the cover back, no reason to read.
    QCOMPARE(m_view->calls.mid(m_view->calls.size() - 4),
             (QStringList{QStringLiteral("busy:0"), QStringLiteral("hideDownloadPanel"),
                          QStringLiteral("rebuildPlaylist"), QStringLiteral("showCover")}));
    QVERIFY(!m_view->calls.contains(QStringLiteral("keepPanel")));
    QVERIFY(!batches.isRunning());

    // The next batch runs whole.
    m_fake->duringFetch = nullptr;
    m_fake->fetched.clear();
    QVERIFY(batches.runBaseDownload());
    QCOMPARE(m_fake->fetched.size(), 3);
}

void TestBatches::cancel_whenIdle_doesNothing()
{
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    batches.cancel();
    QCOMPARE(m_fake->cancels, 0);
    QVERIFY(batches.runFullDownload());
    QCOMPARE(m_fake->fetched.size(), 17);
}

void TestBatches::failureLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("line");
    // A full stop ends the line unless the sentence has ended already, also
    // inside the closing quote or parenthesis of a server's reply.
    QTest::newRow("login-refused-reply-quoted")
        << QStringLiteral("No se ha podido conectar con el servidor ftp.example.org")
        << QStringLiteral("no se aceptó el usuario o la contraseña; el servidor respondió: «530 Login incorrect.»")
        << QStringLiteral("Error al descargar mpg-intro01.mp4. No se ha podido conectar con el servidor "
                          "ftp.example.org: no se aceptó el usuario o la contraseña; el servidor respondió: "
                          "«530 Login incorrect.»");
    QTest::newRow("reply-in-parentheses-ends-with-stop")
        << QStringLiteral("Error de FTP") << QStringLiteral("algo falló (550 Gone.)")
        << QStringLiteral("Error al descargar mpg-intro01.mp4. Error de FTP: algo falló (550 Gone.)");
    QTest::newRow("reply-quoted-without-stop")
        << QStringLiteral("No se pudo obtener el archivo; el servidor respondió: «550 gone»") << QString()
        << QStringLiteral("Error al descargar mpg-intro01.mp4. No se pudo obtener el archivo; el servidor respondió: "
                          "«550 gone».");
    QTest::newRow("no-host-set") << QStringLiteral("No se ha podido conectar con el servidor ")
                                 << QStringLiteral("falta el archivo de configuración C:/VORKA/Config/Servidor.ini")
                                 << QStringLiteral(
                                        "Error al descargar mpg-intro01.mp4. No se ha podido conectar con el "
                                        "servidor: falta el archivo de configuración C:/VORKA/Config/Servidor.ini.");
    QTest::newRow("server-reply-on-two-lines")
        << QStringLiteral("No se pudo obtener el archivo; el servidor respondió: «550 gone\r\nreally.»") << QString()
        << QStringLiteral("Error al descargar mpg-intro01.mp4. No se pudo obtener el archivo; el servidor respondió: "
                          "«550 gone  really.»");
}

void TestBatches::failureLine()
{
    QFETCH(QString, message);
    QFETCH(QString, detail);
    QFETCH(QString, line);
    QCOMPARE(DownloadBatches::failureLine(names::intro, message, detail), line);
}

void TestBatches::realServer_baseDownload()
{
    FtpTestServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    QMap<QString, QByteArray> data;
    int seed = 0;
    for (const QString &n : DownloadBatches::baseSet()) {
        data[n] = FtpTestServer::pattern(40000 + 1000 * seed, seed);
        server.putFile(QStringLiteral("pruebas"), n, data[n]);
        ++seed;
    }
    present({names::intro});
    FtpFileFetcher fetcher(server.settings(), m_paths->contentFolder());
    DownloadBatches batches(*m_paths, *m_view, fetcher);
    QVERIFY(batches.offerBaseDownload([] { return true; }));
    QCOMPARE(server.served(), DownloadBatches::baseSet());
    for (const QString &n : DownloadBatches::baseSet()) {
        QFile f(m_paths->content(n));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data[n]);
    }
    QCOMPARE(m_view->log,
             (QStringList{QStringLiteral("Descargando archivo..."), QStringLiteral("mpg-intro01.mp4   Ok"),
                          QStringLiteral("mpg-timer00.mp4   Ok"), QStringLiteral("mpg-intro00.mp4   Ok")}));
    QCOMPARE(m_view->playlistRebuilds, 1);
    QVERIFY(!batches.baseDownloadNeeded());
}

void TestBatches::realServer_fullDownload_failureThenResume()
{
    FtpTestServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    QMap<QString, QByteArray> data;
    int seed = 100;
    for (const QString &n : fullSet()) {
        data[n] = FtpTestServer::pattern(n == names::titles ? 317 : 3000 + seed, seed);
        server.putFile(QStringLiteral("premiumm"), n, data[n]);
        ++seed;
    }
    QStringList have = DownloadBatches::fullSetMissingOnly();
    for (const QString &gone : {names::fail(1), names::challenge(3), names::challenge(7), names::countdown})
        have.removeOne(gone);
    present(have);
    present({names::titles});
    // The server refuses the third file asked for.
    server.setBehaviour({{QStringLiteral("fail_at"), 3}});
    FetchTimeouts t;
    t.dataConnectionMs = 2000;
    FtpFileFetcher fetcher(server.settings(), m_paths->contentFolder(), t);
    DownloadBatches batches(*m_paths, *m_view, fetcher);
    QVERIFY(!batches.runFullDownload());
    QCOMPARE(server.served(), (QStringList{names::fail(1), names::challenge(3), names::challenge(7)}));
    QCOMPARE(missing(fullSet()), (QStringList{names::challenge(7), names::countdown}));
    QVERIFY(!QFileInfo::exists(partialDownloadPath(m_paths->contentFolder(), names::challenge(7))));
    QCOMPARE(m_view->playlistRebuilds, 0);
    QVERIFY(m_view->coverShown && m_view->panelShown && !m_view->busy);

    server.setBehaviour({});
    QVERIFY(batches.runFullDownload());
    QCOMPARE(server.served().mid(3), (QStringList{names::challenge(7), names::countdown, names::titles}));
    for (const QString &n :
         {names::fail(1), names::challenge(3), names::challenge(7), names::countdown, names::titles}) {
        QFile f(m_paths->content(n));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data[n]);
    }
    QCOMPARE(m_view->log,
             (QStringList{QStringLiteral("Descargando archivos..."), QStringLiteral("mpg-prueba07.mp4   Ok"),
                          QStringLiteral("mpg-timer00.mp4   Ok"), QStringLiteral("pruebas.txt   Ok")}));
    QCOMPARE(m_view->label, QStringLiteral("317 bytes"));
    QCOMPARE(m_view->playlistRebuilds, 1);
}

void TestBatches::realServer_unreachable_silentRecovery()
{
    FtpTestServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    const ContentServerSettings settings = server.settings();
    server.stop();
    FtpFileFetcher fetcher(settings, m_paths->contentFolder());
    DownloadBatches batches(*m_paths, *m_view, fetcher);
    QVERIFY(!batches.offerBaseDownload([] { return true; }));
    QCOMPARE(fetcher.lastResult().message,
             QStringLiteral("No se ha podido conectar con el servidor ") + settings.ContentServerHost);
    QCOMPARE(m_view->calls, (QStringList{QStringLiteral("hideCover"), QStringLiteral("label:"), QStringLiteral("file:"),
                                         QStringLiteral("showDownloadPanel"), QStringLiteral("clearLog"),
                                         QStringLiteral("log:Descargando archivo..."), QStringLiteral("busy:1"),
                                         QStringLiteral("label:"), QStringLiteral("file:mpg-intro01.mp4 (1 de 3)"),
                                         QStringLiteral("busy:0"),
                                         QStringLiteral("log:Error al descargar mpg-intro01.mp4. "
                                                        "No se ha podido conectar con el servidor %1: nada atiende en "
                                                        "el puerto %2 o la red no llega al servidor.")
                                             .arg(settings.ContentServerHost)
                                             .arg(settings.port()),
                                         QStringLiteral("showCover"), QStringLiteral("keepPanel")}));
    QVERIFY(QDir(m_paths->contentFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(batches.baseDownloadNeeded());
}

void TestBatches::realServer_activeBlocked_wholeBatchThroughPassive_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("served");
    // The first file's active RETR goes out before the wait for the
    // connection back; after it, every file is asked for once, in passive mode.
    QTest::newRow("no-connection-back") << QStringLiteral("no_connect")
                                        << (QStringList{names::intro} + DownloadBatches::baseSet());
    QTest::newRow("port-refused") << QStringLiteral("refuse") << DownloadBatches::baseSet();
}

void TestBatches::realServer_activeBlocked_wholeBatchThroughPassive()
{
    QFETCH(QString, active);
    QFETCH(QStringList, served);
    FtpTestServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    QMap<QString, QByteArray> data;
    int seed = 40;
    for (const QString &n : DownloadBatches::baseSet()) {
        data[n] = FtpTestServer::pattern(30000 + 1000 * seed, seed);
        server.putFile(QStringLiteral("pruebas"), n, data[n]);
        ++seed;
    }
    server.setBehaviour({{QStringLiteral("active"), active}});
    FetchTimeouts t;
    t.activeProbeMs = 1000;
    FtpFileFetcher fetcher(server.settings(), m_paths->contentFolder(), t);
    DownloadBatches batches(*m_paths, *m_view, fetcher);
    QVERIFY(batches.runBaseDownload());
    QCOMPARE(server.served(), served);
    for (const QString &n : DownloadBatches::baseSet()) {
        QFile f(m_paths->content(n));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data[n]);
    }
    QCOMPARE(QDir(m_paths->contentFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    QCOMPARE(m_view->log, (QStringList{QStringLiteral("Descargando archivo..."), passiveFallbackNotice(),
                                       QStringLiteral("mpg-intro01.mp4   Ok (modo pasivo)"),
                                       QStringLiteral("mpg-timer00.mp4   Ok (modo pasivo)"),
                                       QStringLiteral("mpg-intro00.mp4   Ok (modo pasivo)")}));
    QCOMPARE(m_view->playlistRebuilds, 1);
}

void TestBatches::batchOver_toldHoweverTheBatchEnds_data()
{
    QTest::addColumn<int>("failAtCall");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("ok");
    QTest::newRow("fetched") << 0 << false << true;
    QTest::newRow("failed") << 2 << false << false;
    QTest::newRow("cancelled") << 0 << true << false;
}

void TestBatches::batchOver_toldHoweverTheBatchEnds()
{
    QFETCH(int, failAtCall);
    QFETCH(bool, cancelled);
    QFETCH(bool, ok);
    DownloadBatches batches(*m_paths, *m_view, *m_fake);
    m_fake->failAtCall = failAtCall;
    if (cancelled)
        m_fake->duringFetch = [&] {
            QCOMPARE(m_fake->batchesOver, 0); // not while a file is in hand
            batches.cancel();
        };
    QCOMPARE(batches.runBaseDownload(), ok);
    QCOMPARE(m_fake->batchesOver, 1);
    // Nothing tells the fetcher when there was no batch.
    QVERIFY(!batches.offerBaseDownload([] { return false; }));
    QCOMPARE(m_fake->batchesOver, 1);
}

namespace {

// Notes, as each file of a batch is logged fetched, which thread it was
// fetched on, and can cancel the batch once the file it names shows progress.
class FetchThreadWatch : public RecordingView
{
public:
    FtpFileFetcher *fetcher = nullptr;
    DownloadBatches *batches = nullptr;
    QString cancelDuring; // the panel's text of the file to cancel
    QList<const QThread *> threads;
    QPointer<QThread> first; // the thread of the first file, for as long as it exists
    bool firstAliveAtEveryFile = true;

    void appendLog(const QString &line) override
    {
        RecordingView::appendLog(line);
        if (!line.endsWith(QLatin1String("   Ok")))
            return;
        QThread *now = fetcher->fetchThread();
        if (threads.isEmpty())
            first = now;
        threads << now;
        firstAliveAtEveryFile = firstAliveAtEveryFile && !first.isNull();
    }
    void setLabel(const QString &t) override
    {
        RecordingView::setLabel(t);
        if (!t.isEmpty() && !cancelDuring.isEmpty() && currentFile == cancelDuring) {
            cancelDuring.clear();
            batches->cancel();
        }
    }
};

} // namespace

void TestBatches::realServer_filesOfABatchShareOneFetchThread()
{
    FtpTestServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    for (const QString &n : DownloadBatches::baseSet())
        server.putFile(QStringLiteral("pruebas"), n, FtpTestServer::pattern(70000, 3));
    FtpFileFetcher fetcher(server.settings(), m_paths->contentFolder());
    FetchThreadWatch view;
    view.fetcher = &fetcher;
    DownloadBatches batches(*m_paths, view, fetcher);
    QCOMPARE(fetcher.fetchThread(), nullptr);
    QVERIFY(batches.runBaseDownload());

    QCOMPARE(view.threads.size(), DownloadBatches::baseSet().size());
    QVERIFY(view.threads.first() != nullptr);
    QVERIFY(view.threads.first() != QThread::currentThread());
    // Never ended and made again between two files: the one thread served all.
    QVERIFY(view.firstAliveAtEveryFile);
    QCOMPARE(view.threads, QList<const QThread *>(view.threads.size(), view.threads.first()));
    // And it ends with the batch.
    QVERIFY(view.first.isNull());
    QCOMPARE(fetcher.fetchThread(), nullptr);

    // The next batch of the same fetcher has a thread of its own again.
    view.threads.clear();
    QVERIFY(batches.runBaseDownload());
    QCOMPARE(view.threads.size(), DownloadBatches::baseSet().size());
    QVERIFY(view.threads.first() != nullptr);
    QVERIFY(view.firstAliveAtEveryFile);
    QCOMPARE(fetcher.fetchThread(), nullptr);
}

void TestBatches::realServer_cancelDuringSecondFile_endsTheBatch()
{
    FtpTestServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    QMap<QString, QByteArray> data;
    int seed = 20;
    for (const QString &n : DownloadBatches::baseSet()) {
        data[n] = FtpTestServer::pattern(200000, seed++);
        server.putFile(QStringLiteral("pruebas"), n, data[n]);
    }
    // The second file stops half-way, and with the product's limits only
    // the host's cancel ends it before half a minute.
    server.setBehaviour({{QStringLiteral("retr"), QStringLiteral("stall")}, {QStringLiteral("retr_at"), 2}});
    const QStringList base = DownloadBatches::baseSet();
    FtpFileFetcher fetcher(server.settings(), m_paths->contentFolder());
    FetchThreadWatch view;
    view.fetcher = &fetcher;
    DownloadBatches batches(*m_paths, view, fetcher);
    view.batches = &batches;
    view.cancelDuring = DownloadBatches::currentFileText(base.at(1), 2, int(base.size()));
    QVERIFY(!batches.runBaseDownload());

    QVERIFY(view.cancelDuring.isEmpty()); // the cancel came during the second file
    // Ended by the cancel, not by the stall limit: no reason in the log.
    QCOMPARE(view.log, (QStringList{QStringLiteral("Descargando archivo..."), base.at(0) + QStringLiteral("   Ok")}));
    QCOMPARE(view.playlistRebuilds, 1);
    QCOMPARE(server.served(), base.mid(0, 2));
    QFile first(m_paths->content(base.at(0)));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), data[base.at(0)]);
    QVERIFY(!QFileInfo::exists(m_paths->content(base.at(1))));
    QVERIFY(!QFileInfo::exists(partialDownloadPath(m_paths->contentFolder(), base.at(1))));
    QCOMPARE(fetcher.fetchThread(), nullptr);
}

QTEST_GUILESS_MAIN(TestBatches)
#include "tst_batches.moc"
