#include "event/photos_folder.h"

#include "base/app_paths.h"
#include "event/event_folder_names.h"

namespace glimmora {

namespace {

const QString photoExtensions[] = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                   QStringLiteral(".png")};

} // namespace

QString PhotosFolder::of(const QString& eventFolder) {
    return joinPath(eventFolder, EventFolderNames::photosFolder);
}

QString PhotosFolder::recordPathFor(const QString& photoPath) {
    for (const QString& extension : photoExtensions) {
        if (photoPath.endsWith(extension, Qt::CaseInsensitive)) {
            return photoPath.chopped(extension.size()) + QStringLiteral(".json");
        }
    }
    return photoPath;
}

} // namespace glimmora
