// The two thread helpers every thread of the program goes through, without a
// window: where the worker and its calls run, that stop() waits for the last
// call and ends with the worker deleted on the owner's thread, and that a
// creation is handed over once, or not at all when its owner goes first.
#include "platform/threads.h"

#include <QPointer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace vorka;

namespace {

// Says on which thread it was deleted.
class Worker : public QObject
{
public:
    explicit Worker(QThread **deletedOn)
        : m_deletedOn(deletedOn)
    {}
    ~Worker() override { *m_deletedOn = QThread::currentThread(); }

private:
    QThread **m_deletedOn;
};

// A result that says on which thread it was destroyed.
struct Made
{
    std::shared_ptr<QThread *> destroyedOn = std::make_shared<QThread *>(nullptr);
    QThread *madeOn = nullptr;
    ~Made()
    {
        if (destroyedOn && madeOn)
            *destroyedOn = QThread::currentThread();
    }
    Made() = default;
    Made(Made &&other) noexcept
        : destroyedOn(std::move(other.destroyedOn)),
          madeOn(std::exchange(other.madeOn, nullptr))
    {}
    Made &operator=(Made &&) = delete;
};

} // namespace

class TestThreads : public QObject
{
    Q_OBJECT
private slots:
    void worker_runsWhereItsPlacementSays_data();
    void worker_runsWhereItsPlacementSays();
    void creation_adoptedOnceOnTheOwnersThread();
    void creation_ownerGoneFirst_neverAdoptedResultFreedHere();
    void creation_takenAtOnce_neverAdopted();
};

void TestThreads::worker_runsWhereItsPlacementSays_data()
{
    QTest::addColumn<bool>("ownThread");
    QTest::newRow("own thread") << true;
    QTest::newRow("caller's thread") << false;
}

void TestThreads::worker_runsWhereItsPlacementSays()
{
    QFETCH(bool, ownThread);
    QThread *deletedOn = nullptr;
    auto owned = std::make_unique<Worker>(&deletedOn);
    QPointer<QObject> worker = owned.get();
    WorkerThread thread(QStringLiteral("vorka-test"), std::move(owned), QThread::InheritPriority,
                        ownThread ? WorkerThread::Placement::OwnThread : WorkerThread::Placement::CallersThread);
    QThread *const here = QThread::currentThread();
    QCOMPARE(thread.thread() != here, ownThread);
    QCOMPARE(worker->thread(), thread.thread());

    // A call queued to the worker runs on its thread, from that thread's loop.
    std::atomic<QThread *> ranOn = nullptr;
    QMetaObject::invokeMethod(
        worker, [&] { ranOn = QThread::currentThread(); }, Qt::QueuedConnection);
    QTRY_VERIFY(ranOn != nullptr);
    QCOMPARE(ranOn.load(), thread.thread());

    // The last call runs where the worker lives, and stop() returns after it,
    // with the worker deleted on the owner's thread and the thread ended.
    QThread *lastOn = nullptr;
    thread.stop([&] {
        QThread::msleep(50); // a last call that takes a while is waited for
        lastOn = QThread::currentThread();
    });
    QCOMPARE(lastOn, thread.thread());
    QVERIFY(worker.isNull());
    QCOMPARE(deletedOn, here);
    if (ownThread)
        QVERIFY(thread.thread()->isFinished());

    // Once only.
    bool again = false;
    thread.stop([&] { again = true; });
    QVERIFY(!again);
}

void TestThreads::creation_adoptedOnceOnTheOwnersThread()
{
    QThread *const here = QThread::currentThread();
    QThread *madeOn = nullptr;
    int adopted = 0;
    QThread *adoptedOn = nullptr;
    OffThreadCreation<int> creation(
        QStringLiteral("vorka-test-make"),
        [&](QThread *adopter) {
            madeOn = QThread::currentThread();
            return adopter == here ? 42 : -1;
        },
        [&](int result) {
            ++adopted;
            adoptedOn = QThread::currentThread();
            QCOMPARE(result, 42);
        });
    QTRY_COMPARE(adopted, 1);
    QVERIFY(madeOn && madeOn != here);
    QCOMPARE(adoptedOn, here);
    QVERIFY(!creation.isRunning());
    QTest::qWait(50);
    QCOMPARE(adopted, 1);
}

void TestThreads::creation_ownerGoneFirst_neverAdoptedResultFreedHere()
{
    QThread *const here = QThread::currentThread();
    QSemaphore gate;
    bool adopted = false;
    std::shared_ptr<QThread *> destroyedOn;
    {
        OffThreadCreation<Made> creation(
            QStringLiteral("vorka-test-make"),
            [&](QThread *) {
                gate.acquire(); // still making when its owner goes
                Made made;
                made.madeOn = QThread::currentThread();
                destroyedOn = made.destroyedOn;
                return made;
            },
            [&](Made) { adopted = true; });
        QVERIFY(creation.isRunning());
        gate.release();
    } // waits for make, then frees its result here
    QVERIFY(destroyedOn);
    QCOMPARE(*destroyedOn, here);
    QCoreApplication::processEvents();
    QTest::qWait(50);
    QVERIFY(!adopted);
}

void TestThreads::creation_takenAtOnce_neverAdopted()
{
    QSemaphore gate;
    bool adopted = false;
    OffThreadCreation<QString> creation(
        QStringLiteral("vorka-test-make"),
        [&](QThread *) {
            gate.acquire();
            return QStringLiteral("made");
        },
        [&](QString) { adopted = true; });
    // Still making when the owner asks: take() waits for it.
    std::unique_ptr<QThread> late(QThread::create([&] {
        QThread::msleep(30);
        gate.release();
    }));
    late->start();
    QCOMPARE(creation.take(), QStringLiteral("made"));
    late->wait();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    QVERIFY(!adopted);
}

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
