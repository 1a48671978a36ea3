#include "design/picture_decoder.h"

#include "base/app_error.h"
#include "base/file_system.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace glimmora {

QImage PictureDecoder::decodeFile(const QString& path) {
    return decode(FileSystem::readAll(path));
}

QImage PictureDecoder::decode(const QByteArray& bytes) {
    return decodeToCover(bytes, 0);
}

QImage PictureDecoder::decodeFileToCover(const QString& path, int coverSide,
                                         int allocationLimitMb) {
    return decodeToCover(FileSystem::readAll(path), coverSide, allocationLimitMb);
}

QImage PictureDecoder::decodeToCover(const QByteArray& bytes, int coverSide,
                                     int allocationLimitMb) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader, and with it the decoder, ends here whatever happens.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Guest photos run to tens of megapixels; callers bound how many are decoded at once.
    reader.setAllocationLimit(allocationLimitMb);
    if (coverSide > 0 && reader.format() == "jpeg") {
        // The stored size; turning the picture upright only swaps its sides, and the factor
        // below does not depend on their order.
        const QSize stored = reader.size();
        if (stored.width() > 0 && stored.height() > 0) {
            const double factor =
                std::max(double(coverSide) / stored.width(), double(coverSide) / stored.height());
            if (factor <= 0.5) {
                reader.setScaledSize(QSize(int(std::ceil(stored.width() * factor)),
                                           int(std::ceil(stored.height() * factor))));
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw AppError::plain(QStringLiteral("Invalid image data: %1").arg(reader.errorString()));
    }
    return image;
}

} // namespace glimmora
