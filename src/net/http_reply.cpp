/*
 * Answers one request over either of two routes, an HTTP server responder or a bare socket, with
 * the constructor choosing which. The state behind the shared pointer holds that route and a clock
 * started at construction, so the logged time covers any wait before send.
 */
#include "net/http_reply.h"

#include "net/request_log.h"

#include <QDebug>

namespace glimmora {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
HttpReply::HttpReply(QHttpServerResponder&& responder, QByteArray method, QString path)
    : m_state(std::make_shared<State>()) {
    m_state->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    m_state->method = std::move(method);
    m_state->path = std::move(path);
    m_state->clock.start();
}
#endif

HttpReply::HttpReply(QTcpSocket* socket, QByteArray method, QString path, bool closeConnection)
    : m_state(std::make_shared<State>()) {
    m_state->socket = socket;
    m_state->closeConnection = closeConnection;
    m_state->method = std::move(method);
    m_state->path = std::move(path);
    m_state->clock.start();
}

void HttpReply::send(const HttpResponse& response) const {
    if (m_state->sent) {
        return;
    }
    // Set before anything is written, so a second send from any copy returns early, even if the
    // client was gone the first time.
    m_state->sent = true;
    // One line per request; never the query string, which carries the session token.
    QString line =
        QStringLiteral("%1 %2 %3 %4ms")
            .arg(QString::fromLatin1(m_state->method), RequestLog::printablePath(m_state->path))
            .arg(response.status)
            .arg(m_state->clock.elapsed());
    if (!response.logNote.isEmpty()) {
        line += QStringLiteral(" (%1)").arg(response.logNote);
    }
    qDebug().noquote() << line;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Null for a reply built on a socket, which falls through to the write below.
    if (m_state->responder) {
        QHttpHeaders headers;
        for (const auto& [name, value] : response.headers) {
            headers.append(name, value);
        }
        m_state->responder->write(response.body, headers,
                                  QHttpServerResponder::StatusCode(response.status));
        return;
    }
#endif
    // The pointer turns null once the socket is destroyed. Nothing here closes the connection;
    // closeConnection only shapes the serialized answer.
    if (m_state->socket && m_state->socket->state() == QAbstractSocket::ConnectedState) {
        m_state->socket->write(response.serialize(m_state->closeConnection));
    }
}

} // namespace glimmora
