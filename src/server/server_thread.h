#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace glimmora {

class LocalEventServer;

namespace serverthread {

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

// Runs on the server's thread; its parameters live in the coroutine frame until it ends.
template <typename Work>
QCoro::Task<> fulfil(
    std::shared_ptr<
        QPromise<Outcome<typename Awaited<std::invoke_result_t<Work&, LocalEventServer&>>::type>>>
        promise,
    Work work, LocalEventServer* server) {
    using Returned = std::invoke_result_t<Work&, LocalEventServer&>;
    using Result = typename Awaited<Returned>::type;
    Outcome<Result> outcome;
    try {
        if constexpr (Awaited<Returned>::isTask) {
            Returned task = work(*server);
            if constexpr (std::is_void_v<Result>) {
                co_await std::move(task);
            } else {
                outcome.value.emplace(co_await std::move(task));
            }
        } else if constexpr (std::is_void_v<Result>) {
            work(*server);
        } else {
            outcome.value.emplace(work(*server));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
}

} // namespace serverthread

// Hosts a local event server on a thread of its own, so that requests, device sockets and the
// upload bookkeeping never wait for the operator's screen, nor the screen for them. Other
// threads talk to the server only through call().
class ServerThread {
public:
    // Takes the server, which must have no parent, over to the new thread.
    explicit ServerThread(std::unique_ptr<LocalEventServer> server);
    // Deletes the server on its thread, then ends the thread.
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // For connecting to its signals (queued); never call it from another thread.
    LocalEventServer* server() const { return m_server; }

    // Runs work(server) on the server's thread, awaiting it there when it is a task, and
    // resumes the caller on its own thread with the result or the error raised.
    template <typename Work>
    auto call(Work work) -> QCoro::Task<
        typename serverthread::Awaited<std::invoke_result_t<Work&, LocalEventServer&>>::type> {
        using Result =
            typename serverthread::Awaited<std::invoke_result_t<Work&, LocalEventServer&>>::type;
        auto promise = std::make_shared<QPromise<serverthread::Outcome<Result>>>();
        QFuture<serverthread::Outcome<Result>> future = promise->future();
        promise->start();
        post([promise, work = std::move(work), server = m_server]() mutable {
            serverthread::fulfil(std::move(promise), std::move(work), server);
        });
        serverthread::Outcome<Result> outcome = co_await future;
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        if constexpr (!std::is_void_v<Result>) {
            co_return std::move(*outcome.value);
        }
    }

private:
    void post(std::function<void()> job);

    QThread m_thread;
    LocalEventServer* m_server;
};

} // namespace glimmora
