#pragma once

#include "event/event_model.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace glimmora {

class ServerThread;

// What the AI setup screen works with, made by the application (or a test) and outliving it.
struct AiSetupServices {
    // The one local event server, on its own thread: it registers the styles at save.
    ServerThread* server = nullptr;
    // While an event is being created: replaces every screen with the saved event's dashboard.
    std::function<void(EventModel)> continueToDashboard;
    // Shows the AI Gateway settings; done when they are closed (and a saved gateway attached).
    std::function<QCoro::Task<>()> openAiGatewaySettings;
};

} // namespace glimmora
