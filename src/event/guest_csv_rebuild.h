#pragma once

#include "event/guest_record_index.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// Rebuilds an event's "guest_data.csv" from its photo records, through the folder's record
// index. Blocking; safe on any thread (see GuestRecords for what callers are promised).
class GuestCsvRebuild {
public:
    struct Result {
        // The CSV was written and has a row for every committed record.
        bool covered = false;
        // The listing of the photos folder this rebuild made, when it listed the folder.
        std::optional<PhotosListing> listing;
    };

    // `committed` names record files this process has just written: their rows are appended
    // to the rows built last where they sort after them. Without `listAgain` the last listing of
    // the folder is trusted; with it, the folder is listed again. `collectPhoneNumber` is the
    // event's setting, from whoever holds the event: the rebuild does not read "event.json".
    static Result run(const QString& eventFolder, const QStringList& committed, bool listAgain,
                      bool collectPhoneNumber);
};

} // namespace glimmora
