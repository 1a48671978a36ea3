#include "server/server_thread.h"

#include "server/local_event_server.h"

namespace glimmora {

ServerThread::ServerThread(std::unique_ptr<LocalEventServer> server) : m_server(server.release()) {
    m_thread.setObjectName(QStringLiteral("event-server"));
    m_server->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

ServerThread::~ServerThread() {
    // deleteLater runs on the server's thread as it finishes, before the thread is gone.
    m_thread.quit();
    m_thread.wait();
}

QObject* ServerThread::home() const {
    return m_server;
}

} // namespace glimmora
