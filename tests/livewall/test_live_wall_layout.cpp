/*
 * Exercises LiveWallLayout::compute(), which turns photo paths, a wall size and optional frame,
 * keep-out and hero data into placed cards. The first path is index 0, the hero; the other cards'
 * places are written to the cache passed in, which is the state that carries over between calls.
 * Passing the same cache again tests what is remembered, a new one tests a first placement, and
 * relayout() forgets the places and moves on to another generation. Where cards may overlap, the
 * result is judged by verifyReadableWhereThereIsRoom(), which does its own search for a clear
 * place.
 */
#include "live_wall_readable_layout.h"
#include "livewall/live_wall_layout.h"
#include "livewall/live_wall_layout_policy.h"

#include <QGuiApplication>
#include <QTest>

#include <cmath>
#include <limits>

using namespace glimmora;

namespace {

// Numbers count down, newest first: three photos give photo_3, photo_2, photo_1, with photo_3 as
// the hero. Paths must differ, since places are remembered by path, and calls with the same count
// give the same paths, so they can share a cache. The files need not exist.
LiveWallLayoutInput wallOf(int photos, QSizeF size = {1920, 1080}) {
    LiveWallLayoutInput input;
    input.wallSize = size;
    for (int i = 0; i < photos; ++i) {
        input.photoPaths
            << QStringLiteral("C:\\Events\\Gala\\Photos\\photo_%1.jpg").arg(photos - i);
    }
    return input;
}

// Keyed by path, so comparing two results ignores painting order. A path that came twice would
// keep only its last rectangle.
QHash<QString, QRectF> rectsOf(const LiveWallLayout& layout) {
    QHash<QString, QRectF> rects;
    for (const LiveWallPlacedCard& card : layout.cards) {
        rects.insert(card.path, card.rect);
    }
    return rects;
}

// Tests all four numbers, because comparisons with NaN are simply false and a broken rectangle
// could slip through an ordinary bounds check.
bool finite(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

} // namespace

class TestLiveWallLayout : public QObject {
    Q_OBJECT

private slots:
    void heroIsCentredAndPaintedLast() {
        LiveWallLayoutCache cache;
        const LiveWallLayoutInput input = wallOf(12);
        const LiveWallLayout layout = LiveWallLayout::compute(input, cache);
        QCOMPARE(layout.cards.size(), 12);
        // The hero is 456 by 442.7, which puts its top left corner at (732, 318.65) on this wall.
        QCOMPARE(layout.heroRect, QRectF((1920 - 456) / 2.0, (1080 - 442.7) / 2, 456, 442.7));
        QCOMPARE(layout.cards.last().path, input.photoPaths.first());
        QCOMPARE(layout.cards.last().rect, layout.heroRect);
        // Painting starts with the highest index, so newer photos end up above older ones.
        QCOMPARE(layout.cards.first().index, 11);
        // Every card but the hero is remembered.
        QVERIFY(!cache.positionFor(input.photoPaths.first()));
        // Starts at 1: the hero is always centred and needs no remembered place.
        for (int i = 1; i < 12; ++i) {
            QVERIFY(cache.positionFor(input.photoPaths.at(i)));
            QVERIFY(cache.centerFor(input.photoPaths.at(i)));
        }
    }

    void sameInputGivesSamePositions() {
        LiveWallLayoutCache first;
        LiveWallLayoutCache second;
        const LiveWallLayoutInput input = wallOf(35);
        const auto a = rectsOf(LiveWallLayout::compute(input, first));
        // Two empty caches agreeing shows that the places follow from the input and generation
        // alone, not from chance or an earlier run.
        QCOMPARE(rectsOf(LiveWallLayout::compute(input, second)), a);
        // Drawn again from what was remembered.
        QCOMPARE(rectsOf(LiveWallLayout::compute(input, first)), a);

        second.relayout();
        const auto fresh = rectsOf(LiveWallLayout::compute(input, second));
        // It is enough that one card differs. The hero must not, as its place does not depend on
        // the generation.
        QVERIFY(fresh != a);
        QCOMPARE(fresh.value(input.photoPaths.first()), a.value(input.photoPaths.first()));
    }

