/*
 * Draws a card with a title and a 16:9 stage that shows an event design: background, dimming and
 * logo painted by the stage, with the photo and its sample texts in child widgets above. setDesign
 * is the way in: it sends the picture paths to two loaders, then settles the photo, the texts and
 * the visible layer, in that order, because each step uses what the one before left in the
 * members. Decoded pictures come back through the loaders' changed signals as pixmaps that
 * paintStage draws. The loaders' target sizes, the pixmaps and the size check while painting share
 * m_pictureRatio.
 */
#include "ui/design_setup/design_preview.h"

#include "design/design_geometry.h"
#include "design/design_guest_text.h"
#include "livewall/live_wall_picture_store.h"
#include "ui/design_setup/custom_shape_mask.h"
#include "ui/design_setup/design_preview_overflow_viewport.h"
#include "ui/design_setup/designer_canvas_composition.h"
#include "ui/design_setup/painted_layer.h"
#include "ui/design_setup/preview_photo_text_layout.h"
#include "ui/design_setup/preview_placeholder_photo.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/theme.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

// An unset path and an empty one count as the same thing from here on: no picture.
QString pathOf(const std::optional<QString>& path) {
    return path.value_or(QString());
}

// As the export and the live wall style them.
DesignTextPainter::Style textStyle(const QString& font, const QString& color, bool isName,
                                   double pixelSize) {
    // The styles take the size of one text unit, not a font size, so the division undoes the
    // multiplication in updateTexts: a name passed as nameFontUnits * b comes out as b again.
    const double unit = pixelSize / (isName ? design::nameFontUnits : design::messageFontUnits);
    return isName ? DesignGuestText::nameStyle(font, color, unit)
                  : DesignGuestText::messageStyle(font, color, unit);
}

// Logical size to whole device pixels, at least 1 each way: 101 x 57 at ratio 1.25 gives 126.25 x
// 71.25, so 126 x 71.
QSize deviceSize(const QSizeF& size, double ratio) {
    return {std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
            std::max(1, static_cast<int>(std::lround(size.height() * ratio)))};
}

// Decoded to exactly the box it covers, cut evenly on the long side. The store is the live
// wall's, used for this one picture: the whole decoded picture lives only as long as the
// decode.
QImage coverBox(const QString& path, QSize box) {
    return LiveWallPictureStore().designPicture(path, box, LiveWallPictureStore::Fit::Cover);
}

// The logo keeps its own size where it fits its bounds and is shrunk into them where it does
// not. `bounds` are in device pixels, so they carry the screen's pixel ratio.
QImage fitLogo(const QString& path, QSize bounds) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSizeF fitted = QSizeF(reader.size());
    // A file whose size cannot be read reports an invalid size, which counts as empty here and
    // ends in a null image, so no logo is drawn.
    if (fitted.isEmpty()) {
        return {};
    }
    // The reader reports the size as stored, before its orientation is applied. A picture stored
    // as 400 x 300 with a quarter turn is shown as 300 x 400, and without the swap it would be
    // fitted and stretched to the wrong proportions. The flag is part of both the 90 and the 270
    // degree turns.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        fitted.transpose();
    }
    const QSizeF logical(DesignPreview::logoBounds);
    // The file's pixels are compared as logical pixels, so a small logo covers the same area of
    // the stage at any pixel ratio and is never enlarged beyond its own size.
    if (fitted.width() > logical.width() || fitted.height() > logical.height()) {
        fitted.scale(logical, Qt::KeepAspectRatio);
    }
    // The loader hands over only a path and a box, so the ratio is recovered from the box that
    // updatePictureSizes made out of logoBounds. The fitted size already has the logo's
    // proportions, which is why Stretch does not distort it.
    const double ratio = bounds.width() / logical.width();
    return LiveWallPictureStore().designPicture(path, deviceSize(fitted, ratio),
                                                LiveWallPictureStore::Fit::Stretch);
}

