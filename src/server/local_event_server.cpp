#include "server/local_event_server.h"

#include "ai/ai_style_synchronizer.h"
#include "ai/ai_template_library.h"
#include "base/app_error.h"
#include "base/secure_random.h"
#include "net/guarded_tcp_server.h"
#include "net/http_server_adapter.h"
#include "server/join_link.h"
#include "server/upload_pipeline.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace glimmora {

namespace {

const QString activeReason = QStringLiteral("ACTIVE");
const QString invalidTokenReason = QStringLiteral("INVALID_TOKEN");
const QString supersededReason = QStringLiteral("SESSION_SUPERSEDED");
const QString stoppedReason = QStringLiteral("SERVER_SESSION_STOPPED");
const QString pausedReason = QStringLiteral("EVENT_PAUSED");
const QString closedReason = QStringLiteral("EVENT_CLOSED");
constexpr quint16 normalClose = 1000;
// A device that vanished without answering the close handshake must not hold up the exit.
constexpr int closeHandshakeLimitMs = 3000;

// Equal texts, compared in time that does not depend on where they differ.
bool constantTimeEquals(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        difference |= static_cast<unsigned char>(x[i] ^ y[i]);
    }
    return difference == 0;
}

std::optional<QString> queryValue(const QUrlQuery& query, const QString& key) {
    if (!query.hasQueryItem(key)) {
        return std::nullopt;
    }
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

std::optional<QString> trimmedQueryValue(const QUrlQuery& query, const QString& key) {
    auto value = queryValue(query, key);
    if (value) {
        *value = value->trimmed();
    }
    return value;
}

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

LocalEventServer::LocalEventServer(quint16 listenPort, HttpLimits limits, QObject* parent)
    : QObject(parent), m_listenPort(listenPort), m_limits(limits),
      m_uploads(new UploadPipeline(*this, this)) {}

const QSet<QString>& LocalEventServer::uploadsInFlight() const {
    return m_uploads->uploadsInFlight();
}

LocalEventServer::~LocalEventServer() {
    for (auto& [deviceId, socket] : m_deviceSockets) {
        if (socket) {
            socket->abort();
        }
    }
    if (m_tcpServer) {
        m_tcpServer->forceClose();
    }
}

void LocalEventServer::configureAiGateway(std::shared_ptr<AiGatewayClient> client,
                                          std::shared_ptr<AiGatewayCredentialProvider> provider) {
    m_aiGatewayClient = std::move(client);
    m_credentialProvider = std::move(provider);
}

QCoro::Task<EventAiSettings> LocalEventServer::synchronizeAiStyles(EventAiSettings settings,
                                                                   QString eventId) {
    return AiStyleSynchronizer::synchronize(m_aiGatewayClient, m_credentialProvider,
                                            std::move(settings), std::move(eventId));
}

void LocalEventServer::configureEvent(const EventAiSettings& ai, const QString& clientName,
                                      bool collectPhoneNumber, bool isActive,
                                      const QString& eventFolderPath, const QString& eventId,
                                      const QString& eventName) {
    const bool eventChanged = !m_eventId || *m_eventId != eventId;
    m_eventId = eventId;
    m_eventName = eventName;
    m_clientName = clientName;
    m_collectPhoneNumber = collectPhoneNumber;
    m_eventFolderPath = eventFolderPath;
    m_sessionActive = isActive;
    m_aiEnabled = ai.enabled();

    m_gatewayStyleIds.clear();
    for (const EventAiStyle& style : ai.styles()) {
        if (!style.enabled()) {
            continue;
        }
        if (const auto gatewayId = AiTemplateLibrary::gatewayStyleIdForEventStyle(style)) {
            m_gatewayStyleIds.insert(style.id(), *gatewayId);
        }
    }
    m_publishedStyles.clear();
    for (const EventAiStyle& style : ai.styles()) {
        if (style.enabled() && m_gatewayStyleIds.contains(style.id()) &&
            !style.id().trimmed().isEmpty() && !style.name().trimmed().isEmpty()) {
            m_publishedStyles.append({style.id(), style.name()});
        }
    }

    if (eventChanged) {
        rememberCurrentSession(m_sessionState == closedReason ? closedReason : supersededReason);
        closeAllDeviceSockets(supersededReason);
        clearDeviceIdentityState();
        m_token.reset();
        m_pairingCode = QStringLiteral("------");
    }
    if (m_sessionActive && !m_token) {
        createSession();
    } else if (!m_sessionActive) {
        m_sessionState = pausedReason;
    }
    emit connectedDevicesChanged();
}

void LocalEventServer::createSession() {
    m_token = SecureRandom::urlSafeToken(24);
    ++m_generation;
    m_sessionActive = true;
    m_sessionState = activeReason;
    m_pairingCode = SecureRandom::pairingCode();
}

std::optional<QString> LocalEventServer::sessionKey(const std::optional<QString>& eventId,
                                                    const QString& generation,
                                                    const std::optional<QString>& token) {
    if (!eventId || eventId->isEmpty() || generation.isEmpty() || !token || token->isEmpty()) {
        return std::nullopt;
    }
    return *eventId + u'|' + generation + u'|' + *token;
}

void LocalEventServer::rememberCurrentSession(const QString& reason) {
    const auto key = sessionKey(m_eventId, QString::number(m_generation), m_token);
    if (!key) {
        return;
    }
    m_rememberedSessions.removeIf([&](const auto& entry) { return entry.first == *key; });
    m_rememberedSessions.append({*key, reason});
    while (m_rememberedSessions.size() > rememberedSessionLimit) {
        m_rememberedSessions.removeFirst();
    }
}

void LocalEventServer::broadcastEventState(const QString& status) {
    Json message = Json::object();
    message["type"] = "event_state";
    message["status"] = status.toStdString();
    message["eventId"] = jsonOptionalString(m_eventId);
    const QString text = QString::fromUtf8(dumpJson(message));
    for (const auto& [deviceId, socket] : m_deviceSockets) {
        if (socket) {
            socket->sendTextMessage(text);
        }
    }
}

void LocalEventServer::closeAllDeviceSockets(const QString& reason) {
    const auto sockets = std::exchange(m_deviceSockets, {});
    for (const auto& [deviceId, socket] : sockets) {
        if (socket) {
            socket->close(QWebSocketProtocol::CloseCode(normalClose), reason);
        }
    }
    emit connectedDevicesChanged();
}

QCoro::Task<> LocalEventServer::closeAllDeviceSocketsAndWait() {
    const auto sockets = std::exchange(m_deviceSockets, {});
    emit connectedDevicesChanged();
    for (const auto& [deviceId, socket] : sockets) {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            socket->close(QWebSocketProtocol::CloseCode(normalClose),
                          QStringLiteral("SERVER_STOPPED"));
        }
    }
    // The closes run together; each waits for its own end, or is cut after the limit.
    for (const auto& [deviceId, socket] : sockets) {
        if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
            continue;
        }
        QPointer<QWebSocket> guarded = socket;
        co_await qCoro(guarded.data(), &QWebSocket::disconnected,
                       std::chrono::milliseconds(closeHandshakeLimitMs));
        if (guarded && guarded->state() != QAbstractSocket::UnconnectedState) {
            qDebug().noquote() << "Unable to close a device socket during shutdown:"
                               << "no answer to the close handshake";
            guarded->abort();
        }
    }
}

