// The download figures: one large file fetched through DownloadBatches::DownloadFile
// with the program's FtpFileFetcher, its progress shown on a real bar and
// label, against the curl command-line tool on the same server, taking turns;
// and, since the program's copy is on the disk when it counts, against curl
// followed by a flush of its copy.
//
//   bench_download --port N --user U --password P --source FILE
//                  --server-dir /bench/ --out DIR [--rounds 3] [--curl /usr/bin/curl]
//
// FILE is the server's copy (for checking what arrived); it is served as
// SERVER-DIR/<its name>. DIR receives the downloads, removed after each one.

#include "benchutil.h"

#include "download/batches.h"
#include "download/ftpfetch.h"
#include "platform/durablefile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <functional>

namespace {

// What the window's download panel does with the reports, on real widgets,
// counting how often the batches asked it to show something new.
class CountingView : public QObject, public vorka::DownloadView
{
public:
    CountingView()
    {
        window.setWindowTitle(QStringLiteral("download bench"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(bar);
        bar->setTextVisible(false);
        bar->installEventFilter(this);
        window.resize(527, 80);
        window.show();
    }

    void hideCover() override {}
    void showCover() override {}
    void showDownloadPanel() override {}
    void hideDownloadPanel() override {}
    void clearLog() override {}
    void appendLog(const QString &) override {}
    void setBusyCursor(bool) override {}
    void setBarMaximum(int maximum) override { bar->setRange(0, std::max(1, maximum)); }
    void setBarPosition(int position) override
    {
        ++barMoves;
        bar->setValue(std::min(position, bar->maximum()));
    }
    void setLabel(const QString &text) override
    {
        // DownloadBatches::FTPWork sets the label exactly when
        // DownloadProgress::work() says what is shown changed; the batch
        // empties it before each file, which is no progress.
        if (!text.isEmpty())
            ++shownChanges;
        label->setText(text);
    }
    void setCurrentFile(const QString &) override {}
    void rebuildPlaylist() override {}
    void keepPanelWithReason() override {}

    void resetCounts() { shownChanges = barMoves = barPaints = 0; }

    QWidget window;
    QLabel *label = new QLabel(QStringLiteral("0%"), &window);
    QProgressBar *bar = new QProgressBar(&window);
    int shownChanges = 0;
    int barMoves = 0;
    int barPaints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == bar && event->type() == QEvent::Paint)
            ++barPaints;
        return false;
    }
};

// Passes the fetch's reports on unchanged, counting them.
class CountingFetcher : public vorka::FileFetcher, private vorka::FetchObserver
{
public:
    explicit CountingFetcher(vorka::FtpFileFetcher &inner)
        : m_inner(inner)
    {}

    void fetch(const QString &serverDirectory, const QString &name, vorka::FetchObserver &observer) override
    {
        m_outer = &observer;
        reports = 0;
        m_inner.fetch(serverDirectory, name, *this);
    }
    int reports = 0;

private:
    void sizeKnown(qint64 size) override { m_outer->sizeKnown(size); }
    void FTPWork(qint64 count) override
    {
        ++reports;
        m_outer->FTPWork(count);
    }

