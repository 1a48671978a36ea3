#pragma once

#include <QPainterPath>
#include <QSizeF>

namespace glimmora {

// The heart outline for clipping a box on screen, from the same definition as the export's.
class HeartClipper {
public:
    QPainterPath getClip(const QSizeF& size) const;
};

} // namespace glimmora
