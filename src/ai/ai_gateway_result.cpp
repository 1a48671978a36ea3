/*
 * Maps each gateway failure kind to the fixed camel-case name that devices receive, through one
 * switch.
 */
#include "ai/ai_gateway_result.h"

namespace glimmora {

QString aiGatewayFailureKindName(AiGatewayFailureKind kind) {
    switch (kind) {
    case AiGatewayFailureKind::CredentialUnavailable:
        return QStringLiteral("credentialUnavailable");
    case AiGatewayFailureKind::Network:
        return QStringLiteral("network");
    case AiGatewayFailureKind::Timeout:
        return QStringLiteral("timeout");
    case AiGatewayFailureKind::InvalidResponse:
        return QStringLiteral("invalidResponse");
    case AiGatewayFailureKind::Validation:
        return QStringLiteral("validation");
    case AiGatewayFailureKind::UnknownStyle:
        return QStringLiteral("unknownStyle");
    case AiGatewayFailureKind::Duplicate:
        return QStringLiteral("duplicate");
    case AiGatewayFailureKind::CredentialRejected:
        return QStringLiteral("credentialRejected");
    case AiGatewayFailureKind::Provider:
        return QStringLiteral("provider");
    case AiGatewayFailureKind::Server:
        return QStringLiteral("server");
    }
    // Reached only when `kind` holds a value that is no enumerator, for instance from a cast; it
    // then shares the name of `Server`. The switch has no default, so a compiler that checks enum
    // switches can point out a newly added kind.
    return QStringLiteral("server");
}

} // namespace glimmora
