#pragma once

#include "design/design_geometry.h"

#include <QRectF>
#include <QSizeF>

namespace glimmora {

// Where the photo and the two texts of a framed design go on a canvas of the frame's
// proportions, drawn so that the reference photo square is `photoExtent` wide. Offsets are
// not clamped: a frame smaller than the reference square puts the photo partly outside.
struct DesignerCanvasGeometry {
    double uniformScale = 0;
    double canvasWidth = 0;
    double canvasHeight = 0;
    double photoLeft = 0;
    double photoTop = 0;
    double photoExtent = 0;
    DesignTextPlacement text;

    static DesignerCanvasGeometry compute(const QSizeF& frameSize, const QSizeF& referenceSize,
                                          double photoExtent, double nameYAdjustment,
                                          double messageYAdjustment);

    QRectF canvasRect() const { return {0, 0, canvasWidth, canvasHeight}; }
    QRectF photoRect() const { return {photoLeft, photoTop, photoExtent, photoExtent}; }
};

} // namespace glimmora
