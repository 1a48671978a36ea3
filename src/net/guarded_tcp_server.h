#pragma once

#include "net/http_connection_guard.h"
#include "net/http_limits.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>

namespace glimmora {

// The listener of the local event server: puts a guard on every connection before the HTTP
// server sees it, caps simultaneous connections and device sockets (each in all and from one
// address) and one device's uploads in flight, and can abort every connection at once.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT

public:
    GuardedTcpServer(const HttpLimits& limits, HttpGuardPolicy policy, QObject* parent = nullptr);

    // Open connections, device sockets included.
    int openConnectionCount();
    // Stops listening and aborts every open connection.
    void forceClose();

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Connection {
        // Guarded pointers: the HTTP server drops every connection of a socket it upgrades,
        // so a socket's end cannot be relied on to be reported here.
        QPointer<QTcpSocket> socket;
        QPointer<HttpConnectionGuard> guard;
        bool isDeviceSocket() const { return guard && guard->isUpgraded(); }
    };
    struct Counts {
        int all = 0;
        int fromAddress = 0;
    };

    void forgetClosed();
    // Open connections of one kind, in all and from one address.
    Counts count(bool deviceSockets, const QHostAddress& address);

    HttpLimits m_limits;
    HttpGuardPolicy m_policy;
    QList<Connection> m_connections;
};

} // namespace glimmora
