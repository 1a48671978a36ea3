#pragma once

#include <QString>

namespace glimmora {

// An event's "Photos" folder: guest photos and, beside each, its record.
class PhotosFolder {
public:
    // The "Photos" folder of an event folder.
    static QString of(const QString& eventFolder);

    // The photo's path with its final ".jpg", ".jpeg" or ".png", in any case, replaced by ".json".
    static QString recordPathFor(const QString& photoPath);
};

} // namespace glimmora
