#include "design/picture_decoder.h"

#include "base/app_error.h"
#include "base/file_system.h"
#include "design/heif_picture.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <functional>

namespace glimmora {

namespace {

// How much of a file its type is told by.
constexpr qsizetype headBytes = 64;

// Upright size → the size to decode at; an empty size decodes the whole picture.
using Target = std::function<QSize(QSize upright)>;

QImage decodeAt(const QByteArray& bytes, const Target& target, int allocationLimitMb,
                bool scaleOnlyJpeg) {
    if (HeifPicture::recognises(bytes.left(headBytes))) {
        const HeifPicture picture(bytes);
        return picture.decode(target(picture.size()), allocationLimitMb);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader, and with it the decoder, ends here whatever happens.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Guest photos run to tens of megapixels; callers bound how many are decoded at once.
    reader.setAllocationLimit(allocationLimitMb);
    if (!scaleOnlyJpeg || reader.format() == "jpeg") {
        const QSize stored = reader.size();
        if (stored.isValid() && !stored.isEmpty()) {
            // The reader scales before it turns the picture upright.
            const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
            const QSize wanted = target(turned ? stored.transposed() : stored);
            if (!wanted.isEmpty()) {
                reader.setScaledSize(turned ? wanted.transposed() : wanted);
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw AppError::plain(QStringLiteral("Invalid image data: %1").arg(reader.errorString()));
    }
    return image;
}

} // namespace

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
    const Target cover = [coverSide](QSize upright) -> QSize {
        if (coverSide <= 0) {
            return {};
        }
        const double factor =
            std::max(double(coverSide) / upright.width(), double(coverSide) / upright.height());
        // A JPEG decodes at a half, a quarter or an eighth of its size for nearly nothing;
        // closer to the whole the full picture is decoded.
        if (factor > 0.5) {
            return {};
        }
        return {int(std::ceil(upright.width() * factor)),
                int(std::ceil(upright.height() * factor))};
    };
    return decodeAt(bytes, cover, allocationLimitMb, true);
}

QImage PictureDecoder::decodeFileToBounds(const QString& path, QSize bounds,
                                          Qt::AspectRatioMode mode, int allocationLimitMb) {
    return decodeToBounds(FileSystem::readAll(path), bounds, mode, allocationLimitMb);
}

QImage PictureDecoder::decodeToBounds(const QByteArray& bytes, QSize bounds,
                                      Qt::AspectRatioMode mode, int allocationLimitMb) {
    const Target fit = [bounds, mode](QSize upright) -> QSize {
        if (bounds.isEmpty()) {
            return {};
        }
        const QSize scaled = upright.scaled(bounds, mode).expandedTo(QSize(1, 1));
        return scaled.width() < upright.width() ? scaled : QSize();
    };
    return decodeAt(bytes, fit, allocationLimitMb, false);
}

} // namespace glimmora
