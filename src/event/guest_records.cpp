#include "event/guest_records.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/file_system.h"
#include "base/json_values.h"
#include "event/event_files.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace glimmora {

namespace {

struct GuestEntry {
    QString photoFileName;
    QString guestName;
    QString guestMessage;
    QString phoneNumber;
    DateTime uploadedAt; // local time
};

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
    std::optional<GuestEntry> entry;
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
    QByteArray rows; // after the header line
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

// Guards the index; held only while it is read or replaced, never across file work.
std::mutex indexMutex;
QHash<QString, FolderIndex> folderIndexes;
// Serialises CSV rebuilds, so that two rebuilds never interleave their index updates.
std::mutex rebuildMutex;

// A listing younger than this is trusted for rebuilds after this process's own commits;
// older, the folder is listed again, so changes made outside show up within seconds.
constexpr auto listingLifetime = std::chrono::seconds(5);

const QStringList acceptedHeaders = {
    QStringLiteral("S.No,photo,name,message,phone,date,time"),
    QStringLiteral("S.No,photo,name,message,date,time"),
    QStringLiteral("photo,name,message,phone,date,time"),
    QStringLiteral("photo,name,message,date,time"),
};

QString photosFolder(const QString& eventFolder) {
    return joinPath(eventFolder, QStringLiteral("Photos"));
}

// Regular files directly inside the folder, links not followed. Raises on a listing failure.
PhotosListing listPhotos(const QString& folder) {
    PhotosListing listing;
    std::error_code error;
    std::filesystem::directory_iterator it(FileSystem::toPath(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_symlink(typeError) || !it->is_regular_file(typeError)) {
            continue;
        }
        const QString name = FileSystem::fromPath(it->path().filename());
        listing.fileNames.insert(name);
        if (name.toLower().endsWith(QStringLiteral(".json"))) {
            std::error_code statError;
            const auto size = it->file_size(statError);
            const auto modified = it->last_write_time(statError);
            if (!statError) {
                listing.recordFiles.append(
                    {FileSystem::fromPath(it->path()), static_cast<qint64>(size), modified});
            }
        }
    }
    if (error) {
        throw AppError::fileSystem(
            QStringLiteral("Directory listing failed, path = '%1' (OS Error: %2)")
                .arg(folder, QString::fromLocal8Bit(error.message().c_str())));
    }
    return listing;
}

// The guest of one record file, before the photo is looked for.
std::optional<GuestEntry> readRecord(const QString& file) {
    Json record;
    try {
        record = parseJson(FileSystem::readAll(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto text = [&](const char* key) { return jsonText(jsonMember(record, key)).trimmed(); };
    GuestEntry entry{
        text("photoFileName"), text("guestName"), text("guestMessage"), text("phoneNumber"), {}};
    const QString uploadedAt = text("uploadedAt");
    if (entry.photoFileName.isEmpty() || entry.guestName.isEmpty() ||
        entry.guestMessage.isEmpty() || uploadedAt.isEmpty()) {
        return std::nullopt;
    }
    const auto time = DateTime::parseIso(uploadedAt);
    if (!time) {
        return std::nullopt;
    }
    entry.uploadedAt = time->toLocal();
    return entry;
}

FolderIndex takeIndex(const QString& photosFolder) {
    const std::lock_guard guard(indexMutex);
    return folderIndexes.take(photosFolder);
}

void storeIndex(const QString& photosFolder, FolderIndex index) {
    const std::lock_guard guard(indexMutex);
    folderIndexes.insert(photosFolder, std::move(index));
}

// Keeps the records of the listing, reading only those that are new or changed.
void refreshFromListing(FolderIndex& index, const PhotosListing& listing) {
    QHash<QString, CachedRecord> fresh;
    fresh.reserve(listing.recordFiles.size());
    for (const RecordFile& file : listing.recordFiles) {
        const auto cached = index.records.constFind(file.path);
        if (cached != index.records.constEnd() && cached->size == file.size &&
            cached->modified == file.modified) {
            fresh.insert(file.path, *cached);
        } else {
            fresh.insert(file.path, {file.size, file.modified, readRecord(file.path), {}, false});
        }
    }
    index.records = std::move(fresh);
    index.fileNames = listing.fileNames;
    index.listedAt = std::chrono::steady_clock::now();
    index.built.valid = false;
}

// Adds records this process has just committed, with their photos, to a known listing.
void addCommitted(FolderIndex& index, const QStringList& recordFiles) {
    for (const QString& path : recordFiles) {
        std::error_code error;
        const std::filesystem::path file = FileSystem::toPath(path);
        const auto size = std::filesystem::file_size(file, error);
        const auto modified = std::filesystem::last_write_time(file, error);
        if (error) {
            index.records.remove(path);
            continue;
        }
        const auto cached = index.records.constFind(path);
        if (cached != index.records.constEnd() && cached->size == static_cast<qint64>(size) &&
            cached->modified == modified) {
            continue;
        }
        CachedRecord record{static_cast<qint64>(size), modified, readRecord(path), {}, false};
        index.fileNames.insert(FileSystem::fromPath(file.filename()));
        if (record.entry &&
            FileSystem::isFile(joinPath(QFileInfo(path).path(), record.entry->photoFileName))) {
            index.fileNames.insert(record.entry->photoFileName);
        }
        index.records.insert(path, std::move(record));
    }
}

// The records whose photo is present, oldest first, ties by photo name.
QList<CachedRecord*> sortedRecords(FolderIndex& index) {
    QList<CachedRecord*> records;
    records.reserve(index.records.size());
    for (CachedRecord& record : index.records) {
        if (record.entry && index.fileNames.contains(record.entry->photoFileName)) {
            records.append(&record);
        }
    }
    std::sort(records.begin(), records.end(), [](const CachedRecord* a, const CachedRecord* b) {
        if (a->entry->uploadedAt != b->entry->uploadedAt) {
            return a->entry->uploadedAt < b->entry->uploadedAt;
        }
        return a->entry->photoFileName < b->entry->photoFileName;
    });
    return records;
}

RowKey rowKey(const CachedRecord& record) {
    return {record.entry->uploadedAt, record.entry->photoFileName};
}

// Adds the record's row unless its photo has one already (the earlier record keeps it).
void appendRow(BuiltRows& built, CachedRecord& record, bool phone) {
    const GuestEntry& entry = *record.entry;
    built.last = rowKey(record);
    if (built.photos.contains(entry.photoFileName)) {
        return;
    }
    built.photos.insert(entry.photoFileName);
    if (record.rowTail.isEmpty() || record.rowTailWithPhone != phone) {
        record.rowTail = GuestRecords::buildGuestCsvRowTail(phone, entry.photoFileName,
                                                            entry.guestName, entry.guestMessage,
                                                            entry.phoneNumber, entry.uploadedAt)
                             .toUtf8();
        record.rowTail += '\n';
        record.rowTailWithPhone = phone;
    }
    built.rows += QByteArray::number(++built.serial);
    built.rows += ',';
    built.rows += record.rowTail;
}

// The first non-blank line of the existing CSV, or nothing; raises when unreadable.
std::optional<QString> existingHeader(const QString& csvFile) {
    const QByteArray bytes = FileSystem::readAll(csvFile);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw AppError::fileSystem(
            QStringLiteral("Failed to decode data using encoding 'utf-8', path = '%1'")
                .arg(csvFile));
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed.toString();
        }
    }
    return std::nullopt;
}

} // namespace

QString GuestRecords::escapeCsv(const QString& field) {
    QString escaped = field;
    escaped.replace(u'"', QStringLiteral("\"\""));
    if (escaped.contains(u',') || escaped.contains(u'"') || escaped.contains(u'\n') ||
        escaped.contains(u'\r')) {
        return u'"' + escaped + u'"';
    }
    return escaped;
}

QString GuestRecords::buildGuestCsvRow(bool collectPhoneNumber, int serial,
                                       const QString& photoFileName, const QString& guestName,
                                       const QString& guestMessage, const QString& phoneNumber,
                                       const DateTime& localTime) {
    return QString::number(serial) + u',' +
           buildGuestCsvRowTail(collectPhoneNumber, photoFileName, guestName, guestMessage,
                                phoneNumber, localTime);
}

QString GuestRecords::buildGuestCsvRowTail(bool collectPhoneNumber, const QString& photoFileName,
                                           const QString& guestName, const QString& guestMessage,
                                           const QString& phoneNumber, const DateTime& localTime) {
    const QDateTime wall = localTime.wallClock();
    QStringList fields{escapeCsv(photoFileName), escapeCsv(guestName), escapeCsv(guestMessage)};
    if (collectPhoneNumber) {
        fields.append(escapeCsv(phoneNumber));
    }
    fields.append(escapeCsv(wall.toString(QStringLiteral("yyyy-MM-dd"))));
    fields.append(escapeCsv(wall.toString(QStringLiteral("HH:mm:ss"))));
    return fields.join(u',');
}

namespace {

// Borrows a folder's index for one operation and puts it back however the operation ends.
class IndexLease {
public:
    explicit IndexLease(QString photosFolder)
        : m_folder(std::move(photosFolder)), m_index(takeIndex(m_folder)) {}
    ~IndexLease() { storeIndex(m_folder, std::move(m_index)); }
    IndexLease(const IndexLease&) = delete;
    IndexLease& operator=(const IndexLease&) = delete;
    FolderIndex& operator*() { return m_index; }
    FolderIndex* operator->() { return &m_index; }

private:
    QString m_folder;
    FolderIndex m_index;
};

bool syncGuestCsv(const QString& eventFolder, const std::optional<QStringList>& committed) {
    if (!FileSystem::isDirectory(eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    const QString photos = photosFolder(eventFolder);
    FileSystem::createDirectories(photos);
    const EventModel event = EventFiles::loadEvent(eventFolder);
    const bool phone = event.collectPhoneNumber();
    const QString csvFile = joinPath(eventFolder, QStringLiteral("guest_data.csv"));

    const std::lock_guard rebuilding(rebuildMutex);
    IndexLease index(photos);
    std::optional<QString> header;
    std::error_code csvError;
    const std::filesystem::path csvPath = FileSystem::toPath(csvFile);
    const auto csvSize = std::filesystem::file_size(csvPath, csvError);
    const auto csvModified = std::filesystem::last_write_time(csvPath, csvError);
    if (!csvError && index->csvSize == static_cast<qint64>(csvSize) &&
        index->csvModified == csvModified) {
        // The CSV this process wrote last, unchanged since: its header is known.
        header = index->csvHeader;
    } else {
        try {
            if (FileSystem::exists(csvFile)) {
                header = existingHeader(csvFile);
            }
        } catch (const AppError&) {
            return false;
        }
    }
    if (header && !acceptedHeaders.contains(*header)) {
        throw AppError::plain(QStringLiteral("Unsupported guest_data.csv header: ") + *header);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!committed || !index->listedAt || now - *index->listedAt > listingLifetime) {
        try {
            refreshFromListing(*index, listPhotos(photos));
        } catch (const AppError&) {
            return false;
        }
    }
    bool appended = false;
    if (committed) {
        // Records new to the index, whose photos no listed record names, and which all sort
        // after the rows already built, only add rows at the end: anything else is rebuilt.
        BuiltRows& built = index->built;
        bool appendable = built.valid && built.withPhone == phone;
        for (const QString& path : *committed) {
            appendable = appendable && !index->records.contains(path);
        }
        addCommitted(*index, *committed);
        QList<CachedRecord*> added;
        for (const QString& path : *committed) {
            const auto record = index->records.find(path);
            if (!appendable || record == index->records.end() || !record->entry ||
                added.contains(&*record)) {
                continue;
            }
            const GuestEntry& entry = *record->entry;
            if (built.missingPhotos.contains(entry.photoFileName)) {
                appendable = false;
            } else if (!index->fileNames.contains(entry.photoFileName)) {
                built.missingPhotos.insert(entry.photoFileName);
            } else {
                added.append(&*record);
            }
        }
        if (appendable) {
            std::sort(added.begin(), added.end(), [](const CachedRecord* a, const CachedRecord* b) {
                return rowKey(*a) < rowKey(*b);
            });
            appendable = added.isEmpty() || !built.last || *built.last < rowKey(*added.first());
        }
        if (appendable) {
            for (CachedRecord* record : added) {
                appendRow(built, *record, phone);
            }
            appended = true;
        } else {
            built.valid = false;
        }
    }

    const QString headerLine = EventFiles::guestCsvHeader(phone);
    if (!appended) {
        BuiltRows built{.valid = true, .withPhone = phone};
        for (auto& record : index->records) {
            if (record.entry && !index->fileNames.contains(record.entry->photoFileName)) {
                built.missingPhotos.insert(record.entry->photoFileName);
            }
        }
        for (CachedRecord* record : sortedRecords(*index)) {
            appendRow(built, *record, phone);
        }
        index->built = std::move(built);
    }
    QByteArray csv = headerLine.toUtf8();
    csv += '\n';
    csv += index->built.rows;
    try {
        AtomicFile::writeString(csvFile, csv);
    } catch (const AppError&) {
        return false;
    }
    std::error_code statError;
    const auto writtenSize = std::filesystem::file_size(csvPath, statError);
    const auto writtenModified = std::filesystem::last_write_time(csvPath, statError);
    index->csvSize = statError ? -1 : static_cast<qint64>(writtenSize);
    index->csvModified = writtenModified;
    index->csvHeader = headerLine;
    return true;
}

} // namespace

bool GuestRecords::syncGuestDataFromMetadata(const QString& eventFolder) {
    return syncGuestCsv(eventFolder, std::nullopt);
}

bool GuestRecords::syncGuestDataAfterCommits(const QString& eventFolder,
                                             const QStringList& recordFiles) {
    return syncGuestCsv(eventFolder, recordFiles);
}

QList<GuestExportRecord> GuestRecords::loadGuestExportRecords(const QString& eventFolder) {
    const QString photos = photosFolder(eventFolder);
    if (!FileSystem::isDirectory(photos)) {
        return {};
    }
    PhotosListing listing = listPhotos(photos);
    const std::lock_guard rebuilding(rebuildMutex);
    IndexLease index(photos);
    refreshFromListing(*index, listing);
    QList<GuestExportRecord> records;
    for (const CachedRecord* record : sortedRecords(*index)) {
        const GuestEntry& entry = *record->entry;
        records.append(
            {entry.photoFileName, entry.guestName, entry.guestMessage, entry.uploadedAt});
    }
    return records;
}

int GuestRecords::countEventPhotos(const QString& eventFolder) {
    const QString photos = photosFolder(eventFolder);
    if (!FileSystem::isDirectory(photos)) {
        return 0;
    }
    try {
        int count = 0;
        for (const QString& name : listPhotos(photos).fileNames) {
            const QString lower = name.toLower();
            if (lower.endsWith(QStringLiteral(".jpg")) || lower.endsWith(QStringLiteral(".jpeg")) ||
                lower.endsWith(QStringLiteral(".png")) || lower.endsWith(QStringLiteral(".webp"))) {
                ++count;
            }
        }
        return count;
    } catch (const AppError&) {
        return 0;
    }
}

} // namespace glimmora
