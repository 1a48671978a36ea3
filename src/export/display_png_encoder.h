#pragma once

#include <QByteArray>
#include <QImage>

namespace glimmora {

// Writes the export's display photos as PNG: 8-bit RGBA, not interlaced, with the pixel density
// Qt's writer records, so the file decodes to exactly the pixels Qt's writer would give. The
// rows are filtered here and deflated in one piece by libdeflate, several times faster than
// zlib at its fastest level for a smaller file.
// Blocking; safe on any thread.
class DisplayPngEncoder {
public:
    // The PNG row filters, and Adaptive: per row, the filter whose output has the smallest sum
    // of absolute differences (what libpng does).
    enum class Filter { None, Sub, Up, Average, Paeth, Adaptive };

    // Up at level 2: on rendered photos about as fast as no filter and level 1, and a fifth
    // smaller than Qt's writer at zlib level 1; Paeth and Adaptive cost more time than they save
    // space, and higher levels cost half as much time again for a few per cent.
    struct Settings {
        Filter filter = Filter::Up;
        // libdeflate's level, 1 (fastest) to 12.
        int level = 2;
    };

    // Empty when the image is null or the encoding cannot be done (memory).
    static QByteArray encode(const QImage& image, Settings settings);
    static QByteArray encode(const QImage& image) { return encode(image, Settings()); }
};

} // namespace glimmora
