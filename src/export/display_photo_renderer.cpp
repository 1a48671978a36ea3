/*
 * Composes one finished picture from a guest photo, the event's design and the guest's text, and
 * encodes it as PNG. The overloads all narrow down to one renderImage, which takes decoded
 * pictures, lays them out and paints photo, frame and text in that order. The design's pictures,
 * including the ready-made cut, can be decoded once and passed to many renders; the shorter
 * overloads decode them on each call. No state is held between calls, and failures leave as
 * exceptions.
 */
#include "export/display_photo_renderer.h"

#include "base/app_error.h"
#include "base/background.h"
#include "base/file_system.h"
#include "design/design_geometry.h"
#include "design/design_guest_text.h"
#include "design/design_text_painter.h"
#include "design/photo_text_metrics.h"
#include "design/picture_decoder.h"
#include "export/display_png_encoder.h"

#include <QPainter>

#include <cmath>

namespace glimmora {

namespace {

// An unset, empty or vanished path counts as having no picture, so a frame deleted from the disk
// gives a frameless result instead of an error.
bool isFile(const std::optional<QString>& path) {
    return path && !path->isEmpty() && FileSystem::isFile(*path);
}

// The photo covering a square layer of the photo rectangle's size, ready to be cut.
QImage photoLayer(const QImage& photo, const QSize& size) {
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    DisplayPhotoRenderer::drawCoverImage(painter, photo, QRectF(QPointF(0, 0), QSizeF(size)));
    return layer;
}

// The photo rectangle's size in the output's pixels.
QSize photoPixels(const QTransform& transform, const QRectF& photoRect) {
    // The size is measured after the painter's transform, so layer pixels match output pixels. A
    // width of 299.6 rounds to 300, and the minimum of 1 keeps a tiny rectangle from producing a
    // null image.
    const QRectF deviceRect = transform.mapRect(photoRect);
    return {std::max(1, static_cast<int>(std::round(deviceRect.width()))),
            std::max(1, static_cast<int>(std::round(deviceRect.height())))};
}

// Opaque inside the shape and clear outside, at `size`; null when the photo is drawn uncut.
QImage shapeCut(PhotoShape shape, const QImage& mask, const QSize& size) {
    if (!mask.isNull()) {
        // Only the mask's alpha counts; it is stretched to the square in both directions.
        return mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!designShapeHasOutline(shape)) {
        return {};
    }
    // Destination-in only touches what is drawn, so the outline is drawn as a whole layer.
    QImage outline(size, QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    QPainter painter(&outline);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the alpha of this fill matters, because the cut is applied with destination-in; the
    // colour never shows.
    painter.fillPath(DisplayPhotoRenderer::exportShapePath(shape, QRectF(QPointF(0, 0), size)),
                     Qt::black);
    painter.end();
    return outline;
}

void drawShapedPhoto(QPainter& painter, const EventDesign& design, const QImage& photo,
                     const DisplayPhotoRenderer::DesignPictures& pictures,
                     const QRectF& photoRect) {
    // A layer bounded by the photo rectangle, so the cut is anti-aliased (a clip would not be).
    const QSize size = photoPixels(painter.worldTransform(), photoRect);
    // The prepared cut is used only when its size matches exactly. A null one has size 0 x 0,
    // which never equals a size of at least 1 x 1, so the cut is then worked out here, and comes
    // out null again for an uncut shape.
    const QImage cut = pictures.cut.size() == size
                           ? pictures.cut
                           : shapeCut(design.shape(), pictures.customMask, size);
    if (cut.isNull()) {
        DisplayPhotoRenderer::drawCoverImage(painter, photo, photoRect);
        return;
    }
    QImage layer = photoLayer(photo, size);
    {
        // The inner scope ends this painter before the layer is drawn onto the output.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Destination-in multiplies the photo by the cut's alpha: under an edge pixel at half
        // alpha, half of the photo's opacity remains.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.drawImage(QPointF(0, 0), cut);
    }
    painter.drawImage(photoRect, layer);
}

void drawGuestText(QPainter& painter, const EventDesign& design, const DisplayLayout& layout,
                   const QString& text, bool isName) {
    const double boxWidth = layout.text.boxWidth;
    // Text scales with the photo's width, so the styles are asked for in this unit and not in
    // fixed pixels.
    const double u = PhotoTextMetrics::forPhoto(layout.photoRect.width()).unit;
    DesignTextPainter::Style style =
        isName ? DesignGuestText::nameStyle(design.nameFontFamily(), design.nameTextColor(), u)
               : DesignGuestText::messageStyle(design.messageFontFamily(),
                                               design.messageTextColor(), u);
    // A frameless picture may give the message less room than its design size; its lines keep
    // their proportions.
    const double designed = (isName ? design::nameFontUnits : design::messageFontUnits) * u;
    // With a designed size of 40 and a layout size of 30, the style shrinks by 0.75. This comes
    // before the name is fitted to its width, so the fit measures the size that will really be
    // drawn.
    style.pixelSize *= (isName ? layout.nameFontSize : layout.messageFontSize) / designed;
    if (isName) {
        // A long name shrinks to fit its one line.
        style = DesignGuestText::shrunkToWidth(text, style, boxWidth);
    }
    const double top = isName ? layout.text.nameTop : layout.text.messageTop;
    DesignTextPainter::paint(painter, text, style, QPointF(layout.text.boxLeft, top), boxWidth);
}

} // namespace

QCoro::Task<QByteArray> DisplayPhotoRenderer::renderDisplayPhoto(EventModel event,
                                                                 QString photoFile,
                                                                 GuestExportRecord record) {
    // The lambda holds copies of its own, so the work does not depend on the caller's objects
    // staying alive until it runs.
    return runInBackground([event, photoFile, record] { return render(event, photoFile, record); });
}

DisplayPhotoRenderer::DesignPictures
DisplayPhotoRenderer::decodeDesignPictures(const EventDesign& design) {
    DesignPictures pictures;
    if (isFile(design.framePath())) {
        pictures.frame = PictureDecoder::decodeFile(*design.framePath());
    }
    // A mask path left over in a design that uses another shape is ignored and never decoded.
    if (design.shape() == PhotoShape::CustomShape && isFile(design.customShapePath())) {
        pictures.customMask = PictureDecoder::decodeFile(*design.customShapePath());
    }
    // The layout must be computed from the same inputs as in renderImage, or the cut prepared
    // below would have the wrong size and be rebuilt for each photo.
    const DisplayLayout layout = DisplayLayout::compute(
        design,
        pictures.frame.isNull() ? std::nullopt : std::optional<QSize>(pictures.frame.size()));
    pictures.cut =
        shapeCut(design.shape(), pictures.customMask,
                 photoPixels(QTransform::fromTranslate(layout.shift.x(), layout.shift.y()),
                             layout.photoRect));
    return pictures;
}

QByteArray DisplayPhotoRenderer::render(const EventModel& event, const QString& photoFile,
                                        const GuestExportRecord& record) {
    // Decodes the frame and mask for this one picture. For a run of photos, call
    // decodeDesignPictures once and use the overload that takes its result.
    return render(event, photoFile, record, decodeDesignPictures(event.design()));
}

QByteArray DisplayPhotoRenderer::render(const EventModel& event, const QString& photoFile,
                                        const GuestExportRecord& record,
                                        const DesignPictures& pictures) {
    return encodePng(renderImage(event, photoFile, record, pictures));
}

QImage DisplayPhotoRenderer::renderImage(const EventModel& event, const QString& photoFile,
                                         const GuestExportRecord& record) {
    return renderImage(event, photoFile, record, decodeDesignPictures(event.design()));
}

QImage DisplayPhotoRenderer::renderImage(const EventModel& event, const QString& photoFile,
                                         const GuestExportRecord& record,
                                         const DesignPictures& pictures) {
    return renderImage(event, decodePhoto(photoFile), record, pictures);
}

QByteArray DisplayPhotoRenderer::render(const EventModel& event, QImage photo,
                                        const GuestExportRecord& record,
                                        const DesignPictures& pictures) {
    // Moving matters: QImage shares its pixels, so a copy left in this frame would keep the photo
    // in memory after renderImage lets go of it.
    return encodePng(renderImage(event, std::move(photo), record, pictures));
}

QImage DisplayPhotoRenderer::decodePhoto(const QString& photoFile) {
    return PictureDecoder::decodeFileToCover(photoFile,
                                             static_cast<int>(design::referenceShapeSize));
}

QImage DisplayPhotoRenderer::renderImage(const EventModel& event, QImage photo,
                                         const GuestExportRecord& record,
                                         const DesignPictures& pictures) {
    const EventDesign& design = event.design();
    const QImage& frame = pictures.frame;
    const DisplayLayout layout = DisplayLayout::compute(
        design, frame.isNull() ? std::nullopt : std::optional<QSize>(frame.size()));

    QImage output(layout.outputPixels, QImage::Format_ARGB32_Premultiplied);
    // QImage reports an invalid size or failed allocation by being null, and painting on it would
    // silently draw nothing.
    if (output.isNull()) {
        throw AppError::plain(QStringLiteral("Could not allocate display photo."));
    }
    output.fill(Qt::transparent);
    QPainter painter(&output);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // From here on, drawing uses the layout's coordinates; the shift moves them into the output,
    // with the frame's corner at the origin.
    painter.translate(layout.shift);

    // The order sets what covers what: the frame goes over the photo's edges, and the text over
    // both.
    drawShapedPhoto(painter, design, photo, pictures, layout.photoRect);
    // Frees the photo's pixels before the remaining steps, provided the caller kept no copy.
    photo = QImage();
    if (!frame.isNull()) {
        painter.drawImage(QPointF(0, 0), frame);
    }
    drawGuestText(painter, design, layout, record.guestName, true);
    drawGuestText(painter, design, layout, record.guestMessage, false);
    painter.end();
    return output;
}

QCoro::Task<QImage> DisplayPhotoRenderer::decodeExportImage(QString file) {
    return runInBackground([file] { return PictureDecoder::decodeFile(file); });
}

void DisplayPhotoRenderer::drawCoverImage(QPainter& painter, const QImage& picture,
                                          const QRectF& rect) {
    // Besides skipping empty work, this guards the divisions below against a zero height or ratio.
    if (picture.isNull() || rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const double iw = picture.width();
    const double ih = picture.height();
    const double ratio = rect.width() / rect.height();
    QRectF source;
    // A 4000 x 3000 picture in a square is too wide: the source is 3000 wide starting at x = 500.
    // A 3000 x 4000 one loses 500 rows at the top and at the bottom instead.
    if (iw / ih > ratio) {
        const double width = ih * ratio;
        source = QRectF((iw - width) / 2, 0, width, ih);
    } else {
        const double height = iw / ratio;
        source = QRectF(0, (ih - height) / 2, iw, height);
    }

    const QRectF deviceRect = painter.worldTransform().mapRect(rect);
    const QSize target(std::max(1, static_cast<int>(std::round(deviceRect.width()))),
                       std::max(1, static_cast<int>(std::round(deviceRect.height()))));
    // The source is widened to whole pixels, then clipped to the picture so that the direct pixel
    // access below stays within its rows.
    const QRect strip = source.toAlignedRect() & picture.rect();
    // One side is enough to trigger the reduction. For a 1000-pixel target, 1250 source pixels are
    // still drawn directly and 1251 are reduced first.
    const bool shrinks =
        strip.width() > target.width() * 1.25 || strip.height() > target.height() * 1.25;
    if (!shrinks) {
        painter.drawImage(rect, picture, source);
        return;
    }
    // Large reductions average whole source areas; sampling a few pixels per target pixel
    // would alias. The strip is a view into the picture where its pixels allow, not a copy.
    const bool viewable = picture.depth() >= 8 && picture.colorCount() == 0;
    // The view borrows the picture's memory, so the picture must outlive it. It keeps the full
    // picture's bytes per line, since its rows lie that far apart; at 32 bits, a left edge of 500
    // skips 2000 bytes.
    const QImage view =
        viewable ? QImage(picture.constScanLine(strip.top()) + strip.left() * (picture.depth() / 8),
                          strip.width(), strip.height(), picture.bytesPerLine(), picture.format())
                 : picture.copy(strip);
    const QImage reduced = view.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(rect, reduced);
}

QPainterPath DisplayPhotoRenderer::exportShapePath(PhotoShape shape, const QRectF& rect) {
    return designShapePath(shape, rect);
}

QByteArray DisplayPhotoRenderer::encodePng(const QImage& image) {
    // The encoder reports failure, such as a null image or lack of memory, with empty bytes;
    // raising here keeps an empty file from passing as a picture.
    const QByteArray bytes = DisplayPngEncoder::encode(image);
    if (bytes.isEmpty()) {
        throw AppError::plain(QStringLiteral("Could not encode display photo."));
    }
    return bytes;
}

} // namespace glimmora
