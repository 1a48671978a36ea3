#pragma once

#include "base/date_time.h"

#include <QString>

namespace glimmora {

// One guest photo's record: the JSON file stored beside the photo in the event's "Photos" folder.
struct PhotoRecord {
    QString photoFileName;
    QString guestName;
    QString guestMessage;
    QString phoneNumber;
    DateTime uploadedAt; // local time
};

} // namespace glimmora
