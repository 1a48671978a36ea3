#pragma once

#include "base/date_time.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace glimmora {

// What the operator decided about one photo, as the wall will take it.
enum class PhotoStatus {
    Shown,
    Hidden,
    Waiting,
};

// One photo of the event with what its guest sent along.
struct PhotoEntry {
    QString fileName;
    QString path;
    QString guestName;
    QString guestMessage;
    std::optional<DateTime> uploadedAt;
    // Newest first by this: the record's time, else the file's.
    qint64 sortKey = 0;
};

} // namespace glimmora
