/*
 * Turns one input into the rectangles and motions of the wall's cards. compute centres the hero,
 * then walks the list from its end to its start and asks LiveWallLayoutPolicy for each non-hero
 * place. Cards already handled steer the later searches through `placed`, while the cache carries
 * places over to the next call.
 */
#include "livewall/live_wall_layout.h"

#include "livewall/live_wall_layout_policy.h"

#include <cmath>

namespace glimmora {

namespace {

// Infinity would pass the tests for above zero, so it needs the finite check.
bool hasArea(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
           size.height() > 0;
}

} // namespace

LiveWallLayout LiveWallLayout::compute(const LiveWallLayoutInput& input,
                                       LiveWallLayoutCache& cache) {
    LiveWallLayout layout;
    const QSizeF wall = input.wallSize;
    // Positions are normalised by the wall's size: nothing can be placed on a wall without one.
    if (!hasArea(wall) || (input.framed && !input.frameCanvasSize)) {
        return layout;
    }
    // A frame size left in the input is ignored when the design is not framed.
    const std::optional<QSizeF> frame = input.framed ? input.frameCanvasSize : std::nullopt;
    const auto geometryOf = [&](int index) {
        return LiveWallCardGeometry::forIndex(index, wall.width(), frame, input.nameYAdjustment,
                                              input.messageYAdjustment);
    };
    const QSizeF heroSize = geometryOf(0).cardSize;
    layout.heroRect =
        QRectF((wall.width() - heroSize.width()) / 2, (wall.height() - heroSize.height()) / 2,
               heroSize.width(), heroSize.height());

    const QStringList paths = LiveWallLayoutPolicy::visiblePhotos(input.photoPaths);
    QList<QRectF> placed;
    // Three photos are handled as 2, 1, 0, which is also the painting order. The signed index lets
    // an empty list start at -1 and skip the loop.
    for (int index = int(paths.size()) - 1; index >= 0; --index) {
        LiveWallPlacedCard card;
        card.path = paths.at(index);
        card.index = index;
        card.geometry = geometryOf(index);
        if (index == 0) {
            card.rect = layout.heroRect;
            card.motion.animatesPosition = true;
        } else {
            const QPointF position = LiveWallLayoutPolicy::collisionAwarePosition(
                card.path, index, card.geometry.cardSize, wall, layout.heroRect, placed, cache);
            card.rect =
                LiveWallLayoutPolicy::rectFromNormalized(position, card.geometry.cardSize, wall);
        }
        // The same photo gets a different key under each list version, such as "a.jpg#7" and then
        // "a.jpg#8".
        const QString scaleKey =
            card.path + QStringLiteral("#") + QString::number(input.listVersion);
        // The entrance goes by path, not by index, and takes precedence over the shrink.
        // Otherwise, after a hero change, the card at index 1 starts from the hero's corner and
        // shrinks to its own place, with 1.0 as the starting scale when no ratio is recorded.
        if (input.heroPath && card.path == *input.heroPath) {
            card.motion.scale = LiveWallCardMotion::Scale::Entrance;
            card.motion.scaleKey = scaleKey;
        } else if (index == 1 && input.heroChanged) {
            card.motion.animatesPosition = true;
            card.motion.moveFrom = layout.heroRect.topLeft();
            card.motion.scale = LiveWallCardMotion::Scale::Shrink;
            card.motion.scaleFrom = input.sizeRatios.value(card.path, 1.0);
            card.motion.scaleKey = scaleKey;
        }
        layout.cards.append(card);
    }
    return layout;
}

} // namespace glimmora
