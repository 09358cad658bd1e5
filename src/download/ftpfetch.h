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

// Runs fetchFile on a thread of its own so the UI thread stays free. The
// signals are emitted on the thread of this object, in the order the fetch
// reported them, finished last. Only the progress reports that change what
// the download panel shows cross to this thread (the first of a file, every
// new label or percentage, and always the last): a large file is some
// thirty thousand blocks but about a hundred percentages.
class FtpFetch : public QObject
{
    Q_OBJECT
public:
    explicit FtpFetch(QObject *parent = nullptr);
    ~FtpFetch() override; // cancels a running fetch and waits for it

    void start(const FetchRequest &request);
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_work != nullptr; }
    // Answers the fetch's question about a certificate, on this object's
    // thread, while the fetch waits. Without it the answer is no.
    void setTrustQuestion(TrustQuestion ask) { m_trustQuestion = std::move(ask); }
    // For when no event loop will deliver finished any more (the application
    // is ending): stops the fetch, waits for its thread and returns its result.
    FetchResult cancelAndWait();

signals:
    void sizeKnown(qint64 sizeOrMinus1);
    void progress(qint64 count);
    // A line for the download log, in order with the progress.
    void notice(const QString &line);
    void finished(const vorka::FetchResult &result);

private:
    void joinThread();

    std::unique_ptr<WorkerThread> m_work;
    std::atomic_bool m_cancel = false;
    TrustQuestion m_trustQuestion;
    FetchResult m_result; // written by the thread before it ends
};

// The FileFetcher of the program: one FtpFetch per file, waited for in a
// local event loop that keeps painting and delivering progress. By default
// user input stays queued until the fetch is over; a caller that sorts the
// host's input itself (the window, which lets Cancelar and Esc through) asks
// for every event instead. The wait ends with the application too.
class FtpFileFetcher : public FileFetcher
{
public:
    FtpFileFetcher(ContentServerSettings server, QString contentFolder, FetchTimeouts timeouts = {});

    void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) override;
    void cancel() override;
    void setWaitFlags(QEventLoop::ProcessEventsFlags flags) { m_waitFlags = flags; }
    // Puts a certificate that could not be verified to the host: the server
    // as "host:port", the certificate, and whether another one was trusted
    // for that server before. Asked only when the certificate is not the one
    // trusted already; a yes is remembered (TrustedCertificates).
    using HostQuestion = std::function<bool(const QString &serverKey, const ServerCertificate &, bool changed)>;
    void setTrustQuestion(HostQuestion ask) { m_askHost = std::move(ask); }

    const FetchResult &lastResult() const { return m_last; }

private:
    ContentServerSettings m_server;
    QString m_contentFolder;
    FetchTimeouts m_timeouts;
    QEventLoop::ProcessEventsFlags m_waitFlags = QEventLoop::ExcludeUserInputEvents;
    HostQuestion m_askHost;
    FtpFetch *m_job = nullptr; // the fetch being waited for
    FetchResult m_last;
    std::optional<TransferMode> m_lastWorked; // the mode of this fetcher's last file fetched
};

} // namespace vorka
