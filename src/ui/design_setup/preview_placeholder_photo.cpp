/*
 * Paints a flat colour block with a person icon in its centre, both clipped to the photo shape.
 * The widget holds nothing but that shape, so a paint derives the outline, the icon size and the
 * icon position afresh from the current widget size. The clip has to be set before anything is
 * filled, since it cuts the background and the icon alike.
 */
#include "ui/design_setup/preview_placeholder_photo.h"

#include "design/design_geometry.h"
#include "design/diamond_clipper.h"
#include "design/heart_clipper.h"
#include "ui/kit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace glimmora {

namespace {

// Diamond and heart have clippers of their own; the other shapes come from designShapePath. The
// path starts at (0, 0), so it is in the widget's own coordinates.
QPainterPath outline(PhotoShape shape, const QSizeF& size) {
    switch (shape) {
    case PhotoShape::Diamond:
        return DiamondClipper().getClip(size);
    case PhotoShape::Heart:
        return HeartClipper().getClip(size);
    default:
        return designShapePath(shape, QRectF(QPointF(0, 0), size));
    }
}

// A head over rounded shoulders, in a box of `side` at `topLeft`.
QPainterPath personIcon(const QPointF& topLeft, double side) {
    // Maps fractions of the icon box to widget coordinates. With side 46 at (27, 27), the head's
    // centre at (0.5, 0.33) lands on (50, 42.18).
    const auto at = [&](double fx, double fy) {
        return QPointF(topLeft.x() + fx * side, topLeft.y() + fy * side);
    };
    QPainterPath icon;
    // The head ends at 0.52 of the box and the shoulders begin at 0.58. Keep them apart: the path
    // uses the default odd-even fill, which would leave a hole where they overlap.
    icon.addEllipse(at(0.5, 0.33), 0.19 * side, 0.19 * side);
    QPainterPath body;
    body.moveTo(at(0.12, 0.92));
    body.lineTo(at(0.12, 0.82));
    body.cubicTo(at(0.12, 0.64), at(0.32, 0.58), at(0.5, 0.58));
    body.cubicTo(at(0.68, 0.58), at(0.88, 0.64), at(0.88, 0.82));
    body.lineTo(at(0.88, 0.92));
    body.closeSubpath();
    icon.addPath(body);
    return icon;
}

} // namespace

PreviewPlaceholderPhoto::PreviewPlaceholderPhoto(PhotoShape shape, QWidget* parent)
    : QWidget(parent), m_shape(shape) {}

void PreviewPlaceholderPhoto::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = this->size();
    if (designShapeHasOutline(m_shape)) {
        painter.setClipPath(outline(m_shape, size));
    }
    painter.fillRect(rect(), Theme::color(Theme::previewPlaceholder));
    // The shorter side sets the icon size, so it fits a widget that isn't square: 200 by 100 gives
    // a side of 46 with its corner at (77, 27).
    const double side = iconShare * std::min(size.width(), size.height());
    const QPointF topLeft((size.width() - side) / 2, (size.height() - side) / 2);
    // Set after the background is filled, so only the icon is translucent.
    painter.setOpacity(iconOpacity);
    painter.fillPath(personIcon(topLeft, side), Theme::color(Theme::previewPlaceholderIcon));
}

} // namespace glimmora
