#pragma once

#include "livewall/live_wall_card_footprint.h"
#include "livewall/live_wall_layout.h"
#include "livewall/live_wall_layout_policy.h"

#include <QFileInfo>
#include <QTest>

// Whether a collage keeps every text readable where it can: a card may cover a name or a
// message, its own may be covered, or it may lie under a keep-out, only when no place on the
// wall (tried every few pixels, independently of the layout's own search) would have kept clear
// of the hero, the keep-outs and the cards painted before it.
inline void verifyReadableWhereThereIsRoom(const glimmora::LiveWallLayout& layout, QSizeF wall,
                                           const QList<QRectF>& keepOuts) {
    using namespace glimmora;
    constexpr double step = 4;
    QList<LiveWallCardFootprint> seen;
    for (const LiveWallPlacedCard& card : layout.cards) {
        if (card.index == 0) {
            seen.prepend(LiveWallCardFootprint::of(card.geometry, card.rect.topLeft()));
        }
    }
    QVERIFY(!seen.isEmpty());
    for (const LiveWallPlacedCard& card : layout.cards) {
        if (card.index == 0) {
            continue;
        }
        const auto footprint = LiveWallCardFootprint::of(card.geometry, card.rect.topLeft());
        const double conflict = LiveWallLayoutPolicy::conflictArea(footprint, seen, keepOuts);
        if (conflict > LiveWallLayoutPolicy::negligibleConflict) {
            const double maxLeft = std::max(wall.width() - card.rect.width(), 0.0);
            const double maxTop = std::max(wall.height() - card.rect.height(), 0.0);
            for (double left = 0; left <= maxLeft; left += step) {
                for (double top = 0; top <= maxTop; top += step) {
                    const double elsewhere = LiveWallLayoutPolicy::conflictArea(
                        LiveWallCardFootprint::of(card.geometry, QPointF(left, top)), seen,
                        keepOuts);
                    QVERIFY2(elsewhere > LiveWallLayoutPolicy::negligibleConflict,
                             qPrintable(QStringLiteral("%1 (index %2) covers %3 px² of text or "
                                                       "keep-out, though %4,%5 was clear")
                                            .arg(QFileInfo(card.path).fileName())
                                            .arg(card.index)
                                            .arg(conflict)
                                            .arg(left)
                                            .arg(top)));
                }
            }
        }
        seen.append(footprint);
    }
}
