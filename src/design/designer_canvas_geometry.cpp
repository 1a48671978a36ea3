/*
 * Scales a frame and its reference square by one common factor, centres the square on the canvas,
 * and places the texts from the resulting photo rectangle.
 */
#include "design/designer_canvas_geometry.h"

namespace glimmora {

DesignerCanvasGeometry DesignerCanvasGeometry::compute(const QSizeF& frameSize,
                                                       const QSizeF& referenceSize,
                                                       double photoExtent, double nameYAdjustment,
                                                       double messageYAdjustment) {
    DesignerCanvasGeometry geometry;
    geometry.photoExtent = photoExtent;
    // A reference width of zero or less gives scale 0 instead of a division by zero.
    geometry.uniformScale = referenceSize.width() > 0 ? photoExtent / referenceSize.width() : 0;
    const double scale = geometry.uniformScale;
    geometry.canvasWidth = frameSize.width() * scale;
    geometry.canvasHeight = frameSize.height() * scale;
    // A 1200 wide frame and a 1000 wide reference at scale 0.5 give (600 - 500) / 2 = 50.
    geometry.photoLeft = (frameSize.width() * scale - referenceSize.width() * scale) / 2;
    geometry.photoTop = (frameSize.height() * scale - referenceSize.height() * scale) / 2;
    geometry.text = designTextPlacement(geometry.photoRect(), nameYAdjustment, messageYAdjustment);
    return geometry;
}

} // namespace glimmora
