#pragma once

#include "event/event_ai_settings.h"

#include <QString>

namespace glimmora {

// What the server is told about the event it serves (LocalEventServer::configureEvent).
struct EventConfiguration {
    QString eventId;
    QString eventName;
    QString clientName;
    QString eventFolderPath;
    bool collectPhoneNumber = false;
    // A running event; otherwise its session reads as paused.
    bool isActive = false;
    EventAiSettings ai;
};

} // namespace glimmora
