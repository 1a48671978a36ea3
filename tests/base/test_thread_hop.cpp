/*
 * Checks that runOnThreadOf runs work on the thread of a given object and brings the result back,
 * and that it raises when the work can no longer run. Each test gets a running thread with m_home
 * living on it.
 */
#include "base/app_error.h"
#include "base/thread_hop.h"
#include "support/test_support.h"

#include <QTest>
#include <QThread>

using namespace glimmora;

namespace {

// Returns a task and not a plain int, so the hop has to await it to deliver the 7.
QCoro::Task<int> later(int value) {
    co_return value;
}

} // namespace

class TestThreadHop : public QObject {
    Q_OBJECT

    QThread m_thread;
    QObject* m_home = nullptr;

private slots:
    void init() {
        m_home = new QObject();
        m_home->moveToThread(&m_thread);
        m_thread.start();
    }
    void cleanup() {
        // The thread must have ended before m_home is deleted from this one.
        m_thread.quit();
        m_thread.wait();
        delete m_home;
    }

    void awaitsATaskOnTheOtherThreadAndResumesHere() {
        QThread* ran = nullptr;
        const int value = test::wait(runOnThreadOf(m_home, [&ran] {
            ran = QThread::currentThread();
            return later(7);
        }));
        QCOMPARE(value, 7);
        QCOMPARE(ran, &m_thread);
    }

    // A caller is never left waiting: work that cannot run any more raises instead.
    void workThatNeverRunsRaises() {
        // With its event loop ended, the thread cannot take up the queued work, and deleting
        // m_home then removes the last chance of it.
        m_thread.quit();
        m_thread.wait();
        bool ran = false;
        QCoro::Task<> hop = runOnThreadOf(m_home, [&ran] { ran = true; });
        delete m_home;
        // Makes the delete in cleanup do nothing.
        m_home = nullptr;
        try {
            test::wait(std::move(hop));
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.kind(), ErrorKind::State);
        }
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(TestThreadHop)
#include "test_thread_hop.moc"
