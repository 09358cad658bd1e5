#include "download/ftpfetch.h"

#include "platform/threads.h"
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
    endThread();
}

QThread *FtpFetch::fetchThread() const { return m_work ? m_work->thread() : nullptr; }

void FtpFetch::endThread()
{
    // Waits for a fetch still running to return, then ends the thread.
    m_work.reset();
    m_worker = nullptr;
    m_running = false;
}

void FtpFetch::start(const FetchRequest &request)
{
    if (m_running && m_worker) {
        // The thread runs its calls in turn: an empty one returns once the
        // fetch in hand has.
        m_cancel = true;
        QMetaObject::invokeMethod(
            m_worker, [] {}, Qt::BlockingQueuedConnection);
    }
    if (!m_work) {
        auto worker = std::make_unique<QObject>();
        m_worker = worker.get();
        m_work = std::make_unique<WorkerThread>(QStringLiteral("vorka-fetch"), std::move(worker));
    }
    m_cancel = false;
    m_running = true;
    const quint64 serial = ++m_serial;
    QMetaObject::invokeMethod(
        m_worker, [this, request, serial] { run(request, serial); }, Qt::QueuedConnection);
}

void FtpFetch::run(const FetchRequest &request, quint64 serial)
{
    // Every report travels as a queued call to this object, so they arrive on
    // its thread in the order they were made, the outcome last. A report of a
    // fetch that another start replaced is nobody's any more.
    const auto post = [this, serial](auto deliver) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, deliver = std::move(deliver)] {
                if (serial == m_serial)
                    deliver();
            },
            Qt::QueuedConnection);
    };
    // A count joins the call that waits to deliver counts, if one does. Any
    // other report closes that call to the counts after it, so none is
    // delivered ahead of a report made before it.
    std::shared_ptr<CountMailbox> counts;
    int calls = 0;
    const auto closeCounts = [&counts] { counts.reset(); };
    const auto onProgress = [&](qint64 count) {
        if (!counts)
            counts = std::make_shared<CountMailbox>();
        if (!counts->add(count))
            return;
        ++calls;
        post([this, box = counts] {
            for (const qint64 c : box->take())
                emit progress(c);
        });
    };
    const auto onSize = [&](qint64 size) {
        closeCounts();
        post([this, size] { emit sizeKnown(size); });
    };
    const auto onNotice = [&](const QString &line) {
        closeCounts();
        post([this, line] { emit notice(line); });
    };
    // The question is this object's thread's to ask (the host's boxes live
    // there); the fetch waits for the answer, or for a cancel.
    const auto askTrust = [&](const ServerCertificate &certificate) {
        closeCounts();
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
    m_result.progressCalls = calls;
    closeCounts();
    post([this, result = m_result] {
        m_running = false;
        emit finished(result);
    });
}

FetchResult FtpFetch::cancelAndWait()
{
    m_cancel = true;
    endThread();
    // Nothing of this fetch is emitted after its result was taken here.
    ++m_serial;
    return m_result;
}

FtpFileFetcher::FtpFileFetcher(ContentServerSettings server, QString contentFolder, FetchTimeouts timeouts)
    : m_server(std::move(server)),
      m_contentFolder(std::move(contentFolder)),
      m_timeouts(timeouts)
{}

void FtpFileFetcher::setServer(ContentServerSettings server)
{
    m_server = std::move(server);
    m_lastWorked.reset();
}

void FtpFileFetcher::fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer)
{
    QEventLoop loop;
    bool done = false;
    // This file's connections: they go with the loop.
    QObject::connect(&m_job, &FtpFetch::sizeKnown, &loop, [&observer](qint64 size) { observer.sizeKnown(size); });
    QObject::connect(&m_job, &FtpFetch::progress, &loop, [&observer](qint64 count) { observer.FTPWork(count); });
    QObject::connect(&m_job, &FtpFetch::notice, &loop, [&observer](const QString &line) { observer.notice(line); });
    QObject::connect(&m_job, &FtpFetch::finished, &loop, [&](const FetchResult &result) {
        m_last = result;
        done = true;
        loop.quit();
    });
    // The one reader and writer of what the host trusted, on this (the UI) thread.
    const TrustedCertificates trust(m_server);
    m_job.setTrustQuestion([this, &trust](const ServerCertificate &certificate) {
        if (trust.trusts(certificate))
            return true;
        const bool changed = trust.recall().has_value();
        if (!m_askHost || !m_askHost(trust.serverKey(), certificate, changed))
            return false;
        trust.remember(certificate);
        return true;
    });
    m_fetching = true;
    m_job.start({m_server, serverDirectory, name, m_contentFolder, m_timeouts, m_lastWorked,
                 m_server.encryption ? trust.recall() : std::nullopt});
    while (!done) {
        loop.exec(m_waitFlags);
        if (!done) {
            // Only the application's end makes the loop return early, and
            // from then on it would return at once: stop the fetch instead of
            // spinning until it ends by itself.
            m_last = m_job.cancelAndWait();
            break;
        }
    }
    m_fetching = false;
    m_job.setTrustQuestion({});
    if (!m_last.ok)
        throw FetchError(m_last.message, m_last.detail, m_last.cancelled);
    m_lastWorked = m_last.mode;
    if (m_last.passive)
        observer.fetchedInPassiveMode();
}

void FtpFileFetcher::cancel()
{
    if (m_fetching)
        m_job.cancel();
}

} // namespace vorka
