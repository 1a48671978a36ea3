/*
 * Turns linear progress into a card's scale, opacity and position, all through the same easing
 * curve so that they stay in step.
 */
#include "livewall/live_wall_card_motion.h"

#include <algorithm>

namespace glimmora {

double LiveWallCardMotion::eased(double progress) {
    return curve().valueForProgress(std::clamp(progress, 0.0, 1.0));
}

double LiveWallCardMotion::scaleAt(double progress) const {
    const double t = eased(progress);
    switch (scale) {
    case Scale::Entrance:
        return entranceScaleFrom + (1 - entranceScaleFrom) * t;
    case Scale::Shrink:
        // Runs from the old relative size to 1: with scaleFrom 2, the eased halfway point gives
        // 1.5.
        return scaleFrom + (1 - scaleFrom) * t;
    case Scale::None:
        break;
    }
    return 1;
}

double LiveWallCardMotion::opacityAt(double progress) const {
    if (scale != Scale::Entrance) {
        return 1;
    }
    // Recovers the eased progress from the scale, so a scale of 0.95 gives an opacity of 0.5.
    return std::clamp((scaleAt(progress) - entranceScaleFrom) / (1 - entranceScaleFrom), 0.0, 1.0);
}

QPointF LiveWallCardMotion::scaleOrigin(QSizeF cardSize) const {
    return scale == Scale::Entrance ? QPointF(cardSize.width() / 2, cardSize.height() / 2)
                                    : QPointF(0, 0);
}

QPointF LiveWallCardMotion::positionAt(double progress, QPointF target) const {
    // Without a known start the card is placed at its target at once.
    if (!animatesPosition || !moveFrom) {
        return target;
    }
    const double t = eased(progress);
    return *moveFrom + (target - *moveFrom) * t;
}

} // namespace glimmora
