/*
 * Picks the place of each non-hero card, repeatably for the same inputs. collisionAwarePosition
 * returns a remembered place or scores seeded candidates with candidateScore and keeps the lowest.
 * Each search weighs the cards already in `placed` and adds its own, so the order of calls affects
 * the result. Positions are shares of the free space, which rectFromNormalized turns into wall
 * coordinates.
 */
#include "livewall/live_wall_layout_policy.h"

#include <QRandomGenerator>

#include <cmath>

namespace glimmora {

namespace {

constexpr double referenceWallWidth = 1920;
constexpr double heroMargin = 18;
constexpr double anchorStepX = 0.6180339887498949;
constexpr double anchorStepY = 0.7548776662466927;
constexpr double anchorSpread = 0.46;
constexpr int anchoredCandidates = 180;
// Share of a card's height, at the top and again at the bottom, that costs extra when covered: 56
// at each end of a card 200 high.
constexpr double captionBandShare = 0.28;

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

QPointF LiveWallLayoutPolicy::collisionAwarePosition(const QString& path, int index, QSizeF card,
                                                     QSizeF wall, const QRectF& heroRect,
                                                     QList<QRectF>& placed,
                                                     LiveWallLayoutCache& cache) {
    const double width = wall.width();
    const double height = wall.height();
    if (std::optional<QPointF> position = cache.positionFor(path)) {
        // The card keeps its centre when its size or the wall's size changed.
        if (const std::optional<QPointF> center = cache.centerFor(path)) {
            // Converts the centre back to a share of the free space. A centre of 0.25 on a wall
            // 1000 wide gives a 200 wide card 150 / 800 = 0.1875, so its left edge is 150 and its
            // centre stays at 250. Near an edge the clamp moves the card inwards. The cache is not
            // rewritten, so repeated resizes do not add up to a drift.
            position = QPointF(clamp01((center->x() * width - card.width() / 2) /
                                       std::max(width - card.width(), 1.0)),
                               clamp01((center->y() * height - card.height() / 2) /
                                       std::max(height - card.height(), 1.0)));
        }
        // Remembered cards are not scored again, but they must join `placed` so that later
        // searches avoid them.
        placed.append(rectFromNormalized(*position, card, wall));
        return *position;
    }

    const int generation = cache.generation();
    // This seed follows the photo, whereas the anchor follows its index in the list.
    QRandomGenerator photo(
        stablePositionSeed(path + QStringLiteral(":") + QString::number(generation)));
    const QPointF anchor = anchorFor(index, generation);
    const double margin = heroMargin * width / referenceWallWidth;
    const QRectF heroZone = heroRect.adjusted(-margin, -margin, margin, margin);

    std::optional<QPointF> winner;
    double best = 0;
    for (int candidate = 0; candidate < candidateCount; ++candidate) {
        // Candidate 0 is the anchor itself, 1 to 179 lie within 0.23 of it on each axis, and 180
        // to 239 may fall anywhere on the wall.
        QPointF position = anchor;
        if (candidate > 0) {
            // Two separate statements fix the order of the draws; as arguments of one call their
            // order would be unspecified.
            const double r1 = photo.generateDouble();
            const double r2 = photo.generateDouble();
            position = candidate < anchoredCandidates
                           ? QPointF(clamp01(anchor.x() + (r1 - 0.5) * anchorSpread),
                                     clamp01(anchor.y() + (r2 - 0.5) * anchorSpread))
                           : QPointF(r1, r2);
        }
        const double score = candidateScore(rectFromNormalized(position, card, wall), heroZone,
                                            placed, position, anchor);
        // The first of equal scores wins; a score that is no number never does.
        if (!std::isnan(score) && (!winner || score < best)) {
            winner = position;
            best = score;
        }
    }
    // The middle of the wall is used when every score was NaN.
    const QPointF chosen = winner.value_or(QPointF(0.5, 0.5));
    const QRectF rect = rectFromNormalized(chosen, card, wall);
    // Position and centre are stored together, since a later call needs the centre to hold the
    // card in place when sizes change.
    cache.remember(path, chosen);
    cache.rememberCenter(path, QPointF(rect.center().x() / width, rect.center().y() / height));
    placed.append(rect);
    return chosen;
}

} // namespace glimmora
