/*
 * Checks the PNG encoder by round trip: pictures are built in memory, encoded by
 * DisplayPngEncoder, read back through Qt and compared pixel by pixel. The helpers supply pictures
 * that differ in alpha, size and storage format, and firstDifference turns a mismatch into text
 * that the checks can print. The main test crosses all those pictures with the filters and
 * compares each decoded file with its source and with a second encoding. The smaller tests cover
 * density, compression level and the null picture. They share no state, so they can run in any
 * order.
 */
#include "base/app_error.h"
#include "export/display_photo_renderer.h"
#include "export/display_png_encoder.h"
#include "support/design_fixtures.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

// Lets a Filter travel in the QVariant behind a test data column. It specialises a Qt template, so
// it stands at global scope, before addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(DisplayPngEncoder::Filter)

namespace {

using Filter = DisplayPngEncoder::Filter;

// Noise in every channel, alpha included, stored premultiplied as the renderer draws.
QImage noise(int width, int height, bool opaque, quint32 seed) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed gives the same pixels on every run, so a reported coordinate can be reproduced.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb colour = random.generate();
            // Random channels may exceed their alpha, which the premultiplied format doesn't
            // allow, so each pixel is scaled first. A pixel with alpha 0 becomes all zero.
            row[x] = qPremultiply(opaque ? colour | 0xff000000u : colour);
        }
    }
    return image;
}

// A shaped photo on a transparent canvas: clear corners, soft anti-aliased edges.
QImage shapedPhoto(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(designShapePath(PhotoShape::Heart, QRectF(image.rect())));
    painter.drawImage(image.rect(), scenePhoto(width, height));
    // With the clip lifted, the band below also covers the canvas outside the heart. There it lies
    // on clear pixels and leaves a flat alpha of about 102 (0.4 × 255).
    painter.setClipping(false);
    painter.setOpacity(0.4);
    painter.fillRect(QRect(0, height / 2, width, height / 4), QColor(200, 30, 90));
    return image;
}

// Every premultiplied value: alpha across, the colour channels down (red up to the alpha,
// green and blue other fractions of it).
QImage everyPremultipliedValue() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int alpha = 0; alpha < 256; ++alpha) {
            // No channel can exceed the alpha, because the factor is at most 255: alpha 128 gives
            // red 0 in row 0 and 128 in row 255.
            const int red = alpha * y / 255;
            const int green = alpha * (255 - y) / 255;
            // As 7 is odd, y * 7 modulo 256 takes each value once over the rows, in a scattered
            // order: row 40 gives 280 - 256 = 24.
            const int blue = alpha * ((y * 7) % 256) / 255;
            row[alpha] = qRgba(red, green, blue, alpha);
        }
    }
    return image;
}

QImage indexed() {
    QImage image(9, 7, QImage::Format_Indexed8);
    image.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128), qRgba(0, 0, 0, 0)});
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Keeps the index within the three table entries, so opaque, half-clear and clear
            // pixels alternate along each row.
            image.setPixel(x, y, (x + y) % 3);
        }
    }
    return image;
}

QImage decodePng(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

// The first pixel that differs, or nothing when all are equal.
QString firstDifference(const QImage& actual, const QImage& expected) {
    // Checked first because the loop below walks both pictures with the bounds of one.
    if (actual.size() != expected.size()) {
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    // Both sides go to straight alpha, so pictures stored in different formats can be compared as
    // plain 32-bit values.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowE = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowE[x]) {
                return QStringLiteral("(%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(rowA[x], 8, 16, QLatin1Char('0'))
                    .arg(rowE[x], 8, 16, QLatin1Char('0'));
            }
        }
    }
    return {};
}

} // namespace

