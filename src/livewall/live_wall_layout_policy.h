#pragma once

#include "livewall/live_wall_layout_cache.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <algorithm>

namespace glimmora {

// The numbers of the live wall's collage: photo sizes by place in the list, seeds and the
// collision-aware search that gives every non-hero card a place of its own.
class LiveWallLayoutPolicy {
public:
    static constexpr int maxVisiblePhotos = 35;
    static constexpr int candidateCount = 240;
    // Y adjustments beyond this many text units are taken as this for layout, so a card stays a
    // finite size whatever the design holds.
    static constexpr double maxLayoutYAdjustment = 1000;

    // The first 35 photos in display order.
    template <typename Photo> static QList<Photo> visiblePhotos(const QList<Photo>& photos) {
        return photos.first(std::min<qsizetype>(photos.size(), maxVisiblePhotos));
    }

    // 285 for the newest photo, 205 for the next twenty, 143 for the rest.
    static double basePhotoSize(int index);
    // 1 on a wall 1920 pixels wide.
    static double wallScale(double wallWidth);
    static double photoExtent(int index, double wallWidth);
    // A finite Y adjustment within maxLayoutYAdjustment; 0 for one that is not finite.
    static double layoutYAdjustment(double adjustment);

    // 32-bit FNV-1a over the text's UTF-16 code units, low 31 bits kept.
    static quint32 stablePositionSeed(const QString& text);
    // Where the anchor of the card at `index` starts its search, normalised.
    static QPointF anchorFor(int index, int generation);
    static QRectF rectFromNormalized(QPointF position, QSizeF card, QSizeF wall);
    static double intersectionArea(const QRectF& a, const QRectF& b);
    // How badly a card at `candidate` would sit (lower is better).
    static double candidateScore(const QRectF& candidate, const QRectF& heroZone,
                                 const QList<QRectF>& placed, QPointF candidatePosition,
                                 QPointF anchor);

    // The normalised place of a non-hero card: remembered, or searched among 240 seeded
    // candidates and remembered. Its rectangle joins `placed`. Call only with a wall of positive
    // size.
    static QPointF collisionAwarePosition(const QString& path, int index, QSizeF card, QSizeF wall,
                                          const QRectF& heroRect, QList<QRectF>& placed,
                                          LiveWallLayoutCache& cache);
};

} // namespace glimmora
