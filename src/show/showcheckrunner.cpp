#include "show/showcheckrunner.h"

#include "platform/threads.h"
#include "show/mpvprober.h"

#include <QSemaphore>
#include <QThread>

namespace vorka {

namespace detail {

// Lives on the check's thread. stop() arrives there as a queued call, which
// the prober's wait processes, so a dropped check ends within moments.
class CheckWorker : public QObject
{
    Q_OBJECT
public:
    CheckWorker(ShowCheckRunner::ProberFactory factory, QList<check::MediaFile> files)
        : m_factory(std::move(factory)),
          m_files(std::move(files))
    {}

    void run()
    {
        m_prober = m_factory();
        QList<check::FileResult> results;
        for (const check::MediaFile &file : std::as_const(m_files)) {
            if (m_stopped)
                break;
            results << check::checkFile(file, *m_prober);
            emit fileChecked(int(results.size()));
        }
        m_prober.reset();
        if (!m_stopped)
            emit done(results);
        emit ended();
        m_ran.release();
    }

    // Blocks until run() has returned, or its thread is gone (the process
    // ending). Its thread may be ended only then: a last call sent while the
    // prober waits would be taken inside that wait.
    void waitForRun()
    {
        while (!m_ran.tryAcquire(1, 100)) {
            if (!thread()->isRunning())
                return;
        }
        m_ran.release();
    }

    void stop()
    {
        m_stopped = true;
        if (m_prober)
            m_prober->cancel();
    }

signals:
    void fileChecked(int checked);
    void done(const QList<vorka::check::FileResult> &results);
    // run() returned, whether the check was done or dropped.
    void ended();

private:
    ShowCheckRunner::ProberFactory m_factory;
    QList<check::MediaFile> m_files;
    std::unique_ptr<check::MediaProber> m_prober;
    bool m_stopped = false;
    QSemaphore m_ran;
};

} // namespace detail

ShowCheckRunner::ShowCheckRunner(ProberFactory factory, QObject *parent)
    : QObject(parent),
      m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return std::make_unique<MpvProber>(); };
}

ShowCheckRunner::~ShowCheckRunner()
{
    cancel();
    for (const Job &job : std::as_const(m_jobs)) {
        job.worker->waitForRun();
        job.thread->stop();
    }
}

void ShowCheckRunner::start(const QList<check::MediaFile> &files)
{
    cancel();
    auto owned = std::make_unique<detail::CheckWorker>(m_factory, files);
    detail::CheckWorker *worker = owned.get();
    const int total = int(files.size());
    connect(worker, &detail::CheckWorker::fileChecked, this,
            [this, total](int checked) { emit progress(checked, total); });
    connect(worker, &detail::CheckWorker::done, this, [this](const QList<check::FileResult> &results) {
        m_worker = nullptr;
        emit finished(results);
    });
    // Queued after done, so a check that ended has reported by then.
    connect(worker, &detail::CheckWorker::ended, this, [this, worker] { reap(worker); });
    auto thread = std::make_shared<WorkerThread>(QStringLiteral("show check"), std::move(owned));
    m_jobs.append({thread, worker});
    m_worker = worker;
    QMetaObject::invokeMethod(worker, &detail::CheckWorker::run, Qt::QueuedConnection);
}

void ShowCheckRunner::cancel()
{
    if (!m_worker)
        return;
    disconnect(m_worker, &detail::CheckWorker::fileChecked, this, nullptr);
    disconnect(m_worker, &detail::CheckWorker::done, this, nullptr);
    QMetaObject::invokeMethod(m_worker, &detail::CheckWorker::stop, Qt::QueuedConnection);
    m_worker = nullptr;
}

void ShowCheckRunner::reap(detail::CheckWorker *worker)
{
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).worker != worker)
            continue;
        const Job job = m_jobs.takeAt(i);
        if (job.worker == m_worker)
            m_worker = nullptr;
        // run() has returned: the thread ends at once.
        job.thread->stop();
        return;
    }
}

} // namespace vorka

#include "showcheckrunner.moc"
