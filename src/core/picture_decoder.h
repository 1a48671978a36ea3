#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace glimmora {

// Decodes design pictures and guest photos: the whole file is read, its first frame decoded at
// full resolution and turned upright by its EXIF orientation, so a phone photo never comes out
// sideways. Blocking; safe on any thread.
class PictureDecoder {
public:
    // Raises a file-system error for an unreadable file and a plain error for undecodable data.
    static QImage decodeFile(const QString& path);
    static QImage decode(const QByteArray& bytes);
};

} // namespace glimmora
