/*
 * Checks the arithmetic that sizes, places, cuts and animates photo cards, using plain numbers and
 * no window. A slot ending in _data fills a table, and Qt Test then runs the slot of the same name
 * once per row. Expected sizes are worked out from the wall width, so a changed proportion in the
 * layout code fails a row here. The tests share no state and do not depend on their order.
 */
#include "livewall/live_wall_card_geometry.h"
#include "livewall/live_wall_card_motion.h"
#include "livewall/live_wall_layout_policy.h"
#include "livewall/live_wall_photo_shape.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace glimmora;

class TestLiveWallLayoutPolicy : public QObject {
    Q_OBJECT

private slots:
    // Extents scale linearly with the wall: 285 at 1920 becomes 142.5 at 960. Indexes 20 and 21
    // sit on either side of the step from 205 to 143, so moving that boundary by one fails a row.
    void photoSizesFollowTheWallWidth_data() {
        QTest::addColumn<double>("wallWidth");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("extent");
        QTest::newRow("1920 hero") << 1920.0 << 0 << 285.0;
        QTest::newRow("1920 first") << 1920.0 << 1 << 205.0;
        QTest::newRow("1920 twentieth") << 1920.0 << 20 << 205.0;
        QTest::newRow("1920 twenty-first") << 1920.0 << 21 << 143.0;
        QTest::newRow("1920 last") << 1920.0 << 34 << 143.0;
        QTest::newRow("960 hero") << 960.0 << 0 << 142.5;
        QTest::newRow("960 first") << 960.0 << 1 << 102.5;
        QTest::newRow("960 last") << 960.0 << 34 << 71.5;
    }
    void photoSizesFollowTheWallWidth() {
        QFETCH(double, wallWidth);
        QFETCH(int, index);
        QFETCH(double, extent);
        QCOMPARE(LiveWallLayoutPolicy::photoExtent(index, wallWidth), extent);
    }

    // Text is laid out in units of extent / 150. The hero at 1920 has a unit of 1.9, so its 240
    // unit wide text box gives 456, and without a frame the height is 285 + 83 * 1.9 = 442.7.
    void cardSizes_data() {
        QTest::addColumn<double>("wallWidth");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSizeF>("frame");
        // A frame is scaled by extent / 1000 with the photo centred on it: 1080 becomes 307.8, the
        // photo ends at 11.4 + 285 = 296.4, and 84 units of text below it end at 456. The card
        // reaches to the lower of frame and text, so a frame of 2400, scaled to 684, wins over
        // text ending at 644.1.
        QTest::addColumn<QSizeF>("card");
        // A default QSizeF is -1 by -1 and therefore empty, which cardSizes() turns into no frame.
        const QSizeF none;
        QTest::newRow("frameless hero 1920") << 1920.0 << 0 << none << QSizeF(456, 442.7);
        QTest::newRow("frameless hero 960") << 960.0 << 0 << none << QSizeF(228, 221.35);
        QTest::newRow("frameless first 1920")
            << 1920.0 << 1 << none << QSizeF(328, 205 + 83 * 205 / 150.0);
        QTest::newRow("frameless last 960")
            << 960.0 << 34 << none << QSizeF(114.4, 71.5 + 83 * 71.5 / 150);
        // Wider than the text box; the message reaches below the frame.
        QTest::newRow("wide frame hero 1920")
            << 1920.0 << 0 << QSizeF(1920, 1080) << QSizeF(547.2, 456.0);
        // A tall frame: the frame is the card.
        QTest::newRow("tall frame hero 1920")
            << 1920.0 << 0 << QSizeF(1000, 2400) << QSizeF(456, 684);
        // The photo reaches above a frame smaller than the reference square.
        QTest::newRow("small frame first 960")
            << 960.0 << 1 << QSizeF(500, 500)
            << QSizeF(164, (51.25 - 102.5) / 2 + 102.5 + (3 + 24 + 3 + 54) * 102.5 / 150);
    }
    void cardSizes() {
        QFETCH(double, wallWidth);
        QFETCH(int, index);
        QFETCH(QSizeF, frame);
        QFETCH(QSizeF, card);
        const auto geometry = LiveWallCardGeometry::forIndex(
            index, wallWidth, frame.isEmpty() ? std::nullopt : std::optional<QSizeF>(frame), 0, 0);
        QCOMPARE(geometry.cardSize.width(), card.width());
        QCOMPARE(geometry.cardSize.height(), card.height());
    }

