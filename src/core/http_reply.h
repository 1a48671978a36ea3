#pragma once

#include "http_response.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <memory>

namespace glimmora {

// The one answer owed to a request; may be sent at once or after the handler has waited.
// Copies share the answer. Sending to a client that has gone does nothing.
class HttpReply {
public:
    HttpReply(QTcpSocket* socket, QByteArray method, QString path);

    void send(const HttpResponse& response) const;
    bool sent() const { return m_state->sent; }
    // The client is still connected.
    bool isOpen() const;

private:
    struct State {
        QPointer<QTcpSocket> socket;
        QByteArray method;
        QString path;
        QElapsedTimer clock;
        bool sent = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace glimmora
