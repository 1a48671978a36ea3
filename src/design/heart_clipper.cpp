/*
 * Delegates to the shared shape path, with the box's corner at the origin.
 */
#include "design/heart_clipper.h"

#include "design/design_geometry.h"

namespace glimmora {

QPainterPath HeartClipper::getClip(const QSizeF& size) const {
    return designShapePath(PhotoShape::Heart, QRectF(QPointF(0, 0), size));
}

} // namespace glimmora
