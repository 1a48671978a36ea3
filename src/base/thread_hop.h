#pragma once

#include "base/app_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace glimmora {

namespace threadhop {

template <typename T> struct Awaited {
    using type = T;
    static constexpr bool isTask = false;
};
template <typename T> struct Awaited<QCoro::Task<T>> {
    using type = T;
    static constexpr bool isTask = true;
};

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};
template <> struct Outcome<void> { std::exception_ptr error; };

// The caller's answer, given exactly once: when the work ends, or as an error when the work
// never ran (its thread was ending), so the caller is never left waiting.
template <typename T> class Pending {
public:
    Pending() { m_promise.start(); }
    ~Pending() {
        Outcome<T> unanswered;
        unanswered.error = std::make_exception_ptr(
            AppError::state(QStringLiteral("The work's thread ended before the work ran.")));
        give(std::move(unanswered));
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    QFuture<Outcome<T>> future() { return m_promise.future(); }
    void give(Outcome<T> outcome) {
        if (!m_given) {
            m_given = true;
            m_promise.addResult(std::move(outcome));
            m_promise.finish();
        }
    }

private:
    QPromise<Outcome<T>> m_promise;
    bool m_given = false;
};

// Runs on the work's thread; its parameters live in the coroutine frame until it ends.
template <typename Work>
QCoro::Task<>
fulfil(std::shared_ptr<Pending<typename Awaited<std::invoke_result_t<Work&>>::type>> pending,
       Work work) {
    using Returned = std::invoke_result_t<Work&>;
    using Result = typename Awaited<Returned>::type;
    Outcome<Result> outcome;
    try {
        if constexpr (Awaited<Returned>::isTask) {
            Returned task = work();
            if constexpr (std::is_void_v<Result>) {
                co_await std::move(task);
            } else {
                outcome.value.emplace(co_await std::move(task));
            }
        } else if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            outcome.value.emplace(work());
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    pending->give(std::move(outcome));
}

} // namespace threadhop

// Runs work() on the thread of `context`, awaiting it there when it returns a task, and resumes
// the caller on its own thread with the result or the error raised. Work that never runs, because
// the context or its thread is gone first, raises a state error to the caller.
// The future is named before it is awaited (README, Conventions).
template <typename Work>
auto runOnThreadOf(QObject* context, Work work)
    -> QCoro::Task<typename threadhop::Awaited<std::invoke_result_t<Work&>>::type> {
    using Result = typename threadhop::Awaited<std::invoke_result_t<Work&>>::type;
    QFuture<threadhop::Outcome<Result>> future;
    {
        auto pending = std::make_shared<threadhop::Pending<Result>>();
        future = pending->future();
        QMetaObject::invokeMethod(
            context,
            [pending = std::move(pending), work = std::move(work)]() mutable {
                threadhop::fulfil(std::move(pending), std::move(work));
            },
            Qt::QueuedConnection);
    }
    threadhop::Outcome<Result> outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*outcome.value);
    }
}

} // namespace glimmora
