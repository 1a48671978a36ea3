/*
 * Copies what the server needs out of an event model. Only the Running status makes the
 * configuration active; every other status gives an inactive one.
 */
#include "server/event_configuration.h"

namespace glimmora {

EventConfiguration EventConfiguration::of(const EventModel& event) {
    return {.eventId = event.eventId(),
            .eventName = event.eventName(),
            .clientName = event.clientName(),
            .eventFolderPath = event.eventFolderPath(),
            .collectPhoneNumber = event.collectPhoneNumber(),
            .isActive = event.status() == EventStatus::Running,
            .ai = event.ai()};
}

} // namespace glimmora
