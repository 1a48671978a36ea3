/*
 * Runs the listener that guests' devices talk to and keeps the session, the device sockets and the
 * listener in step. bindListener() sets up a guarded TCP server and an HTTP server whose callbacks
 * lead to the endpoints, the upload pipeline and the device registry. Where devices are told of a
 * change and then closed, the message goes out first and their identities are cleared after the
 * closing. The listener and the session have separate lives: one can end while the other stays.
 * The coroutines share one thread, so other calls can run whenever a co_await suspends.
 */
#include "server/local_event_server.h"

#include "ai/ai_gateway_credential_provider.h"
#include "ai/ai_style_synchronizer.h"
#include "base/app_error.h"
#include "base/background.h"
#include "base/json_values.h"
#include "event/incoming_photo.h"
#include "net/guarded_tcp_server.h"
#include "net/http_server_adapter.h"
#include "net/upload_body_budget.h"
#include "server/device_registry.h"
#include "server/photo_storage_watch.h"
#include "server/sent_photos.h"
#include "server/upload_pipeline.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <exception>

namespace glimmora {

// Members are initialised in the order the header declares them, and later ones are built from
// earlier ones: the pipeline needs the session, devices and budget, SentPhotos needs the keepsake
// queue, and the endpoints need SentPhotos. Moving a declaration in the header can therefore hand
// out a pointer that is not set yet.
LocalEventServer::LocalEventServer(quint16 listenPort, HttpLimits limits,
                                   UploadPipelineOptions uploads, QObject* parent)
    : QObject(parent), m_listenPort(listenPort), m_limits(limits),
      m_bodyBudget(std::make_shared<UploadBodyBudget>(limits.bodyMemoryBudgetBytes)),
      m_devices(new DeviceRegistry(this)), m_storage(new PhotoStorageWatch(this)),
      m_uploads(new UploadPipeline(m_session, *m_devices, m_bodyBudget, uploads, this)),
      m_keepsakes(new KeepsakeQueue(this)),
      m_sentPhotos(new SentPhotos(m_session, *m_devices, *m_keepsakes, this)),
      m_endpoints(m_session, *m_devices, *m_sentPhotos) {
    connect(m_devices, &DeviceRegistry::changed, this, &LocalEventServer::connectedDevicesChanged);
    connect(m_devices, &DeviceRegistry::connected, m_sentPhotos, &SentPhotos::deviceConnected);
    connect(m_uploads, &UploadPipeline::storageFailed, m_storage, &PhotoStorageWatch::failed);
    // One stored photo has two effects: it ends a reported storage problem, and it starts the
    // messages to its sender.
    connect(m_uploads, &UploadPipeline::photoStored, m_storage, &PhotoStorageWatch::stored);
    connect(m_uploads, &UploadPipeline::photoStored, m_sentPhotos, &SentPhotos::stored);
    connect(m_storage, &PhotoStorageWatch::changed, this, &LocalEventServer::storageProblemChanged);
}

QString LocalEventServer::storageProblem() const {
    return m_storage->problemText();
}

const QSet<QString>& LocalEventServer::uploadsInFlight() const {
    return m_uploads->uploadsInFlight();
}

LocalEventServer::~LocalEventServer() {
    // The child objects are deleted by the QObject base only after m_session and m_endpoints are
    // gone. Sockets and listener are shut here, while what their callbacks use still exists.
    m_devices->abortAll();
    if (m_tcpServer) {
        m_tcpServer->forceClose();
    }
}

void LocalEventServer::configureAiGateway(std::shared_ptr<AiGatewayClient> client,
                                          std::shared_ptr<AiGatewayCredentialProvider> provider) {
    m_session.configureAiGateway(std::move(client), std::move(provider));
    // The result can be ignored because checkAiGateway() writes it into the session itself.
    QCoro::connect(checkAiGateway(), this, [](bool) {});
}

QCoro::Task<bool> LocalEventServer::checkAiGateway() {
    // The local copy keeps the provider alive across the co_await even if another one is attached
    // meanwhile.
    const std::shared_ptr<AiGatewayCredentialProvider> provider = m_session.credentialProvider();
    if (!m_session.aiGatewayClient() || !provider) {
        co_return false;
    }
    bool available = false;
    try {
        // A credential that cannot be read counts as none: available stays false and the caller
        // sees no exception.
        available = (co_await provider->readAiGatewayCredential()).has_value();
    } catch (const std::exception& e) {
        qDebug().noquote() << "AI gateway credential unreadable:" << errorText(e);
    }
    // Another provider attached meanwhile is read by its own check.
    if (provider == m_session.credentialProvider()) {
        m_session.setAiCredentialAvailable(available);
    }
    // Both must hold: this check found a credential, and the session, which may have another
    // gateway by now, can serve.
    co_return available&& m_session.aiGatewayCanServe();
}

QCoro::Task<EventAiSettings> LocalEventServer::synchronizeAiStyles(EventAiSettings settings,
                                                                   QString eventId) {
    return AiStyleSynchronizer::synchronize(m_session.aiGatewayClient(),
                                            m_session.credentialProvider(), std::move(settings),
                                            std::move(eventId));
}

void LocalEventServer::setKeepsakeRenderer(DisplayPhotoRender render) {
    m_keepsakes->setRenderer(std::move(render));
}

void LocalEventServer::moderationChanged() {
    m_sentPhotos->moderationChanged();
}

void LocalEventServer::configureEvent(const EventConfiguration& configuration) {
    // True here means that the devices' present session is over. It is remembered before its token
    // is forgotten, and an event that was already closed keeps that reason instead of being marked
    // superseded.
    if (m_session.configure(configuration)) {
        m_session.rememberCurrentSession(m_session.sessionState() == EventSession::closedReason
                                             ? EventSession::closedReason
                                             : EventSession::supersededReason);
        m_devices->closeAll(EventSession::supersededReason);
        m_devices->clearIdentities();
        m_session.forgetToken();
    }
    // A copy, since watch() below replaces the folder it is compared with.
    const QString folderBefore = m_storage->eventFolder();
    m_session.settleAfterConfiguration();
    m_storage->watch(m_session.eventFolderPath().value_or(QString()));
    if (m_storage->eventFolder() != folderBefore) {
        m_sentPhotos->forget();
    }
    // Without a listener nothing is removed yet; start() does it after binding.
    if (m_httpServer && m_storage->eventFolder() != folderBefore) {
        // Served from now on without another start.
        removeLeftovers();
    }
    emit connectedDevicesChanged();
}

// Callers that also close the devices call this first, as a closed socket could no longer carry
// the message.
void LocalEventServer::broadcastEventState(const QString& status) {
    Json message = Json::object();
    message["type"] = "event_state";
    message["status"] = status.toStdString();
    message["eventId"] = jsonOptionalString(m_session.eventId());
    m_devices->broadcast(QString::fromUtf8(dumpJson(message)));
}

QCoro::Task<QString> LocalEventServer::start() {
    // Activation comes before the check for a running listener, so start() after holdEvent() or
    // stopEventSession() wakes the session again and skips only the binding.
    m_session.activate();
    // A key stored or removed since the gateway was attached counts from this session on.
    QCoro::connect(checkAiGateway(), this, [](bool) {});
    emit connectedDevicesChanged();
    if (m_httpServer) {
        co_return QStringLiteral("Server already running");
    }
    bindListener();
    removeLeftovers();
    co_return QStringLiteral("Server running on port %1").arg(port());
}

void LocalEventServer::removeLeftovers() {
    const QString folder = m_session.eventFolderPath().value_or(QString());
    if (folder.isEmpty()) {
        return;
    }
    // Only files no live upload can own, of this server or of another one on the same folder
    // (the host tool beside the application): each is written to far more often than this.
    const QDateTime before =
        QDateTime::currentDateTimeUtc().addSecs(-IncomingPhoto::leftoverAgeSeconds);
    // The task holds copies and not the server, so it may outlast it. The cutoff is fixed before
    // the task is queued, so a long wait for a disk thread cannot move it forward onto newer
    // files.
    auto remove = [folder, before] {
        const int removed = IncomingPhoto::removeLeftovers(folder, before);
        if (removed > 0) {
            qDebug().noquote() << "Removed photos left arriving by an earlier run:" << removed;
        }
    };
    runOnDisk(std::move(remove));
}

// Builds the whole listener in locals and sets the members last. When listen() fails, the
// exception leaves both pointers null, so isListening() stays false and start() can be tried
// again.
void LocalEventServer::bindListener() {
    HttpGuardPolicy policy;
    policy.bodyBudget = m_bodyBudget;
    // The limits are copied into the callback; only the exact path "/upload" gets the upload
    // limit.
    policy.bodyLimit = [limits = m_limits](const QString& path) {
        return path == u"/upload" ? limits.maxUploadBodyBytes : limits.maxSmallBodyBytes;
    };
    policy.oversizedAnswer = [this](const QString& path, const QUrlQuery& query) {
        return m_endpoints.oversizedAnswer(path, query);
    };
    policy.headRefusal = [this](const QByteArray& method, const QUrl& target) {
        return m_endpoints.refuseOnHead(method, target);
    };
    policy.upgradeRefusal = [this](const QUrl& target) {
        return m_endpoints.admitDeviceSocket(target);
    };
    // Upload bodies go to disk as they arrive instead of into memory whole.
    policy.bodyTaker = [this](const HttpRequestHead& head, const QUrl& target,
                              const HttpReply& reply,
                              std::function<void()> roomMade) -> std::unique_ptr<HttpBodySink> {
        if (head.method != "POST" || target.path(QUrl::FullyEncoded) != u"/upload") {
            return nullptr;
        }
        return m_uploads->takeBody(QUrlQuery(target), head.contentType, reply, std::move(roomMade));
    };
    // The device's uploads in flight are capped; the head passed its admission already.
    policy.uploader = [](const HttpRequestHead& head, const QUrl& target) {
        // The same test as in bodyTaker, so the requests counted for a device are those whose
        // bodies go to the pipeline. Others get an empty name.
        if (head.method != "POST" || target.path(QUrl::FullyEncoded) != u"/upload") {
            return QString();
        }
        // Decoded, so that "a%5Fb" and "a_b" count as one device and share its cap.
        return QUrlQuery(target).queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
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
            m_endpoints.handle(request, reply);
        },
        [this](const QHttpServerRequest& request) {
            return m_endpoints.admitDeviceSocket(request.url());
        },
        this);
    httpServer->bind(tcpServer.get());
    connect(httpServer, &QAbstractHttpServer::newWebSocketConnection, this,
            &LocalEventServer::acceptDeviceSockets);
    // The unique_ptr only guards against a failure above; from here on a QObject parent owns the
    // server.
    m_tcpServer = tcpServer.release();
    m_httpServer = httpServer;
}

