#pragma once

#include <QString>

namespace glimmora {

enum class EventStatus { Running, Paused, Closed };

// "running", "paused" or "closed", as written in documents.
QString eventStatusName(EventStatus status);
// "LIVE", "PAUSED" or "CLOSED", as shown on screens.
QString eventStatusLabel(EventStatus status);

} // namespace glimmora
