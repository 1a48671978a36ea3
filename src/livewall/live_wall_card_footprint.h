#pragma once

#include "livewall/live_wall_card_geometry.h"

#include <QList>
#include <QPointF>
#include <QRectF>

namespace glimmora {

// What of a placed card can be seen, in wall coordinates: its body (the photo, and the frame
// picture on a framed card) and its two text boxes. The card's rectangle beyond these is
// transparent, so other cards may lie there.
struct LiveWallCardFootprint {
    QRectF card;
    QRectF body;
    QRectF name;
    QRectF message;

    static LiveWallCardFootprint of(const LiveWallCardGeometry& geometry, QPointF topLeft);

    // How much of one card's texts the other covers, or covers with its texts: any of it makes
    // a name or a message unreadable.
    static double textConflict(const LiveWallCardFootprint& a, const LiveWallCardFootprint& b);
    // How much of the card lies under a keep-out (the logo, the join code), which is drawn
    // above every card.
    double keepOutConflict(const QRectF& keepOut) const;
};

} // namespace glimmora