// Contains no suspension, so it is done when the call returns. Does nothing when no listener is
// open.
QCoro::Task<> LocalEventServer::forceCloseListener() {
    if (!m_httpServer) {
        co_return;
    }
    // The members are emptied before anything closes, so code run by the closing already sees no
    // listener and port() falls back to the configured one. deleteLater() allows a call from
    // within one of the servers' own handlers.
    GuardedTcpServer* tcpServer = std::exchange(m_tcpServer, nullptr);
    HttpServerAdapter* httpServer = std::exchange(m_httpServer, nullptr);
    tcpServer->forceClose();
    httpServer->deleteLater();
    tcpServer->deleteLater();
    emit connectedDevicesChanged();
}

// Closes the listener but does not deactivate the session; stopEventSession() does the reverse and
// leaves the listener open to answer devices.
QCoro::Task<> LocalEventServer::stop() {
    broadcastEventState(QStringLiteral("server_stopped"));
    co_await m_devices->closeAllAndWait();
    m_devices->clearIdentities();
    co_await forceCloseListener();
}

void LocalEventServer::stopEventSession() {
    // Deactivated before the sockets close, so a device that reconnects at once meets an inactive
    // session. holdEvent() and endEvent() keep the same order.
    m_session.deactivate(EventSession::stoppedReason);
    broadcastEventState(QStringLiteral("server_stopped"));
    m_devices->closeAll(QStringLiteral("SERVER_STOPPED"));
    m_devices->clearIdentities();
}

