#pragma once

#include "event/event_ai_settings.h"
#include "event/event_model.h"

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

    // What the server is told about `event` as it is stored: active only while it runs.
    static EventConfiguration of(const EventModel& event);
};

} // namespace glimmora
