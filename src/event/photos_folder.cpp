/*
 * Walks a photos folder on disk and decides from file names which entries are pictures and which
 * are records. The walk hands each file to a callback, and counting is that walk combined with the
 * photo rule. Nothing is kept between calls, so a count reads the folder afresh. A folder that
 * cannot be listed raises from the walk, but the count turns that into zero.
 */
#include "event/photos_folder.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/file_system.h"
#include "event/event_folder_names.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace glimmora {

namespace {

const QString pictureExtensions[] = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                     QStringLiteral(".png")};
const QString webpExtension = QStringLiteral(".webp");

bool isPictureName(const QString& fileName) {
    return std::any_of(std::begin(pictureExtensions), std::end(pictureExtensions),
                       [&](const QString& extension) {
                           return fileName.endsWith(extension, Qt::CaseInsensitive);
                       });
}

} // namespace

QString PhotosFolder::of(const QString& eventFolder) {
    return joinPath(eventFolder, EventFolderNames::photosFolder);
}

void PhotosFolder::forEachFile(const QString& folder,
                               const std::function<void(const PhotosFolderFile&)>& visit) {
    std::error_code error;
    std::filesystem::directory_iterator it(FileSystem::toPath(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        const bool link = it->is_symlink(typeError);
        // This follows links, so a link to a file passes while a dangling link or one to a folder
        // is skipped. The separate error code keeps one unreadable entry from ending the walk.
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        // The entry is passed by reference into the iterator, so a visitor must not keep it after
        // returning.
        visit({*it, FileSystem::fromPath(it->path().filename()), link});
    }
    // A failure part-way through arrives here after some files have already been visited.
    if (error) {
        throw AppError::fileSystem(
            QStringLiteral("Directory listing failed, path = '%1' (OS Error: %2)")
                .arg(folder, QString::fromLocal8Bit(error.message().c_str())));
    }
}

bool PhotosFolder::isPhoto(PhotoFileRule rule, const PhotosFolderFile& file) {
    switch (rule) {
    case PhotoFileRule::EventOwnPhotos:
        return !file.link &&
               (isPictureName(file.name) || file.name.endsWith(webpExtension, Qt::CaseInsensitive));
    case PhotoFileRule::ShowablePictures:
        return isPictureName(file.name);
    }
    return false;
}

int PhotosFolder::countPhotos(const QString& eventFolder, PhotoFileRule rule) {
    if (eventFolder.isEmpty()) {
        return 0;
    }
    int count = 0;
    try {
        forEachFile(of(eventFolder), [&](const PhotosFolderFile& file) {
            if (isPhoto(rule, file)) {
                ++count;
            }
        });
    } catch (const AppError&) {
        return 0;
    }
    return count;
}

bool PhotosFolder::isRecordFileName(const QString& fileName) {
    // Lowered rather than compared without case, which would also take a long "ſ" for "s".
    return fileName.toLower().endsWith(QStringLiteral(".json"));
}

// "IMG_1.JPEG" gives "IMG_1.json". A path with another ending, ".webp" included, comes back
// unchanged, so the result can equal the photo's own path.
QString PhotosFolder::recordPathFor(const QString& photoPath) {
    for (const QString& extension : pictureExtensions) {
        if (photoPath.endsWith(extension, Qt::CaseInsensitive)) {
            return photoPath.chopped(extension.size()) + QStringLiteral(".json");
        }
    }
    return photoPath;
}

} // namespace glimmora
