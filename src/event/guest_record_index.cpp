/*
 * Remembers for each photos folder the parsed records, the file names seen and the rows last
 * built, so that a rebuild reads only new or changed record files. A GuestRecordIndex takes the
 * folder's entry out of a shared map and its destructor puts it back. A second object made
 * meanwhile would start empty, and the later destructor would overwrite the other's work, so a
 * rebuild holds rebuildMutex() for the object's whole life.
 */
#include "event/guest_record_index.h"

#include "base/app_paths.h"
#include "base/file_system.h"
#include "event/photos_folder.h"

#include <QFileInfo>

#include <algorithm>

namespace glimmora {

namespace {

// Guards the index; held only while it is read or replaced, never across file work.
std::mutex indexMutex;
QHash<QString, FolderIndex> folderIndexes;

// A complete record of one file, before the photo is looked for; its upload time is local, as
// rows and the export show it.
std::optional<PhotoRecord> readRecord(const QString& file) {
    std::optional<PhotoRecord> parsed;
    try {
        parsed = PhotoRecord::readFile(file);
    } catch (const std::exception&) {
        // A record that cannot be read counts as no record, so one bad file does not stop the
        // whole CSV.
        return std::nullopt;
    }
    if (!parsed || !parsed->isComplete()) {
        return std::nullopt;
    }
    // This dereference, like those in the sorting and row code, relies on isComplete() having
    // turned away records without an upload time.
    parsed->uploadedAt = parsed->uploadedAt->toLocal();
    return parsed;
}

FolderIndex takeIndex(const QString& photosFolder) {
    const std::lock_guard guard(indexMutex);
    // A folder not seen before yields a default-made FolderIndex.
    return folderIndexes.take(photosFolder);
}

void storeIndex(const QString& photosFolder, FolderIndex index) {
    const std::lock_guard guard(indexMutex);
    folderIndexes.insert(photosFolder, std::move(index));
}

} // namespace

// m_index is made from m_folder, not from the moved-from argument, so m_folder must be declared
// first.
GuestRecordIndex::GuestRecordIndex(QString photosFolder)
    : m_folder(std::move(photosFolder)), m_index(takeIndex(m_folder)) {}

GuestRecordIndex::~GuestRecordIndex() {
    // Also runs on early returns and exceptions, so an index changed halfway through a rebuild is
    // stored as it stands.
    storeIndex(m_folder, std::move(m_index));
}

std::mutex& GuestRecordIndex::rebuildMutex() {
    // One mutex serves all folders, so rebuilds of different events wait for each other too.
    static std::mutex mutex;
    return mutex;
}

PhotosListing GuestRecordIndex::listPhotos(const QString& folder) {
    PhotosListing listing;
    PhotosFolder::forEachFile(folder, [&](const PhotosFolderFile& file) {
        // A link is not the event's own file.
        if (file.link) {
            return;
        }
        listing.fileNames.insert(file.name);
        if (PhotosFolder::isRecordFileName(file.name)) {
            std::error_code statError;
            const auto size = file.entry.file_size(statError);
            const auto modified = file.entry.last_write_time(statError);
            if (!statError) {
                listing.recordFiles.append(
                    {FileSystem::fromPath(file.entry.path()), static_cast<qint64>(size), modified});
            }
        }
    });
    return listing;
}

void GuestRecordIndex::refreshFromListing(FolderIndex& index, const PhotosListing& listing) {
    QHash<QString, CachedRecord> fresh;
    fresh.reserve(listing.recordFiles.size());
    for (const RecordFile& file : listing.recordFiles) {
        const auto cached = index.records.constFind(file.path);
        if (cached != index.records.constEnd() && cached->size == file.size &&
            cached->modified == file.modified) {
            // The copy brings along the row text made earlier, which saves building it again.
            fresh.insert(file.path, *cached);
        } else {
            // An unreadable record is cached too, with nothing parsed, and is not read again until
            // its size or time changes. The empty row text tells the rebuild to make it.
            fresh.insert(file.path, {file.size, file.modified, readRecord(file.path), {}, false});
        }
    }
    index.records = std::move(fresh);
    index.fileNames = listing.fileNames;
    index.listedAt = std::chrono::steady_clock::now();
    // Records or photos may have come or gone anywhere in the order, so rows cannot just be added
    // at the end.
    index.built.valid = false;
}

void GuestRecordIndex::addCommitted(FolderIndex& index, const QStringList& recordFiles) {
    for (const QString& path : recordFiles) {
        std::error_code error;
        const std::filesystem::path file = FileSystem::toPath(path);
        const auto size = std::filesystem::file_size(file, error);
        const auto modified = std::filesystem::last_write_time(file, error);
        if (error) {
            // Without an entry, the rebuild's rowsCover() answers false for this file.
            index.records.remove(path);
            continue;
        }
        auto cached = index.records.find(path);
        if (cached == index.records.end() || cached->size != static_cast<qint64>(size) ||
            cached->modified != modified) {
            cached = index.records.insert(
                path, {static_cast<qint64>(size), modified, readRecord(path), {}, false});
        }
        index.fileNames.insert(FileSystem::fromPath(file.filename()));
        // Looked for each time: a listing made between the record's rename and its photo's saw
        // only the record.
        if (cached->parsed &&
            FileSystem::isFile(joinPath(QFileInfo(path).path(), cached->parsed->photoFileName))) {
            index.fileNames.insert(cached->parsed->photoFileName);
        }
    }
}

QList<CachedRecord*> GuestRecordIndex::sortedRecords(FolderIndex& index) {
    QList<CachedRecord*> records;
    records.reserve(index.records.size());
    for (CachedRecord& record : index.records) {
        if (record.parsed && index.fileNames.contains(record.parsed->photoFileName)) {
            records.append(&record);
        }
    }
    // Hash order is arbitrary, so equal times are settled by photo name: of b.jpg and a.jpg
    // uploaded at the same moment, a.jpg comes first. The order must match rowKey() in the
    // rebuild, which compares new records with the last row. The pointers lead into index.records
    // and hold only until that hash is changed.
    std::sort(records.begin(), records.end(), [](const CachedRecord* a, const CachedRecord* b) {
        if (*a->parsed->uploadedAt != *b->parsed->uploadedAt) {
            return *a->parsed->uploadedAt < *b->parsed->uploadedAt;
        }
        return a->parsed->photoFileName < b->parsed->photoFileName;
    });
    return records;
}

} // namespace glimmora
