#include "net/guarded_tcp_server.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace glimmora {

namespace {

// Every connection and device socket is a descriptor; the usual soft limit of 1024 would turn
// phones away long before the connection limits do. Windows sockets have no such limit.
void makeRoomForDescriptors(int wanted) {
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= rlim_t(wanted)) {
        return;
    }
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? rlim_t(wanted) : std::min(rlim_t(wanted), limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qDebug().noquote() << "Unable to raise the open file limit:" << qt_error_string(errno);
    }
#else
    Q_UNUSED(wanted);
#endif
}

} // namespace

GuardedTcpServer::GuardedTcpServer(const HttpLimits& limits, HttpGuardPolicy policy,
                                   QObject* parent)
    : QTcpServer(parent), m_limits(limits), m_policy(std::move(policy)) {
    // Phones reconnect in bursts (after a Wi-Fi drop); a short queue makes them wait seconds.
    setListenBacklogSize(std::min(limits.maxConnections, 1024));
    // Room as well for the event's files, the AI gateway and the process's own.
    makeRoomForDescriptors(limits.maxConnections + limits.maxDeviceSockets + 512);
    // The server may share its budget with what it holds beyond the bodies.
    if (!m_policy.bodyBudget) {
        m_policy.bodyBudget = std::make_shared<UploadBodyBudget>(limits.bodyMemoryBudgetBytes);
    }
    m_policy.deviceSocketRoom = [this](const QHostAddress& peer) {
        const Counts open = count(true, peer);
        return open.all < m_limits.maxDeviceSockets &&
               open.fromAddress < m_limits.maxDeviceSocketsPerAddress;
    };
    m_policy.uploaderRoom = [this](const QString& uploader) {
        forgetClosed();
        const auto inFlight = std::count_if(
            m_connections.cbegin(), m_connections.cend(), [&uploader](const Connection& open) {
                return open.guard && open.guard->uploader() == uploader;
            });
        return inFlight < m_limits.maxUploadsPerDevice;
    };
}

void GuardedTcpServer::incomingConnection(qintptr handle) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const Counts open = count(false, socket->peerAddress());
    if (open.all >= m_limits.maxConnections ||
        open.fromAddress >= m_limits.maxConnectionsPerAddress) {
        // Full: say so and close, so the client can try again later.
        socket->write(HttpResponse::text(503, "Server busy").serialize(true));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(5000, socket, &QObject::deleteLater);
        return;
    }
    m_connections.append({socket, new HttpConnectionGuard(socket, m_limits, m_policy)});
    addPendingConnection(socket);
}

void GuardedTcpServer::forgetClosed() {
    m_connections.removeIf([](const Connection& connection) {
        return !connection.socket ||
               connection.socket->state() == QAbstractSocket::UnconnectedState;
    });
}

int GuardedTcpServer::openConnectionCount() {
    forgetClosed();
    return int(m_connections.size());
}

GuardedTcpServer::Counts GuardedTcpServer::count(bool deviceSockets, const QHostAddress& address) {
    forgetClosed();
    Counts counts;
    for (const Connection& connection : std::as_const(m_connections)) {
        if (connection.isDeviceSocket() != deviceSockets) {
            continue;
        }
        ++counts.all;
        if (connection.socket->peerAddress().isEqual(address, QHostAddress::TolerantConversion)) {
            ++counts.fromAddress;
        }
    }
    return counts;
}

void GuardedTcpServer::forceClose() {
    close();
    // Aborting one connection can end another (a device socket and its transport).
    const QList<Connection> open = m_connections;
    for (const Connection& connection : open) {
        if (connection.socket) {
            connection.socket->abort();
        }
    }
}

} // namespace glimmora
