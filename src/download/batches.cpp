#include "download/batches.h"

#include "download/failuretexts.h"
#include "download/ftpfetch.h"

#include <QFileInfo>

#include <cstdio>

namespace vorka {

const QString DownloadBatches::baseDirectory = QStringLiteral("/pruebas/");
const QString DownloadBatches::fullDirectory = QStringLiteral("/premiumm/");

QStringList DownloadBatches::baseSet() { return {names::intro, names::countdown, names::marker}; }

QStringList DownloadBatches::fullSetMissingOnly()
{
    QStringList set{names::win, names::fail(1), names::fail(2), names::fail(3)};
    for (int k = 1; k <= 10; ++k)
        set << names::challenge(k);
    set << names::intro << names::countdown;
    return set;
}

DownloadBatches::DownloadBatches(ContentPaths paths, DownloadView &view, FileFetcher &fetcher)
    : m_paths(std::move(paths)),
      m_view(view),
      m_fetcher(fetcher)
{}

bool DownloadBatches::isMissing(const QString &name) const { return !QFileInfo::exists(m_paths.content(name)); }

bool DownloadBatches::baseDownloadNeeded() const { return isMissing(names::marker); }

bool DownloadBatches::offerBaseDownload(const std::function<bool()> &askToDownload)
{
    if (m_running || !baseDownloadNeeded() || !askToDownload())
        return false;
    return runBaseDownload();
}

bool DownloadBatches::runBaseDownload()
{
    QList<Step> steps;
    for (const QString &name : baseSet())
        steps.append({name, true});
    return run(QStringLiteral("Descargando archivo..."), baseDirectory, steps);
}

bool DownloadBatches::runFullDownload()
{
    // Which files are missing is settled as the batch starts, so the panel
    // can say from the first file how many there are.
    QList<Step> steps;
    for (const QString &name : fullSetMissingOnly())
        steps.append({name, isMissing(name)});
    steps.append({names::titles, true});
    return run(QStringLiteral("Descargando archivos..."), fullDirectory, steps);
}

void DownloadBatches::fetchUnlessCancelled(const QString &serverDirectory, const QString &name, int number, int count)
{
    // A cancel can come between two files, while the event loop delivered
    // the end of the one before.
    m_current = name;
    if (m_cancelRequested)
        throw FetchError(failuretexts::cancelled(), QString(), true);
    // What the label said belongs to the file before.
    m_progress.clearLabel();
    m_view.setLabel(QString());
    m_view.setCurrentFile(currentFileText(name, number, count));
    DownloadFile(serverDirectory, name);
}

QString DownloadBatches::currentFileText(const QString &name, int number, int count)
{
    return QStringLiteral("%1 (%2 de %3)").arg(name).arg(number).arg(count);
}

void DownloadBatches::cancel()
{
    if (!m_running || m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_fetcher.cancel();
}

QString DownloadBatches::failureLine(const QString &name, const QString &message, const QString &detail)
{
    return failuretexts::failureLine(name, message, detail);
}

bool DownloadBatches::run(const QString &firstLogLine, const QString &serverDirectory, const QList<Step> &steps)
{
    // The fetches keep the event loop turning, so a second batch could be
    // started from it; one batch at a time.
    if (m_running)
        return false;
    m_running = true;
    m_cancelRequested = false;
    m_current.clear();
    qsizetype count = 0;
    for (const Step &step : steps)
        count += step.fetch ? 1 : 0;
    bool ok = false;
    try {
        // A fetch killed half-way left its partial file; it never counted as
        // present, and now it goes.
        removePartialDownloads(m_paths.contentFolder());
        m_view.hideCover();
        // Nothing of an earlier batch (its last label, its reason) stays.
        m_progress.clearLabel();
        m_view.setLabel(QString());
        m_view.setCurrentFile(QString());
        m_view.showDownloadPanel();
        m_view.clearLog();
        m_view.appendLog(firstLogLine);
        m_view.setBusyCursor(true);
        int number = 0;
        for (const Step &step : steps) {
            if (step.fetch)
                fetchUnlessCancelled(serverDirectory, step.name, ++number, int(count));
            resetBar();
        }
        m_view.setBusyCursor(false);
        m_view.hideDownloadPanel();
        m_view.rebuildPlaylist();
        m_view.showCover();
        ok = true;
    } catch (const FetchError &e) {
        if (e.cancelled() || m_cancelRequested)
            endCancelled();
        else
            endFailed(failureLine(m_current, e.message(), e.detail()));
    } catch (const Error &e) {
        if (m_cancelRequested)
            endCancelled();
        else
            endFailed(failureLine(m_current, e.message(), QString()));
    } catch (...) {
        endFailed(failureLine(m_current, failuretexts::unexpected(), QString()));
    }
    m_fetcher.batchOver();
    m_running = false;
    return ok;
}

void DownloadBatches::endFailed(const QString &line)
{
    // No box, as for every download failure, but the host learns why: the
    // line stays on the panel until the next batch and goes to standard
    // error too.
    m_view.setBusyCursor(false);
    m_view.appendLog(line);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    m_view.showCover();
    m_view.keepPanelWithReason();
}

void DownloadBatches::endCancelled()
{
    // The host asked for it: no reason to read, and the files already
    // fetched count as after any batch.
    std::fprintf(stderr, "%s\n", failuretexts::cancelledAt(m_current).toLocal8Bit().constData());
    std::fflush(stderr);
    m_view.setBusyCursor(false);
    m_view.hideDownloadPanel();
    m_view.rebuildPlaylist();
    m_view.showCover();
}

void DownloadBatches::DownloadFile(const QString &serverDirectory, const QString &name)
{
    m_current = name;
    m_passive = false;
    m_fetcher.fetch(serverDirectory, name, *this);
    m_view.appendLog(name + QStringLiteral("   Ok") + (m_passive ? passiveOkSuffix() : QString()));
}

void DownloadBatches::notice(const QString &line) { m_view.appendLog(line); }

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
