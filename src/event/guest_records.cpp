/*
 * Answers requests for an event's guest CSV or its export list through GuestCsvRebuild and the
 * folder's record index. The overloads without a phone setting read it from the event, then call
 * the ones that take it. The export rebuilds the CSV first and reuses that run's listing, so both
 * outputs rest on the same set of files.
 */
#include "event/guest_records.h"

#include "base/app_error.h"
#include "base/file_system.h"
#include "event/event_files.h"
#include "event/guest_csv_rebuild.h"
#include "event/guest_record_index.h"
#include "event/photos_folder.h"

#include <mutex>

namespace glimmora {

namespace {

bool collectsPhoneNumber(const QString& eventFolder) {
    if (!FileSystem::isDirectory(eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    return EventFiles::loadEvent(eventFolder).collectPhoneNumber();
}

} // namespace

bool GuestRecords::syncGuestDataFromMetadata(const QString& eventFolder, bool collectPhoneNumber,
                                             const QStringList& recordFiles) {
    // The third argument is all that sets this call apart from the one for commits: true has the
    // folder listed anew, false lets a recent listing stand.
    return GuestCsvRebuild::run(eventFolder, recordFiles, true, collectPhoneNumber).covered;
}

bool GuestRecords::syncGuestDataAfterCommits(const QString& eventFolder, bool collectPhoneNumber,
                                             const QStringList& recordFiles) {
    return GuestCsvRebuild::run(eventFolder, recordFiles, false, collectPhoneNumber).covered;
}

bool GuestRecords::syncGuestDataFromMetadata(const QString& eventFolder,
                                             const QStringList& recordFiles) {
    return syncGuestDataFromMetadata(eventFolder, collectsPhoneNumber(eventFolder), recordFiles);
}

bool GuestRecords::syncGuestDataAfterCommits(const QString& eventFolder,
                                             const QStringList& recordFiles) {
    return syncGuestDataAfterCommits(eventFolder, collectsPhoneNumber(eventFolder), recordFiles);
}

std::optional<QList<GuestExportRecord>>
GuestRecords::syncGuestDataForExport(const QString& eventFolder, bool collectPhoneNumber) {
    GuestCsvRebuild::Result rebuilt =
        GuestCsvRebuild::run(eventFolder, {}, true, collectPhoneNumber);
    // Nothing is returned here instead of an empty list, which would read as an event without
    // guests.
    if (!rebuilt.covered || !rebuilt.listing) {
        return std::nullopt;
    }
    return exportRecords(PhotosFolder::of(eventFolder), *rebuilt.listing);
}

QList<GuestExportRecord> GuestRecords::loadGuestExportRecords(const QString& eventFolder) {
    const QString photos = PhotosFolder::of(eventFolder);
    // No photos folder gives an empty list, while a folder that is there but cannot be listed
    // raises.
    if (!FileSystem::isDirectory(photos)) {
        return {};
    }
    return exportRecords(photos, GuestRecordIndex::listPhotos(photos));
}

QList<GuestExportRecord> GuestRecords::exportRecords(const QString& photos,
                                                     const PhotosListing& listing) {
    // Declared before the index, so the index is put back before the mutex is released. The mutex
    // is not recursive: a caller must not hold it.
    const std::lock_guard rebuilding(GuestRecordIndex::rebuildMutex());
    GuestRecordIndex index(photos);
    GuestRecordIndex::refreshFromListing(*index, listing);
    QList<GuestExportRecord> records;
    // The pointers lead into the borrowed index, so the records are copied out while it is still
    // held.
    for (const CachedRecord* record : GuestRecordIndex::sortedRecords(*index)) {
        records.append(GuestExportRecord::of(*record->parsed));
    }
    return records;
}

int GuestRecords::countEventPhotos(const QString& eventFolder) {
    return PhotosFolder::countPhotos(eventFolder, PhotoFileRule::EventOwnPhotos);
}

} // namespace glimmora
