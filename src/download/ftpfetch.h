#pragma once

#include "download/certificates.h"
#include "download/failuretexts.h"
#include "download/fetcher.h"
#include "download/fetchfile.h"
#include "download/fetchrequest.h"
#include "download/partfile.h"
#include "download/serversettings.h"

#include <QEventLoop>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vorka {

class WorkerThread;

// Runs fetchFile, one file at a time, on one thread of its own, made at the
// first start and kept until endThread() (or the end of this object): the
// UI thread stays free, and the files of a batch share the thread instead of
// each starting one. The signals are emitted on the thread of this object,
// in the order the fetch reported them, finished last. Every progress count
// crosses, but not a queued call each: the counts reported while one call
// waits to be delivered go with it (CountMailbox), so a large file (some
// thirty thousand blocks) never floods this thread's queue. What of them
// the panel shows is the batches' to decide (DownloadProgress).
class FtpFetch : public QObject
{
    Q_OBJECT
public:
    explicit FtpFetch(QObject *parent = nullptr);
    ~FtpFetch() override; // cancels a running fetch, waits for it and ends the thread

    // A start while a fetch runs cancels that one and waits for it to
    // return; none of its reports is emitted after.
    void start(const FetchRequest &request);
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_running; }
    // Answers the fetch's question about a certificate, on this object's
    // thread, while the fetch waits. Without it the answer is no.
    void setTrustQuestion(TrustQuestion ask) { m_trustQuestion = std::move(ask); }
    // For when no event loop will deliver finished any more (the application
    // is ending): stops the fetch, waits for it, ends the thread and returns
    // the fetch's result.
    FetchResult cancelAndWait();
    // Ends the thread once no fetch needs it (a batch is over); the next
    // start makes another. Waits for a fetch still running.
    void endThread();
    // Where the fetches run; null while there is no thread.
    QThread *fetchThread() const;

signals:
    void sizeKnown(qint64 sizeOrMinus1);
    void progress(qint64 count);
    // A line for the download log, in order with the progress.
    void notice(const QString &line);
    void finished(const vorka::FetchResult &result);

private:
    void run(const FetchRequest &request, quint64 serial); // on the fetch thread

    std::unique_ptr<WorkerThread> m_work;
    QObject *m_worker = nullptr; // owned by m_work
    std::atomic_bool m_cancel = false;
    bool m_running = false;
    quint64 m_serial = 0; // of the last fetch started; reports of an earlier one are dropped
    TrustQuestion m_trustQuestion;
    FetchResult m_result; // written by the fetch thread as the fetch returns
};

// The FileFetcher of the program: each file fetched by its FtpFetch, on the
// one thread that serves the batch, and waited for in a local event loop that
// keeps painting and delivering progress. By default user input stays queued
// until the fetch is over; a caller that sorts the host's input itself (the
// window, which lets Cancelar and Esc through) asks for every event instead.
// The wait ends with the application too.
class FtpFileFetcher : public FileFetcher
{
public:
    FtpFileFetcher(ContentServerSettings server, QString contentFolder, FetchTimeouts timeouts = {});

    void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) override;
    void cancel() override;
    // The batch is over: its thread ends.
    void batchOver() override { m_job.endThread(); }
    // The settings of the files from now on. What was learnt of the server
    // before (the mode of the last file) goes, as it would with a fetcher
    // made for them.
    void setServer(ContentServerSettings server);
    void setWaitFlags(QEventLoop::ProcessEventsFlags flags) { m_waitFlags = flags; }
    // Puts a certificate that could not be verified to the host: the server
    // as "host:port", the certificate, and whether another one was trusted
    // for that server before. Asked only when the certificate is not the one
    // trusted already; a yes is remembered (TrustedCertificates).
    using HostQuestion = std::function<bool(const QString &serverKey, const ServerCertificate &, bool changed)>;
    void setTrustQuestion(HostQuestion ask) { m_askHost = std::move(ask); }

    const FetchResult &lastResult() const { return m_last; }
    // The thread the files are fetched on; null between batches.
    QThread *fetchThread() const { return m_job.fetchThread(); }

private:
    ContentServerSettings m_server;
    QString m_contentFolder;
    FetchTimeouts m_timeouts;
    QEventLoop::ProcessEventsFlags m_waitFlags = QEventLoop::ExcludeUserInputEvents;
    HostQuestion m_askHost;
    FtpFetch m_job;
    bool m_fetching = false; // a fetch is being waited for
    FetchResult m_last;
    std::optional<TransferMode> m_lastWorked; // the mode of this fetcher's last file fetched
};

} // namespace vorka
