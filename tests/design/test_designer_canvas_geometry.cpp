/*
 * Checks DesignerCanvasGeometry::compute, which turns a frame's size and the length the reference
 * square is shown at into one scale, and from it the canvas, photo square and text positions. Each
 * row states every result, so a change to one step shows up in the values that depend on it.
 */
#include "design/designer_canvas_geometry.h"

#include <QTest>

using namespace glimmora;

class TestDesignerCanvasGeometry : public QObject {
    Q_OBJECT

private slots:
    void layout_data() {
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("nameAdjustment");
        QTest::addColumn<double>("messageAdjustment");
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QRectF>("photo");
        QTest::addColumn<double>("boxLeft");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("nameTop");
        QTest::addColumn<double>("messageTop");

        // The scale is 150 / 1000 = 0.15, so the canvas is 1920 × 0.15 = 288 by 162. The photo is
        // centred at (288 - 150) / 2 = 69 and (162 - 150) / 2 = 6 and ends at 156; the texts start
        // 3 and 30 below that.
        QTest::newRow("wide frame in the preview")
            << QSizeF(1920, 1080) << 150.0 << 0.0 << 0.0 << QSizeF(288, 162)
            << QRectF(69, 6, 150, 150) << 24.0 << 240.0 << 159.0 << 186.0;
        // The photo fills the canvas, so both texts start below it.
        QTest::newRow("square frame")
            << QSizeF(1000, 1000) << 150.0 << 0.0 << 0.0 << QSizeF(150, 150)
            << QRectF(0, 0, 150, 150) << -45.0 << 240.0 << 153.0 << 180.0;
        // The canvas is smaller than the photo, so the photo's origin is negative: (120 - 150) / 2
        // = -15. It ends at 120, below the canvas's 90, and the texts follow the photo's edge.
        QTest::newRow("frame smaller than the square")
            << QSizeF(800, 600) << 150.0 << 0.0 << 0.0 << QSizeF(120, 90)
            << QRectF(-15, -30, 150, 150) << -60.0 << 240.0 << 123.0 << 150.0;
        QTest::newRow("adjustments put both tops on the photo's bottom")
            << QSizeF(1000, 1000) << 150.0 << -3.0 << -30.0 << QSizeF(150, 150)
            << QRectF(0, 0, 150, 150) << -45.0 << 240.0 << 150.0 << 150.0;
        // At twice the preview size every length doubles, adjustments included.
        QTest::newRow("twice the preview size")
            << QSizeF(1920, 1080) << 300.0 << 2.0 << -1.0 << QSizeF(576, 324)
            << QRectF(138, 12, 300, 300) << 48.0 << 480.0 << 322.0 << 370.0;
        QTest::newRow("reference scale")
            << QSizeF(1920, 1080) << 1000.0 << 0.0 << 0.0 << QSizeF(1920, 1080)
            << QRectF(460, 40, 1000, 1000) << 160.0 << 1600.0 << 1060.0 << 1240.0;
    }

    void layout() {
        QFETCH(QSizeF, frame);
        QFETCH(double, extent);
        QFETCH(double, nameAdjustment);
        QFETCH(double, messageAdjustment);
        QFETCH(QSizeF, canvas);
        QFETCH(QRectF, photo);
        QFETCH(double, boxLeft);
        QFETCH(double, boxWidth);
        QFETCH(double, nameTop);
        QFETCH(double, messageTop);

        // Adjustments are passed in preview units and scaled inside: in the row at twice the
        // preview size, 2 moves the name by 4, giving 312 + 6 + 4 = 322.
        const auto geometry = DesignerCanvasGeometry::compute(frame, QSizeF(1000, 1000), extent,
                                                              nameAdjustment, messageAdjustment);
        QCOMPARE(geometry.uniformScale, extent / 1000);
        QCOMPARE(QSizeF(geometry.canvasWidth, geometry.canvasHeight), canvas);
        QCOMPARE(geometry.photoRect(), photo);
        QCOMPARE(geometry.text.boxLeft, boxLeft);
        QCOMPARE(geometry.text.boxWidth, boxWidth);
        QCOMPARE(geometry.text.nameTop, nameTop);
        QCOMPARE(geometry.text.messageTop, messageTop);
    }

    void emptyReferenceGivesNothing() {
        const auto geometry =
            DesignerCanvasGeometry::compute(QSizeF(1920, 1080), QSizeF(0, 0), 150, 0, 0);
        // An empty reference leaves nothing to divide by, so the scale must be 0 and the canvas
        // empty, not infinite.
        QCOMPARE(geometry.uniformScale, 0.0);
        QCOMPARE(geometry.canvasRect(), QRectF());
    }
};

QTEST_GUILESS_MAIN(TestDesignerCanvasGeometry)
#include "test_designer_canvas_geometry.moc"
