#include "livewall/live_wall_layout_policy.h"

#include "design/design_geometry.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

constexpr double referenceWallWidth = 1920;
constexpr double anchorStepX = 0.6180339887498949;
constexpr double anchorStepY = 0.7548776662466927;
constexpr double anchorSpread = 0.46;
constexpr int anchoredCandidates = 180;
constexpr double captionBandShare = 0.28;
// Covering a square pixel of text weighs as much as this much score, where no place keeps every
// text clear.
constexpr double conflictWeight = 50;

double fraction(double value) {
    return value - std::floor(value);
}

double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

double area(const QRectF& rect) {
    return rect.width() * rect.height();
}

QRectF topBand(const QRectF& rect) {
    return QRectF(rect.left(), rect.top(), rect.width(), rect.height() * captionBandShare);
}

QRectF bottomBand(const QRectF& rect) {
    const double height = rect.height() * captionBandShare;
    return QRectF(rect.left(), rect.bottom() - height, rect.width(), height);
}

} // namespace

double LiveWallLayoutPolicy::basePhotoSize(int index) {
    if (index <= 0) {
        return 285;
    }
    return index <= 20 ? 205 : 143;
}

double LiveWallLayoutPolicy::wallScale(double wallWidth) {
    return wallWidth / referenceWallWidth;
}

// On a wall 3840 wide the scale is 2, so the photo at index 1 measures 410.
double LiveWallLayoutPolicy::photoExtent(int index, double wallWidth) {
    return basePhotoSize(index) * wallScale(wallWidth);
}

QSizeF LiveWallLayoutPolicy::framelessHeroSize(double wallWidth) {
    const double scale = wallScale(wallWidth);
    const double photo = basePhotoSize(0);
    // The preview's text block, of framelessTextUnits at its photo size, grown with the photo.
    return QSizeF(design::textBoxWidthFactor * photo * scale,
                  (photo + framelessTextUnits * (photo / design::previewPhotoExtent)) * scale);
}

double LiveWallLayoutPolicy::layoutYAdjustment(double adjustment) {
    // Clamping would let NaN through. Infinities also become 0 here, not the limit.
    if (!std::isfinite(adjustment)) {
        return 0;
    }
    return std::clamp(adjustment, -maxLayoutYAdjustment, maxLayoutYAdjustment);
}

quint32 LiveWallLayoutPolicy::stablePositionSeed(const QString& text) {
    quint32 hash = 2166136261u;
    // Unsigned multiplication wraps at 32 bits, so a text gives the same seed in every run.
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash & 0x7FFFFFFFu;
}

// The seed depends on the generation alone, so all cards of one generation step from a common
// start. With ax0 at 0.1, indexes 1, 2 and 3 get x values of about 0.10, 0.72 and 0.34, which
// keeps neighbours in the list apart.
QPointF LiveWallLayoutPolicy::anchorFor(int index, int generation) {
    QRandomGenerator anchors(
        stablePositionSeed(QStringLiteral("anchors:") + QString::number(generation)));
    const double ax0 = anchors.generateDouble();
    const double ay0 = anchors.generateDouble();
    const int k = std::max(index - 1, 0);
    return QPointF(fraction(ax0 + anchorStepX * k), fraction(ay0 + anchorStepY * k));
}

QRectF LiveWallLayoutPolicy::rectFromNormalized(QPointF position, QSizeF card, QSizeF wall) {
    const double x = clamp01(position.x());
    const double y = clamp01(position.y());
    // With a wall 1920 wide and a card 220 wide, x = 0.5 puts the left edge at 850. A card larger
    // than the wall starts at 0 on that axis.
    return QRectF(x * std::max(wall.width() - card.width(), 0.0),
                  y * std::max(wall.height() - card.height(), 0.0), card.width(), card.height());
}

double LiveWallLayoutPolicy::intersectionArea(const QRectF& a, const QRectF& b) {
    const double width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double height = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    // Both sides are tested because two negative ones, from rectangles apart on both axes, would
    // multiply to a positive area.
    return width > 0 && height > 0 ? width * height : 0;
}

