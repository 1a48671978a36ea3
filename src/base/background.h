#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace glimmora {

// Threads for work that mostly waits on the disk (fsync'd writes, listings): more of them than
// cores, so that one slow flush does not hold up the others, and apart from the global pool,
// so that decoding and parsing never queue behind flushes.
QThreadPool* diskThreadPool();
// Threads for writes that never flush (pieces of a file still arriving), apart from the disk
// threads, so that they never queue behind other files' flushes.
QThreadPool* writeThreadPool();

// Runs blocking work on a thread pool (the global one unless another is given) and resumes the
// awaiting coroutine on its own thread. Errors raised by the work are raised again to the
// awaiter.
// The future is named before it is awaited (README, Conventions).
template <typename Work>
auto runInBackground(Work work, QThreadPool* pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        QFuture<std::exception_ptr> future = QtConcurrent::run(pool, [work = std::move(work)]() {
            try {
                work();
                return std::exception_ptr();
            } catch (...) {
                return std::current_exception();
            }
        });
        std::exception_ptr error = co_await future;
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        QFuture<Outcome> future = QtConcurrent::run(pool, [work = std::move(work)]() {
            Outcome result;
            try {
                result.value.emplace(work());
            } catch (...) {
                result.error = std::current_exception();
            }
            return result;
        });
        Outcome outcome = co_await future;
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(*outcome.value);
    }
}

// Runs work that mostly waits on the disk on diskThreadPool().
template <typename Work> auto runOnDisk(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    return runInBackground(std::move(work), diskThreadPool());
}

} // namespace glimmora