    void noCardIsCentredOnTheHero_data() {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QSizeF>("wall");
        for (int generation = 0; generation < 4; ++generation) {
            QTest::addRow("1920 generation %d", generation) << generation << QSizeF(1920, 1080);
            QTest::addRow("960 generation %d", generation) << generation << QSizeF(960, 540);
        }
    }
    void noCardIsCentredOnTheHero() {
        QFETCH(int, generation);
        QFETCH(QSizeF, wall);
        LiveWallLayoutCache cache;
        // Each relayout() raises the generation by one, so the row's number picks which set of
        // places is tried.
        for (int i = 0; i < generation; ++i) {
            cache.relayout();
        }
        const LiveWallLayout layout = LiveWallLayout::compute(wallOf(35, wall), cache);
        // Cards may overlap the hero's edges on a full wall, never cover its middle.
        const QPointF heroCentre = layout.heroRect.center();
        for (const LiveWallPlacedCard& card : layout.cards) {
            // The hero is left out, since it contains its own centre.
            if (card.index > 0) {
                QVERIFY2(!card.rect.contains(heroCentre), qPrintable(card.path));
            }
        }
    }

    void textsStayClearWhereThereIsRoom_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("generation");
        for (const int photos : {8, 20, 35}) {
            for (int generation = 0; generation < 3; ++generation) {
                QTest::addRow("%d photos, generation %d", photos, generation)
                    << photos << generation;
            }
        }
    }

    // No card covers another's name or message, the hero's included, or lies under the logo,
    // while the wall has room for it.
    void textsStayClearWhereThereIsRoom() {
        QFETCH(int, photos);
        QFETCH(int, generation);
        LiveWallLayoutCache cache;
        for (int i = 0; i < generation; ++i) {
            cache.relayout();
        }
        LiveWallLayoutInput input = wallOf(photos);
        // A 100 pixel square, 20 pixels from the top and right edges: it covers x from 1800 to
        // 1900 and y from 20 to 120.
        input.keepOuts = {QRectF(1920 - 120, 20, 100, 100)};
        // The check gets the same wall size and keep-outs as the layout; with others it would look
        // for room in the wrong places.
        verifyReadableWhereThereIsRoom(LiveWallLayout::compute(input, cache), input.wallSize,
                                       input.keepOuts);
    }

    // The join code turned on over a card: that card glides to a clear place, the others stay.
    void aCardUnderANewKeepOutMovesAndTheOthersStay() {
        LiveWallLayoutCache cache;
        LiveWallLayoutInput input = wallOf(8);
        const LiveWallLayout before = LiveWallLayout::compute(input, cache);
        // The first card painted, so the one with the highest index. The reference points into
        // `before`, which has to live as long as it is used.
        const LiveWallPlacedCard& covered = before.cards.first();
        QVERIFY(covered.index > 0);
        // Over its message, which no other card may cover.
        const QRectF keepOut = covered.geometry.messageBox.translated(covered.rect.topLeft());
        input.keepOuts = {keepOut};
        // Uses the same cache, because only a remembered place can be kept, or left with a glide.
        const LiveWallLayout after = LiveWallLayout::compute(input, cache);
        verifyReadableWhereThereIsRoom(after, input.wallSize, input.keepOuts);
        const QHash<QString, QRectF> places = rectsOf(before);
        int moved = 0;
        for (const LiveWallPlacedCard& card : after.cards) {
            const bool stayed = card.rect == places.value(card.path);
            moved += stayed ? 0 : 1;
            // The hero is marked as animating its position even when it has not moved; any other
            // card only when its place changed.
            QCOMPARE(card.motion.animatesPosition, !stayed || card.index == 0);
            if (card.path == covered.path) {
                QVERIFY(!stayed);
                QCOMPARE(LiveWallCardFootprint::of(card.geometry, card.rect.topLeft())
                             .keepOutConflict(keepOut),
                         0.0);
            }
        }
        // Making room for the keep-out must not set off a chain of moves among the other cards.
        QCOMPARE(moved, 1);
        // Remembered where it went.
        QCOMPARE(rectsOf(LiveWallLayout::compute(input, cache)), rectsOf(after));
    }

