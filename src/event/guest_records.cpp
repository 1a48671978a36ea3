#include "event/guest_records.h"

#include "base/file_system.h"
#include "event/guest_csv_rebuild.h"
#include "event/guest_record_index.h"
#include "event/photos_folder.h"

#include <mutex>

namespace glimmora {

bool GuestRecords::syncGuestDataFromMetadata(const QString& eventFolder,
                                             const QStringList& recordFiles) {
    return GuestCsvRebuild::run(eventFolder, recordFiles, true);
}

bool GuestRecords::syncGuestDataAfterCommits(const QString& eventFolder,
                                             const QStringList& recordFiles) {
    return GuestCsvRebuild::run(eventFolder, recordFiles, false);
}

QList<GuestExportRecord> GuestRecords::loadGuestExportRecords(const QString& eventFolder) {
    const QString photos = PhotosFolder::of(eventFolder);
    if (!FileSystem::isDirectory(photos)) {
        return {};
    }
    PhotosListing listing = GuestRecordIndex::listPhotos(photos);
    const std::lock_guard rebuilding(GuestRecordIndex::rebuildMutex());
    GuestRecordIndex index(photos);
    GuestRecordIndex::refreshFromListing(*index, listing);
    QList<GuestExportRecord> records;
    for (const CachedRecord* record : GuestRecordIndex::sortedRecords(*index)) {
        records.append(GuestExportRecord::of(*record->parsed));
    }
    return records;
}

int GuestRecords::countEventPhotos(const QString& eventFolder) {
    return PhotosFolder::countPhotos(eventFolder, PhotoFileRule::EventsList);
}

} // namespace glimmora
