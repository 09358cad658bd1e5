#include "download/batches.h"

#include "download/ftpfetch.h"

#include <QFileInfo>

namespace vorka {

const QString DownloadBatches::baseDirectory = QStringLiteral("/pruebas/");
const QString DownloadBatches::fullDirectory = QStringLiteral("/premiumm/");

QStringList DownloadBatches::baseSet()
{
    return {names::intro, names::countdown, names::marker};
}

QStringList DownloadBatches::fullSetMissingOnly()
{
    QStringList set{names::win, names::fail(1), names::fail(2), names::fail(3)};
    for (int k = 1; k <= 10; ++k)
        set << names::challenge(k);
    set << names::intro << names::countdown;
    return set;
}

DownloadBatches::DownloadBatches(ContentPaths paths, DownloadView &view, FileFetcher &fetcher)
    : m_paths(std::move(paths)), m_view(view), m_fetcher(fetcher)
{
}

bool DownloadBatches::isMissing(const QString &name) const
{
    return !QFileInfo::exists(m_paths.content(name));
}

bool DownloadBatches::baseDownloadNeeded() const { return isMissing(names::marker); }

bool DownloadBatches::offerBaseDownload(const std::function<bool()> &askToDownload)
{
    if (m_running || !baseDownloadNeeded() || !askToDownload())
        return false;
    return runBaseDownload();
}

bool DownloadBatches::runBaseDownload()
{
    return run(QStringLiteral("Descargando archivo..."), [this] {
        for (const QString &name : baseSet()) {
            DownloadFile(baseDirectory, name);
            resetBar();
        }
    });
}

bool DownloadBatches::runFullDownload()
{
    return run(QStringLiteral("Descargando archivos..."), [this] {
        for (const QString &name : fullSetMissingOnly()) {
            if (isMissing(name))
                DownloadFile(fullDirectory, name);
            resetBar();
        }
        DownloadFile(fullDirectory, names::titles);
        resetBar();
    });
}

bool DownloadBatches::run(const QString &firstLogLine, const std::function<void()> &fetchAll)
{
    // The fetches keep the event loop turning, so a second batch could be
    // started from it; one batch at a time.
    if (m_running)
        return false;
    m_running = true;
    bool ok = false;
    try {
        // A fetch killed half-way left its partial file; it never counted as
        // present, and now it goes.
        removePartialDownloads(m_paths.contentFolder());
        m_view.hideCover();
        m_view.showDownloadPanel();
        m_view.clearLog();
        m_view.appendLog(firstLogLine);
        m_view.setBusyCursor(true);
        fetchAll();
        m_view.setBusyCursor(false);
        m_view.hideDownloadPanel();
        m_view.rebuildPlaylist();
        m_view.showCover();
        ok = true;
    } catch (...) {
        // The host is never shown a download failure: the batch just ends.
        m_view.setBusyCursor(false);
        m_view.hideDownloadPanel();
        m_view.showCover();
    }
    m_running = false;
    return ok;
}

void DownloadBatches::DownloadFile(const QString &serverDirectory, const QString &name)
{
    m_fetcher.fetch(serverDirectory, name, *this);
    m_view.appendLog(name + QStringLiteral("   Ok"));
}

void DownloadBatches::sizeKnown(qint64 sizeOrMinus1)
{
    m_progress.setSize(sizeOrMinus1);
    m_view.setBarMaximum(m_progress.maximum());
}

void DownloadBatches::FTPWork(qint64 count)
{
    if (!m_progress.work(count))
        return;
    // Byte counts leave the bar where it is.
    if (m_progress.maximum() > 0)
        m_view.setBarPosition(m_progress.position());
    m_view.setLabel(m_progress.label());
}

void DownloadBatches::resetBar()
{
    m_progress.resetPosition();
    m_view.setBarPosition(0);
}

} // namespace vorka
