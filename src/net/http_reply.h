#pragma once

#include "net/http_response.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QtGlobal>

#include <memory>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QHttpServerResponder>
#endif

namespace glimmora {

// The one answer owed to a request; may be sent at once or after the handler has waited.
// Copies share the answer. Sending to a client that has gone does nothing.
class HttpReply {
public:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    HttpReply(QHttpServerResponder&& responder, QByteArray method, QString path);
#endif
    // Written straight to the connection, for a request the HTTP server never saw; with
    // `closeConnection` the answer says that the connection ends after it.
    HttpReply(QTcpSocket* socket, QByteArray method, QString path, bool closeConnection = false);

    void send(const HttpResponse& response) const;
    bool sent() const {
        return m_state->sent;
    }

private:
    struct State {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        std::unique_ptr<QHttpServerResponder> responder;
#endif
        // The client may have gone by the time a deferred answer is ready.
        QPointer<QTcpSocket> socket;
        bool closeConnection = false;
        QByteArray method;
        QString path;
        QElapsedTimer clock;
        bool sent = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace glimmora
