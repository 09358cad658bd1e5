#include "platform/threads.h"

#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vorka {

namespace {

// The threads running now, for the exit handler.
std::mutex g_mutex;
std::vector<QThread *> g_running;

// Every helper's thread, from its start until it has ended, for the exit handler.
void endRunningThreads()
{
    std::vector<QThread *> running;
    {
        const std::lock_guard lock(g_mutex);
        running = g_running;
    }
    for (QThread *t : running) {
        if (t == QThread::currentThread())
            continue;
        // Its event loop ends after what it is doing now (a thread without
        // one, making something, gets the same time to return); a thread
        // stuck longer than this is left behind rather than holding the exit.
        t->quit();
        t->wait(2000);
    }
}

void registerRunning(QThread *thread)
{
    static std::once_flag handler;
    std::call_once(handler, [] { WorkerThread::endBeforeExitHandlersSoFar(); });
    const std::lock_guard lock(g_mutex);
    g_running.push_back(thread);
}

void forgetRunning(QThread *thread)
{
    const std::lock_guard lock(g_mutex);
    g_running.erase(std::remove(g_running.begin(), g_running.end(), thread), g_running.end());
}

} // namespace

void WorkerThread::endBeforeExitHandlersSoFar() { std::atexit(&endRunningThreads); }

WorkerThread::WorkerThread(const QString &name, std::unique_ptr<QObject> worker, QThread::Priority priority,
                           Placement placement)
    : m_worker(std::move(worker)),
      m_where(m_worker->thread())
{
    if (placement == Placement::CallersThread)
        return;
    m_thread = std::make_unique<QThread>();
    m_where = m_thread.get();
    m_thread->setObjectName(name);
    m_worker->moveToThread(m_thread.get());
    registerRunning(m_thread.get());
    m_thread->start(priority);
}

WorkerThread::~WorkerThread() { stop(); }

void WorkerThread::stop(const std::function<void()> &lastCall)
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (!m_thread) {
        if (lastCall)
            lastCall();
        m_worker.reset();
        return;
    }
    // The worker comes back to this thread with its last call, so it and its
    // children (timers) are deleted where they then live.
    QThread *here = QThread::currentThread();
    QObject *worker = m_worker.get();
    QMetaObject::invokeMethod(
        worker,
        [worker, here, &lastCall] {
            if (lastCall)
                lastCall();
            worker->moveToThread(here);
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    forgetRunning(m_thread.get());
    m_worker.reset();
}

CreationThread::CreationThread(const QString &name, std::function<void()> make, std::function<void()> made)
    : m_context(std::make_unique<QObject>())
{
    m_thread.reset(QThread::create(std::move(make)));
    m_thread->setObjectName(name);
    // Queued to this thread's loop: the thread has returned from make by the
    // time it is heard of here.
    QObject::connect(
        m_thread.get(), &QThread::finished, m_context.get(),
        [this, made = std::move(made)] {
            end();
            // Copied: adopting may end this object.
            const std::function<void()> adopt = made;
            if (adopt)
                adopt();
        },
        Qt::QueuedConnection);
    registerRunning(m_thread.get());
    m_thread->start();
}

CreationThread::~CreationThread()
{
    m_context.reset();
    end();
}

void CreationThread::finish()
{
    m_context.reset();
    end();
}

void CreationThread::end()
{
    if (!m_thread)
        return;
    m_thread->wait();
    forgetRunning(m_thread.get());
    m_thread.reset();
}

} // namespace vorka