double LiveWallLayoutPolicy::candidateScore(const QRectF& candidate, const QRectF& heroZone,
                                            const QList<QRectF>& placed, QPointF candidatePosition,
                                            QPointF anchor) {
    const double a = std::max(area(candidate), 1.0);
    double score = 0;
    // Covering up to a fifth of the card with the hero zone is free; beyond that the cost grows
    // with the square. For an area of 40000 and a share of 0.5 it is 18 * 40000 * 0.09 = 64800.
    const double heroShare = intersectionArea(candidate, heroZone) / a;
    if (heroShare > 0.2) {
        score += 18 * a * (heroShare - 0.2) * (heroShare - 0.2);
    }
    for (const QRectF& other : placed) {
        const double overlap = intersectionArea(candidate, other);
        if (overlap > 0) {
            const double m = std::max(std::min(a, area(other)), 1.0);
            // Overlap has a small linear cost and a steep one above 34% of the smaller card. With
            // m = 10000 and an overlap of 5000 that is 125 plus 2560.
            score += 0.025 * overlap;
            if (overlap / m > 0.34) {
                score += 10 * m * (overlap / m - 0.34) * (overlap / m - 0.34);
            }
            // Bands are charged in both directions: the candidate's under the other card, and the
            // other card's under the candidate.
            score += 0.2 * (intersectionArea(other, topBand(candidate)) +
                            intersectionArea(other, bottomBand(candidate)));
            score += 0.2 * (intersectionArea(candidate, topBand(other)) +
                            intersectionArea(candidate, bottomBand(other)));
        }
        // Nearly aligned centres cost something even without overlap, which discourages rows and
        // columns. For two cards 200 wide mx is 44, so a dx of 11 adds 0.06 of the candidate's
        // area.
        const double dx = std::abs(candidate.center().x() - other.center().x());
        const double dy = std::abs(candidate.center().y() - other.center().y());
        const double mx = std::max(0.22 * std::min(candidate.width(), other.width()), 10.0);
        const double my = std::max(0.18 * std::min(candidate.height(), other.height()), 10.0);
        if (dx < mx) {
            score += 0.08 * a * (1 - dx / mx);
        }
        if (dy < my) {
            score += 0.08 * a * (1 - dy / my);
        }
    }
    const double distanceX = candidatePosition.x() - anchor.x();
    const double distanceY = candidatePosition.y() - anchor.y();
    // Pulls the card towards its anchor, in normalised units: 0.1 away on one axis costs 0.24 of
    // the area, 0.5 away costs 6 times the area.
    score += 24 * a * (distanceX * distanceX + distanceY * distanceY);
    return score;
}

double LiveWallLayoutPolicy::conflictArea(const LiveWallCardFootprint& footprint,
                                          const QList<LiveWallCardFootprint>& seen,
                                          const QList<QRectF>& keepOuts) {
    double area = 0;
    for (const LiveWallCardFootprint& other : seen) {
        area += LiveWallCardFootprint::textConflict(footprint, other);
    }
    for (const QRectF& keepOut : keepOuts) {
        area += footprint.keepOutConflict(keepOut);
    }
    return area;
}

