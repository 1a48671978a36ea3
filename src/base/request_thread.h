#pragma once

#include <QString>

#include <memory>

class QObject;
class QThread;

namespace glimmora {

// A thread of its owner's own for network requests, running from construction, with a context
// object living on it through which work is started (runOnThreadOf). Ended and joined when
// destroyed; no work may be running then.
class RequestThread {
public:
    explicit RequestThread(const QString& name);
    ~RequestThread();
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

    QObject* context() const { return m_context; }

private:
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;
};

} // namespace glimmora
