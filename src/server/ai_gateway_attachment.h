#pragma once

#include "ai/ai_gateway_settings.h"

#include <memory>

namespace glimmora {

class AiGatewayCredentialProvider;
class LocalEventServer;

// Gives the server the gateway client made from the settings (none without a usable base URL)
// together with the credential provider; done at start and whenever the operator saves the
// settings. Returns why no client was attached, or an empty text.
QString attachAiGateway(LocalEventServer& server, const AiGatewaySettings& settings,
                        std::shared_ptr<AiGatewayCredentialProvider> provider);

} // namespace glimmora
