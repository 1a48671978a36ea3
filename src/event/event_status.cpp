/*
 * Turns an event status into its document word or its screen word; Running simply leaves each
 * switch, so a value outside the enum also comes out as "running" or "LIVE".
 */
#include "event/event_status.h"

namespace glimmora {

QString eventStatusName(EventStatus status) {
    switch (status) {
    case EventStatus::Paused:
        return QStringLiteral("paused");
    case EventStatus::Closed:
        return QStringLiteral("closed");
    case EventStatus::Running:
        break;
    }
    return QStringLiteral("running");
}

QString eventStatusLabel(EventStatus status) {
    switch (status) {
    case EventStatus::Paused:
        return QStringLiteral("PAUSED");
    case EventStatus::Closed:
        return QStringLiteral("CLOSED");
    case EventStatus::Running:
        break;
    }
    return QStringLiteral("LIVE");
}

} // namespace glimmora
