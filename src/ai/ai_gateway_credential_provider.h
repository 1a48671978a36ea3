#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace glimmora {

// Who asks the gateway: this PC and the operator's account.
struct AiGatewayCredential {
    QString deviceIdentifier;
    // Sent to the gateway as `licenseKey`; a secret, never logged or shown.
    std::optional<QString> accountKey;
};

// Supplies the gateway credential before each gateway request, or answers that there is none.
class AiGatewayCredentialProvider {
public:
    virtual ~AiGatewayCredentialProvider() = default;
    virtual QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() = 0;
};

} // namespace glimmora