void LocalEventServer::clearDeviceIdentityState() {
    m_admittedDeviceIds.clear();
    m_admissionOrder.clear();
    m_deviceIdByClientId.clear();
}

QCoro::Task<QString> LocalEventServer::start() {
    if (!m_eventId || (!m_sessionActive && m_sessionState != stoppedReason)) {
        throw AppError::state(
            QStringLiteral("Cannot start the server for a closed or inactive event."));
    }
    if (!m_token || !m_sessionActive) {
        rememberCurrentSession(supersededReason);
        createSession();
    }
    m_sessionActive = true;
    m_sessionState = activeReason;
    emit connectedDevicesChanged();
    if (m_httpServer) {
        co_return QStringLiteral("Server already running");
    }
    bindListener();
    co_return QStringLiteral("Server running on port %1").arg(port());
}

void LocalEventServer::bindListener() {
    HttpGuardPolicy policy;
    policy.bodyLimit = [limits = m_limits](const QString& path) {
        return path == u"/upload" ? limits.maxUploadBodyBytes : limits.maxSmallBodyBytes;
    };
    policy.oversizedAnswer = [this](const QString& path, const QUrlQuery& query) {
        return oversizedAnswer(path, query);
    };
    auto tcpServer = std::make_unique<GuardedTcpServer>(m_limits, std::move(policy), this);
    if (!tcpServer->listen(QHostAddress::AnyIPv4, m_listenPort)) {
        throw AppError::fileSystem(
            QStringLiteral("Failed to create server socket (OS Error: %1), address = 0.0.0.0, "
                           "port = %2")
                .arg(tcpServer->errorString())
                .arg(m_listenPort));
    }
    auto* httpServer = new HttpServerAdapter(
        [this](const QHttpServerRequest& request, const HttpReply& reply) {
            handleRequest(request, reply);
        },
        [this](const QHttpServerRequest& request) { return admitDeviceSocket(request); }, this);
    httpServer->bind(tcpServer.get());
    connect(httpServer, &QAbstractHttpServer::newWebSocketConnection, this,
            &LocalEventServer::acceptDeviceSockets);
    m_tcpServer = tcpServer.release();
    m_httpServer = httpServer;
}