    void nothingIsPlacedOrStoredWithoutAWall_data() {
        QTest::addColumn<QSizeF>("wall");
        QTest::newRow("0 x 0") << QSizeF(0, 0);
        QTest::newRow("no height") << QSizeF(1920, 0);
        QTest::newRow("not finite") << QSizeF(std::numeric_limits<double>::infinity(), 1080);
    }
    void nothingIsPlacedOrStoredWithoutAWall() {
        QFETCH(QSizeF, wall);
        LiveWallLayoutCache cache;
        // Places are remembered relative to the wall, so one worked out against a zero or infinite
        // size would spoil the layouts that follow.
        QVERIFY(LiveWallLayout::compute(wallOf(10, wall), cache).cards.isEmpty());
        QVERIFY(cache.isEmpty());
        // The first real layout is the one a fresh wall would make.
        LiveWallLayoutCache direct;
        // Compared with a cache that never saw the bad size, to show that the failed attempt left
        // no trace.
        QCOMPARE(rectsOf(LiveWallLayout::compute(wallOf(10), cache)),
                 rectsOf(LiveWallLayout::compute(wallOf(10), direct)));
    }

    void aFrameOfUnknownSizePlacesNoCard() {
        LiveWallLayoutCache cache;
        LiveWallLayoutInput input = wallOf(5);
        input.framed = true;
        // Without the canvas size a framed card's shape is not known. Nothing is stored either, so
        // the first layout with a size starts from an empty cache.
        QVERIFY(LiveWallLayout::compute(input, cache).cards.isEmpty());
        QVERIFY(cache.isEmpty());
        input.frameCanvasSize = QSizeF(1920, 1080);
        const LiveWallLayout layout = LiveWallLayout::compute(input, cache);
        QCOMPARE(layout.cards.size(), 5);
        // The canvas is 16:9, about 1.78 times as wide as high, yet the hero is only 1.2 times as
        // wide: 456 high and 547.2 wide.
        QCOMPARE(layout.heroRect.size(), QSizeF(547.2, 456.0));
    }

    void aResizeKeepsEveryCardsCentre() {
        LiveWallLayoutCache cache;
        const auto before = LiveWallLayout::compute(wallOf(8), cache);
        // Same paths and same cache on a wall half as wide and high, so a card centred at (600,
        // 400) should now be centred at (300, 200).
        const auto after = LiveWallLayout::compute(wallOf(8, {960, 540}), cache);
        int inside = 0;
        for (const LiveWallPlacedCard& card : after.cards) {
            if (card.index == 0) {
                continue;
            }
            const QRectF old = rectsOf(before).value(card.path);
            // Unless a clamp at the wall's edge moved it.
            const QPointF expected(old.center().x() / 2, old.center().y() / 2);
            const QRectF& now = card.rect;
            // A card touching an edge may have been pushed back onto the wall, which shifts its
            // centre, so only cards strictly inside are compared.
            if (now.left() > 0 && now.top() > 0 && now.right() < 960 && now.bottom() < 540) {
                QCOMPARE(now.center(), expected);
                ++inside;
            }
        }
        // Guards against passing without a comparison, should every card touch an edge.
        QVERIFY(inside > 0);
    }

    void aCardLeavingIndex20ShrinksAboutItsCentre() {
        LiveWallLayoutCache cache;
        LiveWallLayoutInput input = wallOf(21);
        // The last of 21 photos is at index 20; the path put in front below moves it to 21, where
        // cards are smaller.
        const QString path = input.photoPaths.last();
        const QRectF before = rectsOf(LiveWallLayout::compute(input, cache)).value(path);
        input.photoPaths.prepend(QStringLiteral("C:\\Events\\Gala\\Photos\\newest.jpg"));
        // The size step from 205 to 143, applied to width and height alike, so the card becomes
        // about 0.7 times as large.
        const QSizeF smaller = before.size() * 143 / 205;
        // Read before the next compute(), which may store another place for this path.
        const std::optional<QPointF> kept =
            LiveWallLayoutPolicy::rememberedPosition(path, smaller, input.wallSize, cache);
        QVERIFY(kept);
        const QRectF restored =
            LiveWallLayoutPolicy::rectFromNormalized(*kept, smaller, input.wallSize);
        // The centre stays while the corner moves: a card going from 205 to 143 wide has its left
        // edge shifted 31 pixels to the right.
        QCOMPARE(restored.center(), before.center());

        // There it stays, unless it would cover a text there and the wall has room elsewhere.
        const LiveWallLayout after = LiveWallLayout::compute(input, cache);
        for (const LiveWallPlacedCard& card : after.cards) {
            if (card.path == path) {
                QCOMPARE(card.rect.size(), smaller);
                // It glides only when it had to leave the restored place; shrinking where it is
                // does not count as a move.
                QCOMPARE(card.motion.animatesPosition, card.rect != restored);
            }
        }
        verifyReadableWhereThereIsRoom(after, input.wallSize, input.keepOuts);
    }

