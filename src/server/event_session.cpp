/*
 * Holds the state of the event session and judges join links and tokens against it. configure()
 * stores the event's values but makes no token, so settleAfterConfiguration() has to follow it.
 * Sessions that end or are replaced are filed with a reason in a bounded list, which joinReason()
 * searches before it looks at the current token. Nothing here locks, so calls must not overlap
 * across threads.
 */
#include "server/event_session.h"

#include "ai/ai_template_library.h"
#include "base/app_error.h"
#include "base/secure_random.h"
#include "server/join_link.h"
#include "server/request_query.h"

namespace glimmora {

namespace {

// Equal texts, compared in time that does not depend on where they differ.
bool constantTimeEquals(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        // Gathers the differing bits of every byte without stopping at the first: 'a' against 'b'
        // leaves 3, and no later byte can clear it.
        difference |= static_cast<unsigned char>(x[i] ^ y[i]);
    }
    return difference == 0;
}

} // namespace

bool EventSession::configure(const EventConfiguration& configuration) {
    // The first configuration counts as another event too, as no id is stored yet.
    const bool eventChanged = !m_eventId || *m_eventId != configuration.eventId;
    m_eventId = configuration.eventId;
    m_eventName = configuration.eventName;
    m_clientName = configuration.clientName;
    m_collectPhoneNumber = configuration.collectPhoneNumber;
    m_eventFolderPath = configuration.eventFolderPath;
    m_sessionActive = configuration.isActive;
    m_aiEnabled = configuration.ai.enabled();

    m_gatewayStyleIds.clear();
    for (const EventAiStyle& style : configuration.ai.styles()) {
        if (!style.enabled()) {
            continue;
        }
        if (const auto gatewayId = AiTemplateLibrary::gatewayStyleIdForEventStyle(style)) {
            m_gatewayStyleIds.insert(style.id(), *gatewayId);
        }
    }
    m_publishedStyles.clear();
    for (const EventAiStyle& style : configuration.ai.styles()) {
        // A style with a blank id or name keeps its gateway id above but is not offered to guests.
        if (style.enabled() && m_gatewayStyleIds.contains(style.id()) &&
            !style.id().trimmed().isEmpty() && !style.name().trimmed().isEmpty()) {
            m_publishedStyles.append({style.id(), style.name()});
        }
    }
    return eventChanged;
}

void EventSession::settleAfterConfiguration() {
    // An active event that already has a token keeps it, so configuring again does not replace the
    // session. Pausing keeps the token as well, which lets its links be recognised and answered
    // with EVENT_PAUSED.
    if (m_sessionActive && !m_token) {
        createSession();
    } else if (!m_sessionActive) {
        m_sessionState = pausedReason;
    }
}

void EventSession::configureAiGateway(std::shared_ptr<AiGatewayClient> client,
                                      std::shared_ptr<AiGatewayCredentialProvider> provider) {
    m_aiGatewayClient = std::move(client);
    m_credentialProvider = std::move(provider);
    m_aiCredentialAvailable = false;
}

// Overwrites the token, so the old session must be remembered before this call, as activate()
// does; afterwards its key can no longer be built.
void EventSession::createSession() {
    m_token = SecureRandom::urlSafeToken(24);
    ++m_generation;
    m_sessionActive = true;
    m_sessionState = activeReason;
    m_pairingCode = SecureRandom::pairingCode();
}

void EventSession::forgetToken() {
    m_token.reset();
    m_pairingCode = QStringLiteral("------");
}

std::optional<QString> EventSession::sessionKey(const std::optional<QString>& eventId,
                                                const QString& generation,
                                                const std::optional<QString>& token) {
    if (!eventId || eventId->isEmpty() || generation.isEmpty() || !token || token->isEmpty()) {
        return std::nullopt;
    }
    // Event "e7", generation 3 and token "abc" give "e7|3|abc". joinReason() builds the same form,
    // so the two must change together.
    return *eventId + u'|' + generation + u'|' + *token;
}

void EventSession::rememberCurrentSession(const QString& reason) {
    const auto key = sessionKey(m_eventId, QString::number(m_generation), m_token);
    if (!key) {
        return;
    }
    // Dropping the earlier entry keeps each key once, with its latest reason, and moves it to the
    // newest end; a 17th session pushes out the oldest.
    m_rememberedSessions.removeIf([&](const auto& entry) { return entry.first == *key; });
    m_rememberedSessions.append({*key, reason});
    while (m_rememberedSessions.size() > rememberedSessionLimit) {
        m_rememberedSessions.removeFirst();
    }
}

void EventSession::activate() {
    // An inactive event may start only from the stopped state; a paused or closed one throws.
    if (!m_eventId || (!m_sessionActive && m_sessionState != stoppedReason)) {
        throw AppError::state(
            QStringLiteral("Cannot start the server for a closed or inactive event."));
    }
    if (!m_token || !m_sessionActive) {
        // After a stop this replaces the remembered SERVER_SESSION_STOPPED with
        // SESSION_SUPERSEDED, since the old links will not work again.
        rememberCurrentSession(supersededReason);
        createSession();
    }
    m_sessionActive = true;
    m_sessionState = activeReason;
}

// The token stays, but hasValidToken() refuses it from here on.
void EventSession::deactivate(const QString& reason) {
    m_sessionActive = false;
    m_sessionState = reason;
    rememberCurrentSession(reason);
}

QString EventSession::joinUrlFor(const QString& host, int port) const {
    if (!m_sessionActive || !m_token) {
        throw AppError::state(QStringLiteral("No active event session is available."));
    }
    return JoinLink::joinUrl(host, port, m_eventId.value_or(QString()), m_generation, *m_token);
}

QString EventSession::joinReason(const QUrlQuery& query) const {
    const QString token =
        RequestQuery::trimmedValue(query, QStringLiteral("token")).value_or(QString());
    const auto eventId = RequestQuery::trimmedValue(query, QStringLiteral("eventId"));
    const auto generation = RequestQuery::trimmedValue(query, QStringLiteral("generation"));
    const auto version = RequestQuery::trimmedValue(query, QStringLiteral("v"));
    if (token.isEmpty()) {
        return invalidTokenReason;
    }
    if (!eventId && !generation && !version) {
        // The separator makes the whole token match: "bc" does not find a key ending in "|abc".
        const QString suffix = u'|' + token;
        for (const auto& [key, reason] : m_rememberedSessions) {
            if (key.endsWith(suffix)) {
                return reason;
            }
        }
    } else {
        // A link with any of the three fields needs all of them, and version 1.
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
        // Checked after the remembered sessions, so that a stopped one keeps its own reason. A
        // link of generation 2 while 5 is current, no longer remembered, reads as superseded
        // whatever its token.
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

// Only the token is compared, not the event id or generation, and no remembered session counts.
bool EventSession::hasValidToken(const QUrlQuery& query) const {
    const QString token = RequestQuery::value(query, QStringLiteral("token")).value_or(QString());
    return m_sessionActive && m_token && !token.isEmpty() && constantTimeEquals(token, *m_token);
}

} // namespace glimmora
