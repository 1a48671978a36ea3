#pragma once

#include "livewall/live_wall_card_geometry.h"
#include "livewall/live_wall_card_motion.h"

#include <QRectF>
#include <QString>

namespace glimmora {

// One card placed on the wall.
struct LiveWallPlacedCard {
    QString path;
    int index = 0;
    LiveWallCardGeometry geometry;
    QRectF rect;
    LiveWallCardMotion motion;
};

} // namespace glimmora