class TestDisplayPngEncoder : public QObject {
    Q_OBJECT

private slots:
    // Decoded with Qt, the file gives every pixel of the picture it was given, as straight
    // alpha, and exactly what Qt's own writer gives; with every filter.
    void decodesToTheSamePixels_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<Filter>("filter");
        const std::pair<const char*, QImage> pictures[] = {
            {"opaque photo", noise(64, 48, true, 1)},
            {"shaped photo", shapedPhoto(120, 90)},
            {"partial alpha noise", noise(61, 33, false, 2)},
            {"every premultiplied value", everyPremultipliedValue()},
            {"odd width", noise(3, 5, false, 3)},
            {"1x1", noise(1, 1, false, 4)},
            {"wide", noise(1500, 2, false, 5)},
            {"tall", noise(2, 700, false, 6)},
            {"straight alpha", noise(17, 9, false, 7).convertToFormat(QImage::Format_ARGB32)},
            {"no alpha", scenePhoto(21, 13)},
            {"colour table", indexed()},
        };
        const std::pair<const char*, Filter> filters[] = {
            {"none", Filter::None},       {"sub", Filter::Sub},     {"up", Filter::Up},
            {"average", Filter::Average}, {"paeth", Filter::Paeth}, {"adaptive", Filter::Adaptive},
        };
        // 11 pictures times 6 filters make 66 rows, each named after its pair so that a failure
        // tells both.
        for (const auto& [pictureName, picture] : pictures) {
            for (const auto& [filterName, filter] : filters) {
                QTest::addRow("%s, %s", pictureName, filterName) << picture << filter;
            }
        }
    }
    void decodesToTheSamePixels() {
        QFETCH(QImage, image);
        QFETCH(Filter, filter);
        const QByteArray png = DisplayPngEncoder::encode(image, {.filter = filter, .level = 2});
        const QImage decoded = decodePng(png);
        QVERIFY2(!decoded.isNull(), "not a PNG Qt reads");
        // Holds for the opaque pictures too: the file carries an alpha channel whatever the source
        // format.
        QVERIFY(decoded.hasAlphaChannel());
        const QString fromPicture =
            firstDifference(decoded, image.convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(fromPicture.isEmpty(), qPrintable(fromPicture));
        const QString fromQt = firstDifference(decoded, decodePng(encode(image, "png", 80)));
        QVERIFY2(fromQt.isEmpty(), qPrintable(fromQt));
    }

    // Tools that place the picture by its density read it as Qt wrote it.
    void keepsThePixelDensity() {
        QImage image = noise(10, 10, false, 8);
        // The two axes differ (about 96 and 150 dots per inch), so swapping them would fail. PNG
        // stores whole pixels per metre, hence the exact comparison.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(5905);
        const QImage decoded = decodePng(DisplayPngEncoder::encode(image));
        QCOMPARE(decoded.dotsPerMeterX(), 3780);
        QCOMPARE(decoded.dotsPerMeterY(), 5905);
    }

    // Every level gives the same pixels; higher ones a smaller file of a smooth picture.
    void levelsChangeOnlyTheSize() {
        const QImage image = shapedPhoto(400, 300);
        // Both runs use the same filter, which leaves the level as the one thing that can change
        // the size.
        const QByteArray fast =
            DisplayPngEncoder::encode(image, {.filter = Filter::Up, .level = 1});
        const QByteArray small =
            DisplayPngEncoder::encode(image, {.filter = Filter::Up, .level = 12});
        QVERIFY(firstDifference(decodePng(fast), decodePng(small)).isEmpty());
        QVERIFY(small.size() < fast.size());
    }

    void nullPictureGivesNothing() { QVERIFY(DisplayPngEncoder::encode(QImage()).isEmpty()); }

    // The encoder answers a null picture with empty bytes; the renderer turns that case into an
    // AppError. QFAIL inside the try catches the run where nothing is thrown.
    void rendererRaisesWhenNothingIsEncoded() {
        try {
            DisplayPhotoRenderer::encodePng(QImage());
            QFAIL("no error raised");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), QStringLiteral("Could not encode display photo."));
        }
    }
};

QTEST_MAIN(TestDisplayPngEncoder)
#include "test_display_png_encoder.moc"
