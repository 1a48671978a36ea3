/*
 * Answers window messages on a local endpoint. Each connection gets its own serve() coroutine,
 * which reads one line, asks the handler, writes "true" if it agreed, then disconnects and deletes
 * the socket. Nobody awaits these coroutines, so they watch through guarded pointers for a socket
 * or server that goes away during a wait.
 */
#include "platform/window_message_server.h"

#include "base/signal_wait.h"
#include "platform/window_message_line.h"

#include <QLocalSocket>
#include <QPointer>

namespace glimmora {

WindowMessageServer::WindowMessageServer(QString endpointName, Handler handler, QObject* parent)
    : QObject(parent), m_endpointName(std::move(endpointName)), m_handler(std::move(handler)) {
    // Only the user who started the window may talk to it.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // Several connections may be pending by the time the signal is handled, so the queue is
        // emptied.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            serve(socket);
        }
    });
}

bool WindowMessageServer::listen() {
    if (m_server.listen(m_endpointName)) {
        return true;
    }
    if (m_server.serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    QLocalServer::removeServer(m_endpointName);
    return m_server.listen(m_endpointName);
}

QCoro::Task<> WindowMessageServer::serve(QLocalSocket* socket) {
    QPointer<QLocalSocket> guarded(socket);
    QPointer<WindowMessageServer> self(this);
    const std::optional<QByteArray> line =
        co_await WindowMessageLine::read(*socket, maxLineBytes, readTimeout);
    if (!guarded) {
        co_return;
    }
    // The handler belongs to the server, so self is tested before it is called. An unread line and
    // a refused method both end without an answer.
    if (line && self && m_handler(QString::fromUtf8(*line))) {
        socket->write(WindowMessageLine::trueAnswer);
        socket->flush();
        if (guarded && guarded->bytesToWrite() > 0) {
            co_await waitForSignal(socket, &QLocalSocket::bytesWritten, readTimeout);
        }
    }
    if (guarded) {
        guarded->disconnectFromServer();
        guarded->deleteLater();
    }
}

} // namespace glimmora
