#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace glimmora {

class AiGatewayClient;

// Where the AI gateway is: its HTTPS base URL and, for a private or development gateway, an
// extra CA certificate file to trust. No base URL means no gateway: AI uploads are refused and
// everything else works. `GLIMMORA_AI_GATEWAY_URL` and `GLIMMORA_AI_GATEWAY_CA_FILE` override
// the stored values for headless and test runs.
struct AiGatewaySettings {
    static constexpr const char* baseUrlVariable = "GLIMMORA_AI_GATEWAY_URL";
    static constexpr const char* caFileVariable = "GLIMMORA_AI_GATEWAY_CA_FILE";

    QString baseUrl;
    QString extraCaCertificateFile;

    static AiGatewaySettings load(QSettings& settings);
    void save(QSettings& settings) const;

    // Why a base URL cannot be used, for the operator; nothing when it can (or is empty).
    static std::optional<QString> baseUrlProblem(const QString& baseUrl);
    // Why the certificate file cannot be trusted; nothing when it can (or none is named).
    static std::optional<QString> certificateProblem(const QString& path);

    // The client for these settings; none when no base URL is set or the settings cannot be
    // used, with the reason in `problem`.
    std::shared_ptr<AiGatewayClient> makeClient(QString* problem = nullptr) const;
};

} // namespace glimmora
