#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// Rebuilds an event's "guest_data.csv" from its photo records, through the folder's record
// index. Blocking; safe on any thread (see GuestRecords for what callers are promised).
class GuestCsvRebuild {
public:
    // `committed` names record files this process has just written: their rows are appended
    // to the rows built last where they sort after them, and a recent listing of the folder is
    // trusted. Nothing: the folder is listed again and every row is built.
    static bool run(const QString& eventFolder, const std::optional<QStringList>& committed);
};

} // namespace glimmora
