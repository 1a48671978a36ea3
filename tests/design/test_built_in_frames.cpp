/*
 * Holds each built-in frame picture against the shape it is listed for. The shape's 1000 × 1000
 * template is laid over the frame at the reference photo position, and the two are compared pixel
 * by pixel: where the template is opaque the frame must be fully clear, and outside the shape it
 * must have drawn something.
 */
#include "design/design_geometry.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace glimmora;

// The committed frame pictures, drawn by tools/frames.
class TestBuiltInFrames : public QObject {
    Q_OBJECT

    static QString assetPath(const QString& key) { return test::sourcePath(key); }

private slots:
    void framesShowThePhotoExactlyThroughTheirShape_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("asset");
        for (const char* shape : {"Circle", "Rounded Rectangle", "Diamond", "Heart"}) {
            for (const QString& asset : builtInFrameAssets(designPhotoShape(shape))) {
                QTest::newRow(qPrintable(asset)) << shape << asset;
            }
        }
    }
    void framesShowThePhotoExactlyThroughTheirShape() {
        QFETCH(QString, shape);
        QFETCH(QString, asset);
        // An unreadable file gives a null image, which stays null through the conversion, so the
        // check below still catches it.
        const QImage frame = QImage(assetPath(asset)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!frame.isNull(), qPrintable(assetPath(asset)));
        QVERIFY(frame.width() >= 1000 && frame.height() >= 1000);
        const QImage mask = createShapeTemplate(designPhotoShape(shape));
        // Template pixel (0, 0) falls on this frame pixel, for example (460, 40) in a 1920 × 1080
        // frame. The size check above keeps every lookup inside the picture.
        const QPoint origin = referencePhotoRect(QSizeF(frame.size())).topLeft().toPoint();
        int rim = 0;
        for (int y = 0; y < 1000; ++y) {
            for (int x = 0; x < 1000; ++x) {
                const int inside = qAlpha(mask.pixel(x, y));
                const int alpha = qAlpha(frame.pixel(origin + QPoint(x, y)));
                if (inside == 255) {
                    // Smoothed edge pixels, with a template alpha from 1 to 254, are held to
                    // neither rule.
                    QCOMPARE(alpha, 0);
                } else if (inside == 0 && alpha > 0) {
                    ++rim;
                }
            }
        }
        // Something is drawn around the shape inside the square's corners.
        QVERIFY(rim > 1000);
    }
};

QTEST_GUILESS_MAIN(TestBuiltInFrames)
#include "test_built_in_frames.moc"
