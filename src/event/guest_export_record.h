#pragma once

#include "base/date_time.h"
#include "event/photo_record.h"

#include <QString>

namespace glimmora {

// One guest as the export needs it, from a complete photo record; uploadedAt is local time.
struct GuestExportRecord {
    static GuestExportRecord of(const PhotoRecord& record) {
        return {record.photoFileName, record.guestName, record.guestMessage,
                record.uploadedAt.value_or(DateTime()).toLocal()};
    }

    QString photoFileName;
    QString guestName;
    QString guestMessage;
    DateTime uploadedAt;

    bool operator==(const GuestExportRecord&) const = default;
};

} // namespace glimmora