QCoro::Task<> LocalEventServer::forceCloseListener() {
    if (!m_httpServer) {
        co_return;
    }
    GuardedTcpServer* tcpServer = std::exchange(m_tcpServer, nullptr);
    HttpServerAdapter* httpServer = std::exchange(m_httpServer, nullptr);
    tcpServer->forceClose();
    httpServer->deleteLater();
    tcpServer->deleteLater();
    emit connectedDevicesChanged();
}

QCoro::Task<> LocalEventServer::stop() {
    broadcastEventState(QStringLiteral("server_stopped"));
    co_await closeAllDeviceSocketsAndWait();
    clearDeviceIdentityState();
    co_await forceCloseListener();
}

void LocalEventServer::stopEventSession() {
    m_sessionActive = false;
    m_sessionState = stoppedReason;
    rememberCurrentSession(stoppedReason);
    broadcastEventState(QStringLiteral("server_stopped"));
    closeAllDeviceSockets(QStringLiteral("SERVER_STOPPED"));
    clearDeviceIdentityState();
}

void LocalEventServer::holdEvent() {
    m_sessionActive = false;
    m_sessionState = pausedReason;
    rememberCurrentSession(pausedReason);
    broadcastEventState(QStringLiteral("paused"));
    closeAllDeviceSockets(pausedReason);
    clearDeviceIdentityState();
}

void LocalEventServer::endEvent() {
    m_sessionActive = false;
    m_sessionState = closedReason;
    rememberCurrentSession(closedReason);
    broadcastEventState(QStringLiteral("closed"));
    closeAllDeviceSockets(closedReason);
    clearDeviceIdentityState();
}

void LocalEventServer::resumeEventSession() {
    rememberCurrentSession(supersededReason);
    createSession();
    broadcastEventState(QStringLiteral("active"));
    emit connectedDevicesChanged();
}

QCoro::Task<QString> LocalEventServer::refresh() {
    if (!m_sessionActive || !m_eventId) {
        throw AppError::state(QStringLiteral("Cannot refresh the server for an inactive event."));
    }
    broadcastEventState(QStringLiteral("session_refreshed"));
    // Lets the message reach the devices before their sockets close.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(150);
    co_await pause;
    rememberCurrentSession(supersededReason);
    closeAllDeviceSockets(QStringLiteral("SESSION_REFRESHED"));
    clearDeviceIdentityState();
    co_await forceCloseListener();
    createSession();
    co_await start();
    co_return QStringLiteral("Server refreshed with a new connection QR");
}

int LocalEventServer::port() const {
    return m_tcpServer ? int(m_tcpServer->serverPort()) : int(m_listenPort);
}

int LocalEventServer::openConnectionCount() const {
    return m_tcpServer ? m_tcpServer->openConnectionCount() : 0;
}

int LocalEventServer::connectedDeviceCount() const {
    if (!m_sessionActive || !m_httpServer) {
        return 0;
    }
    return int(m_deviceSockets.size());
}

QString LocalEventServer::joinUrlFor(const QString& host) const {
    if (!m_sessionActive || !m_token) {
        throw AppError::state(QStringLiteral("No active event session is available."));
    }
    return JoinLink::joinUrl(host, port(), m_eventId.value_or(QString()), m_generation, *m_token);
}

QString LocalEventServer::sanitizeClientId(const QString& value) {
    QString cleaned = value.trimmed();
    for (QChar& c : cleaned) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!allowed) {
            c = u'_';
        }
    }
    return cleaned.left(120);
}