    vorka::FtpFileFetcher &m_inner;
    vorka::FetchObserver *m_outer = nullptr;
};

// The download must be the server's file, not only as long: samples spread
// over it are compared with the source.
void checkSame(const QString &source, const QString &copy)
{
    QFile a(source), b(copy);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        bench::fail(QStringLiteral("cannot open %1 or %2").arg(source, copy));
    if (a.size() != b.size())
        bench::fail(QStringLiteral("%1 has %2 bytes, the source %3").arg(copy).arg(b.size()).arg(a.size()));
    constexpr int kSamples = 64;
    constexpr qint64 kBlock = 65536;
    for (int i = 0; i <= kSamples; ++i) {
        const qint64 at = std::max<qint64>(0, (a.size() - kBlock) * i / kSamples);
        a.seek(at);
        b.seek(at);
        if (a.read(kBlock) != b.read(kBlock))
            bench::fail(QStringLiteral("%1 differs from the source near byte %2").arg(copy).arg(at));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int port = bench::argInt(args, QStringLiteral("--port"), 0);
    const QString user = bench::argValue(args, QStringLiteral("--user"));
    const QString password = bench::argValue(args, QStringLiteral("--password"));
    const QString source = bench::argValue(args, QStringLiteral("--source"));
    const QString serverDir = bench::argValue(args, QStringLiteral("--server-dir"), QStringLiteral("/bench/"));
    const QString out = bench::argValue(args, QStringLiteral("--out"));
    const int rounds = bench::argInt(args, QStringLiteral("--rounds"), 3);
    const QString curl = bench::argValue(args, QStringLiteral("--curl"), QStringLiteral("/usr/bin/curl"));
    if (port <= 0 || source.isEmpty() || out.isEmpty())
        bench::fail(QStringLiteral("usage: bench_download --port N --user U --password P --source FILE --out DIR"));
    const QString name = QFileInfo(source).fileName();
    const qint64 size = QFileInfo(source).size();
    bench::report("dl_file_bytes", double(size));

    const vorka::ContentPaths paths(out);
    QDir().mkpath(paths.contentFolder());
    vorka::ContentServerSettings server;
    server.ContentServerHost = QStringLiteral("127.0.0.1:%1").arg(port);
    server.ContentServerUser = user;
    server.ContentServerPassword = password;
    vorka::FtpFileFetcher ftp(server, paths.contentFolder());
    CountingFetcher fetcher(ftp);
    CountingView view;
    vorka::DownloadBatches batches(paths, view, fetcher);
    QCoreApplication::processEvents();

    const auto vorkaRound = [&] {
        const QString target = paths.content(name);
        view.resetCounts();
        const qint64 t0 = bench::monotonicNs();
        try {
            batches.DownloadFile(serverDir, name);
        } catch (const std::exception &) {
            bench::fail(QStringLiteral("DownloadFile failed: %1").arg(ftp.lastResult().message));
        }
        const double seconds = double(bench::monotonicNs() - t0) / 1e9;
        // Paints the bar asked for after the last report are still the file's.
        QCoreApplication::processEvents();
        checkSame(source, target);
        QFile::remove(target);
        bench::report("dl_vorka_mibs", double(size) / 1048576.0 / seconds);
        bench::report("dl_reports", fetcher.reports);
        bench::report("dl_progress_calls", ftp.lastResult().progressCalls);
        bench::report("dl_repaints", view.shownChanges);
        bench::report("dl_bar_moves", view.barMoves);
        bench::report("dl_bar_paints", view.barPaints);
    };
    // The fetch alone, on this thread, without the hop of every report to the
    // UI thread: tells the cost of libcurl as the program sets it up from the
    // cost of delivering its progress.
    const auto fetchOnlyRound = [&] {
        const QString target = paths.content(name);
        qint64 reports = 0;
        const qint64 t0 = bench::monotonicNs();
        const vorka::FetchResult result = vorka::fetchFile(
            {server, serverDir, name, paths.contentFolder(), {}}, [](qint64) {}, [&reports](qint64) { ++reports; });
        const double seconds = double(bench::monotonicNs() - t0) / 1e9;
        if (!result.ok)
            bench::fail(QStringLiteral("fetchFile failed: %1").arg(result.message));
        checkSame(source, target);
        QFile::remove(target);
        bench::report("dl_fetchonly_mibs", double(size) / 1048576.0 / seconds);
    };
    // flush: count the time to put curl's copy on the disk too, as the
    // program does with its own before the file counts.
    const auto curlRound = [&](bool flush) {
        const QString target = QDir(out).filePath(QStringLiteral("curl-") + name);
        // "%2F" makes the directory absolute, as the program's own URL does.
        const QString url = QStringLiteral("ftp://127.0.0.1:") + QString::number(port) + QStringLiteral("/%2F")
                            + serverDir.mid(1) + name;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 t0 = bench::monotonicNs();
        p.start(curl,
                {QStringLiteral("-sS"), QStringLiteral("--ftp-port"), QStringLiteral("-"), QStringLiteral("--user"),
                 user + QLatin1Char(':') + password, QStringLiteral("-o"), target, url});
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            bench::fail(QStringLiteral("curl failed (exit %1)").arg(p.exitCode()));
        if (flush) {
            QFile copy(target);
            if (!copy.open(QIODevice::ReadWrite) || !vorka::platform::flushToDisk(copy))
                bench::fail(QStringLiteral("cannot flush %1").arg(target));
        }
        const double seconds = double(bench::monotonicNs() - t0) / 1e9;
        checkSame(source, target);
        QFile::remove(target);
        bench::report(flush ? "dl_curl_flushed_mibs" : "dl_curl_mibs", double(size) / 1048576.0 / seconds);
    };

    // Taking turns, in a different order every round, so no one always meets
    // the page cache and write-back another left behind.
    const std::array<std::function<void()>, 4> contenders = {[&] { curlRound(false); }, vorkaRound, fetchOnlyRound,
                                                             [&] { curlRound(true); }};
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < contenders.size(); ++i)
            contenders[(std::size_t(r) + i) % contenders.size()]();
    }
    return 0;
}
