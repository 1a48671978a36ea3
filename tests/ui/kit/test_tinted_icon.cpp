/*
 * Checks that an icon comes out as a square pixmap in one flat colour at the device's pixel size,
 * and that the artwork spans its square at a range of sizes. The two data-driven tests take their
 * rows from the _data slot of the same name, matched to QFETCH by column name. The last test
 * covers names that have no icon. The tests share no state, so they can run in any order.
 */
#include "ui/kit/tinted_icon.h"

#include <QImage>
#include <QTest>
#include <QtMath>

using namespace glimmora;

class TestTintedIcon : public QObject {
    Q_OBJECT

private slots:
    // 1.75 has no drawing of its own: the nearest larger one is scaled down.
    void drawsTheIconInOneColourAtThePixelSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("add 24 at 100 %") << QStringLiteral("add") << 24 << 1.0;
        QTest::newRow("add 24 at 125 %") << QStringLiteral("add") << 24 << 1.25;
        QTest::newRow("folder 48 at 150 %") << QStringLiteral("folder_open") << 48 << 1.5;
        QTest::newRow("template 22 at 200 %") << QStringLiteral("template_chef") << 22 << 2.0;
        QTest::newRow("person 16 at 175 %") << QStringLiteral("person") << 16 << 1.75;
        QTest::newRow("qr code 64 at 200 %") << QStringLiteral("qr_code") << 64 << 2.0;
    }

    void drawsTheIconInOneColourAtThePixelSize() {
        QFETCH(QString, name);
        QFETCH(int, side);
        QFETCH(qreal, dpr);
        const QColor tint(0xFF, 0x70, 0x86);
        const QPixmap pixmap = TintedIcon::pixmap(name, side, tint, dpr);
        QVERIFY(!pixmap.isNull());
        // The side is in logical units and the pixmap in device pixels: 24 at 1.25 gives 30, and
        // 16 at 1.75 gives 28.
        const int pixels = qCeil(side * dpr);
        QCOMPARE(pixmap.size(), QSize(pixels, pixels));
        QCOMPARE(pixmap.devicePixelRatio(), dpr);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Fainter edge pixels are skipped because premultiplied storage rounds their
                // colour too coarsely to compare. From half opacity up, the rounding stays within
                // the tolerance of 2 per channel.
                if (colour.alpha() < 128) {
                    continue;
                }
                ++opaque;
                QVERIFY2(qAbs(colour.red() - tint.red()) <= 2 &&
                             qAbs(colour.green() - tint.green()) <= 2 &&
                             qAbs(colour.blue() - tint.blue()) <= 2,
                         qPrintable(colour.name()));
            }
        }
        // An empty image would pass the loop without a single comparison, so more than one row's
        // worth of solid pixels is required.
        QVERIFY(opaque > pixels);
    }

    // The plus sign fills the drawing at every size: the stroke crosses the centre and stops
    // short of the corners and the edges' middles.
    void theArtworkFillsItsSquare_data() {
        QTest::addColumn<int>("pixels");
        for (const int pixels : {16, 20, 24, 30, 36, 48, 60, 96, 128}) {
            QTest::newRow(qPrintable(QString::number(pixels))) << pixels;
        }
    }

    void theArtworkFillsItsSquare() {
        QFETCH(int, pixels);
        const QImage art = TintedIcon::artwork(QStringLiteral("add"), pixels);
        QCOMPARE(art.size(), QSize(pixels, pixels));
        // For 24 pixels this samples the centre at 12, the upper arm at y 6 and the right arm at x
        // 18.
        const int c = pixels / 2;
        QVERIFY(art.pixelColor(c, c).alpha() > 100);
        QVERIFY(art.pixelColor(c, pixels / 4).alpha() > 100);
        QVERIFY(art.pixelColor(pixels * 3 / 4, c).alpha() > 100);
        QCOMPARE(art.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(art.pixelColor(pixels - 1, pixels - 1).alpha(), 0);
        QCOMPARE(art.pixelColor(c, 0).alpha(), 0);
    }

    void anUnknownIconIsNull() {
        QVERIFY(TintedIcon::pixmap(QStringLiteral("no_such_icon"), 24, Qt::white, 1).isNull());
        QVERIFY(TintedIcon::pixmap(QString(), 24, Qt::white, 1).isNull());
    }
};

QTEST_MAIN(TestTintedIcon)
#include "test_tinted_icon.moc"
