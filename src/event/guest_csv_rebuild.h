#pragma once

#include <QString>
#include <QStringList>

namespace glimmora {

// Rebuilds an event's "guest_data.csv" from its photo records, through the folder's record
// index. Blocking; safe on any thread (see GuestRecords for what callers are promised).
class GuestCsvRebuild {
public:
    // `committed` names record files this process has just written: their rows are appended
    // to the rows built last where they sort after them. Without `listAgain` the last listing of
    // the folder is trusted; with it, the folder is listed again. True only when the CSV was
    // written and has a row for every committed record. `collectPhoneNumber` is the event's
    // setting, from whoever holds the event: the rebuild does not read "event.json".
    static bool run(const QString& eventFolder, const QStringList& committed, bool listAgain,
                    bool collectPhoneNumber);
};

} // namespace glimmora
