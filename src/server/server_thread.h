#pragma once

#include "base/thread_hop.h"

#include <QCoro/QCoroTask>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

namespace glimmora {

class LocalEventServer;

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
        typename threadhop::Awaited<std::invoke_result_t<Work&, LocalEventServer&>>::type> {
        return runOnThreadOf(home(), [work = std::move(work), server = m_server]() mutable {
            return work(*server);
        });
    }

private:
    // The server as the object whose thread runs the calls.
    QObject* home() const;

    QThread m_thread;
    LocalEventServer* m_server;
};

} // namespace glimmora
