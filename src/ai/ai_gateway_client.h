#pragma once

#include "ai/ai_gateway_result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkRequest;
class QObject;
class QThread;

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
struct AiGatewayTimeouts {
    std::chrono::milliseconds connect{120000};
    std::chrono::milliseconds responseHead{120000};
    std::chrono::milliseconds responseBody{120000};
};

// The application's only client of the remote AI generation gateway (HTTPS). Keeps no state
// between calls: each request gets its own network manager, which is destroyed, connections and
// all, when the request ends. Every outcome comes back as a result value; nothing is thrown.
// The requests run on a thread of the client's own; callers are resumed on their thread.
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

    // What one request ended with before its answer is interpreted.
    struct Exchange {
        enum class Outcome { Answered, Network, Timeout, Failed };
        Outcome outcome = Outcome::Failed;
        int status = 0;
        QByteArray body;
    };

    // The system's CAs and the extra ones, all trusted.
    static QSslConfiguration
    sslConfigurationTrusting(const QList<QSslCertificate>& extraCaCertificates);

private:
    QNetworkRequest makeRequest(const QString& path) const;
    // Runs the request on the requests' thread and resumes the caller on its own.
    QCoro::Task<Exchange> perform(QNetworkRequest request, QList<QByteArray> body) const;

    QUrl m_baseUrl;
    AiGatewayTimeouts m_timeouts;
    QList<QSslCertificate> m_extraCaCertificates;
    std::unique_ptr<QThread> m_thread;
    // Lives on m_thread: the requests are started through it.
    QObject* m_threadContext = nullptr;
};

} // namespace glimmora
