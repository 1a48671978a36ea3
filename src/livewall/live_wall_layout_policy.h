#pragma once

#include "livewall/live_wall_card_footprint.h"
#include "livewall/live_wall_card_geometry.h"
#include "livewall/live_wall_layout_cache.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <optional>

namespace glimmora {

// The numbers of the live wall's collage: photo sizes by place in the list, seeds and the
// collision-aware search that gives every non-hero card a place of its own.
class LiveWallLayoutPolicy {
public:
    static constexpr int maxVisiblePhotos = 35;
    static constexpr int candidateCount = 240;
    // Lefts on a grid of this many steps are among the places tried when no seeded candidate
    // keeps every text readable.
    static constexpr int gridSteps = 48;
    // Less covered text than this, in square pixels, is none: edges that meet may round.
    static constexpr double negligibleConflict = 0.01;
    // Y adjustments beyond this many text units are taken as this for layout, so a card stays a
    // finite size whatever the design holds.
    static constexpr double maxLayoutYAdjustment = 1000;
    // The room kept clear around the hero, at a 1920-pixel-wide wall.
    static constexpr double heroMargin = 18;
    // The height of a frameless card's name and message below a preview-sized photo.
    static constexpr double framelessTextUnits = 83;

    // The first 35 photos in display order.
    template <typename Photo> static QList<Photo> visiblePhotos(const QList<Photo>& photos) {
        return photos.first(std::min<qsizetype>(photos.size(), maxVisiblePhotos));
    }

    // 285 for the newest photo, 205 for the next twenty, 143 for the rest.
    static double basePhotoSize(int index);
    // 1 on a wall 1920 pixels wide.
    static double wallScale(double wallWidth);
    static double photoExtent(int index, double wallWidth);
    // The hero's box while none is laid out: a frameless card of the newest photo with its text.
    static QSizeF framelessHeroSize(double wallWidth);
    // A finite Y adjustment within maxLayoutYAdjustment; 0 for one that is not finite.
    static double layoutYAdjustment(double adjustment);

    // 32-bit FNV-1a over the text's UTF-16 code units, low 31 bits kept.
    static quint32 stablePositionSeed(const QString& text);
    // Where the anchor of the card at `index` starts its search, normalised: the (index - 1)th
    // of the sequence.
    static QPointF anchorFor(int index, int generation);
    static QRectF rectFromNormalized(QPointF position, QSizeF card, QSizeF wall);
    static double intersectionArea(const QRectF& a, const QRectF& b);
    // How badly a card at `candidate` would sit (lower is better).
    static double candidateScore(const QRectF& candidate, const QRectF& heroZone,
                                 const QList<QRectF>& placed, QPointF candidatePosition,
                                 QPointF anchor);

    struct Placement {
        QPointF position;
        // A remembered card had to leave its place: there it would cover texts, or lie under a
        // keep-out, while there was room elsewhere.
        bool moved = false;
    };

    // How much a card at `footprint` would cover texts of the cards in `seen`, or have its own
    // covered, or lie under a keep-out; 0 where everything stays readable.
    static double conflictArea(const LiveWallCardFootprint& footprint,
                               const QList<LiveWallCardFootprint>& seen,
                               const QList<QRectF>& keepOuts);

    // Normalised places where a card keeps every text of `seen` and its own clear and lies under
    // no keep-out, if there are any: one for each stretch of room at each left edge that matters.
    static QList<QPointF> roomCandidates(const LiveWallCardGeometry& geometry, QSizeF wall,
                                         const QList<LiveWallCardFootprint>& seen,
                                         const QList<QRectF>& keepOuts, QPointF anchor);

    // Where a remembered card goes on this wall, keeping its centre; nothing for a card without
    // a place.
    static std::optional<QPointF> rememberedPosition(const QString& path, QSizeF card, QSizeF wall,
                                                     const LiveWallLayoutCache& cache);

    // The normalised place of a non-hero card: remembered, or searched among 240 seeded
    // candidates and remembered. Texts are kept clear where there is room: a place where the
    // card covers no text of the cards in `seen` (the hero's included), has none of its own
    // covered and lies under no keep-out wins over any that scores better; the room candidates
    // are tried when no seeded candidate is such a place, and a remembered card that would
    // conflict moves to one. Its rectangle joins `placed` and its footprint `seen`. Call only with
    // a wall of positive size.
    static Placement collisionAwarePosition(const QString& path,
                                            const LiveWallCardGeometry& geometry, QSizeF wall,
                                            const QRectF& heroRect, QList<QRectF>& placed,
                                            QList<LiveWallCardFootprint>& seen,
                                            const QList<QRectF>& keepOuts,
                                            LiveWallLayoutCache& cache);
};

} // namespace glimmora
