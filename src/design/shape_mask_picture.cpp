/*
 * Loads a picture's alpha as an 8-bit mask, fits such a mask to a size, and cuts another picture
 * by it in place. Applying a mask rescales it as needed, so the mask may come at a different size.
 */
#include "design/shape_mask_picture.h"

#include "design/picture_decoder.h"

#include <QPainter>

namespace glimmora {

namespace {

// A mask is a design picture of modest size; nothing larger need be held for its alpha.
constexpr int maskAllocationLimitMb = 256;

} // namespace

QImage ShapeMaskPicture::decodeAlpha(const QString& path) {
    // A cover side of 0 asks for the picture unreduced.
    const QImage decoded = PictureDecoder::decodeFileToCover(path, 0, maskAllocationLimitMb);
    if (!decoded.hasAlphaChannel()) {
        // A picture without alpha is opaque everywhere.
        QImage opaque(decoded.size(), QImage::Format_Alpha8);
        opaque.fill(0xff);
        return opaque;
    }
    return decoded.convertToFormat(QImage::Format_Alpha8);
}

QImage ShapeMaskPicture::scaled(const QImage& alpha, QSize size) {
    if (alpha.isNull() || size.isEmpty()) {
        return {};
    }
    if (alpha.size() == size) {
        return alpha;
    }
    // Smooth scaling may return another format, so the result is converted back.
    return alpha.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Alpha8);
}

void ShapeMaskPicture::apply(QImage& picture, const QImage& alpha) {
    if (picture.isNull() || alpha.isNull()) {
        return;
    }
    const QImage mask = scaled(alpha, picture.size());
    // Converting replaces the picture, so it has to happen before a painter opens on it.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied) {
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QPainter painter(&picture);
    // Multiplies the picture by the mask's alpha: 0 clears a pixel, 255 leaves it unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
}

} // namespace glimmora
