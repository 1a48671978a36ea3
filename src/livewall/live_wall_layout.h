#pragma once

#include "livewall/live_wall_card_geometry.h"
#include "livewall/live_wall_card_motion.h"
#include "livewall/live_wall_layout_cache.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// Everything one drawing of the live wall's collage depends on.
struct LiveWallLayoutInput {
    QSizeF wallSize;
    // Newest first, at most 35.
    QStringList photoPaths;
    // The design names a frame (a non-empty frame path).
    bool framed = false;
    // The frame picture's size, once read.
    std::optional<QSizeF> frameCanvasSize;
    double nameYAdjustment = 0;
    double messageYAdjustment = 0;
    std::optional<QString> heroPath;
    bool heroChanged = false;
    QHash<QString, double> sizeRatios;
    int listVersion = 0;
};

// One card placed on the wall.
struct LiveWallPlacedCard {
    QString path;
    int index = 0;
    LiveWallCardGeometry geometry;
    QRectF rect;
    LiveWallCardMotion motion;
};

// Where every card of the live wall goes. The hero sits in the centre; every other card gets a
// place of its own from a seeded search, remembered in the cache until the photo leaves the wall
// or the operator asks for a fresh collage.
struct LiveWallLayout {
    QRectF heroRect;
    // In painting order: oldest first, the hero last.
    QList<LiveWallPlacedCard> cards;

    // Places no card, and remembers nothing, on a wall of no area or while a frame's size is
    // not known.
    static LiveWallLayout compute(const LiveWallLayoutInput& input, LiveWallLayoutCache& cache);
};

} // namespace glimmora
