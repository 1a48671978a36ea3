#pragma once

#include "event/guest_export_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

struct PhotosListing;

// Guest photo records in an event's "Photos" folder and the guest CSV built from them (the
// record index, the rebuild and the CSV format do the work). Every operation blocks and is safe
// on any thread; EventStorage runs them off the UI thread.
class GuestRecords {
public:
    // Rebuilds "guest_data.csv" from every complete record, with a phone column when the event
    // collects phone numbers. False when the CSV could not be read or written (for example,
    // locked by a spreadsheet), or when it has no row for one of the given record files; raises
    // for a missing folder or an unknown CSV header.
    static bool syncGuestDataFromMetadata(const QString& eventFolder, bool collectPhoneNumber,
                                          const QStringList& recordFiles = {});
    // The same CSV after this process committed the given record files: trusts a listing of the
    // folder made in the last few seconds instead of listing it again, so the cost of an upload
    // does not grow with the photos already in the event.
    static bool syncGuestDataAfterCommits(const QString& eventFolder, bool collectPhoneNumber,
                                          const QStringList& recordFiles);
    // The same, for callers that hold no event (tools, benchmarks): the phone setting is read
    // from "event.json" first, which raises when it cannot be read.
    static bool syncGuestDataFromMetadata(const QString& eventFolder,
                                          const QStringList& recordFiles = {});
    static bool syncGuestDataAfterCommits(const QString& eventFolder,
                                          const QStringList& recordFiles);
    // The full rebuild, then the records an export writes, from the same listing of the folder;
    // nothing when the rebuild returns false.
    static std::optional<QList<GuestExportRecord>>
    syncGuestDataForExport(const QString& eventFolder, bool collectPhoneNumber);
    static QList<GuestExportRecord> loadGuestExportRecords(const QString& eventFolder);
    // The events list's count of the event's photos (see PhotoFileRule); 0 when unreadable.
    static int countEventPhotos(const QString& eventFolder);

private:
    static QList<GuestExportRecord> exportRecords(const QString& photosFolder,
                                                  const PhotosListing& listing);
};

} // namespace glimmora
