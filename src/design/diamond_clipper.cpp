/*
 * Delegates to the shared shape path, with the box's corner at the origin.
 */
#include "design/diamond_clipper.h"

#include "design/design_geometry.h"

namespace glimmora {

QPainterPath DiamondClipper::getClip(const QSizeF& size) const {
    return designShapePath(PhotoShape::Diamond, QRectF(QPointF(0, 0), size));
}

} // namespace glimmora