QPixmap shownPixmap(const QImage& image, double ratio) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

// The viewport, stack, spinner and corners are all children of the stage, so they lie above
// whatever paintStage draws.
DesignPreview::DesignPreview(QWidget* parent)
    : QWidget(parent), m_stage(new PaintedLayer(this)),
      m_background(new LoadedPicture(&coverBox, pictureSettleMs, this)),
      m_logo(new LoadedPicture(&fitLogo, pictureSettleMs, this)),
      m_composition(new DesignerCanvasComposition()),
      m_viewport(new DesignPreviewOverflowViewport(m_composition, m_stage)),
      m_stack(new PreviewPhotoTextLayout(m_stage)), m_spinner(new ProgressSpinner(m_stage)),
      m_corners(new PaintedLayer(m_stage)) {
    m_stage->setPainter([this](QPainter& painter) { paintStage(painter); });
    m_corners->setPainter([this](QPainter& painter) { paintCorners(painter); });
    // Decoded at the shown size, so painting only lays them down.
    connect(m_background, &LoadedPicture::changed, this, [this] {
        m_shownBackground = shownPixmap(m_background->image(), m_pictureRatio);
        m_stage->update();
    });
    connect(m_logo, &LoadedPicture::changed, this, [this] {
        m_shownLogo = shownPixmap(m_logo->image(), m_pictureRatio);
        m_stage->update();
    });
    updatePictureSizes();
    // There is no photo yet, so this first call always builds one, and the preview has a complete
    // default design before it is first shown.
    setDesign(EventDesign::Fields());
}

void DesignPreview::setDesign(const EventDesign::Fields& design, std::optional<QSize> frameSize) {
    // The old design and shape are kept aside before being overwritten, because updatePhoto
    // compares old with new to decide whether the photo widget can stay.
    const EventDesign::Fields previous = m_design;
    const PhotoShape previousShape = m_shape;
    m_design = design;
    m_shape = designPhotoShape(design.selectedShape);

    m_background->setPath(pathOf(design.backgroundPath));
    m_logo->setPath(pathOf(design.logoPath));

    updatePhoto(previous, previousShape);

    // A frame size is kept only when it is not empty and the design has a frame path. A set
    // m_frameSize therefore implies a frame, which updateTexts relies on when it tests the size
    // alone.
    m_frameSize = frameSize && !frameSize->isEmpty() && !pathOf(design.framePath).isEmpty()
                      ? frameSize
                      : std::nullopt;
    updateTexts();
    updateLayers();
    m_stage->update();
}

// Ends in one of three ways: a masked photo stays and gets the new mask path, an unmasked photo of
// the same shape stays untouched, or the widget is deleted and built anew. A custom shape without
// a picture counts as unmasked.
void DesignPreview::updatePhoto(const EventDesign::Fields& previous, PhotoShape previousShape) {
    // updateTexts computes the same extent, and the two must stay equal or the texts would be laid
    // out for a photo of another size. It does not depend on the widget's size, so resizing needs
    // no new photo.
    const double extent = design::referenceShapeSize * designPreviewCanvasScale(1000);
    const QString maskPath = pathOf(m_design.customShapePath);
    const bool masked = m_shape == PhotoShape::CustomShape && !maskPath.isEmpty();
    const bool wasMasked =
        previousShape == PhotoShape::CustomShape && !pathOf(previous.customShapePath).isEmpty();
    if (m_photo && masked && wasMasked) {
        // The same mask component moves on to the new path, dropping the old mask at once.
        static_cast<CustomShapeMask*>(m_photo.data())->setMaskPath(maskPath);
        return;
    }
    if (m_photo && !masked && !wasMasked && previousShape == m_shape) {
        return;
    }
    delete m_photo;
    const int side = static_cast<int>(std::lround(extent));
    if (masked) {
        // The placeholder under the mask is square so that the mask picture alone decides the
        // outline.
        m_photo = new CustomShapeMask(maskPath, new PreviewPlaceholderPhoto(PhotoShape::Square),
                                      QSize(side, side));
    } else {
        m_photo = new PreviewPlaceholderPhoto(m_shape);
        m_photo->setFixedSize(side, side);
    }
    // Held hidden on the stage until the composition or the stack takes it.
    m_photo->setParent(m_stage);
    m_photo->hide();
}

