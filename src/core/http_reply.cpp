/*
 * Answers one HTTP request at most once: copies of a reply share one state, and the first send
 * marks it answered, logs the status and elapsed time, and writes the serialized response if the
 * client is still connected.
 */
#include "http_reply.h"

#include "http_connection_guard.h"

#include <QDebug>

namespace glimmora {

HttpReply::HttpReply(QTcpSocket* socket, QByteArray method, QString path)
    : m_state(std::make_shared<State>()) {
    m_state->socket = socket;
    m_state->method = std::move(method);
    m_state->path = std::move(path);
    m_state->clock.start();
}

bool HttpReply::isOpen() const {
    return m_state->socket && m_state->socket->state() == QAbstractSocket::ConnectedState;
}

void HttpReply::send(const HttpResponse& response) const {
    if (m_state->sent) {
        return;
    }
    // Set before the connection check, so an answer to a client that has gone also uses up the
    // reply.
    m_state->sent = true;
    // One line per request; never the query string, which carries the session token.
    qDebug().noquote() << QStringLiteral("%1 %2 %3 %4ms")
                              .arg(QString::fromLatin1(m_state->method), m_state->path)
                              .arg(response.status)
                              .arg(m_state->clock.elapsed());
    if (!isOpen()) {
        return;
    }
    m_state->socket->write(response.serialize());
    if (HttpConnectionGuard* guard = HttpConnectionGuard::of(m_state->socket)) {
        guard->requestAnswered();
    }
}

} // namespace glimmora
