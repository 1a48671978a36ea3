/*
 * Holds photos in memory with their names and media types and hands them out by index. Either
 * factory fills m_photos, by generating JPEGs or by reading a folder; the accessors then only
 * read, through at(), which wraps the index. fromFolder() reports the first problem through its
 * error text and returns no partial set.
 */
#include "photo_source.h"

#include "jpeg_photo_generator.h"
#include "sim_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glimmora {

namespace {

// Ignores case. Both .heic and .heif map to image/heic, and whatever is not listed counts as JPEG,
// which covers .jpg and .jpeg.
QByteArray mediaTypeForSuffix(const QString& suffix) {
    const QString lower = suffix.toLower();
    if (lower == u"png") {
        return QByteArrayLiteral("image/png");
    }
    if (lower == u"heic" || lower == u"heif") {
        return QByteArrayLiteral("image/heic");
    }
    if (lower == u"webp") {
        return QByteArrayLiteral("image/webp");
    }
    return QByteArrayLiteral("image/jpeg");
}

} // namespace

PhotoSource PhotoSource::generated(qint64 bytes, int count) {
    PhotoSource source;
    for (int index = 0; index < count; ++index) {
        // Seeds and names count from 1: index 0 gets seed 1 and "IMG_0001.jpg".
        source.m_photos.append({JpegPhotoGenerator::generate(bytes, quint32(index + 1)),
                                QStringLiteral("IMG_%1.jpg").arg(index + 1, 4, 10, QChar(u'0')),
                                QByteArrayLiteral("image/jpeg")});
    }
    return source;
}

std::optional<PhotoSource> PhotoSource::fromFolder(const QString& folder, QString* error) {
    const QDir dir(folder);
    if (!dir.exists()) {
        *error = QStringLiteral("The photo folder \"%1\" does not exist").arg(folder);
        return std::nullopt;
    }
    // QDir matches these patterns regardless of case by default, so "A.JPG" is found too. Sorting
    // by name ties an index to the same photo while the folder is unchanged.
    const QFileInfoList files = dir.entryInfoList(
        {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
         QStringLiteral("*.heic"), QStringLiteral("*.heif"), QStringLiteral("*.webp")},
        QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    PhotoSource source;
    qint64 total = 0;
    for (const QFileInfo& info : files) {
        // One file outside the range fails the whole folder instead of being skipped.
        if (info.size() < 1 || info.size() > SimOptions::largestPhotoBytes) {
            *error = QStringLiteral("\"%1\" has %2 bytes; the server accepts 1 to %3")
                         .arg(info.fileName())
                         .arg(info.size())
                         .arg(SimOptions::largestPhotoBytes);
            return std::nullopt;
        }
        total += info.size();
        // Tested before the file is read, so the photo that would pass the limit is never loaded.
        if (total > largestFolderBytes) {
            *error = QStringLiteral("The photos of \"%1\" exceed %2 bytes together")
                         .arg(folder)
                         .arg(largestFolderBytes);
            return std::nullopt;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            *error =
                QStringLiteral("Cannot read \"%1\": %2").arg(info.filePath(), file.errorString());
            return std::nullopt;
        }
        source.m_photos.append(
            {file.readAll(), info.fileName(), mediaTypeForSuffix(info.suffix())});
    }
    if (source.m_photos.isEmpty()) {
        *error = QStringLiteral("The photo folder \"%1\" holds no .jpg, .jpeg, .png, .heic or "
                                ".webp files")
                     .arg(folder);
        return std::nullopt;
    }
    return source;
}

const PhotoSource::Photo& PhotoSource::at(int index) const {
    // With 4 photos, index 5 gives photo 1. The list must not be empty, since the modulo would
    // divide by zero, and the index must not be negative.
    return m_photos[index % m_photos.size()];
}

const QByteArray& PhotoSource::photo(int index) const {
    return at(index).bytes;
}

const QString& PhotoSource::fileName(int index) const {
    return at(index).fileName;
}

const QByteArray& PhotoSource::mediaType(int index) const {
    return at(index).mediaType;
}

} // namespace glimmora
