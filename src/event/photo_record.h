#pragma once

#include "base/date_time.h"

#include <QString>
#include <QtGlobal>

namespace glimmora {

// One guest photo's record: the JSON file stored beside the photo in the event's "Photos" folder.
struct PhotoRecord {
    // An upload's whole body is at most 16 MiB, so no record it writes is larger.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

    QString photoFileName;
    QString guestName;
    QString guestMessage;
    QString phoneNumber;
    DateTime uploadedAt; // local time
};

} // namespace glimmora
