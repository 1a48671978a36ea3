#pragma once

#include <QString>

namespace glimmora {

// One photo on the live wall. Its absolute path is its identity everywhere in the wall.
struct LiveWallPhotoRecord {
    QString path;
    QString guestName;
    QString guestMessage;
    // The picture file's modification time as the file system counts it: a picture decoded for
    // one stamp is not shown for another.
    qint64 modifiedStamp = 0;

    bool operator==(const LiveWallPhotoRecord&) const = default;
};

} // namespace glimmora
