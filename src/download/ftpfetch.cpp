#include "download/ftpfetch.h"

#include "app/threads.h"
#include "download/progress.h"

#include <QEventLoop>

#include <chrono>
#include <future>
#include <utility>

namespace vorka {

FtpFetch::FtpFetch(QObject *parent)
    : QObject(parent)
{}

FtpFetch::~FtpFetch()
{
    m_cancel = true;
    joinThread();
}

void FtpFetch::joinThread()
{
    // Waits for the fetch to return, then ends its thread.
    m_work.reset();
}

void FtpFetch::start(const FetchRequest &request)
{
    joinThread();
    m_cancel = false;
    auto worker = std::make_unique<QObject>();
    QObject *fetcher = worker.get();
    m_work = std::make_unique<WorkerThread>(QStringLiteral("vorka-fetch"), std::move(worker));
    // Every report travels as a queued call to this object, so they arrive on
    // its thread in the order they were made, the outcome last.
    QMetaObject::invokeMethod(
        fetcher,
        [this, request] {
            // What the download panel will show, worked out on this side: a
            // report that would not change it stays here.
            DownloadProgress shown;
            qint64 lastSent = -1;
            const auto send = [this](qint64 count) {
                QMetaObject::invokeMethod(
                    this, [this, count] { emit progress(count); }, Qt::QueuedConnection);
            };
            const auto onSize = [this, &shown](qint64 size) {
                shown.setSize(size);
                QMetaObject::invokeMethod(
                    this, [this, size] { emit sizeKnown(size); }, Qt::QueuedConnection);
            };
            const auto onProgress = [&](qint64 count) {
                // The first report of a file replaces whatever the label held.
                if (!shown.work(count) && lastSent >= 0)
                    return;
                lastSent = count;
                send(count);
            };
            const auto onNotice = [this](const QString &line) {
                QMetaObject::invokeMethod(
                    this, [this, line] { emit notice(line); }, Qt::QueuedConnection);
            };
            // The question is this object's thread's to ask (the host's boxes
            // live there); the fetch waits for the answer, or for a cancel.
            const auto askTrust = [this](const ServerCertificate &certificate) {
                auto answer = std::make_shared<std::promise<bool>>();
                std::future<bool> answered = answer->get_future();
                QMetaObject::invokeMethod(
                    this,
                    [this, certificate, answer] {
                        answer->set_value(m_trustQuestion && !m_cancel && m_trustQuestion(certificate));
                    },
                    Qt::QueuedConnection);
                while (answered.wait_for(std::chrono::milliseconds(kCancelPollMs)) != std::future_status::ready) {
                    if (m_cancel)
                        return false;
                }
                return answered.get();
            };
            m_result = fetchFile(request, onSize, onProgress, &m_cancel, onNotice, askTrust);
            if (m_result.received > 0 && m_result.received != lastSent && !m_result.cancelled)
                send(m_result.received);
            const FetchResult result = m_result;
            QMetaObject::invokeMethod(
                this,
                [this, result] {
                    joinThread();
                    emit finished(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

FetchResult FtpFetch::cancelAndWait()
{
    m_cancel = true;
    if (m_work)
        m_work->stop();
    return m_result;
}

FtpFileFetcher::FtpFileFetcher(ContentServerSettings server, QString contentFolder, FetchTimeouts timeouts)
    : m_server(std::move(server)),
      m_contentFolder(std::move(contentFolder)),
      m_timeouts(timeouts)
{}

void FtpFileFetcher::fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer)
{
    FtpFetch job;
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &FtpFetch::sizeKnown, &loop, [&observer](qint64 size) { observer.sizeKnown(size); });
    QObject::connect(&job, &FtpFetch::progress, &loop, [&observer](qint64 count) { observer.FTPWork(count); });
    QObject::connect(&job, &FtpFetch::notice, &loop, [&observer](const QString &line) { observer.notice(line); });
    QObject::connect(&job, &FtpFetch::finished, &loop, [&](const FetchResult &result) {
        m_last = result;
        done = true;
        loop.quit();
    });
    // The one reader and writer of what the host trusted, on this (the UI) thread.
    const TrustedCertificates trust(m_server);
    job.setTrustQuestion([this, &trust](const ServerCertificate &certificate) {
        if (trust.trusts(certificate))
            return true;
        const bool changed = trust.recall().has_value();
        if (!m_askHost || !m_askHost(trust.serverKey(), certificate, changed))
            return false;
        trust.remember(certificate);
        return true;
    });
    m_job = &job;
    job.start({m_server, serverDirectory, name, m_contentFolder, m_timeouts, m_lastWorked,
               m_server.encryption ? trust.recall() : std::nullopt});
    while (!done) {
        loop.exec(m_waitFlags);
        if (!done) {
            // Only the application's end makes the loop return early, and
            // from then on it would return at once: stop the fetch instead of
            // spinning until it ends by itself.
            m_last = job.cancelAndWait();
            break;
        }
    }
    m_job = nullptr;
    if (!m_last.ok)
        throw FetchError(m_last.message, m_last.detail, m_last.cancelled);
    m_lastWorked = m_last.mode;
    if (m_last.passive)
        observer.fetchedInPassiveMode();
}

void FtpFileFetcher::cancel()
{
    if (m_job)
        m_job->cancel();
}

} // namespace vorka
