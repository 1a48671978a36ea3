#pragma once

#include "design/design_geometry.h"
#include "event/event_design.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace glimmora {

// Where everything of one exported picture goes, in canvas coordinates (before the shift).
struct DisplayLayout {
    bool framed = false;
    QSizeF canvas;
    QRectF photoRect;
    DesignTextPlacement text;
    double nameFontSize = 0;
    double messageFontSize = 0;
    // The texts' reserved boxes grow a framed picture; the shift keeps them inside it.
    QPointF shift;
    QSizeF outputSize;
    QSize outputPixels;

    // `frameSize` is the frame picture's size, or nothing to render without a frame.
    static DisplayLayout compute(const EventDesign& design, std::optional<QSize> frameSize);
};

} // namespace glimmora
