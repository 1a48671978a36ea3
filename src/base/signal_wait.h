#pragma once

#include "base/coroutine_wait_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace glimmora {

// Waits for the next emission of a signal, at most `timeout` when one is given. True when the
// signal came; false on time-out or when the sender went away first. Unlike an awaiter resumed
// by a queued connection, a second emission, or one that arrives after the time-out, can never
// resume the waiting coroutine a second time.
template <typename Sender, typename Signal>
QCoro::Task<bool> waitForSignal(Sender* sender, Signal signal,
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    if (!sender) {
        co_return false;
    }
    // Everything the connections touch lives in this frame, which outlives them: they end with
    // the anchor when the coroutine returns.
    QObject anchor;
    CoroutineWaitList waiters(&anchor);
    bool fired = false;
    QObject::connect(sender, signal, &anchor, [&](auto&&...) {
        fired = true;
        waiters.releaseAll();
    });
    QObject::connect(sender, &QObject::destroyed, &anchor, [&] { waiters.releaseAll(); });
    QTimer timer;
    if (timeout.count() >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &anchor, [&] { waiters.releaseAll(); });
        timer.start(timeout);
    }
    co_await waiters.wait();
    co_return fired;
}

} // namespace glimmora