QString LocalEventServer::joinReason(const QUrlQuery& query) const {
    const QString token = trimmedQueryValue(query, QStringLiteral("token")).value_or(QString());
    const auto eventId = trimmedQueryValue(query, QStringLiteral("eventId"));
    const auto generation = trimmedQueryValue(query, QStringLiteral("generation"));
    const auto version = trimmedQueryValue(query, QStringLiteral("v"));
    if (token.isEmpty()) {
        return invalidTokenReason;
    }
    if (!eventId && !generation && !version) {
        const QString suffix = u'|' + token;
        for (const auto& [key, reason] : m_rememberedSessions) {
            if (key.endsWith(suffix)) {
                return reason;
            }
        }
    } else {
        if (version != QStringLiteral("1") || !eventId || eventId->isEmpty() || !generation ||
            generation->isEmpty()) {
            return invalidTokenReason;
        }
        const QString key = *eventId + u'|' + *generation + u'|' + token;
        for (const auto& [remembered, reason] : m_rememberedSessions) {
            if (remembered == key) {
                return reason;
            }
        }
        if (*eventId != m_eventId.value_or(QString()) ||
            *generation != QString::number(m_generation)) {
            return supersededReason;
        }
    }
    if (!m_token || !constantTimeEquals(token, *m_token)) {
        return invalidTokenReason;
    }
    return m_sessionActive ? activeReason : m_sessionState;
}

bool LocalEventServer::hasValidToken(const QUrlQuery& query) const {
    const QString token = queryValue(query, QStringLiteral("token")).value_or(QString());
    return m_sessionActive && m_token && !token.isEmpty() && constantTimeEquals(token, *m_token);
}

bool LocalEventServer::isConnectedDevice(const QUrlQuery& query) const {
    const QString deviceId = queryValue(query, QStringLiteral("deviceId")).value_or(QString());
    return !deviceId.isEmpty() && deviceSocket(deviceId) != nullptr;
}

QWebSocket* LocalEventServer::deviceSocket(const QString& deviceId) const {
    for (const auto& [id, socket] : m_deviceSockets) {
        if (id == deviceId) {
            return socket;
        }
    }
    return nullptr;
}

void LocalEventServer::handleRequest(const QHttpServerRequest& request, const HttpReply& reply) {
    const QString path = request.url().path(QUrl::FullyEncoded);
    const bool isGet = request.method() == QHttpServerRequest::Method::Get;
    if (path == u"/health") {
        reply.send(HttpResponse::text(200, "QUORVEL_EVENT_SERVER_OK"));
    } else if (path == u"/join") {
        if (isGet) {
            handleJoin(request.query(), reply);
        } else {
            reply.send(methodNotAllowed());
        }
    } else if (path == u"/device") {
        if (!isGet) {
            reply.send(methodNotAllowed());
        } else if (auto refusal = admitDeviceSocket(request)) {
            reply.send(*refusal);
        } else {
            // Admitted, but not a WebSocket handshake.
            reply.send(HttpResponse::text(426, "WebSocket upgrade required"));
        }
    } else if (path == u"/upload") {
        if (request.method() != QHttpServerRequest::Method::Post) {
            reply.send(methodNotAllowed());
        } else {
            UploadRequest upload{request.query(), std::nullopt, request.body()};
            for (const auto& [header, value] : request.headers()) {
                if (header.compare("content-type", Qt::CaseInsensitive) == 0) {
                    upload.contentType = value;
                }
            }
            m_uploads->handle(std::move(upload), reply);
        }
    } else {
        reply.send(HttpResponse::text(404, "Endpoint not found"));
    }
}

void LocalEventServer::handleJoin(const QUrlQuery& query, const HttpReply& reply) {
    const QString reason = joinReason(query);
    if (reason != activeReason) {
        const bool invalid = reason == invalidTokenReason;
        Json body = Json::object();
        body["status"] = invalid ? "denied" : "inactive";
        body["reason"] = reason.toStdString();
        body["message"] =
            invalid ? "Invalid or expired event QR code" : "The event session is not active.";
        reply.send(HttpResponse::json(403, body));
        return;
    }
    const QString clientId =
        sanitizeClientId(queryValue(query, QStringLiteral("clientId")).value_or(QString()));
    QString deviceId;
    if (!clientId.isEmpty() && m_deviceIdByClientId.contains(clientId)) {
        deviceId = m_deviceIdByClientId.value(clientId);
    } else {
        deviceId = SecureRandom::urlSafeToken(12);
        if (!clientId.isEmpty()) {
            m_deviceIdByClientId.insert(clientId, deviceId);
        }
    }
    if (!m_admittedDeviceIds.contains(deviceId)) {
        m_admittedDeviceIds.insert(deviceId);
        m_admissionOrder.append(deviceId);
    }
    // Forget the oldest admissions that never opened a socket.
    for (qsizetype i = 0;
         m_admittedDeviceIds.size() > admittedDeviceLimit && i < m_admissionOrder.size();) {
        const QString& oldest = m_admissionOrder.at(i);
        if (deviceSocket(oldest) != nullptr || oldest == deviceId) {
            ++i;
            continue;
        }
        m_admittedDeviceIds.remove(oldest);
        m_deviceIdByClientId.removeIf([&](const auto& entry) { return entry.value() == oldest; });
        m_admissionOrder.removeAt(i);
    }

    Json styles = Json::array();
    if (m_aiEnabled) {
        for (const PublishedStyle& style : m_publishedStyles) {
            Json entry = Json::object();
            entry["id"] = jsonString(style.id);
            entry["name"] = jsonString(style.name);
            styles.push_back(std::move(entry));
        }
    }
    Json ai = Json::object();
    ai["enabled"] = m_aiEnabled && !styles.empty();
    ai["styles"] = std::move(styles);
    Json body = Json::object();
    body["status"] = "active";
    body["reason"] = "ACTIVE";
    body["eventId"] = jsonOptionalString(m_eventId);
    body["eventName"] = jsonOptionalString(m_eventName);
    body["clientName"] = jsonOptionalString(m_clientName);
    body["collectPhoneNumber"] = m_collectPhoneNumber;
    body["ai"] = std::move(ai);
    body["deviceId"] = jsonString(deviceId);
    body["message"] = "Event validated. Opening device connection.";
    reply.send(HttpResponse::json(200, body));
}

