/*
 * Checks how a photo, a name and a message are stacked and centred inside a 400 x 300 area. Each
 * data row gives text widths, adjustments and a scale, which input() turns into the argument of
 * PreviewPhotoTextGeometry::compute, together with the three rectangles and the content size that
 * must come back. The expected values are literals, so a changed gap or height shows up as a
 * shifted rectangle.
 */
#include "design/preview_photo_text_geometry.h"

#include <QTest>

using namespace glimmora;

namespace {

// Heights and the photo extent are scaled here, but widths and adjustments are passed on as given.
// compute scales the gaps and adjustments itself, so scaling an adjustment here would count it
// twice.
PreviewPhotoTextGeometry::Input input(double nameWidth, double messageWidth,
                                      double nameAdjustment = 0, double messageAdjustment = 0,
                                      double scale = 1) {
    PreviewPhotoTextGeometry::Input in;
    in.photoExtent = 150 * scale;
    in.scale = scale;
    in.nameSize = QSizeF(nameWidth, 24 * scale);
    in.messageSize = QSizeF(messageWidth, 17 * scale);
    in.nameYAdjustment = nameAdjustment;
    in.messageYAdjustment = messageAdjustment;
    return in;
}

} // namespace

class TestPreviewPhotoTextGeometry : public QObject {
    Q_OBJECT

private slots:
    void stack_data() {
        QTest::addColumn<double>("nameWidth");
        QTest::addColumn<double>("messageWidth");
        QTest::addColumn<double>("nameAdjustment");
        QTest::addColumn<double>("messageAdjustment");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("photo");
        QTest::addColumn<QRectF>("name");
        QTest::addColumn<QRectF>("message");
        QTest::addColumn<QSizeF>("content");

        // Area 400 x 300; stack 150 + 3 + 24 + 2 + 17 = 196 high, so it starts at 52.
        QTest::newRow("texts narrower than the photo")
            << 100.0 << 80.0 << 0.0 << 0.0 << 1.0 << QRectF(125, 52, 150, 150)
            << QRectF(150, 205, 100, 24) << QRectF(160, 231, 80, 17) << QSizeF(150, 196);
        // Each part is centred by itself: the message starts at (400 - 260) / 2 = 70 while the
        // photo stays at 125.
        QTest::newRow("a wide message widens the stack")
            << 100.0 << 260.0 << 0.0 << 0.0 << 1.0 << QRectF(125, 52, 150, 150)
            << QRectF(150, 205, 100, 24) << QRectF(70, 231, 260, 17) << QSizeF(260, 196);
        QTest::newRow("texts wider than the area are held to it")
            << 500.0 << 900.0 << 0.0 << 0.0 << 1.0 << QRectF(125, 52, 150, 150)
            << QRectF(0, 205, 400, 24) << QRectF(0, 231, 400, 17) << QSizeF(400, 196);
        // Moving the name does not move the message.
        QTest::newRow("adjustments move only their own text")
            << 100.0 << 80.0 << -3.0 << 10.0 << 1.0 << QRectF(125, 52, 150, 150)
            << QRectF(150, 202, 100, 24) << QRectF(160, 241, 80, 17) << QSizeF(150, 196);
        // The stack is 75 + 1.5 + 12 + 1 + 8.5 = 98 high and starts at (300 - 98) / 2 = 101. The
        // name would sit at 177.5, and its adjustment of 1 adds 0.5. The unscaled name width of
        // 100 now exceeds the photo's 75, so it sets the content width.
        QTest::newRow("scale counts gaps and adjustments")
            << 100.0 << 80.0 << 1.0 << 0.0 << 0.5 << QRectF(162.5, 101, 75, 75)
            << QRectF(150, 178, 100, 12) << QRectF(160, 190.5, 80, 8.5) << QSizeF(100, 98);
    }

    void stack() {
        QFETCH(double, nameWidth);
        QFETCH(double, messageWidth);
        QFETCH(double, nameAdjustment);
        QFETCH(double, messageAdjustment);
        QFETCH(double, scale);
        QFETCH(QRectF, photo);
        QFETCH(QRectF, name);
        QFETCH(QRectF, message);
        QFETCH(QSizeF, content);

        const auto geometry = PreviewPhotoTextGeometry::compute(
            input(nameWidth, messageWidth, nameAdjustment, messageAdjustment, scale),
            QRectF(0, 0, 400, 300));
        QCOMPARE(geometry.photo, photo);
        QCOMPARE(geometry.name, name);
        QCOMPARE(geometry.message, message);
        QCOMPARE(geometry.content, content);
    }
};

QTEST_GUILESS_MAIN(TestPreviewPhotoTextGeometry)
#include "test_preview_photo_text_geometry.moc"
