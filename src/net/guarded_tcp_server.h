#pragma once

#include "net/http_connection_guard.h"
#include "net/http_limits.h"

#include <QPointer>
#include <QSet>
#include <QTcpServer>

namespace glimmora {

// The listener of the local event server: puts a guard on every connection before the HTTP
// server sees it, caps simultaneous connections (in all and from one address), and can abort
// every connection at once.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT

public:
    GuardedTcpServer(const HttpLimits& limits, HttpGuardPolicy policy, QObject* parent = nullptr);

    int openConnectionCount();
    // Stops listening and aborts every open connection.
    void forceClose();

protected:
    void incomingConnection(qintptr handle) override;

private:
    int connectionsFrom(const QHostAddress& address);

    HttpLimits m_limits;
    HttpGuardPolicy m_policy;
    // Guarded pointers: the HTTP server drops every connection of a socket it upgrades,
    // so a socket's end cannot be relied on to be reported here.
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace glimmora
