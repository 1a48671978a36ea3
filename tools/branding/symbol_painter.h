#pragma once

#include <QImage>

class QPainter;

namespace glimmora {

// The GLIMMORA symbol: a faceted four-point sparkle with a soft glow.
class SymbolPainter {
public:
    // A square, transparent image of the symbol, size by size pixels.
    static QImage render(int size);
    // Draws the symbol scaled to a square of side size at the painter's origin.
    static void paint(QPainter& painter, qreal size);
};

} // namespace glimmora
