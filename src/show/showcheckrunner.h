#pragma once

#include "app/showcheck.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace vorka {

class WorkerThread;

namespace detail {
class CheckWorker;
}

// Runs the media part of the pre-show check on a thread of its own, one file
// after the other, so the window keeps taking keys while a player opens every
// clip: the show can go on during the check.
class ShowCheckRunner : public QObject
{
    Q_OBJECT
public:
    // Makes the prober; called on the check's thread. The default opens files
    // with libmpv (MpvProber).
    using ProberFactory = std::function<std::unique_ptr<check::MediaProber>()>;

    explicit ShowCheckRunner(ProberFactory factory = {}, QObject *parent = nullptr);
    // Drops a running check and waits for its thread.
    ~ShowCheckRunner() override;

    // Starts looking at the files; a check still running is dropped first.
    void start(const QList<check::MediaFile> &files);
    // Drops the running check: neither progress nor finished comes from it.
    void cancel();
    bool isRunning() const { return m_worker != nullptr; }

signals:
    void progress(int checked, int total);
    // One result per file, in the order given to start().
    void finished(const QList<vorka::check::FileResult> &results);

private:
    struct Job
    {
        std::shared_ptr<WorkerThread> thread; // owns the worker
        detail::CheckWorker *worker;
    };
    void reap(detail::CheckWorker *worker);

    ProberFactory m_factory;
    // Workers and threads are ended here, on this object's thread, and only
    // once the worker's run has returned: the current worker is never a
    // dangling pointer. A dropped check still finishing keeps its place.
    QList<Job> m_jobs;
    detail::CheckWorker *m_worker = nullptr;
};

} // namespace vorka
