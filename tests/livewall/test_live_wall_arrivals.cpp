// Photos arriving as guests send them, scanned from a real folder by the scene's own feed, with
// the scene's clock advanced frame by frame: every text on the wall stays readable.
#include "design/design_fonts.h"
#include "live_wall_readable_layout.h"
#include "livewall/live_wall_scene.h"
#include "support/design_fixtures.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

namespace {

constexpr QSize wallSize(1920, 1080);
constexpr qint64 frameMs = 16;

const QStringList names = {"Ada",     "Grace",  "Linus", "Margaret", "Alan", "Barbara", "Ken",
                           "Frances", "Dennis", "Radia", "Edsger",   "Hedy", "Claude",  "Annie"};

// An event folder whose photos arrive as the upload pipeline delivers them: written aside,
// then renamed in, the record first, so that a scan sees a photo whole or not at all.
struct Arrival {
    QTemporaryDir folder;
    QString photos;
    QString staging;
    QStringList staged;
    int count = 0;

    Arrival() {
        photos = joinPath(folder.path(), QStringLiteral("Photos"));
        staging = joinPath(folder.path(), QStringLiteral("staging"));
        QDir().mkpath(staging);
    }

    // One guest's photo and record, each a second newer than the last.
    void add() {
        const int n = count++;
        const QString name = QStringLiteral("guest_%1").arg(n, 3, 10, QChar('0'));
        const QString base = joinPath(staging, name);
        QImage photo = test::scenePhoto(400, 400);
        {
            QPainter painter(&photo);
            painter.fillRect(QRect(0, 0, 400, 60), QColor::fromHsv((n * 47) % 360, 160, 230));
        }
        test::writeFile(base + ".jpg", test::encode(photo, "jpg", 85));
        Json record = Json::object();
        record["guestName"] = jsonString(names.at(n % names.size()) + QString::number(n));
        record["guestMessage"] =
            jsonString(QStringLiteral("What a night! Thank you for having us"));
        test::writeFile(base + ".json", dumpJson(record));
        const QDateTime time = QDateTime(QDate(2026, 6, 1), QTime(20, 0), Qt::UTC).addSecs(n);
        for (const QString& path : {base + ".jpg", base + ".json"}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
        staged << name + ".json" << name + ".jpg";
    }

    // What was added since the last delivery lands in the Photos folder at once.
    void deliver() {
        if (!QFileInfo::exists(photos)) {
            QVERIFY(QDir().rename(staging, photos));
            QDir().mkpath(staging);
        } else {
            for (const QString& name : staged) {
                QVERIFY(QFile::rename(joinPath(staging, name), joinPath(photos, name)));
            }
        }
        staged.clear();
    }
};

void paintAt(LiveWallScene& scene, qint64 nowMs) {
    QImage image(wallSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.paint(painter, nowMs);
}

} // namespace

class TestLiveWallArrivals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { DesignFonts::registerBundled(); }

    // Arrival times in milliseconds; photos with the same time arrive in one scan.
    void textsStayReadableWhateverTheArrivals_data() {
        QTest::addColumn<QList<int>>("arrivals");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<bool>("withLogo");
        QTest::addColumn<QString>("shot");
        const QList<int> fourInFourSeconds{0, 1200, 2600, 4000};
        QList<int> severalPerSecond;
        for (int i = 0; i < 12; ++i) {
            severalPerSecond << i * 250;
        }
        QList<int> burst(20, 0);
        QList<int> everyThreeSeconds;
        for (int i = 0; i < 10; ++i) {
            everyThreeSeconds << i * 3000;
        }
        QList<int> eighteenOneByOne;
        for (int i = 0; i < 18; ++i) {
            eighteenOneByOne << i * 400;
        }
        QTest::newRow("four in four seconds")
            << fourInFourSeconds << false << true << "wall_arrivals_four.png";
        QTest::newRow("four per second")
            << severalPerSecond << false << true << "wall_arrivals_four_per_second.png";
        QTest::newRow("a burst of twenty") << burst << false << true << "wall_arrivals_burst.png";
        QTest::newRow("one every three seconds")
            << everyThreeSeconds << false << true << "wall_arrivals_every_three.png";
        QTest::newRow("framed, eighteen one by one")
            << eighteenOneByOne << true << true << "wall_arrivals_framed.png";
        QTest::newRow("framed, four in four seconds")
            << fourInFourSeconds << true << false << "wall_arrivals_framed_four.png";
    }

