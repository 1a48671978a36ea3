#pragma once

#include "event/event_ai_settings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace glimmora {

class AiGatewayClient;
class AiGatewayCredentialProvider;

// Registers with the gateway every enabled style whose prompt it does not know yet, one after
// another, when the operator saves an event's AI setup.
class AiStyleSynchronizer {
public:
    // The settings with every enabled style registered or needing no registration. The first
    // style that cannot be registered ends it with a state error meant for the operator.
    static QCoro::Task<EventAiSettings>
    synchronize(std::shared_ptr<AiGatewayClient> client,
                std::shared_ptr<AiGatewayCredentialProvider> provider, EventAiSettings settings,
                QString eventId);
};

} // namespace glimmora
