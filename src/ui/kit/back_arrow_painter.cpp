/*
 * Draws a left-pointing arrow from fractions of the box it is given, so the shape scales while the
 * stroke width stays fixed, and puts the caller's painter state back afterwards.
 */
#include "ui/kit/back_arrow_painter.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

namespace glimmora {

void BackArrowPainter::paint(QPainter& painter, const QSizeF& box) {
    const qreal w = box.width();
    const qreal h = box.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(QColor::fromRgba(color), strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // In a 20 by 20 box the tip is at (4.4, 10).
    const QPolygonF chevron{{0.55 * w, 0.2 * h}, {0.22 * w, 0.5 * h}, {0.55 * w, 0.8 * h}};
    painter.drawPolyline(chevron);
    painter.drawLine(QPointF(0.22 * w, 0.5 * h), QPointF(0.84 * w, 0.5 * h));
    painter.restore();
}

} // namespace glimmora