QList<QPointF> LiveWallLayoutPolicy::roomCandidates(const LiveWallCardGeometry& geometry,
                                                    QSizeF wall,
                                                    const QList<LiveWallCardFootprint>& seen,
                                                    const QList<QRectF>& keepOuts, QPointF anchor) {
    const QSizeF card = geometry.cardSize;
    const double maxLeft = std::max(wall.width() - card.width(), 0.0);
    const double maxTop = std::max(wall.height() - card.height(), 0.0);
    const LiveWallCardFootprint own = LiveWallCardFootprint::of(geometry, QPointF(0, 0));

    // Every pair of one of the card's parts and something it must keep clear of.
    struct Pair {
        QRectF part;
        QRectF obstacle;
    };
    QList<Pair> pairs;
    for (const LiveWallCardFootprint& other : seen) {
        for (const QRectF& text : {own.name, own.message}) {
            for (const QRectF& obstacle : {other.body, other.name, other.message}) {
                pairs.append({text, obstacle});
            }
        }
        for (const QRectF& text : {other.name, other.message}) {
            pairs.append({own.body, text});
        }
    }
    for (const QRectF& keepOut : keepOuts) {
        for (const QRectF& part : {own.body, own.name, own.message}) {
            pairs.append({part, keepOut});
        }
    }
    for (auto pair = pairs.begin(); pair != pairs.end();) {
        pair =
            pair->part.isEmpty() || pair->obstacle.isEmpty() ? pairs.erase(pair) : std::next(pair);
    }

    // Where each pair collides, as the lefts and tops of the card that make it: open intervals.
    struct Block {
        double leftFrom;
        double leftTo;
        double topFrom;
        double topTo;
    };
    QList<Block> blocks;
    blocks.reserve(pairs.size());
    for (const Pair& pair : pairs) {
        const Block block{
            pair.obstacle.left() - pair.part.right(), pair.obstacle.right() - pair.part.left(),
            pair.obstacle.top() - pair.part.bottom(), pair.obstacle.bottom() - pair.part.top()};
        // One that no top on the wall meets never blocks.
        if (block.topTo > 0 && block.topFrom < maxTop) {
            blocks.append(block);
        }
    }

    // A card that fits anywhere can be slid left until it touches something: its left edge is
    // then the wall's, or one of its parts meets an obstacle's right edge. Each such left is
    // tried, with the grid's for good measure.
    QList<double> lefts{0, maxLeft};
    for (int step = 1; step < gridSteps; ++step) {
        lefts.append(maxLeft * step / gridSteps);
    }
    for (const Block& block : blocks) {
        if (block.leftTo >= 0 && block.leftTo <= maxLeft) {
            lefts.append(block.leftTo);
        }
    }
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());

    // At each left, the tops that collide form open intervals; the rest is room, and in each
    // stretch of room the top nearest the anchor's is taken.
    const double anchorTop = anchor.y() * maxTop;
    QList<QPointF> candidates;
    QList<std::pair<double, double>> blocked;
    for (const double left : lefts) {
        blocked.clear();
        for (const Block& block : blocks) {
            if (block.leftFrom < left && left < block.leftTo) {
                blocked.append({block.topFrom, block.topTo});
            }
        }
        std::sort(blocked.begin(), blocked.end());
        double free = 0;
        const auto offer = [&](double from, double to) {
            if (from > to) {
                return;
            }
            const double top = std::clamp(anchorTop, from, to);
            candidates.append(
                QPointF(maxLeft > 0 ? left / maxLeft : 0, maxTop > 0 ? top / maxTop : 0));
        };
        for (const auto& [from, to] : blocked) {
            if (from >= free) {
                offer(free, std::min(from, maxTop));
            }
            free = std::max(free, to);
            if (free > maxTop) {
                break;
            }
        }
        offer(free, maxTop);
    }
    return candidates;
}

std::optional<QPointF> LiveWallLayoutPolicy::rememberedPosition(const QString& path, QSizeF card,
                                                                QSizeF wall,
                                                                const LiveWallLayoutCache& cache) {
    std::optional<QPointF> position = cache.positionFor(path);
    if (!position) {
        return std::nullopt;
    }
    // The card keeps its centre when its size or the wall's size changed.
    if (const std::optional<QPointF> center = cache.centerFor(path)) {
        position = QPointF(clamp01((center->x() * wall.width() - card.width() / 2) /
                                   std::max(wall.width() - card.width(), 1.0)),
                           clamp01((center->y() * wall.height() - card.height() / 2) /
                                   std::max(wall.height() - card.height(), 1.0)));
    }
    return position;
}