    // Adjustments use the same unit as the texts: at 1.9, an adjustment of 10 moves the name down
    // by 19 and -5 moves the message up by 9.5.
    void yAdjustmentsMoveTextsWithinTheCard() {
        const auto plain = LiveWallCardGeometry::forIndex(0, 1920, std::nullopt, 0, 0);
        const auto moved = LiveWallCardGeometry::forIndex(0, 1920, std::nullopt, 10, -5);
        // A frameless card keeps its size; only where the texts go changes.
        QCOMPARE(moved.cardSize, plain.cardSize);
        QCOMPARE(moved.nameBox.top(), plain.nameBox.top() + 10 * 1.9);
        QCOMPARE(moved.messageBox.top(), plain.messageBox.top() - 5 * 1.9);
        QCOMPARE(plain.messageBox.top(), 285 + (3 + 24 + 2) * 1.9);

        // A framed card grows with a name moved far down.
        const auto framed = LiveWallCardGeometry::forIndex(0, 1920, QSizeF(1000, 1000), 100, 0);
        // The frame is 285 high and the message ends at 285 + 84 * 1.9 = 444.6, so the bottom of
        // the moved name, at 526.3, sets the height.
        QCOMPARE(framed.cardSize.height(), 285 + (3 + 100 + 24) * 1.9);
    }

    // A value that is not finite becomes 0 instead of going to the limit, while a finite one is
    // held between -limit and limit. Clamping by comparison alone could let NaN through, because
    // ordered comparisons with NaN are false.
    void yAdjustmentIsClampedForLayout_data() {
        QTest::addColumn<double>("adjustment");
        QTest::addColumn<double>("used");
        const double limit = LiveWallLayoutPolicy::maxLayoutYAdjustment;
        QTest::newRow("ordinary") << -3.5 << -3.5;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("huge") << 1e300 << limit;
        QTest::newRow("huge negative") << -1e300 << -limit;
    }
    void yAdjustmentIsClampedForLayout() {
        QFETCH(double, adjustment);
        QFETCH(double, used);
        QCOMPARE(LiveWallLayoutPolicy::layoutYAdjustment(adjustment), used);
        const auto card =
            LiveWallCardGeometry::forIndex(1, 1920, QSizeF(1200, 1200), adjustment, adjustment);
        QVERIFY(std::isfinite(card.cardSize.height()));
        QVERIFY(std::isfinite(card.nameBox.top()) && std::isfinite(card.messageBox.top()));
    }

