#pragma once

#include "base/date_time.h"

#include <QString>

namespace glimmora {

// A new event as the operator describes it before its design: names trimmed.
struct NewEventDetails {
    QString eventName;
    QString clientName;
    DateTime eventDate;
    bool collectPhoneNumber = false;
    // The folder that holds (or will hold) the event's folder.
    QString saveLocation;

    bool operator==(const NewEventDetails&) const = default;
};

} // namespace glimmora
