#pragma once

#include "server/event_configuration.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <utility>

namespace glimmora {

class AiGatewayClient;
class AiGatewayCredentialProvider;

struct PublishedStyle {
    QString id;
    QString name;
    bool operator==(const PublishedStyle&) const = default;
};

// The event session a join link belongs to: the event being served, its token and generation,
// the sessions remembered so that old links get their reason, and the AI styles and gateway
// that serve its uploads. A state machine without sockets; the server drives it.
class EventSession {
public:
    static constexpr int rememberedSessionLimit = 16;

    // The reasons a join link is refused or accepted, as devices read them.
    static inline const QString activeReason = QStringLiteral("ACTIVE");
    static inline const QString invalidTokenReason = QStringLiteral("INVALID_TOKEN");
    static inline const QString supersededReason = QStringLiteral("SESSION_SUPERSEDED");
    static inline const QString stoppedReason = QStringLiteral("SERVER_SESSION_STOPPED");
    static inline const QString pausedReason = QStringLiteral("EVENT_PAUSED");
    static inline const QString closedReason = QStringLiteral("EVENT_CLOSED");

    // Takes the event's values and publishes its styles; true when it is another event.
    bool configure(const EventConfiguration& configuration);
    // After configure(): an active event without a session gets one; an inactive one pauses.
    void settleAfterConfiguration();
    // A new gateway or provider is not trusted to serve before its credential has been read.
    void configureAiGateway(std::shared_ptr<AiGatewayClient> client,
                            std::shared_ptr<AiGatewayCredentialProvider> provider);
    // Whether the credential of the current provider was there when last read.
    void setAiCredentialAvailable(bool available) { m_aiCredentialAvailable = available; }
    // Guests are offered AI styles only while a gateway with a credential can make them.
    bool aiGatewayCanServe() const {
        return m_aiGatewayClient && m_credentialProvider && m_aiCredentialAvailable;
    }

    // A new token, generation and pairing code; the session is active.
    void createSession();
    // The current token is gone; the next active configuration makes a new session.
    void forgetToken();
    // Old links of the current session get `reason` from now on.
    void rememberCurrentSession(const QString& reason);
    // Makes the session active for a start, with a new session unless one is active; refuses a
    // closed or inactive event with a state error.
    void activate();
    // The session ends for `reason` (stopped, paused or closed) and is remembered so.
    void deactivate(const QString& reason);

    // The reason a join link is refused or accepted ("ACTIVE").
    QString joinReason(const QUrlQuery& query) const;
    bool hasValidToken(const QUrlQuery& query) const;
    // Raises a state error without an active session.
    QString joinUrlFor(const QString& host, int port) const;

    static std::optional<QString> sessionKey(const std::optional<QString>& eventId,
                                             const QString& generation,
                                             const std::optional<QString>& token);

    const std::optional<QString>& eventId() const { return m_eventId; }
    const std::optional<QString>& eventName() const { return m_eventName; }
    const std::optional<QString>& clientName() const { return m_clientName; }
    const std::optional<QString>& eventFolderPath() const { return m_eventFolderPath; }
    bool sessionActive() const { return m_sessionActive; }
    const QString& sessionState() const { return m_sessionState; }
    qint64 generation() const { return m_generation; }
    const std::optional<QString>& token() const { return m_token; }
    const QString& pairingCode() const { return m_pairingCode; }
    bool aiEnabled() const { return m_aiEnabled; }
    bool collectPhoneNumber() const { return m_collectPhoneNumber; }
    const QList<PublishedStyle>& publishedStyles() const { return m_publishedStyles; }
    const QHash<QString, QString>& gatewayStyleIds() const { return m_gatewayStyleIds; }
    const std::shared_ptr<AiGatewayClient>& aiGatewayClient() const { return m_aiGatewayClient; }
    const std::shared_ptr<AiGatewayCredentialProvider>& credentialProvider() const {
        return m_credentialProvider;
    }

private:
    std::optional<QString> m_eventId;
    std::optional<QString> m_eventName;
    std::optional<QString> m_clientName;
    std::optional<QString> m_eventFolderPath;
    bool m_collectPhoneNumber = false;
    bool m_sessionActive = false;
    bool m_aiEnabled = false;
    QList<PublishedStyle> m_publishedStyles;
    QHash<QString, QString> m_gatewayStyleIds;
    QString m_sessionState = stoppedReason;
    qint64 m_generation = 0;
    std::shared_ptr<AiGatewayClient> m_aiGatewayClient;
    std::shared_ptr<AiGatewayCredentialProvider> m_credentialProvider;
    bool m_aiCredentialAvailable = false;
    std::optional<QString> m_token;
    QString m_pairingCode = QStringLiteral("------");
    // Oldest first.
    QList<std::pair<QString, QString>> m_rememberedSessions;
};

} // namespace glimmora
