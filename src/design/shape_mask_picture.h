#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace glimmora {

// The operator's custom shape picture as a mask: only its alpha counts, stretched independently
// in x and y over whatever it masks. Decoded once and pre-scaled per size by its users, so a
// mask never costs more than one alpha byte per shown pixel.
class ShapeMaskPicture {
public:
    // The alpha of the picture's first frame (Format_Alpha8). Blocking: call off the UI thread.
    // Raises an AppError for a file that cannot be read or decoded.
    static QImage decodeAlpha(const QString& path);
    // The alpha stretched to `size`, smoothly; a null image for an empty size or mask.
    static QImage scaled(const QImage& alpha, QSize size);
    // Keeps `picture` only where the mask is opaque. The mask is stretched to the picture's
    // size when it has another.
    static void apply(QImage& picture, const QImage& alpha);
};

} // namespace glimmora
