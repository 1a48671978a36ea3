#pragma once

#include "net/http_reply.h"
#include "net/http_response.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QtGlobal>

#include <functional>
#include <optional>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0) && QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#error "Qt 6.5 to 6.7 changed the HTTP server's entry points twice; build with Qt 6.4 or 6.8+."
#endif

namespace glimmora {

// The one place that knows the HTTP library's entry points, which differ between Qt versions.
// Every request goes to the request handler with a reply to send now or later; a WebSocket
// upgrade is first put to the admission check, synchronously, before the handshake.
class HttpServerAdapter : public QAbstractHttpServer {
    Q_OBJECT

public:
    using RequestHandler = std::function<void(const QHttpServerRequest&, const HttpReply&)>;
    // Nothing admits the upgrade; an answer refuses it.
    using UpgradeAdmission = std::function<std::optional<HttpResponse>(const QHttpServerRequest&)>;

    HttpServerAdapter(RequestHandler handler, UpgradeAdmission admission,
                      QObject* parent = nullptr);

    static bool isWebSocketUpgrade(const QHttpServerRequest& request);
    static QByteArray methodName(const QHttpServerRequest& request);

protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
    void missingHandler(const QHttpServerRequest& request,
                        QHttpServerResponder& responder) override;
#else
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
#endif

private:
    RequestHandler m_handler;
    UpgradeAdmission m_admission;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Refused upgrades, answered from missingHandler: answering in handleRequest would let the
    // handshake follow the refusal on the same connection.
    QHash<QTcpSocket*, HttpResponse> m_refusals;
#endif
};

} // namespace glimmora
