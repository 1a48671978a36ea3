#pragma once

#include <QString>

namespace glimmora {

// One photo on the live wall. Its absolute path is its identity everywhere in the wall.
struct LiveWallPhotoRecord {
    QString path;
    QString guestName;
    QString guestMessage;

    bool operator==(const LiveWallPhotoRecord&) const = default;
};

} // namespace glimmora