    void stableSeeds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("abc") << "abc" << 440920331u;
        QTest::newRow("empty") << "" << 18652613u;
        QTest::newRow("first anchors") << "anchors:0" << 1305292775u;
    }
    void stableSeeds() {
        QFETCH(QString, text);
        QFETCH(quint32, seed);
        QCOMPARE(LiveWallLayoutPolicy::stablePositionSeed(text), seed);
    }

    // The expected value is one FNV-1a step: XOR the unit into the start value, multiply, then
    // clear the top bit. The operands must stay unsigned, since the product is meant to wrap at 32
    // bits.
    void seedsAreOverUtf16UnitsAndKeep31Bits() {
        // One code unit 0xE9, not its two UTF-8 bytes.
        const quint32 expected = ((2166136261u ^ 0xE9u) * 16777619u) & 0x7FFFFFFFu;
        QCOMPARE(LiveWallLayoutPolicy::stablePositionSeed(QStringLiteral("é")), expected);
        for (const QString& text : {QStringLiteral("C:\\Photos\\a.jpg:0"), QStringLiteral("😀")}) {
            QVERIFY(LiveWallLayoutPolicy::stablePositionSeed(text) <= 0x7FFFFFFFu);
        }
    }

    // Anchors advance by a fixed step and wrap at 1: the third lies two steps past the first on
    // each axis. A first argument of 0 gives the same anchor as 1, and a different second argument
    // moves the start.
    void anchorsSpreadAlongTheSequence() {
        const QPointF first = LiveWallLayoutPolicy::anchorFor(1, 0);
        QCOMPARE(LiveWallLayoutPolicy::anchorFor(0, 0), first);
        const QPointF third = LiveWallLayoutPolicy::anchorFor(3, 0);
        QCOMPARE(third.x(), std::fmod(first.x() + 2 * 0.6180339887498949, 1.0));
        QCOMPARE(third.y(), std::fmod(first.y() + 2 * 0.7548776662466927, 1.0));
        QVERIFY(LiveWallLayoutPolicy::anchorFor(1, 1) != first);
    }

    void rectanglesAndOverlaps() {
        const QSizeF wall(1000, 500);
        // A y of 2 is out of range and ends where the card still fits, at 500 - 100 = 400. The x
        // of 0.5 leaves 400 free on both sides.
        QCOMPARE(LiveWallLayoutPolicy::rectFromNormalized({0.5, 2}, {200, 100}, wall),
                 QRectF(400, 400, 200, 100));
        // A card wider than the wall stays at its left edge.
        QCOMPARE(LiveWallLayoutPolicy::rectFromNormalized({0.7, -1}, {1200, 100}, wall),
                 QRectF(0, 0, 1200, 100));
        QCOMPARE(LiveWallLayoutPolicy::intersectionArea({0, 0, 10, 10}, {5, 5, 10, 10}), 25.0);
        QCOMPARE(LiveWallLayoutPolicy::intersectionArea({0, 0, 10, 10}, {10, 0, 10, 10}), 0.0);
        // Both overlaps are -10 here, so multiplying them without first cutting each at 0 would
        // give 100 for cards that do not meet.
        QCOMPARE(LiveWallLayoutPolicy::intersectionArea({0, 0, 10, 10}, {20, 20, 1, 1}), 0.0);
    }

    // Names match after trimming and without regard to case, and an unknown one gets the corners
    // of a square. The rounded rectangle's radius follows the extent: 0.12 * 205 = 24.6.
    void photoShapes_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("radius");
        using Kind = LiveWallPhotoShape::Kind;
        QTest::newRow("circle") << " CIRCLE "
                                << "" << int(Kind::Ellipse) << 0.0;
        QTest::newRow("diamond") << "Diamond"
                                 << "" << int(Kind::Diamond) << 0.0;
        QTest::newRow("heart") << "heart"
                               << "" << int(Kind::Heart) << 0.0;
        QTest::newRow("rounded rectangle") << "Rounded Rectangle"
                                           << "" << int(Kind::RoundedCorners) << 0.12 * 205;
        QTest::newRow("rectangle") << "Rectangle"
                                   << "" << int(Kind::RoundedCorners) << 4.0;
        QTest::newRow("square") << "Square"
                                << "" << int(Kind::RoundedCorners) << 10.0;
        QTest::newRow("unknown") << "Star"
                                 << "" << int(Kind::RoundedCorners) << 10.0;
        QTest::newRow("custom shape without mask") << "Custom Shape"
                                                   << "" << int(Kind::Uncut) << 0.0;
        QTest::newRow("custom with mask") << "custom"
                                          << "m.png" << int(Kind::CustomMask) << 0.0;
    }
    void photoShapes() {
        QFETCH(QString, shape);
        QFETCH(QString, mask);
        QFETCH(int, kind);
        QFETCH(double, radius);
        const auto photoShape = LiveWallPhotoShape::forShape(
            liveWallPhotoShape(shape), 205,
            mask.isEmpty() ? std::nullopt : std::optional<QString>(mask));
        QCOMPARE(int(photoShape.kind), kind);
        QCOMPARE(photoShape.cornerRadius, radius);
        QCOMPARE(photoShape.maskPath, mask);
        // An empty outline fails here too, because QRectF::contains returns false for a null
        // rectangle.
        QVERIFY(QRectF(0, 0, 205, 205).contains(photoShape.outline({205, 205}).boundingRect()));
    }

    void animationTiming() {
        QCOMPARE(LiveWallCardMotion::durationMs, 750);
        QCOMPARE(LiveWallCardMotion::curve().type(), QEasingCurve::InOutCubic);
        // InOutCubic is 4 * t^3 in its first half: 4 * 0.015625 = 0.0625.
        QCOMPARE(LiveWallCardMotion::eased(0.25), 0.0625);
        QCOMPARE(LiveWallCardMotion::eased(0.5), 0.5);

        LiveWallCardMotion entrance;
        entrance.scale = LiveWallCardMotion::Scale::Entrance;
        QCOMPARE(entrance.scaleAt(0), 0.9);
        QCOMPARE(entrance.opacityAt(0), 0.0);
        QCOMPARE(entrance.opacityAt(0.5), 0.5);
        QCOMPARE(entrance.scaleAt(1), 1.0);
        QCOMPARE(entrance.opacityAt(1), 1.0);
        QCOMPARE(entrance.scaleOrigin({100, 50}), QPointF(50, 25));

        LiveWallCardMotion shrink;
        shrink.scale = LiveWallCardMotion::Scale::Shrink;
        // Starting at 285 / 205, about 1.39, draws a photo of extent 205 at the hero's 285, so the
        // change of size begins without a jump.
        shrink.scaleFrom = 285.0 / 205.0;
        shrink.animatesPosition = true;
        shrink.moveFrom = QPointF(700, 300);
        QCOMPARE(shrink.scaleAt(0), 285.0 / 205.0);
        QCOMPARE(shrink.scaleAt(1), 1.0);
        QCOMPARE(shrink.opacityAt(0), 1.0);
        // Scaling about the top-left corner keeps that corner at the place positionAt() gives
        // while the card shrinks.
        QCOMPARE(shrink.scaleOrigin({100, 50}), QPointF(0, 0));
        QCOMPARE(shrink.positionAt(0, {100, 100}), QPointF(700, 300));
        QCOMPARE(shrink.positionAt(0.5, {100, 100}), QPointF(400, 200));
        QCOMPARE(shrink.positionAt(1, {100, 100}), QPointF(100, 100));
    }
};

QTEST_GUILESS_MAIN(TestLiveWallLayoutPolicy)
#include "test_live_wall_layout_policy.moc"
