#include "design/picture_decoder.h"

#include "base/app_error.h"
#include "base/file_system.h"
#include "design/heif_picture.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace glimmora {

namespace {

// How much of a file its type is told by.
constexpr qsizetype headBytes = 64;

// Upright size → the size to decode at; an empty size decodes the whole picture.
using Target = std::function<QSize(QSize upright)>;

// The colour a 16-bit RGB PNG names transparent, 16 bits a channel.
struct ColourKey {
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
};

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at) {
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

// Qt 6.4's PNG reader turns the transparent colour of a 16-bit RGB PNG into alpha but lays
// the rows out for pixels without it: the picture comes out squeezed and striped. Such a PNG
// is read without its tRNS chunk, and the colour is made clear afterwards. Every other PNG
// form is left to the reader, which reads them right.
std::optional<ColourKey> takeRgb16ColourKey(QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    constexpr qsizetype headerEnd = 8 + 8 + 13 + 4;
    if (bytes.size() < headerEnd || !bytes.startsWith(signature) || bytes.mid(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const int bitDepth = quint8(bytes[24]);
    const int colourType = quint8(bytes[25]);
    if (bitDepth != 16 || colourType != 2) {
        return std::nullopt;
    }
    // The tRNS chunk stands before the first IDAT.
    qsizetype at = headerEnd;
    while (at + 12 <= bytes.size()) {
        const qsizetype length = bigEndian32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > bytes.size() - at - 12 || type == "IDAT" || type == "IEND") {
            return std::nullopt;
        }
        if (type == "tRNS") {
            if (length != 6) {
                return std::nullopt;
            }
            const ColourKey key{bigEndian16(bytes, at + 8), bigEndian16(bytes, at + 10),
                                bigEndian16(bytes, at + 12)};
            bytes.remove(at, length + 12);
            return key;
        }
        at += length + 12;
    }
    return std::nullopt;
}

QImage withColourKeyClear(const QImage& decoded, ColourKey key) {
    QImage image = decoded.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x].red() == key.red && line[x].green() == key.green &&
                line[x].blue() == key.blue) {
                line[x] = QRgba64::fromRgba64(0, 0, 0, 0);
            }
        }
    }
    return image;
}

QImage decodeAt(const QByteArray& bytes, const Target& target, int allocationLimitMb,
                bool scaleOnlyJpeg) {
    if (HeifPicture::recognises(bytes.left(headBytes))) {
        const HeifPicture picture(bytes);
        return picture.decode(target(picture.size()), allocationLimitMb);
    }
    QByteArray readable = bytes;
    const std::optional<ColourKey> key = takeRgb16ColourKey(readable);
    QBuffer buffer;
    buffer.setData(readable);
    buffer.open(QIODevice::ReadOnly);
    // The reader, and with it the decoder, ends here whatever happens.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Guest photos run to tens of megapixels; callers bound how many are decoded at once.
    reader.setAllocationLimit(allocationLimitMb);
    // A colour key is matched on the pixels as stored, so that picture is scaled afterwards.
    if (!key && (!scaleOnlyJpeg || reader.format() == "jpeg")) {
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
    if (key) {
        image = withColourKeyClear(image, *key);
        // Like every PNG, scaled only where the reader would have scaled it.
        const QSize wanted = scaleOnlyJpeg ? QSize() : target(image.size());
        if (!wanted.isEmpty()) {
            image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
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
