/*
 * Finds out why a photo cannot be stored by trying the folder itself. The checks in probe() run
 * from the missing folder to a small trial write, and the first obstacle met is the answer. After
 * a failed write, classify() runs the same probe but keeps the caller's detail.
 */
#include "event/photo_storage_failure.h"

#include "base/app_paths.h"
#include "base/file_system.h"
#include "base/upload_limits.h"
#include "event/event_folder_names.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

namespace glimmora {

namespace {

// Below this much room an upload may not fit.
constexpr qint64 roomForAnUpload = UploadLimits::maxBodyBytes;

// Full means less room than the largest upload, not zero: one byte short of maxBodyBytes counts,
// exactly that much does not. When the room is unknown, the disk is not called full.
bool diskIsFull(const QString& folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() >= 0 &&
           storage.bytesAvailable() < roomForAnUpload;
}

} // namespace

QString PhotoStorageFailure::text() const {
    return text(kind);
}

QString PhotoStorageFailure::text(Kind kind) {
    // Without a default label the compiler can warn about a kind that has no case here.
    switch (kind) {
    case Kind::FolderMissing:
        return QStringLiteral("the event folder is missing");
    case Kind::ReadOnly:
        return QStringLiteral("the event folder is read-only");
    case Kind::DiskFull:
        return QStringLiteral("the disk is full");
    case Kind::Unwritable:
        break;
    }
    return QStringLiteral("the photo could not be written");
}

std::optional<PhotoStorageFailure> PhotoStorageFailure::probe(const QString& eventFolder) {
    if (!FileSystem::isDirectory(eventFolder)) {
        return PhotoStorageFailure{Kind::FolderMissing, QStringLiteral("no folder at the path")};
    }
    const QStorageInfo storage(eventFolder);
    if (storage.isValid() && storage.isReadOnly()) {
        return PhotoStorageFailure{Kind::ReadOnly, QStringLiteral("the volume is read-only")};
    }
    const QString photos = joinPath(eventFolder, EventFolderNames::photosFolder);
    const bool hasPhotos = FileSystem::isDirectory(photos);
    // A plain file in the folder's place has to be caught here: the trial write would otherwise go
    // to the event folder and succeed, though no photo could be stored.
    if (!hasPhotos && FileSystem::exists(photos)) {
        return PhotoStorageFailure{Kind::Unwritable,
                                   QStringLiteral("'%1' is not a folder").arg(photos)};
    }
    const QString folder = hasPhotos ? photos : eventFolder;
    // A name no reader of the folder takes for a photo, and which the start-up clean-up does not
    // remove.
    const QString path = joinPath(
        folder, QStringLiteral("write_check_%1.part").arg(QRandomGenerator::system()->generate()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Permission is judged before room, so a folder that refuses writes on a nearly full disk
        // is reported as read-only.
        const bool denied =
            file.error() == QFileDevice::PermissionsError || !QFileInfo(folder).isWritable();
        return PhotoStorageFailure{denied               ? Kind::ReadOnly
                                   : diskIsFull(folder) ? Kind::DiskFull
                                                        : Kind::Unwritable,
                                   file.errorString()};
    }
    bool written = false;
    try {
        FileSystem::append(file, "write check");
        FileSystem::flush(file);
        written = true;
    } catch (const std::exception&) {
    }
    // Taken before close(), which clears the error text. The trial file is then removed whether or
    // not the write succeeded.
    const QString problem = file.errorString();
    file.close();
    FileSystem::removeQuietly(path);
    if (!written) {
        return PhotoStorageFailure{diskIsFull(folder) ? Kind::DiskFull : Kind::Unwritable, problem};
    }
    // A few bytes can fit where a photo would not, so the room is checked even after a successful
    // write.
    if (diskIsFull(folder)) {
        return PhotoStorageFailure{Kind::DiskFull,
                                   QStringLiteral("less room than the largest upload")};
    }
    return std::nullopt;
}

PhotoStorageFailure PhotoStorageFailure::classify(const QString& eventFolder,
                                                  const QString& detail) {
    // The probe may find nothing, for example when the trouble has passed since; a failure is
    // still returned then, with the caller's detail.
    PhotoStorageFailure failure = probe(eventFolder).value_or(PhotoStorageFailure{});
    failure.detail = detail;
    return failure;
}

} // namespace glimmora
