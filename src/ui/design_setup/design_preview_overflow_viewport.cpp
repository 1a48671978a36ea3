/*
 * Centres a composition's canvas inside this widget by moving the composition, never scaling it.
 * It places once on construction, then again on resize and whenever the composition reports a
 * changed extent.
 */
#include "ui/design_setup/design_preview_overflow_viewport.h"

#include "ui/design_setup/designer_canvas_composition.h"

#include <cmath>

namespace glimmora {

DesignPreviewOverflowViewport::DesignPreviewOverflowViewport(DesignerCanvasComposition* composition,
                                                             QWidget* parent)
    : QWidget(parent), m_composition(composition) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_composition->setParent(this);
    connect(m_composition, &DesignerCanvasComposition::extentChanged, this,
            &DesignPreviewOverflowViewport::place);
    place();
}

void DesignPreviewOverflowViewport::resizeEvent(QResizeEvent*) {
    place();
}

void DesignPreviewOverflowViewport::place() {
    if (!m_composition) {
        return;
    }
    const QRectF canvas = m_composition->canvasRect();
    const QPointF centre = QRectF(rect()).center();
    // The composition may start at negative coordinates: in a 400 × 300 viewport, a canvas centred
    // on (500, 500) puts it at (-300, -350).
    const QPointF topLeft = centre - canvas.center();
    m_composition->move(static_cast<int>(std::round(topLeft.x())),
                        static_cast<int>(std::round(topLeft.y())));
}

} // namespace glimmora