std::optional<HttpResponse>
LocalEventServer::admitDeviceSocket(const QHttpServerRequest& request) const {
    const QUrlQuery query = request.query();
    const QString deviceId =
        trimmedQueryValue(query, QStringLiteral("deviceId")).value_or(QString());
    if (request.url().path(QUrl::FullyEncoded) == u"/device" && hasValidToken(query) &&
        !deviceId.isEmpty() && m_admittedDeviceIds.contains(deviceId)) {
        return std::nullopt;
    }
    return deniedResponse("Invalid device session");
}

void LocalEventServer::acceptDeviceSockets() {
    while (m_httpServer && m_httpServer->hasPendingWebSocketConnections()) {
        QWebSocket* socket = m_httpServer->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        // Devices send nothing the server reads; large frames are refused.
        socket->setMaxAllowedIncomingFrameSize(64 * 1024);
        socket->setMaxAllowedIncomingMessageSize(64 * 1024);
        const QString deviceId = QUrlQuery(socket->requestUrl())
                                     .queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded)
                                     .trimmed();
        // The older socket of the same device is closed only after the list is updated: its
        // close can report its end at once, which edits the list.
        QPointer<QWebSocket> replaced;
        bool registered = false;
        for (auto& [id, existing] : m_deviceSockets) {
            if (id == deviceId) {
                replaced = existing;
                existing = socket;
                registered = true;
                break;
            }
        }
        if (!registered) {
            m_deviceSockets.emplace_back(deviceId, socket);
        }
        if (replaced && replaced != socket) {
            replaced->close(QWebSocketProtocol::CloseCode(normalClose),
                            QStringLiteral("Replaced by a new connection"));
        }
        connect(socket, &QWebSocket::disconnected, this, [this, deviceId, socket] {
            removeConnectedDevice(deviceId, socket);
            socket->deleteLater();
        });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        constexpr auto socketError = &QWebSocket::errorOccurred;
#else
        constexpr auto socketError = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
        connect(socket, socketError, this,
                [this, deviceId, socket] { removeConnectedDevice(deviceId, socket); });

        Json connected = Json::object();
        connected["type"] = "connected";
        connected["deviceId"] = jsonString(deviceId);
        connected["eventId"] = jsonOptionalString(m_eventId);
        socket->sendTextMessage(QString::fromUtf8(dumpJson(connected)));
        emit connectedDevicesChanged();
    }
}

void LocalEventServer::removeConnectedDevice(const QString& deviceId, QWebSocket* socket) {
    const auto before = m_deviceSockets.size();
    std::erase_if(m_deviceSockets, [&](const auto& entry) {
        return entry.first == deviceId && (entry.second == socket || !entry.second);
    });
    if (m_deviceSockets.size() != before) {
        emit connectedDevicesChanged();
    }
}

HttpResponse LocalEventServer::oversizedAnswer(const QString& path, const QUrlQuery& query) const {
    if (path == u"/upload") {
        if (!hasValidToken(query) || !isConnectedDevice(query)) {
            return deniedResponse("Device connection is not active");
        }
        return HttpResponse::text(413, "Photo is too large");
    }
    return HttpResponse::text(413, "Request body too large");
}

} // namespace glimmora
