/*
 * Checks that a coroutine waiting in waitForSignal is resumed exactly once, whether the signal,
 * the time-out or the end of the sender comes first. waitOnce records the result in an Outcome,
 * which the test reads after letting the event loop run.
 */
#include "base/signal_wait.h"

#include <QTest>

#include <chrono>
#include <memory>

using namespace glimmora;
using namespace std::chrono_literals;

class Emitter : public QObject {
    Q_OBJECT

signals:
    void done(int value);
};

class TestSignalWait : public QObject {
    Q_OBJECT

    struct Outcome {
        int ends = 0;
        bool fired = false;
    };

    // Outcome is held by reference and written after the resume, so it must outlive the task; the
    // tests declare it first.
    static QCoro::Task<> waitOnce(Emitter* emitter, std::chrono::milliseconds timeout,
                                  Outcome& outcome) {
        outcome.fired = co_await waitForSignal(emitter, &Emitter::done, timeout);
        ++outcome.ends;
    }

private slots:
    // Emissions that follow each other before the waiter runs, or come after its time-out,
    // must never resume it again.
    void resumesOnce_data() {
        QTest::addColumn<int>("emissions");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("emitAfterMs");
        QTest::addColumn<bool>("fired");
        QTest::newRow("one emission") << 1 << -1 << 0 << true;
        QTest::newRow("two emissions in one turn") << 2 << -1 << 0 << true;
        // The wait ends at 20 ms and the three emissions come after about 100 ms, so they find
        // nobody waiting.
        QTest::newRow("emissions after the time-out") << 3 << 20 << 100 << false;
        QTest::newRow("time-out and emission together") << 2 << 1 << 1 << true;
    }
    void resumesOnce() {
        QFETCH(int, emissions);
        QFETCH(int, timeoutMs);
        QFETCH(int, emitAfterMs);
        QFETCH(bool, fired);
        Emitter emitter;
        Outcome outcome;
        // The task runs at once up to its co_await, so the wait is in place before the first
        // emission. A time-out of -1 sets no limit.
        QCoro::Task<> task = waitOnce(&emitter, std::chrono::milliseconds(timeoutMs), outcome);
        if (emitAfterMs > 0) {
            QTest::qWait(emitAfterMs);
        }
        for (int i = 0; i < emissions; ++i) {
            emit emitter.done(i);
        }
        QVERIFY(QTest::qWaitFor([&] { return outcome.ends > 0; }, 5000));
        // Gives a wrong second resume time to happen; it would raise ends to 2.
        QTest::qWait(50);
        QCOMPARE(outcome.ends, 1);
        // With a time-out of 1 ms either side may win, so in that row only the number of ends is
        // checked.
        if (timeoutMs != 1) {
            QCOMPARE(outcome.fired, fired);
        }
    }

    void aSenderGoneEndsTheWait() {
        auto emitter = std::make_unique<Emitter>();
        Outcome outcome;
        QCoro::Task<> task = waitOnce(emitter.get(), -1ms, outcome);
        // There is no time limit and no emission here, so only the sender's destruction can end
        // the wait.
        emitter.reset();
        QVERIFY(QTest::qWaitFor([&] { return outcome.ends > 0; }, 5000));
        QCOMPARE(outcome.ends, 1);
        QVERIFY(!outcome.fired);
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "test_signal_wait.moc"
