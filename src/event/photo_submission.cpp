/*
 * Stores one submission as a photo and a record whose paths both derive from the submission id.
 * Both ways of storing return early when the pair exists, so repeating a submission is harmless.
 * Otherwise they flush the data under temporary names, rename the record and then the photo, and
 * sync the folder.
 */
#include "event/photo_submission.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/file_system.h"
#include "event/event_folder_names.h"
#include "event/incoming_photo.h"

namespace glimmora {

PhotoSubmission::PhotoSubmission(const QString& eventFolder, const QString& submissionId)
    : m_eventFolder(eventFolder), m_photos(joinPath(eventFolder, EventFolderNames::photosFolder)),
      m_photo(joinPath(m_photos, EventFolderNames::photoFileName(submissionId))),
      m_record(joinPath(m_photos, EventFolderNames::photoRecordFileName(submissionId))) {}

bool PhotoSubmission::complete() const {
    return FileSystem::isFile(m_photo) && FileSystem::isFile(m_record);
}

bool PhotoSubmission::write(QByteArrayView photo, const QByteArray& record) const {
    // Only the photos folder is made, inside the event folder: a folder moved away or deleted
    // during the event is never made again here, where its photos would be lost to it.
    if (!FileSystem::isDirectory(m_eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    FileSystem::createDirectory(m_photos);
    if (complete()) {
        return true;
    }
    const QString photoPart = m_photo + QStringLiteral(".part");
    const QString recordPart = m_record + QStringLiteral(".part");
    // An interrupted attempt at the same submission may have left files under these names.
    FileSystem::removeQuietly(photoPart);
    FileSystem::removeQuietly(recordPart);
    try {
        FileSystem::writeDurably({{photoPart, photo}, {recordPart, record}});
        FileSystem::rename(recordPart, m_record);
        FileSystem::rename(photoPart, m_photo);
    } catch (...) {
        // If the photo's rename failed, the record already has its final name and stays.
        // complete() is still false then, so the next attempt writes both again.
        FileSystem::removeQuietly(photoPart);
        FileSystem::removeQuietly(recordPart);
        throw;
    }
    FileSystem::syncDirectory(m_photos);
    return false;
}

bool PhotoSubmission::store(IncomingPhoto& photo, const QByteArray& record) const {
    if (!FileSystem::isDirectory(m_eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    if (complete()) {
        // The photo is not marked as stored here, so its temporary file is removed when the
        // IncomingPhoto is dropped.
        return true;
    }
    const QString recordPart = m_record + QStringLiteral(".part");
    FileSystem::removeQuietly(recordPart);
    try {
        FileSystem::writeDurably(recordPart, record);
        FileSystem::rename(recordPart, m_record);
        FileSystem::rename(photo.path(), m_photo);
    } catch (...) {
        // Only the record's temporary file is removed here; the photo's own file is left to the
        // IncomingPhoto destructor.
        FileSystem::removeQuietly(recordPart);
        throw;
    }
    // Called only after the rename has worked; any earlier, a failed rename would leave the
    // temporary file behind.
    photo.stored();
    FileSystem::syncDirectory(m_photos);
    return false;
}

} // namespace glimmora
