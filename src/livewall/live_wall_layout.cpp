#include "livewall/live_wall_layout.h"

#include "livewall/live_wall_layout_policy.h"

#include <QMap>

#include <cmath>

namespace glimmora {

namespace {

// Infinity would pass the tests for above zero, so it needs the finite check.
bool hasArea(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
           size.height() > 0;
}

LiveWallCardGeometry geometryOf(const LiveWallLayoutInput& input, int index) {
    const std::optional<QSizeF> frame = input.framed ? input.frameCanvasSize : std::nullopt;
    return LiveWallCardGeometry::forIndex(index, input.wallSize.width(), frame,
                                          input.nameYAdjustment, input.messageYAdjustment);
}

bool canPlace(const LiveWallLayoutInput& input) {
    return hasArea(input.wallSize) && (!input.framed || input.frameCanvasSize);
}

} // namespace

QRectF LiveWallLayout::heroRectFor(const LiveWallLayoutInput& input) {
    if (!canPlace(input)) {
        return {};
    }
    const QSizeF hero = geometryOf(input, 0).cardSize;
    const QSizeF wall = input.wallSize;
    return QRectF((wall.width() - hero.width()) / 2, (wall.height() - hero.height()) / 2,
                  hero.width(), hero.height());
}

LiveWallLayout LiveWallLayout::compute(const LiveWallLayoutInput& input,
                                       LiveWallLayoutCache& cache) {
    LiveWallLayout layout;
    const QSizeF wall = input.wallSize;
    // Positions are normalised by the wall's size: nothing can be placed on a wall without one.
    if (!canPlace(input)) {
        return layout;
    }
    layout.heroRect = heroRectFor(input);
    const auto geometryAt = [&](int index) { return geometryOf(input, index); };

    const QStringList paths = LiveWallLayoutPolicy::visiblePhotos(input.photoPaths);
    QList<QRectF> placed;
    // The hero's texts are kept clear as well, though the hero takes no part in the search.
    QList<LiveWallCardFootprint> seen{
        LiveWallCardFootprint::of(geometryAt(0), layout.heroRect.topLeft())};
    // Where the remembered cards lie before any is placed: a card that must move keeps clear of
    // the newer ones too, so that one move never makes another.
    // In list order, so that every process sums them alike.
    QMap<int, LiveWallCardFootprint> remembered;
    for (int index = 1; index < int(paths.size()); ++index) {
        const LiveWallCardGeometry geometry = geometryAt(index);
        if (const std::optional<QPointF> position = LiveWallLayoutPolicy::rememberedPosition(
                paths.at(index), geometry.cardSize, wall, cache)) {
            remembered.insert(
                index, LiveWallCardFootprint::of(geometry, LiveWallLayoutPolicy::rectFromNormalized(
                                                               *position, geometry.cardSize, wall)
                                                               .topLeft()));
        }
    }
    for (int index = int(paths.size()) - 1; index >= 0; --index) {
        LiveWallPlacedCard card;
        card.path = paths.at(index);
        card.index = index;
        card.geometry = geometryAt(index);
        if (index == 0) {
            card.rect = layout.heroRect;
            card.motion.animatesPosition = true;
        } else {
            remembered.remove(index);
            QList<LiveWallCardFootprint> around = seen;
            around.append(remembered.values());
            const LiveWallLayoutPolicy::Placement placement =
                LiveWallLayoutPolicy::collisionAwarePosition(card.path, card.geometry, wall,
                                                             layout.heroRect, placed, around,
                                                             input.keepOuts, cache);
            seen.append(around.last());
            card.rect = LiveWallLayoutPolicy::rectFromNormalized(placement.position,
                                                                 card.geometry.cardSize, wall);
            // A card that must leave its place glides to the new one.
            card.motion.animatesPosition = placement.moved;
        }
        const QString scaleKey =
            card.path + QStringLiteral("#") + QString::number(input.listVersion);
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