    void hugeOrNonFiniteYAdjustmentsStillPlaceEveryCard_data() {
        QTest::addColumn<double>("adjustment");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity();
        // Finite itself, but so near the largest double that scaling it can overflow to infinity.
        QTest::newRow("huge") << 1e308;
    }
    void hugeOrNonFiniteYAdjustmentsStillPlaceEveryCard() {
        QFETCH(double, adjustment);
        LiveWallLayoutCache cache;
        LiveWallLayoutInput input = wallOf(12);
        input.framed = true;
        input.frameCanvasSize = QSizeF(1080, 1080);
        input.nameYAdjustment = adjustment;
        input.messageYAdjustment = adjustment;
        const LiveWallLayout layout = LiveWallLayout::compute(input, cache);
        // A bad adjustment must not make a card vanish, so the count is checked as well as the
        // numbers.
        QCOMPARE(layout.cards.size(), 12);
        for (const LiveWallPlacedCard& card : layout.cards) {
            QVERIFY(finite(card.rect));
        }
        // Remembered centres feed later layouts, so one bad value here would outlast the bad
        // input. The hero is skipped because it has no entry to dereference.
        for (const QString& path : input.photoPaths.mid(1)) {
            const QPointF center = *cache.centerFor(path);
            QVERIFY(std::isfinite(center.x()) && std::isfinite(center.y()));
        }
    }

    void motionsFollowTheHeroChange() {
        LiveWallLayoutCache cache;
        LiveWallLayoutInput input = wallOf(6);
        input.heroPath = input.photoPaths.first();
        input.heroChanged = true;
        // The photo now at index 1 was the hero, so it begins at 285 / 205, about 1.39 times its
        // new size, and shrinks to 1.
        input.sizeRatios.insert(input.photoPaths.at(1), 285.0 / 205.0);
        input.listVersion = 4;
        const LiveWallLayout layout = LiveWallLayout::compute(input, cache);
        const LiveWallPlacedCard& hero = layout.cards.last();
        QCOMPARE(hero.motion.scale, LiveWallCardMotion::Scale::Entrance);
        QVERIFY(hero.motion.animatesPosition);
        // The key joins the path and the list version, so the same photo entering with a later
        // list gets a different key.
        QCOMPARE(hero.motion.scaleKey, input.photoPaths.first() + QStringLiteral("#4"));
        // Next to last in painting order is index 1, directly beneath the hero.
        const LiveWallPlacedCard& previous = layout.cards.at(layout.cards.size() - 2);
        QCOMPARE(previous.index, 1);
        QCOMPARE(previous.motion.scale, LiveWallCardMotion::Scale::Shrink);
        QCOMPARE(previous.motion.scaleFrom, 285.0 / 205.0);
        // It sets off from the hero's corner, the place it held until this list.
        QCOMPARE(previous.motion.moveFrom, layout.heroRect.topLeft());
        // Six cards without the hero and the previous one leave indexes 5 to 2, which did not
        // change size and appear where they are placed.
        for (const LiveWallPlacedCard& card : layout.cards.first(4)) {
            QVERIFY(!card.motion.animatesPosition);
            QCOMPARE(card.motion.scale, LiveWallCardMotion::Scale::None);
        }

        // After a relayout nothing but the hero moves with animation.
        cache.relayout();
        // The hero change and the ratios describe a list change that has been shown; left in, they
        // would ask for its animations again.
        input.heroChanged = false;
        input.sizeRatios.clear();
        const LiveWallLayout relaid = LiveWallLayout::compute(input, cache);
        for (const LiveWallPlacedCard& card : relaid.cards) {
            // Unlike a card that a keep-out pushes away, these have no remembered place to glide
            // from, since relayout() emptied the cache.
            QCOMPARE(card.motion.animatesPosition, card.index == 0);
        }
    }
};

QTEST_MAIN(TestLiveWallLayout)
#include "test_live_wall_layout.moc"
