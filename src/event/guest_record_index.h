#pragma once

#include "base/date_time.h"
#include "event/photo_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace glimmora {

struct RecordFile {
    QString path;
    qint64 size = 0;
    std::filesystem::file_time_type modified;
};

struct PhotosListing {
    QList<RecordFile> recordFiles;
    QSet<QString> fileNames;
};

// A parsed record, checked against its file's size and modification time, with its CSV row
// after the serial number kept once formatted: a rebuild then reads and formats only the
// records written since the last one.
struct CachedRecord {
    qint64 size = 0;
    std::filesystem::file_time_type modified;
    std::optional<PhotoRecord> parsed; // complete, its upload time local; nothing: no row
    QByteArray rowTail;
    bool rowTailWithPhone = false;
};

// Where a record stands in the CSV: by upload time, ties by photo name.
using RowKey = std::pair<DateTime, QString>;

// The rows of the CSV last built from the index, kept so that records committed after all of
// them are appended instead of the whole list being sorted and joined again.
struct BuiltRows {
    bool valid = false;
    bool withPhone = false;
    QByteArray csv; // the whole file: the header line, then the rows
    int serial = 0;
    std::optional<RowKey> last;  // of the last record listed, written or not
    QSet<QString> photos;        // photos with a row
    QSet<QString> missingPhotos; // named by records whose photo is not there
};

// What is known of one "Photos" folder: its records by path, the file names of its last
// listing plus the photos this process committed since, and the CSV this process last wrote.
struct FolderIndex {
    QHash<QString, CachedRecord> records;
    QSet<QString> fileNames;
    std::optional<std::chrono::steady_clock::time_point> listedAt;
    qint64 csvSize = -1;
    std::filesystem::file_time_type csvModified;
    QString csvHeader;
    BuiltRows built;
};

// The records of each event's "Photos" folder known to this process, read once and kept while
// their files stay unchanged, so that a rebuild reads and formats only what is new.
class GuestRecordIndex {
public:
    // Borrows a folder's index for one operation and puts it back however the operation ends.
    explicit GuestRecordIndex(QString photosFolder);
    ~GuestRecordIndex();
    GuestRecordIndex(const GuestRecordIndex&) = delete;
    GuestRecordIndex& operator=(const GuestRecordIndex&) = delete;
    FolderIndex& operator*() { return m_index; }
    FolderIndex* operator->() { return &m_index; }

    // Serialises the operations that update an index (CSV rebuilds and export listings), so
    // that two never interleave their updates.
    static std::mutex& rebuildMutex();

    // The event's own files directly inside the folder (no links). Raises on a listing failure.
    static PhotosListing listPhotos(const QString& folder);
    // Keeps the records of the listing, reading only those that are new or changed.
    static void refreshFromListing(FolderIndex& index, const PhotosListing& listing);
    // Adds records this process has just committed, with their photos, to a known listing.
    static void addCommitted(FolderIndex& index, const QStringList& recordFiles);
    // The records whose photo is present, oldest first, ties by photo name.
    static QList<CachedRecord*> sortedRecords(FolderIndex& index);

private:
    QString m_folder;
    FolderIndex m_index;
};

} // namespace glimmora
