#pragma once

#include "base/date_time.h"

#include <QString>

namespace glimmora {

// One guest as the export needs it; uploadedAt is local time.
struct GuestExportRecord {
    QString photoFileName;
    QString guestName;
    QString guestMessage;
    DateTime uploadedAt;

    bool operator==(const GuestExportRecord&) const = default;
};

} // namespace glimmora
