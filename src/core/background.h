#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace glimmora {

// Runs blocking work on the global thread pool and resumes the awaiting coroutine on its own
// thread. Errors raised by the work are raised again to the awaiter.
// The future is named before it is awaited: GCC 12 destroys a lambda temporary that captures
// by move inside a co_await expression twice.
template <typename Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        QFuture<std::exception_ptr> future = QtConcurrent::run([work = std::move(work)]() {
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
        QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() {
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

} // namespace glimmora