LiveWallLayoutPolicy::Placement LiveWallLayoutPolicy::collisionAwarePosition(
    const QString& path, const LiveWallCardGeometry& geometry, QSizeF wall, const QRectF& heroRect,
    QList<QRectF>& placed, QList<LiveWallCardFootprint>& seen, const QList<QRectF>& keepOuts,
    LiveWallLayoutCache& cache) {
    const double width = wall.width();
    const double height = wall.height();
    const QSizeF card = geometry.cardSize;
    const auto footprintAt = [&](QPointF position) {
        return LiveWallCardFootprint::of(geometry,
                                         rectFromNormalized(position, card, wall).topLeft());
    };
    const auto conflictAt = [&](QPointF position) {
        const double conflict = conflictArea(footprintAt(position), seen, keepOuts);
        return conflict > negligibleConflict ? conflict : 0.0;
    };
    const auto take = [&](QPointF position) {
        placed.append(rectFromNormalized(position, card, wall));
        seen.append(footprintAt(position));
    };

    const std::optional<QPointF> remembered = rememberedPosition(path, card, wall, cache);
    if (remembered) {
        if (conflictAt(*remembered) == 0) {
            take(*remembered);
            return {*remembered, false};
        }
    }

    const int generation = cache.generation();
    QRandomGenerator photo(
        stablePositionSeed(path + QStringLiteral(":") + QString::number(generation)));
    // Each new card starts from the next anchor of the sequence, whether it comes with a fresh
    // collage or on its own between two: cards that arrive one by one spread over the wall as a
    // fresh collage does, instead of gathering around one anchor.
    const QPointF anchor = anchorFor(cache.placedCount() + 1, generation);
    const double margin = heroMargin * width / referenceWallWidth;
    const QRectF heroZone = heroRect.adjusted(-margin, -margin, margin, margin);

    // Readable places first, by score; failing them, the one where score and covered text
    // together weigh least. The first of equal ones wins, and a score that is no number never
    // does.
    struct Best {
        std::optional<QPointF> position;
        bool readable = false;
        double weight = 0;
        // `hidden` is how much of the card's body the hero would hide.
        void offer(QPointF candidate, double conflict, double hidden, double score) {
            if (std::isnan(score)) {
                return;
            }
            const bool isReadable = conflict == 0;
            const double candidateWeight =
                isReadable ? score : score + conflictWeight * (conflict + hidden);
            if (!position || (isReadable && !readable) ||
                (isReadable == readable && candidateWeight < weight)) {
                position = candidate;
                readable = isReadable;
                weight = candidateWeight;
            }
        }
    } best;
    const auto consider = [&](QPointF position) {
        best.offer(position, conflictAt(position),
                   intersectionArea(footprintAt(position).body, heroZone),
                   candidateScore(rectFromNormalized(position, card, wall), heroZone, placed,
                                  position, anchor));
    };
    // A remembered card that must move goes straight to the places with room, if there are any.
    for (int candidate = 0; !remembered && candidate < candidateCount; ++candidate) {
        QPointF position = anchor;
        if (candidate > 0) {
            const double r1 = photo.generateDouble();
            const double r2 = photo.generateDouble();
            position = candidate < anchoredCandidates
                           ? QPointF(clamp01(anchor.x() + (r1 - 0.5) * anchorSpread),
                                     clamp01(anchor.y() + (r2 - 0.5) * anchorSpread))
                           : QPointF(r1, r2);
        }
        consider(position);
    }
    if (!best.readable) {
        for (const QPointF& position : roomCandidates(geometry, wall, seen, keepOuts, anchor)) {
            consider(position);
        }
    }

    if (remembered && !best.readable) {
        // No readable place anywhere: the card stays where it landed.
        take(*remembered);
        return {*remembered, false};
    }
    const QPointF chosen = best.position.value_or(QPointF(0.5, 0.5));
    const QRectF rect = rectFromNormalized(chosen, card, wall);
    cache.remember(path, chosen);
    cache.rememberCenter(path, QPointF(rect.center().x() / width, rect.center().y() / height));
    take(chosen);
    return {chosen, remembered.has_value()};
}

} // namespace glimmora
