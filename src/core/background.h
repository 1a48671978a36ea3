#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace glimmora {

// Runs blocking work on the global thread pool and resumes the awaiting coroutine on its own
// thread. Errors raised by the work are raised again to the awaiter.
template <typename Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        std::exception_ptr error = co_await QtConcurrent::run([work = std::move(work)]() {
            try {
                work();
                return std::exception_ptr();
            } catch (...) {
                return std::current_exception();
            }
        });
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() {
            Outcome result;
            try {
                result.value.emplace(work());
            } catch (...) {
                result.error = std::current_exception();
            }
            return result;
        });
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(*outcome.value);
    }
}

} // namespace glimmora
