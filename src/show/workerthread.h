#pragma once

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QObject;

namespace vorka {

// A thread of its own for one worker object, started and ended the same way
// everywhere:
//  - the worker is made on the caller's thread and moved to the new one;
//  - stop() (or the destructor) runs the worker's last call on its thread,
//    brings the worker back, ends the thread and deletes the worker, blocking
//    until done; once only;
//  - should the process end by exit() while the thread runs (the display
//    lost, say), the thread is ended before the exit handlers free what it
//    may be using; its worker is then left as it is.
// With Placement::CallersThread there is no thread: the worker stays where it
// was made, gets its calls from that thread's event loop the same way (all
// queued), and stop() makes its last call directly. The same worker code
// then runs where a second thread cannot do its job.
class WorkerThread
{
public:
    enum class Placement { OwnThread, CallersThread };

    WorkerThread(const QString &name, std::unique_ptr<QObject> worker,
                 QThread::Priority priority = QThread::InheritPriority,
                 Placement placement = Placement::OwnThread);
    ~WorkerThread();

    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Exit handlers run last registered first: the threads are ended before
    // every handler registered until now. Called again once a library that
    // registers its own (a graphics driver, loaded when a thread first draws)
    // is in, so its teardown never runs under a thread still drawing.
    static void endBeforeExitHandlersSoFar();

    // Where the worker lives.
    QThread *thread() const { return m_where; }
    bool hasOwnThread() const { return m_thread != nullptr; }
    bool isStopped() const { return m_stopped; }

    // lastCall runs on the worker's thread before it ends (freeing what must
    // be freed there); the caller waits for it. Nothing when already stopped.
    void stop(const std::function<void()> &lastCall = {});

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker;
    QThread *m_where = nullptr;
    bool m_stopped = false;
};

} // namespace vorka