void DesignPreview::updateTexts() {
    const double extent = design::referenceShapeSize * designPreviewCanvasScale(1000);
    const double b = designTextUnit(extent);
    const DesignerCanvasComposition::Text name{
        QStringLiteral("Guest Name"), textStyle(m_design.nameFontFamily, m_design.nameTextColor,
                                                true, design::nameFontUnits * b)};
    const DesignerCanvasComposition::Text message{QStringLiteral("\"Best wishes!\""),
                                                  textStyle(m_design.messageFontFamily,
                                                            m_design.messageTextColor, false,
                                                            design::messageFontUnits * b)};
    if (m_frameSize) {
        DesignerCanvasComposition::Inputs inputs;
        inputs.frameSize = QSizeF(*m_frameSize);
        inputs.photoExtent = extent;
        inputs.framePath = pathOf(m_design.framePath);
        inputs.name = name;
        inputs.message = message;
        inputs.namePosition = m_design.namePosition;
        inputs.messagePosition = m_design.messagePosition;
        inputs.nameYAdjustment = m_design.nameYAdjustment;
        inputs.messageYAdjustment = m_design.messageYAdjustment;
        m_composition->setInputs(inputs);
    }
    // The stack gets its inputs even while a frame hides it, so it is up to date as soon as the
    // frame is removed.
    PreviewPhotoTextLayout::Inputs stack;
    stack.photoExtent = extent;
    stack.name = name;
    stack.message = message;
    stack.scale = 1;
    stack.nameYAdjustment = m_design.nameYAdjustment;
    stack.messageYAdjustment = m_design.messageYAdjustment;
    m_stack->setInputs(stack);
}

// Exactly one of three layers shows: the stack without a frame, the composition with a frame of
// known size, or the spinner while a frame's size is still missing. In the spinner case the photo
// is handed to neither and stays where it is.
void DesignPreview::updateLayers() {
    const bool framed = !pathOf(m_design.framePath).isEmpty();
    const bool composed = framed && m_frameSize.has_value();
    if (composed) {
        if (m_composition->photo() != m_photo) {
            m_composition->setPhoto(m_photo);
        }
    } else if (!framed) {
        if (m_stack->photo() != m_photo) {
            m_stack->setPhoto(m_photo);
        }
    }
    m_viewport->setVisible(composed);
    m_stack->setVisible(!framed);
    m_spinner->setVisible(framed && !composed);
    // Giving the photo the stage as its parent puts it on top of its siblings, so the corners are
    // raised again to keep covering everything else.
    m_corners->raise();
}

// The stage's place below the title. An inner width of 500 gives a height of 281.25, rounded to
// 281; a widget narrower than its padding gives an empty box instead of a negative one.
QRect DesignPreview::boxRect() const {
    const int width = std::max(0, this->width() - 2 * padding);
    const int top = padding + titleHeight + titleGap;
    return {padding, top, width, static_cast<int>(std::lround(width * 9.0 / 16.0))};
}

bool DesignPreview::showsProgress() const {
    // isHidden tells whether this widget itself was hidden, so the answer also holds before the
    // preview is on screen, when isVisible would be false for every child.
    return !m_spinner->isHidden();
}

DesignerCanvasComposition* DesignPreview::shownComposition() const {
    return m_viewport->isHidden() ? nullptr : m_composition;
}

PreviewPhotoTextLayout* DesignPreview::shownPhotoTextLayout() const {
    return m_stack->isHidden() ? nullptr : m_stack;
}

