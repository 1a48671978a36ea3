/*
 * Starts a named thread with a context object on it; the destructor joins the thread before
 * deleting the context, so no event can be running on it.
 */
#include "base/request_thread.h"

#include <QObject>
#include <QThread>

namespace glimmora {

RequestThread::RequestThread(const QString& name)
    : m_thread(std::make_unique<QThread>()), m_context(new QObject()) {
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

RequestThread::~RequestThread() {
    m_thread->quit();
    m_thread->wait();
    delete m_context;
}

} // namespace glimmora
