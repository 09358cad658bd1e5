#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorka {

// Every thread of the program is started and ended through one of the two
// helpers below (only the font preload of this library, joined before the
// window is built, keeps a plain one), so each ends the same way however the
// program ends: by its owner, blocking until the thread is done, or, should
// the process end by exit() while it runs (the display lost, say), before the
// exit handlers free what the thread may be using.

// A thread of its own for one worker object:
//  - the worker is made on the caller's thread and moved to the new one;
//  - stop() (or the destructor) runs the worker's last call on its thread,
//    brings the worker back, ends the thread and deletes the worker, blocking
//    until done; once only. A worker busy with a long call finishes it first;
//    one that spins an event loop of its own inside a call (a wait) must be
//    out of it before stop(), or the last call runs inside that wait;
//  - at exit(), the thread is ended after what it is doing now; its worker
//    is then left as it is.
// With Placement::CallersThread there is no thread: the worker stays where it
// was made, gets its calls from that thread's event loop the same way (all
// queued), and stop() makes its last call directly. The same worker code
// then runs where a second thread cannot do its job.
class WorkerThread
{
public:
    enum class Placement { OwnThread, CallersThread };

    WorkerThread(const QString &name, std::unique_ptr<QObject> worker,
                 QThread::Priority priority = QThread::InheritPriority, Placement placement = Placement::OwnThread);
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

    // lastCall runs on the worker's thread before it ends (freeing what must
    // be freed there); the caller waits for it. Nothing when already stopped.
    void stop(const std::function<void()> &lastCall = {});

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker;
    QThread *m_where = nullptr;
    bool m_stopped = false;
};

// A job on a thread of its own, while the caller's thread carries on: made
// (if any) is then called on the caller's thread, from its event loop, once
// the thread has ended. Also the untyped part of OffThreadCreation, for a job
// whose result is handed over.
class CreationThread
{
public:
    CreationThread(const QString &name, std::function<void()> make, std::function<void()> made);
    ~CreationThread();
    CreationThread(const CreationThread &) = delete;
    CreationThread &operator=(const CreationThread &) = delete;

    bool isRunning() const { return m_thread != nullptr; }
    // Waits for make to return; made is then never called.
    void finish();

private:
    void end();

    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context; // where `made` is called
};

// Something slow to construct (a player core loading its library), made on a
// thread of its own while the caller's thread carries on, then handed over on
// the caller's thread:
//  - make(adopter) runs on the new thread and returns the result; it must not
//    throw (it returns why it failed inside T instead). What it makes that is
//    a QObject it moves to `adopter`, the caller's thread, itself: only the
//    thread an object lives on can give it away;
//  - adopt(result) is then called on the caller's thread, from its event
//    loop, once; the thread has ended by then;
//  - destroyed before that, it waits for make to return and destroys its
//    result on the caller's thread: adopt is never called;
//  - a caller that cannot go on without the result takes it with take(),
//    waiting for make if need be; adopt is then never called. Without an
//    adopt, take() is the only way to the result;
//  - at exit(), make is given a moment to return before the exit handlers run.
template <typename T>
class OffThreadCreation
{
public:
    using Make = std::function<T(QThread *adopter)>;
    using Adopt = std::function<void(T)>;

    OffThreadCreation(const QString &name, Make make, Adopt adopt)
    {
        auto result = std::make_shared<std::optional<T>>();
        m_result = result;
        QThread *adopter = QThread::currentThread();
        m_thread = std::make_unique<CreationThread>(
            name, [result, make = std::move(make), adopter] { result->emplace(make(adopter)); },
            [result, adopt = std::move(adopt)] {
                if (!adopt)
                    return;
                std::optional<T> made = std::exchange(*result, std::nullopt);
                if (made)
                    adopt(std::move(*made));
            });
    }
    // Waits for make; its result is destroyed here, unadopted.
    ~OffThreadCreation()
    {
        m_thread.reset();
        m_result.reset();
    }
    OffThreadCreation(const OffThreadCreation &) = delete;
    OffThreadCreation &operator=(const OffThreadCreation &) = delete;

    // make has not returned, or its result is not adopted yet.
    bool isRunning() const { return m_thread->isRunning(); }

    // The result, here and now. Once, and never after adopt.
    T take()
    {
        m_thread->finish();
        T made = std::move(**m_result);
        m_result->reset();
        return made;
    }

private:
    std::shared_ptr<std::optional<T>> m_result;
    std::unique_ptr<CreationThread> m_thread;
};

} // namespace vorka
