#pragma once

#include "event/event_ai_settings.h"
#include "net/http_limits.h"
#include "net/http_reply.h"
#include "net/http_response.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHttpServerRequest>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWebSocket;

namespace glimmora {

class AiGatewayClient;
class AiGatewayCredentialProvider;
class GuardedTcpServer;
class HttpServerAdapter;
class UploadPipeline;

struct PublishedStyle {
    QString id;
    QString name;
    bool operator==(const PublishedStyle&) const = default;
};

// The LAN server that guests' devices join, hold a socket to and upload to, with the event
// session that a join link belongs to. One per process; runs on the UI thread's event loop.
class LocalEventServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 8080;
    static constexpr int rememberedSessionLimit = 16;
    // Far above a venue's devices; only a client replaying joins reaches it.
    static constexpr int admittedDeviceLimit = 20000;

    // The port is fixed for the product; tests pass their own.
    explicit LocalEventServer(quint16 listenPort = defaultPort, HttpLimits limits = {},
                              QObject* parent = nullptr);
    ~LocalEventServer() override;

    void configureAiGateway(std::shared_ptr<AiGatewayClient> client,
                            std::shared_ptr<AiGatewayCredentialProvider> provider);
    void configureEvent(const EventAiSettings& ai, const QString& clientName,
                        bool collectPhoneNumber, bool isActive, const QString& eventFolderPath,
                        const QString& eventId, const QString& eventName);

    // Registers every enabled style the gateway does not know yet; fails with a state error
    // meant for the operator. Called when the AI setup is saved.
    QCoro::Task<EventAiSettings> synchronizeAiStyles(EventAiSettings settings, QString eventId);

    // Refusals arrive as AppError of kind State; a port that cannot be bound as the system says.
    QCoro::Task<QString> start();
    QCoro::Task<> stop();
    void stopEventSession();
    QCoro::Task<QString> refresh();
    void holdEvent();
    void endEvent();
    void resumeEventSession();

    int port() const;
    int connectedDeviceCount() const;
    bool isListening() const { return m_httpServer != nullptr; }
    // Open connections of the listener, device sockets included.
    int openConnectionCount() const;
    QString joinUrlFor(const QString& host) const;

    // Session state, read by the dashboard.
    const std::optional<QString>& eventId() const { return m_eventId; }
    const std::optional<QString>& eventFolderPath() const { return m_eventFolderPath; }
    bool sessionActive() const { return m_sessionActive; }
    const QString& sessionState() const { return m_sessionState; }
    qint64 generation() const { return m_generation; }
    const std::optional<QString>& token() const { return m_token; }
    const QString& pairingCode() const { return m_pairingCode; }
    bool aiEnabled() const { return m_aiEnabled; }
    bool collectPhoneNumber() const { return m_collectPhoneNumber; }
    // Keys "{eventId}:{submissionId}" of uploads being written.
    const QSet<QString>& uploadsInFlight() const;
    UploadPipeline& uploads() { return *m_uploads; }
    const QList<PublishedStyle>& publishedStyles() const { return m_publishedStyles; }
    const QHash<QString, QString>& gatewayStyleIds() const { return m_gatewayStyleIds; }
    const std::shared_ptr<AiGatewayClient>& aiGatewayClient() const { return m_aiGatewayClient; }
    const std::shared_ptr<AiGatewayCredentialProvider>& credentialProvider() const {
        return m_credentialProvider;
    }

    // The reason a join link is refused or accepted ("ACTIVE").
    QString joinReason(const QUrlQuery& query) const;
    bool hasValidToken(const QUrlQuery& query) const;
    bool isConnectedDevice(const QUrlQuery& query) const;

    // Trimmed; characters other than ASCII letters, digits, "_" and "-" become "_"; at most 120.
    static QString sanitizeClientId(const QString& value);
    static std::optional<QString> sessionKey(const std::optional<QString>& eventId,
                                             const QString& generation,
                                             const std::optional<QString>& token);

signals:
    // The number of connected devices may have changed.
    void connectedDevicesChanged();

private:
    void createSession();
    void rememberCurrentSession(const QString& reason);
    void broadcastEventState(const QString& status);
    void closeAllDeviceSockets(const QString& reason);
    QCoro::Task<> closeAllDeviceSocketsAndWait();
    void clearDeviceIdentityState();
    void bindListener();
    QCoro::Task<> forceCloseListener();

    void handleRequest(const QHttpServerRequest& request, const HttpReply& reply);
    void handleJoin(const QUrlQuery& query, const HttpReply& reply);
    std::optional<HttpResponse> admitDeviceSocket(const QHttpServerRequest& request) const;
    void acceptDeviceSockets();
    void removeConnectedDevice(const QString& deviceId, QWebSocket* socket);
    QWebSocket* deviceSocket(const QString& deviceId) const;
    HttpResponse oversizedAnswer(const QString& path, const QUrlQuery& query) const;

    quint16 m_listenPort;
    HttpLimits m_limits;
    UploadPipeline* m_uploads;
    HttpServerAdapter* m_httpServer = nullptr;
    GuardedTcpServer* m_tcpServer = nullptr;

    std::optional<QString> m_eventId;
    std::optional<QString> m_eventName;
    std::optional<QString> m_clientName;
    std::optional<QString> m_eventFolderPath;
    bool m_collectPhoneNumber = false;
    bool m_sessionActive = false;
    bool m_aiEnabled = false;
    QList<PublishedStyle> m_publishedStyles;
    QHash<QString, QString> m_gatewayStyleIds;
    QString m_sessionState = QStringLiteral("SERVER_SESSION_STOPPED");
    qint64 m_generation = 0;
    std::shared_ptr<AiGatewayClient> m_aiGatewayClient;
    std::shared_ptr<AiGatewayCredentialProvider> m_credentialProvider;
    std::optional<QString> m_token;
    QString m_pairingCode = QStringLiteral("------");
    // Oldest first.
    QList<std::pair<QString, QString>> m_rememberedSessions;
    QSet<QString> m_admittedDeviceIds;
    // Oldest first, so that replayed joins cannot grow the set without bound.
    QList<QString> m_admissionOrder;
    // In connection order.
    std::vector<std::pair<QString, QPointer<QWebSocket>>> m_deviceSockets;
    QHash<QString, QString> m_deviceIdByClientId;
};

} // namespace glimmora
