#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace glimmora {

// Why a generation failed. The names travel to devices in the upload answer's `failureKind`.
enum class AiGatewayFailureKind {
    CredentialUnavailable,
    Network,
    Timeout,
    InvalidResponse,
    Validation,
    UnknownStyle,
    Duplicate,
    CredentialRejected,
    Provider,
    Server,
};

// "credentialUnavailable", "network", …: the name devices receive.
QString aiGatewayFailureKindName(AiGatewayFailureKind kind);

struct AiGatewaySuccess {
    // Standard base64 as the gateway sent it; never decoded here.
    QString imageBase64;
};

struct AiGatewayFailure {
    AiGatewayFailureKind kind = AiGatewayFailureKind::Server;
    std::optional<int> statusCode;
    std::optional<QString> code;
    QString message;
    // The state of an earlier generation the gateway already knows.
    std::optional<QString> status;
};

using AiGatewayResult = std::variant<AiGatewaySuccess, AiGatewayFailure>;

struct AiEventStyleRegistrationSuccess {
    QString eventStyleRef;
    qint64 revision = 0;
    QString promptHash;
};

struct AiEventStyleRegistrationFailure {
    QString error;
    std::optional<QString> code;
};

using AiEventStyleRegistrationResult =
    std::variant<AiEventStyleRegistrationSuccess, AiEventStyleRegistrationFailure>;

} // namespace glimmora
