/*
 * Runs the owner's drawing function on each paint event, with antialiasing and smooth pixmap
 * scaling already switched on, and draws nothing while no function is set.
 */
#include "ui/design_setup/painted_layer.h"

#include <QPainter>

namespace glimmora {

PaintedLayer::PaintedLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PaintedLayer::setPainter(Painter painter) {
    m_painter = std::move(painter);
    update();
}

void PaintedLayer::paintEvent(QPaintEvent*) {
    if (!m_painter) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_painter(painter);
}

} // namespace glimmora
