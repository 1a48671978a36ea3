/*
 * Keeps an upload's bytes in a randomly named file until the photo is renamed. The file is opened
 * by create(), filled by append(), emptied by restart() and closed by finish(), after which
 * nothing more can be appended. Unless stored() was called, the destructor deletes it. Files that
 * outlive their process are found later by name and age.
 */
#include "event/incoming_photo.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/file_system.h"
#include "event/event_folder_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace glimmora {

namespace {

const QString incomingPrefix = QStringLiteral("incoming_");
// ".part", like every other file being written: no reader of the folder takes it.
const QString incomingSuffix = QStringLiteral(".part");

} // namespace

std::unique_ptr<IncomingPhoto> IncomingPhoto::create(const QString& eventFolder) {
    // A folder moved away or deleted during the event is never made again here, where its
    // photos would be lost to it.
    if (!FileSystem::isDirectory(eventFolder)) {
        throw AppError::plain(QStringLiteral("Event folder does not exist."));
    }
    const QString photos = joinPath(eventFolder, EventFolderNames::photosFolder);
    FileSystem::createDirectory(photos);
    // Two 64-bit numbers are 16 bytes, so 32 hex digits: the length isIncomingName() demands.
    // Change the two together, or leftovers are no longer recognised.
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    const QString name = incomingPrefix +
                         QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex() +
                         incomingSuffix;
    std::unique_ptr<IncomingPhoto> photo(new IncomingPhoto(joinPath(photos, name)));
    // NewOnly refuses a name already taken, and the flag set below then keeps the destructor from
    // deleting that other file. Unbuffered writes reach the file at once, which keeps its
    // modification time current for removeLeftovers().
    if (!photo->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        photo->m_stored = true; // not ours to remove
        throw AppError::fileSystem(QStringLiteral("Cannot open file '%1': %2")
                                       .arg(photo->m_path, photo->m_file.errorString()));
    }
    return photo;
}

int IncomingPhoto::removeLeftovers(const QString& eventFolder, const QDateTime& before) {
    const QDir photos(joinPath(eventFolder, EventFolderNames::photosFolder));
    const QFileInfoList files = photos.entryInfoList({incomingPrefix + u'*' + incomingSuffix},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QFileInfo& file : files) {
        // The wildcard also lets "incoming_copy.part" through; the exact pattern rejects it. A
        // file modified at `before` or later stays, and one that cannot be removed is not counted.
        if (isIncomingName(file.fileName()) && file.lastModified() < before &&
            FileSystem::removeQuietly(file.filePath())) {
            ++removed;
        }
    }
    return removed;
}

bool IncomingPhoto::isIncomingName(const QString& fileName) {
    // Exactly the names create() makes: anything else in the folder is not ours to remove.
    static const QRegularExpression pattern(QStringLiteral("^incoming_[0-9a-f]{32}\\.part$"));
    return pattern.match(fileName).hasMatch();
}

IncomingPhoto::IncomingPhoto(const QString& path) : m_path(path), m_file(path) {}

IncomingPhoto::~IncomingPhoto() {
    // Closed first because Windows does not delete a file that is open; after finish() this does
    // nothing.
    m_file.close();
    if (!m_stored) {
        FileSystem::removeQuietly(m_path);
    }
}

void IncomingPhoto::append(QByteArrayView bytes) {
    FileSystem::append(m_file, bytes);
    m_size += bytes.size();
}

void IncomingPhoto::restart() {
    // The count is reset only once the file is empty: 3 MB received, a restart and 1 MB more leave
    // size() at 1 MB.
    if (!m_file.resize(0) || !m_file.seek(0)) {
        throw AppError::fileSystem(
            QStringLiteral("Cannot write file '%1': %2").arg(m_path, m_file.errorString()));
    }
    m_size = 0;
}

void IncomingPhoto::finish() {
    FileSystem::flush(m_file);
    m_file.close();
}

QByteArray IncomingPhoto::readAll() const {
    // Read by path because m_file is write-only, so this works only until the file is renamed.
    return FileSystem::readAll(m_path);
}

} // namespace glimmora
