#include "net/guarded_tcp_server.h"

#include <QTcpSocket>

namespace glimmora {

GuardedTcpServer::GuardedTcpServer(const HttpLimits& limits, HttpGuardPolicy policy,
                                   QObject* parent)
    : QTcpServer(parent), m_limits(limits), m_policy(std::move(policy)) {
    // Phones reconnect in bursts (after a Wi-Fi drop); a short queue makes them wait seconds.
    setListenBacklogSize(std::min(limits.maxConnections, 1024));
}

void GuardedTcpServer::incomingConnection(qintptr handle) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    if (openConnectionCount() >= m_limits.maxConnections ||
        connectionsFrom(socket->peerAddress()) >= m_limits.maxConnectionsPerAddress) {
        // Full: say so and close, so the client can try again later.
        socket->write(HttpResponse::text(503, "Server busy").serialize(true));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(5000, socket, &QObject::deleteLater);
        return;
    }
    m_sockets.append(socket);
    new HttpConnectionGuard(socket, m_limits, m_policy);
    addPendingConnection(socket);
}

int GuardedTcpServer::openConnectionCount() {
    m_sockets.removeIf([](const QPointer<QTcpSocket>& socket) {
        return !socket || socket->state() == QAbstractSocket::UnconnectedState;
    });
    return int(m_sockets.size());
}

int GuardedTcpServer::connectionsFrom(const QHostAddress& address) {
    int count = 0;
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState &&
            socket->peerAddress().isEqual(address, QHostAddress::TolerantConversion)) {
            ++count;
        }
    }
    return count;
}

void GuardedTcpServer::forceClose() {
    close();
    // Aborting one connection can end another (a device socket and its transport).
    const QList<QPointer<QTcpSocket>> open = m_sockets;
    for (const QPointer<QTcpSocket>& socket : open) {
        if (socket) {
            socket->abort();
        }
    }
}

} // namespace glimmora
