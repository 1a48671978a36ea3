#pragma once

#include "livewall/live_wall_layout_cache.h"
#include "livewall/live_wall_layout_input.h"
#include "livewall/live_wall_placed_card.h"

#include <QList>
#include <QRectF>

namespace glimmora {

// Where every card of the live wall goes. The hero sits in the centre; every other card gets a
// place of its own from a seeded search, remembered in the cache until the photo leaves the wall
// or the operator asks for a fresh collage.
struct LiveWallLayout {
    QRectF heroRect;
    // In painting order: oldest first, the hero last.
    QList<LiveWallPlacedCard> cards;

    // The hero's card centred on the wall; empty where nothing can be placed.
    static QRectF heroRectFor(const LiveWallLayoutInput& input);
    // Places no card, and remembers nothing, on a wall of no area or while a frame's size is
    // not known.
    static LiveWallLayout compute(const LiveWallLayoutInput& input, LiveWallLayoutCache& cache);
};

} // namespace glimmora
