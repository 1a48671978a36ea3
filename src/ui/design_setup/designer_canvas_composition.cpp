/*
 * Lays a photo, a frame picture and two texts out in one widget that sizes itself to hold them.
 * New inputs give a new geometry and frame decoder, then relayout() finds the extent, moves the
 * photo and asks the overlay to repaint. The frame and texts are drawn by that overlay, which has
 * to stay above the photo. Geometry is kept in canvas coordinates, and m_origin shifts it into the
 * widget's. The frame scaled for the screen is cached in m_shownFrame between paints.
 */
#include "ui/design_setup/designer_canvas_composition.h"

#include "design/picture_decoder.h"
#include "ui/design_setup/painted_layer.h"
#include "ui/kit/loaded_picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

// Room for the text shadow's blur around each text.
constexpr double shadowRoom = 12;

// Turns a logical size into device pixels, at least 1 each way so scaling has a target. At ratio
// 1.5, 300.4 by 0.2 becomes 451 by 1.
QSize deviceSize(const QSizeF& size, double ratio) {
    return {std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
            std::max(1, static_cast<int>(std::lround(size.height() * ratio)))};
}

} // namespace

DesignerCanvasComposition::DesignerCanvasComposition(QWidget* parent)
    : QWidget(parent), m_frame(new LoadedPicture({}, this)), m_overlay(new PaintedLayer(this)) {
    m_overlay->setPainter([this](QPainter& painter) { paintOverlay(painter); });
    connect(m_frame, &LoadedPicture::changed, this, [this] {
        // paintOverlay() compares the cache by size alone, so a new picture shown at the same size
        // would leave the old one on screen without this reset.
        m_shownFrame = QPixmap();
        m_overlay->update();
    });
}

void DesignerCanvasComposition::setInputs(const Inputs& inputs) {
    // Has to be compared before m_inputs is overwritten below, or nothing would ever differ.
    const bool frameScaleChanged = inputs.frameSize != m_inputs.frameSize ||
                                   inputs.referenceSize != m_inputs.referenceSize ||
                                   inputs.photoExtent != m_inputs.photoExtent;
    m_inputs = inputs;
    m_geometry =
        DesignerCanvasGeometry::compute(inputs.frameSize, inputs.referenceSize, inputs.photoExtent,
                                        inputs.nameYAdjustment, inputs.messageYAdjustment);
    if (frameScaleChanged) {
        m_shownFrame = QPixmap();
    }
    // Decoded no larger than it is shown; a frame JPEG much larger is decoded reduced.
    const QSize shown =
        deviceSize(m_geometry.canvasRect().size(), std::max(1.0, devicePixelRatioF()));
    // The size is captured by value, so the decoder needs nothing from this widget when it runs.
    m_frame->setDecoder([shown](const QString& path) {
        const QImage decoded =
            PictureDecoder::decodeFileToCover(path, std::max(shown.width(), shown.height()));
        // Fits the picture inside the shown size with its proportions kept: 3000 by 1000 for a 600
        // by 400 canvas becomes 600 by 200. paintOverlay() does the final stretch to the canvas.
        return decoded.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
    m_frame->setPath(inputs.framePath);
    relayout();
}

void DesignerCanvasComposition::setPhoto(QWidget* photo) {
    m_photo = photo;
    if (m_photo) {
        m_photo->setParent(this);
        // Qt hides a widget when its parent changes and puts it above its new siblings, so it must
        // be shown again and the overlay raised over it.
        m_photo->show();
        m_overlay->raise();
    }
    relayout();
}

QWidget* DesignerCanvasComposition::photo() const {
    // The QPointer turns null if the photo is destroyed, and the parent check covers one that was
    // moved elsewhere. relayout() therefore never moves a photo that belongs to another widget.
    return m_photo && m_photo->parentWidget() == this ? m_photo.data() : nullptr;
}

QRectF DesignerCanvasComposition::canvasRect() const {
    return m_geometry.canvasRect().translated(m_origin);
}

bool DesignerCanvasComposition::hasFramePicture() const {
    return !m_frame->image().isNull();
}

QSize DesignerCanvasComposition::sizeHint() const {
    return size();
}

double DesignerCanvasComposition::textHeight(const Text& text) const {
    return DesignTextPainter::height(text.text, text.style, m_geometry.text.boxWidth);
}

void DesignerCanvasComposition::relayout() {
    const DesignTextPlacement& text = m_geometry.text;
    QRectF bounds = m_geometry.canvasRect() | m_geometry.photoRect();
    const auto addText = [&](const Text& item, double top) {
        const double height = textHeight(item);
        // A text without height reserves no room, not even for its shadow.
        if (height > 0) {
            bounds |= QRectF(text.boxLeft, top, text.boxWidth, height)
                          .adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom);
        }
    };
    addText(m_inputs.name, text.nameTop);
    addText(m_inputs.message, text.messageTop);

    // Whole pixels from the widget's edge to the canvas, so the photo sits on the pixel grid
    // whenever the canvas does.
    const QPointF previousOrigin = m_origin;
    // With bounds from -20.3 to 320.5 across, the origin is 21 and the width is 341.5 rounded up
    // to 342.
    m_origin = QPointF(std::ceil(-bounds.left()), std::ceil(-bounds.top()));
    const QSize extent(static_cast<int>(std::ceil(m_origin.x() + bounds.right())),
                       static_cast<int>(std::ceil(m_origin.y() + bounds.bottom())));
    // Taken before resize(), which would make the sizes equal. The origin counts too, as the
    // canvas can move while the size stays the same.
    const bool changed = extent != size() || m_origin != previousOrigin;
    resize(extent);
    m_overlay->setGeometry(rect());
    if (QWidget* shown = photo()) {
        shown->setGeometry(m_geometry.photoRect().translated(m_origin).toRect());
    }
    m_overlay->update();
    if (changed) {
        // Emitted last, so receivers find the size, overlay and photo already in place.
        emit extentChanged();
    }
}

void DesignerCanvasComposition::paintOverlay(QPainter& painter) {
    const QRectF canvas = canvasRect();
    if (hasFramePicture() && !canvas.isEmpty()) {
        const double ratio = devicePixelRatioF();
        const QSize shown = deviceSize(canvas.size(), ratio);
        // A cleared cache has size 0 by 0, which deviceSize() never returns, so it is always
        // rebuilt here. A change of canvas size or screen ratio also leads here when it alters the
        // pixel size.
        if (m_shownFrame.size() != shown) {
            m_shownFrame = QPixmap::fromImage(
                m_frame->image().scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_shownFrame.setDevicePixelRatio(ratio);
        }
        // The source rectangle is in the pixmap's own pixels: at ratio 2, a 300 by 200 canvas is
        // filled from 600 by 400 pixels.
        painter.drawPixmap(canvas, m_shownFrame, QRectF(m_shownFrame.rect()));
    }
    const DesignTextPlacement& text = m_geometry.text;
    // Drawn after the frame, so the texts lie over it where they overlap.
    DesignTextPainter::paint(painter, m_inputs.name.text, m_inputs.name.style,
                             m_origin + QPointF(text.boxLeft, text.nameTop), text.boxWidth);
    DesignTextPainter::paint(painter, m_inputs.message.text, m_inputs.message.style,
                             m_origin + QPointF(text.boxLeft, text.messageTop), text.boxWidth);
}

} // namespace glimmora