    void textsStayReadableWhateverTheArrivals() {
        QFETCH(QList<int>, arrivals);
        QFETCH(bool, framed);
        QFETCH(bool, withLogo);
        QFETCH(QString, shot);

        Arrival event;
        QTemporaryDir design;
        LiveWallWindowArgument inputs;
        inputs.eventId = QStringLiteral("1");
        inputs.eventFolderPath = event.folder.path();
        inputs.design.selectedShape = framed ? QStringLiteral("Heart") : QStringLiteral("Circle");
        if (framed) {
            const QString frame = joinPath(design.path(), QStringLiteral("frame.png"));
            QVERIFY(
                test::holeFrame(QSize(1300, 1300), QStringLiteral("Heart"), QColor(200, 60, 120))
                    .save(frame));
            inputs.design.framePath = frame;
        }
        if (withLogo) {
            const QString logo = joinPath(design.path(), QStringLiteral("logo.png"));
            QImage picture(300, 200, QImage::Format_ARGB32);
            picture.fill(QColor(250, 200, 40));
            QVERIFY(picture.save(logo));
            inputs.design.logoPath = logo;
        }

        // No timer of its own: scans come when the test asks for them.
        LiveWallScene scene(nullptr, 3600 * 1000);
        scene.setViewport(wallSize, 1);
        scene.setInputs(inputs);
        if (framed) {
            QTRY_VERIFY(scene.feed().frameCanvasSize().has_value());
        }
        const QList<QRectF> keepOuts =
            withLogo ? QList<QRectF>{QRectF(1920 - 120, 20, 100, 100)} : QList<QRectF>{};

        qint64 now = 0;
        for (qsizetype i = 0; i < arrivals.size();) {
            const int at = arrivals.at(i);
            for (; now < at; now += frameMs) {
                paintAt(scene, now);
            }
            for (; i < arrivals.size() && arrivals.at(i) == at; ++i) {
                event.add();
            }
            event.deliver();
            scene.feed().moderationChanged();
            QTRY_COMPARE(scene.feed().photos().size(),
                         std::min<qsizetype>(event.count, LiveWallLayoutPolicy::maxVisiblePhotos));
            // Pictures are drawn on other threads; the wall's clock waits for them so that a busy
            // machine sees the same arrivals as an idle one.
            QTRY_VERIFY(scene.pendingCards() == 0);
            paintAt(scene, now);
            verifyReadableWhereThereIsRoom(scene.layout(), wallSize, keepOuts);
            if (QTest::currentTestFailed()) {
                // What the wall showed, for the one who reads the failure.
                static_cast<void>(QTest::qWaitFor([&] { return scene.pendingCards() == 0; }));
                paintAt(scene, now);
                QImage image(wallSize, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::black);
                QPainter painter(&image);
                scene.paint(painter, now + LiveWallCardMotion::durationMs);
                image.save(QDir(test::screenshotFolder()).filePath("failed_" + shot));
                return;
            }
        }
        for (const qint64 end = now + 1000; now <= end; now += frameMs) {
            paintAt(scene, now);
        }
        QTRY_VERIFY(scene.pendingCards() == 0);
        // Cards enter once their pictures are drawn: the shot is taken after they have.
        paintAt(scene, now);
        QImage image(wallSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            scene.paint(painter, now + LiveWallCardMotion::durationMs);
        }
        QCOMPARE(scene.paintedPaths().size(), event.count);
        QVERIFY(image.save(QDir(test::screenshotFolder()).filePath(shot)));
    }
};

QTEST_MAIN(TestLiveWallArrivals)
#include "test_live_wall_arrivals.moc"
