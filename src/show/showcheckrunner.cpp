#include "show/showcheckrunner.h"

#include "show/mpvprober.h"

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
        : m_factory(std::move(factory)), m_files(std::move(files))
    {
    }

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
        thread()->quit();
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

private:
    ShowCheckRunner::ProberFactory m_factory;
    QList<check::MediaFile> m_files;
    std::unique_ptr<check::MediaProber> m_prober;
    bool m_stopped = false;
};

} // namespace detail

ShowCheckRunner::ShowCheckRunner(ProberFactory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return std::make_unique<MpvProber>(); };
}

ShowCheckRunner::~ShowCheckRunner()
{
    cancel();
    for (const Job &job : std::as_const(m_jobs)) {
        job.thread->wait();
        delete job.worker;
        delete job.thread;
    }
}

void ShowCheckRunner::start(const QList<check::MediaFile> &files)
{
    cancel();
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("show check"));
    auto *worker = new detail::CheckWorker(m_factory, files);
    worker->moveToThread(thread);
    // started is emitted on the new thread, where the worker lives: run() goes there.
    connect(thread, &QThread::started, worker, &detail::CheckWorker::run);
    connect(thread, &QThread::finished, this, [this, thread] { reap(thread); });
    const int total = int(files.size());
    connect(worker, &detail::CheckWorker::fileChecked, this,
            [this, total](int checked) { emit progress(checked, total); });
    connect(worker, &detail::CheckWorker::done, this, [this](const QList<check::FileResult> &results) {
        m_worker = nullptr;
        emit finished(results);
    });
    m_jobs.append({thread, worker});
    m_worker = worker;
    thread->start();
}

void ShowCheckRunner::cancel()
{
    if (!m_worker)
        return;
    disconnect(m_worker, nullptr, this, nullptr);
    QMetaObject::invokeMethod(m_worker, &detail::CheckWorker::stop, Qt::QueuedConnection);
    m_worker = nullptr;
}

void ShowCheckRunner::reap(QThread *thread)
{
    // finished is queued after done, so a check that ended has reported by now.
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).thread != thread)
            continue;
        const Job job = m_jobs.takeAt(i);
        job.thread->wait();
        if (job.worker == m_worker)
            m_worker = nullptr;
        delete job.worker;
        delete job.thread;
        return;
    }
}

} // namespace vorka

#include "showcheckrunner.moc"
