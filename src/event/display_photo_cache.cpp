/*
 * Finds and stores rendered display photos under names that are themselves the proof of freshness.
 * designFingerprint digests the design once, and keyFor mixes that digest with one photo's size,
 * time and guest texts. find then only tests whether the file of that name exists, and store
 * writes it and drops the same photo's older pictures. Nothing is kept in memory but the two
 * folder paths, so the folder on disk is the whole state.
 */
#include "event/display_photo_cache.h"

#include "base/app_paths.h"
#include "base/file_system.h"
#include "event/event_folder_names.h"
#include "event/photo_shape.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace glimmora {

namespace {

// Changed whenever the renderer draws the same design differently.
constexpr char rendererRevision[] = "display-photo-1";

// The length in front keeps neighbouring texts apart: "ab", "c" is hashed as 2:ab1:c and "a", "bc"
// as 1:a2:bc, where plain joining would give abc for both.
void addText(QCryptographicHash& hash, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    hash.addData(QByteArray::number(bytes.size()) + ':' + bytes);
}

// The picture's bytes when it is drawn, as the renderer decides: a path set to a missing file
// draws nothing.
void addPicture(QCryptographicHash& hash, const std::optional<QString>& path) {
    if (!path || path->isEmpty() || !FileSystem::isFile(*path)) {
        // Cannot be confused with a drawn picture, whose entry starts with a digit.
        hash.addData("none");
        return;
    }
    const QByteArray bytes = FileSystem::readAll(*path);
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

} // namespace

DisplayPhotoCache::DisplayPhotoCache(QString eventFolder)
    : m_eventFolder(std::move(eventFolder)),
      m_folder(joinPath(m_eventFolder, EventFolderNames::displayCacheFolder)) {}

QByteArray DisplayPhotoCache::designFingerprint(const EventDesign& design) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(rendererRevision);
    const EventDesign::Fields& fields = design.fields();
    for (const QString* text :
         {&fields.selectedShape, &fields.nameFontFamily, &fields.messageFontFamily,
          &fields.nameTextColor, &fields.messageTextColor, &fields.namePosition,
          &fields.messagePosition}) {
        addText(hash, *text);
    }
    // Seventeen significant digits tell any two different doubles apart, so the smallest
    // adjustment changes the digest.
    addText(hash, QString::number(fields.nameYAdjustment, 'g', 17));
    addText(hash, QString::number(fields.messageYAdjustment, 'g', 17));
    addPicture(hash, design.framePath());
    // With any other shape a leftover mask path is not drawn, so changing it keeps the cached
    // pictures valid.
    addPicture(hash,
               design.shape() == PhotoShape::CustomShape ? design.customShapePath() : std::nullopt);
    return hash.result();
}

DisplayPhotoCache::Key DisplayPhotoCache::keyFor(const QByteArray& designFingerprint,
                                                 const QString& photoFileName,
                                                 const QString& guestName,
                                                 const QString& guestMessage) const {
    const QFileInfo photo(joinPath(m_eventFolder, EventFolderNames::photosFolder, photoFileName));
    if (!photo.isFile()) {
        FileSystem::readAll(photo.filePath()); // raises with the system's reason
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(designFingerprint);
    addText(hash, QString::number(photo.size()));
    addText(hash, QString::number(photo.lastModified().toMSecsSinceEpoch()));
    addText(hash, guestName);
    addText(hash, guestMessage);
    // 24 hexadecimal digits are 12 bytes of the digest. store recognises a photo's pictures by
    // this length, so the two numbers must change together.
    return {photoFileName, QString::fromLatin1(hash.result().toHex().left(24))};
}

QString DisplayPhotoCache::fileFor(const Key& key) const {
    return joinPath(m_folder, key.photoFileName + u'.' + key.fingerprint + QStringLiteral(".png"));
}

std::optional<QString> DisplayPhotoCache::find(const Key& key) const {
    const QString file = fileFor(key);
    if (FileSystem::isFile(file)) {
        return file;
    }
    return std::nullopt;
}

void DisplayPhotoCache::store(const Key& key, const QByteArray& png) const {
    FileSystem::createDirectories(m_folder);
    const QString file = fileFor(key);
    const QString temporary = file + QStringLiteral(".part");
    FileSystem::writeDurably(temporary, png);
    FileSystem::rename(temporary, file);
    // Only this photo's pictures: the name, a dot, 24 hexadecimal digits and ".png".
    // Names, not paths, are compared: the folder's listing and joinPath may differ in separators.
    const QString kept = QFileInfo(file).fileName();
    const QDir folder(m_folder);
    const QStringList others =
        folder.entryList({key.photoFileName + QStringLiteral(".*.png")}, QDir::Files);
    for (const QString& other : others) {
        // The 5 is the dot after the name plus ".png". For photo a.jpg the pattern also matches a
        // picture of another photo called a.jpg.b.png, but that leaves 30 characters instead of
        // 24, so it stays.
        const qsizetype digits = other.size() - key.photoFileName.size() - 5;
        if (digits == 24 && other != kept) {
            FileSystem::removeQuietly(folder.filePath(other));
        }
    }
}

} // namespace glimmora
