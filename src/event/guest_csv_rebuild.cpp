#include "event/guest_csv_rebuild.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/file_system.h"
#include "event/event_folder_names.h"
#include "event/guest_csv_format.h"
#include "event/guest_record_index.h"
#include "event/photos_folder.h"

#include <algorithm>
#include <mutex>

namespace glimmora {

namespace {

RowKey rowKey(const CachedRecord& record) {
    return {*record.parsed->uploadedAt, record.parsed->photoFileName};
}

// Adds the record's row unless its photo has one already (the earlier record keeps it).
void appendRow(BuiltRows& built, CachedRecord& record, bool phone) {
    const PhotoRecord& parsed = *record.parsed;
    built.last = rowKey(record);
    if (built.photos.contains(parsed.photoFileName)) {
        return;
    }
    built.photos.insert(parsed.photoFileName);
    if (record.rowTail.isEmpty() || record.rowTailWithPhone != phone) {
        record.rowTail =
            GuestCsvFormat::rowTail(phone, parsed.photoFileName, parsed.guestName,
                                    parsed.guestMessage, parsed.phoneNumber, *parsed.uploadedAt)
                .toUtf8();
        record.rowTail += '\n';
        record.rowTailWithPhone = phone;
    }
    built.csv += QByteArray::number(++built.serial);
    built.csv += ',';
    built.csv += record.rowTail;
}

// Whether the CSV just built has a row for the photo of every given record.
bool rowsCover(FolderIndex& index, const QStringList& recordFiles) {
    for (const QString& path : recordFiles) {
        const auto record = index.records.constFind(path);
        if (record == index.records.constEnd() || !record->parsed ||
            !index.built.photos.contains(record->parsed->photoFileName)) {
            return false;
        }
    }
    return true;
}

// The CSV's header as it stands, nothing when there is no CSV yet. Raises AppError when the CSV
// cannot be read.
std::optional<QString> currentHeader(FolderIndex& index, const QString& csvFile) {
    std::error_code csvError;
    const std::filesystem::path csvPath = FileSystem::toPath(csvFile);
    const auto csvSize = std::filesystem::file_size(csvPath, csvError);
    const auto csvModified = std::filesystem::last_write_time(csvPath, csvError);
    if (!csvError && index.csvSize == static_cast<qint64>(csvSize) &&
        index.csvModified == csvModified) {
        // The CSV this process wrote last, unchanged since: its header is known.
        return index.csvHeader;
    }
    if (FileSystem::exists(csvFile)) {
        return GuestCsvFormat::readHeader(csvFile);
    }
    return std::nullopt;
}

// Adds the committed records to the index, and their rows to the end of the rows built last
// when that is all they change. False when the rows must be built again.
bool appendCommitted(FolderIndex& index, const QStringList& committed, bool phone) {
    // Records new to the index, whose photos no listed record names, and which all sort after
    // the rows already built, only add rows at the end: anything else is rebuilt.
    BuiltRows& built = index.built;
    bool appendable = built.valid && built.withPhone == phone;
    for (const QString& path : committed) {
        appendable = appendable && !index.records.contains(path);
    }
    GuestRecordIndex::addCommitted(index, committed);
    QList<CachedRecord*> added;
    for (const QString& path : committed) {
        const auto record = index.records.find(path);
        if (!appendable || record == index.records.end() || !record->parsed ||
            added.contains(&*record)) {
            continue;
        }
        const PhotoRecord& parsed = *record->parsed;
        if (built.missingPhotos.contains(parsed.photoFileName)) {
            appendable = false;
        } else if (!index.fileNames.contains(parsed.photoFileName)) {
            built.missingPhotos.insert(parsed.photoFileName);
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
    if (!appendable) {
        built.valid = false;
        return false;
    }
    for (CachedRecord* record : added) {
        appendRow(built, *record, phone);
    }
    return true;
}

void buildAllRows(FolderIndex& index, bool phone, const QString& headerLine) {
    BuiltRows built{.valid = true, .withPhone = phone, .csv = headerLine.toUtf8() + '\n'};
    for (auto& record : index.records) {
        if (record.parsed && !index.fileNames.contains(record.parsed->photoFileName)) {
            built.missingPhotos.insert(record.parsed->photoFileName);
        }
    }
    for (CachedRecord* record : GuestRecordIndex::sortedRecords(index)) {
        appendRow(built, *record, phone);
    }
    index.built = std::move(built);
}

// False when the CSV could not be written.
bool writeCsv(FolderIndex& index, const QString& csvFile, const QString& headerLine) {
    try {
        // Shared, not copied: the next rows are appended to the same bytes. The folder is never
        // made here: a CSV must not bring back an event folder that was moved away.
        AtomicFile::writeString(csvFile, index.built.csv, true, false);
    } catch (const AppError&) {
        return false;
    }
    std::error_code statError;
    const std::filesystem::path csvPath = FileSystem::toPath(csvFile);
    const auto writtenSize = std::filesystem::file_size(csvPath, statError);
    const auto writtenModified = std::filesystem::last_write_time(csvPath, statError);
    index.csvSize = statError ? -1 : static_cast<qint64>(writtenSize);
    index.csvModified = writtenModified;
    index.csvHeader = headerLine;
    return true;
}

} // namespace

GuestCsvRebuild::Result GuestCsvRebuild::run(const QString& eventFolder,
                                             const QStringList& committed, bool listAgain,
                                             bool collectPhoneNumber) {
    if (!FileSystem::isDirectory(eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    const QString photos = PhotosFolder::of(eventFolder);
    FileSystem::createDirectory(photos);
    const bool phone = collectPhoneNumber;
    const QString csvFile = joinPath(eventFolder, EventFolderNames::guestCsv);

    const std::lock_guard rebuilding(GuestRecordIndex::rebuildMutex());
    GuestRecordIndex index(photos);
    std::optional<QString> header;
    try {
        header = currentHeader(*index, csvFile);
    } catch (const AppError&) {
        return {};
    }
    if (header && !GuestCsvFormat::acceptedHeaders().contains(*header)) {
        throw AppError::plain(QStringLiteral("Unsupported guest_data.csv header: ") + *header);
    }
    Result result;
    // Rebuilds after this process's own commits trust the last listing and add the commits to
    // it: listing a folder of many photos on every upload would make each answer wait longer
    // as the event grows. Changes made outside show up at the next full rebuild (server start
    // and refresh, resume, export).
    if (listAgain || !index->listedAt) {
        try {
            result.listing = GuestRecordIndex::listPhotos(photos);
            GuestRecordIndex::refreshFromListing(*index, *result.listing);
        } catch (const AppError&) {
            return {};
        }
    }
    const bool appended = !committed.isEmpty() && appendCommitted(*index, committed, phone);
    const QString headerLine = GuestCsvFormat::header(phone);
    if (!appended) {
        buildAllRows(*index, phone, headerLine);
    }
    if (!writeCsv(*index, csvFile, headerLine)) {
        return {};
    }
    result.covered = rowsCover(*index, committed);
    return result;
}

} // namespace glimmora
