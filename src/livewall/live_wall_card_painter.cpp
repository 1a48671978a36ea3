/*
 * Draws one card into a transparent image that can then be moved, scaled and faded without drawing
 * its parts again. render() works out how far the card and its texts reach, then lays down photo,
 * frame, name and message in that order. It works in the card's own coordinates and lets the
 * painter's transform turn them into device pixels. key() condenses a request into a hash, which
 * render() stores with the picture.
 */
#include "livewall/live_wall_card_painter.h"

#include "design/design_guest_text.h"
#include "design/design_text_painter.h"
#include "design/shape_mask_picture.h"
#include "livewall/live_wall_picture_store.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace glimmora {

namespace {

// Room around the texts for their blurred shadow.
constexpr double shadowMargin = 8;

// Rounds up so that a partly covered pixel is kept. The 1e-6 absorbs floating-point noise: 100 *
// 1.1 comes out slightly above 110 and would otherwise become 111.
QSize devicePixels(QSizeF size, double ratio) {
    return QSize(int(std::ceil(size.width() * ratio - 1e-6)),
                 int(std::ceil(size.height() * ratio - 1e-6)));
}

QString styleKey(const DesignTextPainter::Style& style) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(style.family.value_or(QString()))
        .arg(style.weight)
        .arg(style.pixelSize)
        .arg(style.color.rgba())
        .arg(style.maxLines)
        .arg(style.lineHeight.value_or(0));
}

// The texts are broken and sized as the export breaks and sizes them.
void paintText(QPainter& painter, const QString& text, const QRectF& box,
               DesignTextPainter::Style style, bool isName) {
    if (text.isEmpty() || box.isEmpty()) {
        return;
    }
    if (isName) {
        style = DesignGuestText::shrunkToWidth(text, style, box.width());
    }
    DesignTextPainter::paint(painter, text, style, box.topLeft(), box.width());
}

// The square comes by value because the mask is applied to it in place; QImage detaches on
// writing, so other holders of the same image keep it unmasked.
void paintPhoto(QPainter& painter, QImage square, const LiveWallCardRequest& request,
                LiveWallPictureStore& pictures) {
    const QRectF rect = request.geometry.photoRect;
    if (square.isNull() || rect.isEmpty()) {
        return;
    }
    const LiveWallPhotoShape& shape = request.shape;
    if (shape.kind == LiveWallPhotoShape::Kind::CustomMask) {
        ShapeMaskPicture::apply(square, pictures.maskAlpha(shape.maskPath, square.size()));
    }
    // A masked photo carries its shape in its alpha by now and an uncut one needs none, so both go
    // down as plain rectangles.
    if (shape.kind == LiveWallPhotoShape::Kind::CustomMask ||
        shape.kind == LiveWallPhotoShape::Kind::Uncut) {
        painter.drawImage(rect, square);
        return;
    }
    // Filling the outline with the photo gives smooth edges, which a clip would not.
    QBrush brush(square);
    // A texture brush starts at the coordinate origin, so it is moved and sized onto photoRect.
    // The scale takes effect before the shift: for a 400-pixel square in a 200-wide rect at (10,
    // 20), image point (400, 400) lands on (210, 220).
    brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y())
                           .scale(rect.width() / square.width(), rect.height() / square.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(shape.outline(rect.size()).translated(rect.topLeft()));
    painter.setBrush(Qt::NoBrush);
}

} // namespace

QString LiveWallCardRequest::key() const {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The newline after each part keeps neighbours apart: "ab" and "c" hash differently from "a"
    // and "bc".
    const auto add = [&hash](const QString& part) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\n"));
    };
    const auto rect = [](const QRectF& r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    add(path);
    add(QString::number(modifiedStamp));
    add(guestName);
    add(guestMessage);
    add(rect(QRectF(QPointF(), geometry.cardSize)));
    add(rect(geometry.photoRect));
    add(rect(geometry.nameBox));
    add(rect(geometry.messageBox));
    add(rect(geometry.frameRect));
    add(QStringLiteral("%1|%2|%3")
            .arg(int(shape.kind))
            .arg(shape.cornerRadius)
            .arg(shape.maskPath));
    add(framePath.value_or(QString()));
    add(styleKey(nameStyle));
    add(styleKey(messageStyle));
    add(QString::number(devicePixelRatio));
    return QString::fromLatin1(hash.result().toHex());
}

LiveWallCardPicture LiveWallCardPainter::render(const LiveWallCardRequest& request,
                                                LiveWallPictureStore& pictures) {
    const LiveWallCardGeometry& geometry = request.geometry;
    const double ratio = request.devicePixelRatio > 0 ? request.devicePixelRatio : 1;
    const QRectF card(QPointF(0, 0), geometry.cardSize);
    // Texts moved far by their adjustments are cut a card's size away from it, so a huge
    // adjustment cannot make a huge picture.
    const QRectF limit = card.adjusted(-card.width(), -card.height(), card.width(), card.height());
    // A 200 x 300 card whose name box reaches down to y = 330 gives bounds from (-8, -8) to (208,
    // 338), which at ratio 2 makes 432 x 692 pixels.
    const QRectF bounds = card.united(geometry.nameBox)
                              .united(geometry.messageBox)
                              .adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin)
                              .intersected(limit);

    LiveWallCardPicture picture;
    picture.key = request.key();
    picture.offset = bounds.topLeft();
    picture.cardSize = geometry.cardSize;
    const QSize pixels = devicePixels(bounds.size(), ratio);
    // The caller still gets key, offset and card size here, but a null image.
    if (pixels.isEmpty()) {
        return picture;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        painter.scale(ratio, ratio);
        // Coming after the scale, this shift counts in card units: with bounds starting at -8 and
        // ratio 2, the card's corner lands on pixel 16.
        painter.translate(-bounds.topLeft());
        const int side = int(std::ceil(geometry.photoExtent * ratio - 1e-6));
        paintPhoto(painter, pictures.photoSquare(request.path, request.modifiedStamp, side),
                   request, pictures);
        if (request.framePath && !geometry.frameRect.isEmpty()) {
            const QImage frame = pictures.designPicture(
                *request.framePath, devicePixels(geometry.frameRect.size(), ratio),
                LiveWallPictureStore::Fit::Stretch);
            if (!frame.isNull()) {
                painter.drawImage(geometry.frameRect, frame);
            }
        }
        paintText(painter, request.guestName, geometry.nameBox, request.nameStyle, true);
        paintText(painter, request.guestMessage, geometry.messageBox, request.messageStyle, false);
    }
    // Set after painting: a painter opened on an image with a ratio scales by it on its own, and
    // the scale above would then count twice.
    image.setDevicePixelRatio(ratio);
    picture.image = std::move(image);
    return picture;
}

} // namespace glimmora
