#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace glimmora {

// Gives a guest photo a look of its own per style, so a demonstration against the development
// gateway shows a real, visibly different picture for every style.
class PictureStyler {
public:
    // The restyled picture as JPEG; an empty array when the bytes are no picture.
    static QByteArray restyle(const QByteArray& photo, const QString& look);
    static QImage restyled(QImage image, const QString& look);
};

} // namespace glimmora
