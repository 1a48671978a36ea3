// The join code as the wall lays it out, at the sizes and pixel ratios venues use.
#include "livewall/live_wall_scene.h"
#include "support/qr_reading.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace glimmora;

namespace {

// The two literals join into one link, which serves both as the input of setJoinCode and as the
// exact bytes the painted code must read back as.
const QString joinLink = QStringLiteral(
    "http://192.168.1.20:8080/"
    "join?eventId=1765432109876&generation=7&token=abcdefghijklmnopqrstuvwxyz-_0123&v=1");

// One frame of the scene at its size and ratio.
QImage frame(LiveWallScene& scene, QSize size, double ratio) {
    // The image is sized in device pixels while the scene paints in logical ones: 1920 x 1080 at
    // ratio 2 makes a 3840 x 2160 image. The ratio has to be set before the painter is created, or
    // the scene would cover just a quarter of it.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.paint(painter, 0);
    return image;
}

} // namespace

class TestLiveWallSceneJoinCode : public QObject {
    Q_OBJECT

private slots:
    void theCodeKeepsClearOfTheHero_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("minimumModule");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 1.0 << 6.0;
        QTest::newRow("4K") << QSize(3840, 2160) << 1.0 << 12.0;
        QTest::newRow("1280 x 720 window") << QSize(1280, 720) << 1.0 << 4.0;
        QTest::newRow("1920 x 1080 at ratio 2") << QSize(1920, 1080) << 2.0 << 6.0;
        QTest::newRow("portrait screen") << QSize(1080, 1920) << 1.0 << 3.0;
        QTest::newRow("small window") << QSize(640, 360) << 1.0 << 1.0;
    }

    // Read back whole, in the wall, never over the hero and the room kept around it.
    void theCodeKeepsClearOfTheHero() {
        QFETCH(QSize, size);
        QFETCH(double, ratio);
        QFETCH(double, minimumModule);
        LiveWallScene scene;
        scene.setViewport(size, ratio);
        scene.setJoinCode(joinLink);
        const QImage image = frame(scene, size, ratio);

        const QRectF area = scene.joinCodeArea();
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(area));
        // Lengths scale with the width alone, 1920 giving 1. There the hero is 456 by 442.7 and,
        // with 18 on each side, its zone is 492 by 478.7; at 1280 wide s is 2/3 and the zone
        // shrinks with it.
        const double s = size.width() / 1920.0;
        const QSizeF hero(1.6 * 285 * s, (285 + 83 * 1.9) * s);
        const QRectF heroZone =
            QRectF(QPointF((size.width() - hero.width()) / 2, (size.height() - hero.height()) / 2),
                   hero)
                .adjusted(-18 * s, -18 * s, 18 * s, 18 * s);
        QVERIFY(!area.intersects(heroZone));
        QVERIFY(scene.joinCodeModulePixels() >= minimumModule);
        // Whole device pixels per module: nothing is smoothed.
        const double devicePixels = scene.joinCodeModulePixels() * ratio;
        // A module of 4.5 logical pixels would pass at ratio 2, where it covers 9 device pixels,
        // but fail at ratio 1.
        QCOMPARE(devicePixels, std::round(devicePixels));
        QCOMPARE(test::readQrCode(image), std::optional<QByteArray>(joinLink.toUtf8()));
    }

    void noLinkNoCode() {
        LiveWallScene scene;
        scene.setViewport(QSize(1920, 1080), 1);
        scene.setJoinCode(joinLink);
        // The link is set first so that clearing it has something to take away.
        scene.setJoinCode(std::nullopt);
        QVERIFY(scene.joinCodeArea().isEmpty());
        QVERIFY(!test::readQrCode(frame(scene, QSize(1920, 1080), 1)));
    }
};

QTEST_MAIN(TestLiveWallSceneJoinCode)
#include "test_live_wall_scene_join_code.moc"
