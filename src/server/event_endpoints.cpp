/*
 * Routes the requests of guests' phones by path and decides who may join, open a device socket or
 * upload. A join is checked against the session and, when it is active, yields an admitted device
 * id; that id and the current token then open the socket. Uploads ask for the token and a
 * connected device. The session is only read here, while joins change the registry. The checks
 * that return an optional response give nothing when they have no objection.
 */
#include "server/event_endpoints.h"

#include "base/json_values.h"
#include "base/secure_random.h"
#include "server/device_registry.h"
#include "server/event_session.h"
#include "server/guest_page.h"
#include "server/request_query.h"
#include "server/sent_photos.h"

namespace glimmora {

namespace {

HttpResponse methodNotAllowed() {
    Json body = Json::object();
    body["status"] = "error";
    body["message"] = "Method not allowed";
    return HttpResponse::json(405, body);
}

HttpResponse deniedResponse(const char* message) {
    Json body = Json::object();
    body["status"] = "denied";
    body["message"] = message;
    return HttpResponse::json(403, body);
}

} // namespace

// Only references are kept, so the session, the registry and the sent photos must outlive this
// object.
EventEndpoints::EventEndpoints(const EventSession& session, DeviceRegistry& devices,
                               SentPhotos& sentPhotos)
    : m_session(session), m_devices(devices), m_sentPhotos(sentPhotos) {}

void EventEndpoints::handle(const QHttpServerRequest& request, const HttpReply& reply) {
    // The whole path has to match: "/join/" with a trailing slash falls through to the 404.
    const QString path = request.url().path(QUrl::FullyEncoded);
    const bool isGet = request.method() == QHttpServerRequest::Method::Get;
    if (path == u"/health") {
        reply.send(HttpResponse::text(200, healthText));
    } else if (path == u"/join") {
        // One link serves two kinds of client: a GET that accepts HTML gets the page, any other
        // GET gets the bare JSON answer.
        if (isGet && GuestPage::wanted(request.value("Accept"))) {
            // A browser opened the link: the page comes with the link's join answer, saving the
            // phone a round trip; a page opened without a token joins for itself. A first visit
            // has no client id yet: the page is given one to keep, so that its later joins keep
            // the device id of this one.
            QUrlQuery query = request.query();
            std::optional<GuestPage::Join> join;
            // Presence is what counts, so a link with an empty token still gets a join answer, in
            // that case a refusal.
            if (query.hasQueryItem(QStringLiteral("token"))) {
                QString clientId =
                    RequestQuery::value(query, QStringLiteral("clientId")).value_or(QString());
                if (clientId.trimmed().isEmpty()) {
                    clientId = QStringLiteral("web-") + SecureRandom::urlSafeToken(18);
                    // addQueryItem appends and does not replace, so a blank clientId has to go
                    // first or the query would carry two.
                    query.removeAllQueryItems(QStringLiteral("clientId"));
                    query.addQueryItem(QStringLiteral("clientId"), clientId);
                }
                join = GuestPage::Join{joinAnswer(query), clientId};
            }
            // The page is sent with status 200 even when the join was refused; the 403 and its
            // body travel inside it for the page to read.
            reply.send(GuestPage::response(request.value("Host"), join,
                                           GuestPage::takesGzip(request.value("Accept-Encoding"))));
        } else if (isGet) {
            reply.send(joinAnswer(request.query()));
        } else {
            reply.send(methodNotAllowed());
        }
    } else if (path == u"/device") {
        if (!isGet) {
            reply.send(methodNotAllowed());
        } else if (auto refusal = admitDeviceSocket(request.url())) {
            reply.send(*refusal);
        } else {
            // Admitted, but not a WebSocket handshake.
            reply.send(HttpResponse::text(426, "WebSocket upgrade required"));
        }
    } else if (path == u"/keepsake") {
        if (isGet) {
            // The reply itself is handed over, so here SentPhotos sends the answer, not this
            // method.
            m_sentPhotos.answerKeepsake(request.query(), reply);
        } else {
            reply.send(methodNotAllowed());
        }
    } else if (path == u"/upload") {
        // A POST's body is taken as it arrives, before the HTTP server would see the request.
        reply.send(methodNotAllowed());
    } else {
        reply.send(HttpResponse::text(404, "Endpoint not found"));
    }
}

// Judges the link first and admits the device after that, so a refused link adds nothing to the
// registry.
HttpResponse EventEndpoints::joinAnswer(const QUrlQuery& query) {
    const QString reason = m_session.joinReason(query);
    if (reason != EventSession::activeReason) {
        const bool invalid = reason == EventSession::invalidTokenReason;
        Json body = Json::object();
        // Both refusals are a 403, and the status tells them apart: an unknown token reads
        // "denied", while a paused event reads "inactive" with the reason EVENT_PAUSED.
        body["status"] = invalid ? "denied" : "inactive";
        body["reason"] = reason.toStdString();
        body["message"] =
            invalid ? "Invalid or expired event QR code" : "The event session is not active.";
        return HttpResponse::json(403, body);
    }
    const QString clientId = DeviceRegistry::sanitizeClientId(
        RequestQuery::value(query, QStringLiteral("clientId")).value_or(QString()));
    const QString deviceId = m_devices.admit(clientId);

    Json styles = Json::array();
    // A style no gateway can make would only fail on the guest's phone.
    if (m_session.aiEnabled() && m_session.aiGatewayCanServe()) {
        for (const PublishedStyle& style : m_session.publishedStyles()) {
            Json entry = Json::object();
            entry["id"] = jsonString(style.id);
            entry["name"] = jsonString(style.name);
            styles.push_back(std::move(entry));
        }
    }
    Json ai = Json::object();
    // Must come before the next line, which moves the styles away. AI that is switched on but has
    // no style to offer, for example because the gateway cannot serve, is reported as disabled.
    ai["enabled"] = m_session.aiEnabled() && !styles.empty();
    ai["styles"] = std::move(styles);
    Json body = Json::object();
    body["status"] = "active";
    body["reason"] = "ACTIVE";
    body["eventId"] = jsonOptionalString(m_session.eventId());
    body["eventName"] = jsonOptionalString(m_session.eventName());
    body["clientName"] = jsonOptionalString(m_session.clientName());
    body["collectPhoneNumber"] = m_session.collectPhoneNumber();
    body["ai"] = std::move(ai);
    body["deviceId"] = jsonString(deviceId);
    body["message"] = "Event validated. Opening device connection.";
    return HttpResponse::json(200, body);
}

// Asks for the path, the current token and an id admitted by an earlier join. Being connected is
// not asked, since the socket about to open is what connects the device. Every failure gets the
// same message, so the caller cannot tell which condition was missing.
std::optional<HttpResponse> EventEndpoints::admitDeviceSocket(const QUrl& target) const {
    const QUrlQuery query(target);
    const QString deviceId =
        RequestQuery::trimmedValue(query, QStringLiteral("deviceId")).value_or(QString());
    if (target.path(QUrl::FullyEncoded) == u"/device" && m_session.hasValidToken(query) &&
        !deviceId.isEmpty() && m_devices.isAdmitted(deviceId)) {
        return std::nullopt;
    }
    return deniedResponse("Invalid device session");
}

std::optional<HttpResponse> EventEndpoints::refuseOnHead(const QByteArray& method,
                                                         const QUrl& target) const {
    // Nothing here means no objection at this stage, not a valid request: a GET of /upload passes
    // and gets its 405 from handle().
    if (method != "POST" || target.path(QUrl::FullyEncoded) != u"/upload") {
        return std::nullopt;
    }
    const QUrlQuery query(target);
    if (!m_session.hasValidToken(query) || !m_devices.isConnectedDevice(query)) {
        return deniedResponse("Device connection is not active");
    }
    return std::nullopt;
}

HttpResponse EventEndpoints::oversizedAnswer(const QString& path, const QUrlQuery& query) const {
    if (path == u"/upload") {
        // The device is checked before the size is mentioned: a stranger's oversized photo gets
        // 403, a connected device's gets 413.
        if (!m_session.hasValidToken(query) || !m_devices.isConnectedDevice(query)) {
            return deniedResponse("Device connection is not active");
        }
        return HttpResponse::text(413, "Photo is too large");
    }
    return HttpResponse::text(413, "Request body too large");
}

} // namespace glimmora