void LocalEventServer::holdEvent() {
    m_session.deactivate(EventSession::pausedReason);
    broadcastEventState(QStringLiteral("paused"));
    m_devices->closeAll(EventSession::pausedReason);
    m_devices->clearIdentities();
}

void LocalEventServer::endEvent() {
    // This reason is looked at again in configureEvent(), which then remembers the session as
    // closed and not as superseded.
    m_session.deactivate(EventSession::closedReason);
    broadcastEventState(QStringLiteral("closed"));
    m_devices->closeAll(EventSession::closedReason);
    m_devices->clearIdentities();
}

void LocalEventServer::resumeEventSession() {
    // Must come before createSession(), which replaces the session to be remembered.
    m_session.rememberCurrentSession(EventSession::supersededReason);
    m_session.createSession();
    broadcastEventState(QStringLiteral("active"));
    emit connectedDevicesChanged();
}

QCoro::Task<QString> LocalEventServer::refresh() {
    // Checked before the first message, so a refused refresh leaves devices and listener
    // untouched.
    if (!m_session.sessionActive() || !m_session.eventId()) {
        throw AppError::state(QStringLiteral("Cannot refresh the server for an inactive event."));
    }
    broadcastEventState(QStringLiteral("session_refreshed"));
    // Lets the message reach the devices before their sockets close.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(150);
    co_await pause;
    m_session.rememberCurrentSession(EventSession::supersededReason);
    m_devices->closeAll(QStringLiteral("SESSION_REFRESHED"));
    m_devices->clearIdentities();
    // With the listener gone, start() below binds a new one instead of answering that the server
    // already runs. The new session is made in between, so the new listener never serves the old
    // one.
    co_await forceCloseListener();
    m_session.createSession();
    co_await start();
    co_return QStringLiteral("Server refreshed with a new connection QR");
}

