#pragma once

#include <QString>

#include <filesystem>
#include <functional>

namespace glimmora {

// Which files of a photos folder count as photos, for each reader that counts or shows them.
enum class PhotoFileRule {
    // The photos the event holds, as the events list counts them: ".jpg", ".jpeg", ".png" or
    // ".webp"; a link is not the event's own.
    EventOwnPhotos,
    // The pictures the dashboard counts and the live wall shows: ".jpg", ".jpeg" or ".png"; a
    // link to a file counts.
    ShowablePictures,
    // The screens' names for ShowablePictures, until they name it so.
    Dashboard = ShowablePictures,
    LiveWall = ShowablePictures,
};

// A regular file directly inside a photos folder, or a link to one.
struct PhotosFolderFile {
    const std::filesystem::directory_entry& entry;
    QString name;
    bool link = false;
};

// An event's "Photos" folder: guest photos and, beside each, its record. Blocking; safe on any
// thread.
class PhotosFolder {
public:
    // The "Photos" folder of an event folder.
    static QString of(const QString& eventFolder);

    // Calls `visit` for every regular file directly inside `folder` and every link to one.
    // Raises when the folder cannot be listed.
    static void forEachFile(const QString& folder,
                            const std::function<void(const PhotosFolderFile&)>& visit);
    static bool isPhoto(PhotoFileRule rule, const PhotosFolderFile& file);
    // The photos of the event's "Photos" folder by the rule; 0 without the folder or when it
    // cannot be listed.
    static int countPhotos(const QString& eventFolder, PhotoFileRule rule);

    // A record file: ".json" in any case.
    static bool isRecordFileName(const QString& fileName);
    // The photo's path with its final ".jpg", ".jpeg" or ".png", in any case, replaced by ".json".
    static QString recordPathFor(const QString& photoPath);
};

} // namespace glimmora
