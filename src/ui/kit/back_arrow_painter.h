#pragma once

#include "ui/kit/theme.h"

#include <QRgb>
#include <QSizeF>

class QPainter;

namespace glimmora {

// The back glyph: a chevron and a shaft pointing left.
class BackArrowPainter {
public:
    static constexpr qreal strokeWidth = 2.2;
    static constexpr QRgb color = Theme::textPrimary;

    // Draws the glyph in the box from the painter's origin to box.
    static void paint(QPainter& painter, const QSizeF& box);
};

} // namespace glimmora