int LocalEventServer::port() const {
    // With a listen port of 0 the system picks a free port, which only the open listener knows;
    // join links are built from this value.
    return m_tcpServer ? int(m_tcpServer->serverPort()) : int(m_listenPort);
}

int LocalEventServer::openConnectionCount() const {
    return m_tcpServer ? m_tcpServer->openConnectionCount() : 0;
}

int LocalEventServer::connectedDeviceCount() const {
    // Sockets may still be closing after a hold or an end; they are not counted as guests then.
    if (!m_session.sessionActive() || !m_httpServer) {
        return 0;
    }
    return m_devices->count();
}

QString LocalEventServer::joinUrlFor(const QString& host) const {
    return m_session.joinUrlFor(host, port());
}

QString LocalEventServer::sanitizeClientId(const QString& value) {
    return DeviceRegistry::sanitizeClientId(value);
}

void LocalEventServer::acceptDeviceSockets() {
    // One signal may stand for several sockets, so all pending ones are taken. The pointer is
    // tested on each pass because handling a socket may close the listener. release() leaves the
    // registry in charge of the socket.
    while (m_httpServer && m_httpServer->hasPendingWebSocketConnections()) {
        m_devices->accept(m_httpServer->nextPendingWebSocketConnection().release(),
                          m_session.eventId());
    }
}

} // namespace glimmora
