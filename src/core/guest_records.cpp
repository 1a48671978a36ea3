/*
 * Rebuilds an event's guest CSV, and lists its guests, from the JSON record files that lie beside
 * the photos. Both paths list the Photos folder once, read the records through a shared cache,
 * drop those whose photo is not in the listing and sort the rest by upload time. The records are
 * the source and the CSV is derived from them: a sync writes it whole each time. Calls may run at
 * once on several threads, so the cache is touched only under its mutex.
 */
#include "guest_records.h"

#include "app_error.h"
#include "app_paths.h"
#include "event_files.h"
#include "file_system.h"
#include "json_values.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>

namespace glimmora {

namespace {

// A record that passed readRecord: every field but phoneNumber is filled.
struct GuestEntry {
    QString photoFileName;
    QString guestName;
    QString guestMessage;
    QString phoneNumber;
    DateTime uploadedAt; // local time
};

// Size and modification time are taken during the listing, before the content is read, and serve
// as the cache's test for a changed file.
struct RecordFile {
    QString path;
    qint64 size = 0;
    std::filesystem::file_time_type modified;
};

struct PhotosListing {
    QList<RecordFile> recordFiles;
    QSet<QString> fileNames;
};

// Parsed records by file, checked against each file's size and modification time, so that a
// rebuild reads only the records written since the last one.
struct CachedRecord {
    qint64 size = 0;
    std::filesystem::file_time_type modified;
    // Empty for a file that gave no usable record. That result is cached too, so the file is not
    // parsed again until its size or modification time changes.
    std::optional<GuestEntry> entry;
};

// Guards recordCache, whose outer key is the Photos folder and whose inner key is the record
// file's path.
std::mutex recordCacheMutex;
QHash<QString, QHash<QString, CachedRecord>> recordCache;

// An existing header must equal one of these exactly, including case and column order. They differ
// in having the serial and phone columns or not.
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
        // An entry whose type cannot be read is skipped as well, because is_regular_file returns
        // false on an error.
        if (it->is_symlink(typeError) || !it->is_regular_file(typeError)) {
            continue;
        }
        const QString name = FileSystem::fromPath(it->path().filename());
        // Holds every regular file, the records included; readSortedEntries looks photos up here
        // by exact name, case included.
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
    // Opening or advancing the iterator with an error also ends the loop, so this test tells a
    // broken listing from a finished one. A partial listing must not get through, as guests would
    // then vanish from the CSV.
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
        // Unreadable and malformed files count as no record, so one bad file does not stop the
        // rebuild for the other guests.
        return std::nullopt;
    }
    if (!record.is_object()) {
        return std::nullopt;
    }
    // Missing and null members become "", and a number becomes its digits, so a phoneNumber stored
    // as 12345 is read as "12345".
    const auto text = [&](const char* key) { return jsonText(jsonMember(record, key)).trimmed(); };
    GuestEntry entry{
        text("photoFileName"), text("guestName"), text("guestMessage"), text("phoneNumber"), {}};
    const QString uploadedAt = text("uploadedAt");
    // The phone number is not required, since an event need not collect it.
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

// Works in three steps: copy the unchanged records out of the cache, read the others from disk,
// then store the new set. The photo check runs on every call and is not cached, so a record whose
// photo turns up later is included without being read again.
QList<GuestEntry> readSortedEntries(const QString& photosFolder, const PhotosListing& listing) {
    QHash<QString, CachedRecord> fresh;
    fresh.reserve(listing.recordFiles.size());
    {
        const std::lock_guard guard(recordCacheMutex);
        // This reference points into the shared cache and must not be used once the lock is
        // released; hits are copied into `fresh` for that reason.
        const QHash<QString, CachedRecord>& known = recordCache[photosFolder];
        for (const RecordFile& file : listing.recordFiles) {
            const auto cached = known.constFind(file.path);
            if (cached != known.constEnd() && cached->size == file.size &&
                cached->modified == file.modified) {
                fresh.insert(file.path, *cached);
            }
        }
    }
    // Read outside the lock: only records that are new or changed.
    for (const RecordFile& file : listing.recordFiles) {
        if (!fresh.contains(file.path)) {
            fresh.insert(file.path, {file.size, file.modified, readRecord(file.path)});
        }
    }
    QList<GuestEntry> entries;
    entries.reserve(fresh.size());
    for (const CachedRecord& record : std::as_const(fresh)) {
        if (record.entry && listing.fileNames.contains(record.entry->photoFileName)) {
            entries.append(*record.entry);
        }
    }
    {
        const std::lock_guard guard(recordCacheMutex);
        // Replaces the folder's whole set, so records of deleted files drop out. When two calls
        // overlap, the later store wins, and each set is complete for its own listing.
        recordCache.insert(photosFolder, std::move(fresh));
    }
    // The hash gives its records in no fixed order, so equal upload times are settled by file name
    // to keep the row order repeatable.
    std::sort(entries.begin(), entries.end(), [](const GuestEntry& a, const GuestEntry& b) {
        if (a.uploadedAt != b.uploadedAt) {
            return a.uploadedAt < b.uploadedAt;
        }
        return a.photoFileName < b.photoFileName;
    });
    return entries;
}

// The first non-blank line of the existing CSV, or nothing; raises when unreadable.
std::optional<QString> existingHeader(const QString& csvFile) {
    const QByteArray bytes = FileSystem::readAll(csvFile);
    // Stateless makes a sequence cut off at the end count as an error. A leading byte-order mark
    // is dropped by default, so it does not spoil the comparison with acceptedHeaders.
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
    // Quotes are doubled before the outer pair is added, or that pair would be doubled too. The
    // field Hi, "Bo" becomes "Hi, ""Bo""" in the row.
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
    // Date and time columns come from one wall-clock value, so they belong to the same moment. The
    // row has seven fields with the phone number and six without.
    const QDateTime wall = localTime.wallClock();
    QStringList fields{QString::number(serial), escapeCsv(photoFileName), escapeCsv(guestName),
                       escapeCsv(guestMessage)};
    if (collectPhoneNumber) {
        fields.append(escapeCsv(phoneNumber));
    }
    fields.append(escapeCsv(wall.toString(QStringLiteral("yyyy-MM-dd"))));
    fields.append(escapeCsv(wall.toString(QStringLiteral("HH:mm:ss"))));
    return fields.join(u',');
}

bool GuestRecords::syncGuestDataFromMetadata(const QString& eventFolder) {
    if (!FileSystem::isDirectory(eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    const QString photos = photosFolder(eventFolder);
    // Created when missing so that an event without uploads does not fail at the listing; it gets
    // a CSV with just the header line.
    FileSystem::createDirectories(photos);
    const EventModel event = EventFiles::loadEvent(eventFolder);
    // One flag shapes both the header and the rows, which keeps the columns aligned. When it is
    // false, a phone number present in a record is left out.
    const bool phone = event.collectPhoneNumber();
    const QString csvFile = joinPath(eventFolder, QStringLiteral("guest_data.csv"));

    std::optional<QString> header;
    try {
        if (FileSystem::exists(csvFile)) {
            header = existingHeader(csvFile);
        }
    } catch (const AppError&) {
        return false;
    }
    // Checked before anything is written, so a CSV of another layout is never overwritten. A
    // missing or blank file has no header and passes, and a file with any accepted layout is
    // rewritten with the current one.
    if (header && !acceptedHeaders.contains(*header)) {
        throw AppError::plain(QStringLiteral("Unsupported guest_data.csv header: ") + *header);
    }
    PhotosListing listing;
    try {
        listing = listPhotos(photos);
    } catch (const AppError&) {
        return false;
    }

    const QList<GuestEntry> entries = readSortedEntries(photos, listing);
    // Only the header of the old file was looked at, so rows edited by hand in the CSV do not
    // survive a sync.
    QString csv = EventFiles::guestCsvHeader(phone);
    csv += u'\n';
    QSet<QString> written;
    int serial = 0;
    for (const GuestEntry& entry : entries) {
        // The entries are sorted, so the earliest upload keeps the photo: two records for a.jpg at
        // 10:00 and 10:05 give one row, with the guest of 10:00. Serials are raised after this
        // test and so have no gaps.
        if (written.contains(entry.photoFileName)) {
            continue;
        }
        written.insert(entry.photoFileName);
        csv += buildGuestCsvRow(phone, ++serial, entry.photoFileName, entry.guestName,
                                entry.guestMessage, entry.phoneNumber, entry.uploadedAt);
        csv += u'\n';
    }
    try {
        EventFiles::atomicWriteString(csvFile, csv.toUtf8());
    } catch (const AppError&) {
        return false;
    }
    return true;
}

// Unlike the CSV, this list keeps every record when several name the same photo, and it carries no
// phone number.
QList<GuestExportRecord> GuestRecords::loadGuestExportRecords(const QString& eventFolder) {
    const QString photos = photosFolder(eventFolder);
    if (!FileSystem::isDirectory(photos)) {
        return {};
    }
    QList<GuestExportRecord> records;
    for (const GuestEntry& entry : readSortedEntries(photos, listPhotos(photos))) {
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
        // Counts image files by extension in any letter case, whether or not a record names them,
        // so the count can exceed the number of guests. Binding the loop to the member keeps the
        // temporary listing alive until the loop ends.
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
