#pragma once

#include "ai/ai_gateway_result.h"
#include "net/https_exchange.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string_view>

namespace glimmora {

// What `generate` sends for one guest photo.
struct AiGenerateRequest {
    QString deviceIdentifier;
    QString eventId;
    // stableAiGenerationId of the upload: the gateway's idempotency key.
    QString generationId;
    // The photo as the device sent it.
    QByteArray imageBytes;
    std::optional<QString> accountKey;
    // A template's gateway id, or "event:" and the reference issued at registration.
    QString styleId;
};

// What `registerEventStyle` sends for one event style.
struct AiStyleRegistrationRequest {
    QString eventId;
    QString localStyleId;
    QString title;
    // "built-in" or "custom".
    QString origin;
    QString effectivePrompt;
    QString deviceIdentifier;
    std::optional<QString> accountKey;
    std::optional<QString> builtInStyleId;
};

// Three separate limits on every request; the product uses 120 seconds for each.
using AiGatewayTimeouts = HttpsTimeouts;

// The application's only client of the remote AI generation gateway (HTTPS). Keeps no state
// between calls (see HttpsExchange). Every outcome comes back as a result value; nothing is
// thrown. The requests run on a thread of the client's own; callers are resumed on their thread.
class AiGatewayClient {
public:
    static constexpr std::string_view boundaryPrefix = "----glimmora-";

    // `extraCaCertificates`: certificates trusted in addition to the system's, for a private or
    // development gateway. Verification is never switched off.
    explicit AiGatewayClient(QUrl baseUrl, AiGatewayTimeouts timeouts = {},
                             QList<QSslCertificate> extraCaCertificates = {});
    // Ends the requests' thread; no request may be running.
    ~AiGatewayClient();
    AiGatewayClient(const AiGatewayClient&) = delete;
    AiGatewayClient& operator=(const AiGatewayClient&) = delete;

    const QUrl& baseUrl() const { return m_baseUrl; }

    QCoro::Task<AiGatewayResult> generate(AiGenerateRequest request) const;
    QCoro::Task<AiEventStyleRegistrationResult>
    registerEventStyle(AiStyleRegistrationRequest request) const;

    // "----glimmora-" and 32 lower-case hexadecimal digits from the system's secure source.
    static QByteArray makeBoundary();
    // Every part of the generation form, in order; the photo is shared, not copied.
    static QList<QByteArray> generateBody(const AiGenerateRequest& request,
                                          const QByteArray& boundary);
    // The registration object, keys in the gateway's order.
    static QByteArray registrationBody(const AiStyleRegistrationRequest& request);

    // The result for an answer of the gateway to a generation: strict UTF-8 JSON, read before
    // the status is looked at.
    static AiGatewayResult interpretGeneration(const QByteArray& body, int status);

private:
    QUrl m_baseUrl;
    std::unique_ptr<HttpsExchange> m_exchange;
};

} // namespace glimmora