QSize DesignPreview::sizeHint() const {
    return {560, heightForWidth(560)};
}

// Must use the same clamping and rounding as boxRect, or the stage would not fit the height asked
// for here.
int DesignPreview::heightForWidth(int width) const {
    const int box = static_cast<int>(std::lround(std::max(0, width - 2 * padding) * 9.0 / 16.0));
    return padding + titleHeight + titleGap + box + padding;
}

void DesignPreview::resizeEvent(QResizeEvent*) {
    placeStage();
    updatePictureSizes();
}

void DesignPreview::updatePictureSizes() {
    m_pictureRatio = devicePixelRatioF();
    const QRect box = boxRect();
    // An empty box is passed on as an empty size, since deviceSize would turn it into a picture of
    // one pixel.
    m_background->setShownSize(box.isEmpty() ? QSize() : deviceSize(box.size(), m_pictureRatio));
    m_logo->setShownSize(deviceSize(QSizeF(logoBounds), m_pictureRatio));
}

void DesignPreview::placeStage() {
    const QRect box = boxRect();
    m_stage->setGeometry(box);
    // The layers are children of the stage, so their geometry starts at its origin and not at the
    // box's place in the card.
    const QRect inner(QPoint(0, 0), box.size());
    m_viewport->setGeometry(inner);
    m_stack->setGeometry(inner);
    m_corners->setGeometry(inner);
    m_spinner->move(inner.center() - m_spinner->rect().center());
}

void DesignPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::surface));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    painter.setPen(Theme::color(Theme::textPrimary));
    painter.setFont(Theme::font(16, QFont::DemiBold));
    painter.drawText(QRect(padding, padding, width() - 2 * padding, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, tr("Live Preview"));
}

void DesignPreview::paintStage(QPainter& painter) {
    const QRectF box(QPointF(0, 0), m_stage->size());
    if (m_stage->devicePixelRatioF() != m_pictureRatio) {
        // Moved to a screen of another pixel ratio.
        updatePictureSizes();
    }
    painter.fillRect(box, Theme::color(Theme::previewFallbackFill));
    if (!m_shownBackground.isNull()) {
        // The pixmap's size is in device pixels: a box of 800 x 450 at ratio 1.5 needs 1200 x 675.
        // After a move from ratio 1 the held 800 x 450 picture no longer matches and is stretched
        // below.
        if (m_shownBackground.size() == deviceSize(box.size(), m_pictureRatio)) {
            painter.drawPixmap(QPointF(0, 0), m_shownBackground);
        } else {
            // Decoded for another size of the box (always 16:9): stretched until the
            // picture for this size arrives.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(box, m_shownBackground, QRectF(m_shownBackground.rect()));
            painter.restore();
        }
    }
    // The dimming goes over the background or its fallback fill but before the logo, which keeps
    // its full brightness.
    painter.fillRect(box, Theme::color(Theme::previewDimming));
    if (!m_shownLogo.isNull()) {
        // The pixmap carries its pixel ratio, so 120 x 60 pixels at ratio 2 take up 60 x 30 here,
        // and the logo's right edge stays logoInset from the box's edge.
        const QSizeF logical = m_shownLogo.deviceIndependentSize();
        painter.drawPixmap(QPointF(box.right() - logoInset - logical.width(), logoInset),
                           m_shownLogo);
    }
}

void DesignPreview::paintCorners(QPainter& painter) {
    // The box clips its content to rounded corners: what lies outside them is covered with
    // the card's own colour, smoothly, which a widget mask could not do.
    const QRectF box(QPointF(0, 0), m_corners->size());
    QPainterPath outside;
    outside.addRect(box);
    QPainterPath inside;
    inside.addRoundedRect(box, boxCornerRadius, boxCornerRadius);
    // The fill has to be the colour paintEvent gives the card, or the corners would stand out as
    // patches.
    painter.fillPath(outside.subtracted(inside), Theme::color(Theme::surface));
}

} // namespace glimmora
