/*
 * Connects Qt's HTTP server to two callbacks, one that answers requests and one that decides on
 * WebSocket upgrades. From Qt 6.8 on, the verifier registered in the constructor decides upgrades,
 * and requests arrive with a responder that is wrapped in a reply. With older Qt, upgrades come
 * through handleRequest as well: a refusal is stored under its socket, and returning false makes
 * Qt call missingHandler, which sends it.
 */
#include "net/http_server_adapter.h"

#include "net/request_log.h"

#include <QTcpSocket>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QHttpServerWebSocketUpgradeResponse>
#endif

namespace glimmora {

HttpServerAdapter::HttpServerAdapter(RequestHandler handler, UpgradeAdmission admission,
                                     QObject* parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)),
      m_admission(std::move(admission)) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Passing this as the context ties the verifier to the adapter's lifetime, so the captured
    // pointer is not used after the adapter is gone.
    addWebSocketUpgradeVerifier(this, [this](const QHttpServerRequest& request) {
        if (auto refusal = m_admission(request)) {
            // Only the refusal's status and body are passed on, not its headers.
            return QHttpServerWebSocketUpgradeResponse::deny(refusal->status, refusal->body);
        }
        return QHttpServerWebSocketUpgradeResponse::accept();
    });
#endif
}

// An absent header reads as empty and so does not match; lowering the case lets "WebSocket" match
// too.
bool HttpServerAdapter::isWebSocketUpgrade(const QHttpServerRequest& request) {
    return request.method() == QHttpServerRequest::Method::Get &&
           request.value("upgrade").toLower() == "websocket";
}

// The text serves the reply's log line; a method without a case of its own is logged as UNKNOWN.
QByteArray HttpServerAdapter::methodName(const QHttpServerRequest& request) {
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

bool HttpServerAdapter::handleRequest(const QHttpServerRequest& request,
                                      QHttpServerResponder& responder) {
    // The responder is moved from here and must not be used afterwards. A handler that answers
    // later has to keep a copy of the reply.
    m_handler(request, HttpReply(std::move(responder), methodName(request), request.url().path()));
    // True means the request is taken, even if its answer is still to come.
    return true;
}

void HttpServerAdapter::missingHandler(const QHttpServerRequest& request,
                                       QHttpServerResponder& responder) {
    // Sent through a reply so that the 404 is logged like other answers.
    HttpReply(std::move(responder), methodName(request), request.url().path())
        .send(HttpResponse::text(404, "Endpoint not found"));
}

#else

bool HttpServerAdapter::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (isWebSocketUpgrade(request)) {
        // Decided before the handshake: true lets it go ahead.
        if (auto refusal = m_admission(request)) {
            m_refusals.insert(socket, *refusal);
            return false;
        }
        // An admitted upgrade gets no HttpReply, so its log line is written here, without a
        // duration.
        qDebug().noquote()
            << QStringLiteral("GET %1 101").arg(RequestLog::printablePath(request.url().path()));
        return true;
    }
    m_handler(request, HttpReply(socket, methodName(request), request.url().path()));
    return true;
}

void HttpServerAdapter::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    const HttpReply reply(socket, methodName(request), request.url().path());
    const auto refusal = m_refusals.constFind(socket);
    if (refusal == m_refusals.constEnd()) {
        reply.send(HttpResponse::text(404, "Endpoint not found"));
        return;
    }
    // Copied first, because erasing destroys the entry the iterator points to.
    const HttpResponse response = *refusal;
    // Left in place, the entry could answer a later socket that happens to get the same address.
    m_refusals.erase(refusal);
    // The write only queues the bytes; disconnectFromHost lets them go out before it closes the
    // connection.
    reply.send(response);
    // An upgrade request refused: this connection is done.
    socket->disconnectFromHost();
}

#endif

} // namespace glimmora
