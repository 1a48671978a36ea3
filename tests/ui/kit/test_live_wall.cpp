/*
 * Drives the live wall the way a venue would: guest uploads are written as files into an event
 * folder, a LiveWall widget or a bare LiveWallScene reads them back, and the tests look at the
 * resulting pixels, layout and frame signals. Most tests share one path: newEventFolder clears a
 * folder, addGuests fills it, showWall opens a wall on it, and settle waits until loading and
 * motion are over before anything is measured. Adding guests to the same folder later plays the
 * part of a new upload, which the wall finds in a refresh pass. The order of uploads comes from
 * file times, not from the order of writing.
 */
#include "base/app_paths.h"
#include "design/design_fonts.h"
#include "livewall/live_wall_picture_store.h"
#include "support/design_fixtures.h"
#include "support/heif_fixtures.h"
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/kit/live_wall.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace glimmora;
using namespace glimmora::test;

namespace {

const QSize wallSize(1920, 1080);

// The references live in the source tree, not in the temporary folder, so they outlast
// cleanupTestCase and can be kept with the code.
QString goldenFolder() {
    return test::sourcePath(QStringLiteral("tests/ui/kit/golden"));
}

// A photo of its own colours for every guest, so each card can be told apart.
QImage guestPhoto(int index, QSize size = QSize(400, 300)) {
    // The pixels start out uninitialised, and the gradient below covers the full rectangle before
    // anything else is painted.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // 47 shares no factor with 360, so hues repeat only after 360 guests. Guest 8, for example,
    // gets 376 % 360 = 16, close to guest 0 but not equal to it.
    const int hue = (index * 47) % 360;
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 120, 120));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 235, 120));
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.height() * 0.12,
                        size.height() * 0.12);
    // A hill whose centre lies below the picture. At 400 x 300 the centre is at y = 345 with a
    // vertical radius of 165, so only the part below y = 180 shows. The asymmetric scene also
    // makes a turned or mirrored photo visible.
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 140, 90));
    painter.drawEllipse(QPointF(size.width() * 0.35, size.height() * 1.15), size.width() * 0.55,
                        size.height() * 0.55);
    return image;
}

using PhotoEncoder = std::function<QByteArray(const QImage&)>;

// Guests in the order they uploaded: the last one is the newest.
void addGuests(const QString& eventFolder, int count, const QString& longName = {},
               const PhotoEncoder& encodePhoto = {}) {
    // Guests are numbered from zero on each call, so calling again with a larger count rewrites
    // the earlier ones under the same ids and times and adds only the difference. Going from 3 to
    // 4 yields one new upload, id 1003.
    for (int i = 0; i < count; ++i) {
        GuestFixture guest;
        guest.id = QString::number(1000 + i);
        guest.name = longName.isEmpty() ? QStringLiteral("Guest %1").arg(i + 1) : longName;
        guest.message = i % 3 == 0 ? QStringLiteral("Congratulations to the happy couple!")
                                   : QStringLiteral("What a night to remember");
        guest.photo = encodePhoto ? encodePhoto(guestPhoto(i)) : encode(guestPhoto(i), "jpg", 90);
        addGuest(eventFolder, guest);
        // Files written in a quick burst could carry nearly equal times, so each guest is set a
        // minute after the one before: guest 0 at 18:00 UTC, guest 3 at 18:03. Fixed times also
        // keep the order the same in each run.
        const QDateTime time = QDateTime(QDate(2026, 6, 1), QTime(18, 0), Qt::UTC).addSecs(60 * i);
        for (const QString& suffix : {QStringLiteral(".jpg"), QStringLiteral(".json")}) {
            QFile file(joinPath(photosFolder(eventFolder), "photo_" + guest.id + suffix));
            // setFileTime needs an open file, and ReadWrite opens it without cutting its contents.
            // A failed check here leaves only addGuests; the calling test is marked as failed but
            // runs on.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
    }
}

// The data is PNG whatever the name says, so callers pass names ending in .png. PNG keeps the
// alpha channel, which the holes in frames and the clear parts of masks and logos depend on.
QString writePicture(const QString& folder, const QString& name, const QImage& image) {
    const QString path = QDir(folder).filePath(name);
    writeFile(path, encode(image, "png"));
    return path;
}

QImage venueBackground() {
    QImage image(1600, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 900);
    gradient.setColorAt(0, QColor(34, 18, 60));
    gradient.setColorAt(1, QColor(10, 40, 70));
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage clientLogo() {
    QImage image(240, 120, QImage::Format_ARGB32_Premultiplied);
    // Clears the uninitialised memory, so the area outside the rounded corners stays transparent
    // and the wall's background can show through it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 200, 90));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 240, 120), 24, 24);
    painter.setPen(QColor(40, 30, 10));
    QFont font;
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("ACME"));
    return image;
}

// A small wall of the folder's photos, on screen.
std::unique_ptr<LiveWall> showWall(const QString& eventFolder,
                                   int refreshMs = LiveWallFeed::defaultRefreshIntervalMs,
                                   const std::optional<QString>& framePath = std::nullopt) {
    LiveWallWindowArgument inputs;
    inputs.eventFolderPath = eventFolder;
    inputs.design.framePath = framePath;
    auto wall = std::make_unique<LiveWall>(inputs, nullptr, refreshMs);
    wall->resize(960, 540);
    wall->show();
    return wall;
}

// Waits until every photo of the folder is drawn and nothing moves.
bool settle(LiveWall& wall, int expectedCards) {
    // Drives the event loop while it polls, for up to 30 seconds, and returns false on a timeout,
    // so callers wrap it in QVERIFY. The wall shows at most 35 photos: 36 guests are settled once
    // 35 are listed and painted. All conditions are needed together, since the feed can know a
    // photo before its card is drawn, and a drawn card may still be moving.
    return QTest::qWaitFor(
        [&] {
            const LiveWallScene& scene = wall.scene();
            return scene.feed().photos().size() == std::min(expectedCards, 35) &&
                   scene.pendingCards() == 0 && !wall.isAnimating() &&
                   scene.paintedPaths().size() == std::min(expectedCards, 35);
        },
        30000);
}

} // namespace

class TestLiveWall : public QObject {
    Q_OBJECT

private:
    // Cards are placed by seeds taken from their photos' paths: the same folder every run gives
    // the same collage, so it can be compared with a reference picture.
    QString m_root = QDir(QDir::tempPath()).filePath(QStringLiteral("glimmora-test-live-wall"));

    // Wiping first matters even within a run: a test that asks for the same name twice starts
    // again without the earlier photos, frames or pipes. No wall should still be reading the
    // folder at that point.
    QString newEventFolder(const QString& name) {
        const QString folder = QDir(m_root).filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(photosFolder(folder));
        return folder;
    }

private slots:
    void initTestCase() {
        QDir(m_root).removeRecursively();
        // The captions are drawn as text, so the fonts have to be registered before the first wall
        // is painted, or the pictures would differ from the references.
        DesignFonts::registerBundled();
    }
    void cleanupTestCase() { QDir(m_root).removeRecursively(); }

    void looks_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("mask");
        QTest::addColumn<bool>("decorated");
        QTest::addColumn<QString>("longName");
        // Rows with golden set to false only save a screenshot; they still fail if the wall does
        // not settle.
        QTest::addColumn<bool>("golden");
        QTest::newRow("empty") << 0 << "Square" << QSize() << false << false << "" << true;
        QTest::newRow("one") << 1 << "Square" << QSize() << false << false << "" << false;
        QTest::newRow("twelve_circle") << 12 << "Circle" << QSize() << false << true << "" << true;
        QTest::newRow("full_rounded")
            << 35 << "Rounded Rectangle" << QSize() << false << false << "" << true;
        QTest::newRow("framed_square")
            << 12 << "Square" << QSize(1400, 1600) << false << true << "" << true;
        QTest::newRow("framed_wide_heart")
            << 12 << "Heart" << QSize(1920, 1080) << false << false << "" << false;
        QTest::newRow("diamond") << 8 << "Diamond" << QSize() << false << false << "" << false;
        QTest::newRow("rectangle") << 8 << "rectangle" << QSize() << false << false << "" << false;
        QTest::newRow("custom_mask")
            << 8 << "Custom Shape" << QSize() << true << false << "" << false;
        QTest::newRow("long_names")
            << 6 << "Square" << QSize() << false << false
            << "Maximilian Alexander Montgomery-Fitzgerald the Third" << false;
    }

    void looks() {
        QFETCH(int, photos);
        QFETCH(QString, shape);
        QFETCH(QSize, frame);
        QFETCH(bool, mask);
        QFETCH(bool, decorated);
        QFETCH(QString, longName);
        QFETCH(bool, golden);
        // The row's name becomes part of the photos' paths, and those seed the placement. Renaming
        // a row therefore changes its collage as well as the name of its reference.
        const QString folder = newEventFolder(QTest::currentDataTag());
        addGuests(folder, photos, longName);
        LiveWallWindowArgument inputs;
        inputs.eventId = QStringLiteral("wall");
        inputs.eventFolderPath = folder;
        inputs.design.selectedShape = shape;
        // A default QSize is -1 x -1 and not valid, so rows that give no size leave the frame path
        // unset.
        if (frame.isValid()) {
            inputs.design.framePath =
                writePicture(folder, "frame.png", holeFrame(frame, shape, QColor(200, 160, 60)));
        }
        if (mask) {
            inputs.design.customShapePath = writePicture(folder, "mask.png", starMask(400));
        }
        if (decorated) {
            inputs.design.backgroundPath =
                writePicture(folder, "background.png", venueBackground());
            inputs.design.logoPath = writePicture(folder, "logo.png", clientLogo());
        }
        LiveWall wall(inputs);
        wall.resize(wallSize);
        wall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wall));
        QVERIFY(settle(wall, photos));
        if (decorated) {
            // The background and logo arrive off the UI thread as well.
            QTest::qWait(300);
        }
        const QImage shot = wall.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString name = QStringLiteral("live_wall_%1").arg(QTest::currentDataTag());
        QVERIFY(shot.save(QDir(screenshotFolder()).filePath(name + ".png")));

        if (!golden) {
            return;
        }
        // Compared at a quarter of the size: a 1920 x 1080 shot becomes 480 x 270. The smoothing
        // averages away small differences in edge pixels, and the references stay small.
        const QImage small =
            shot.scaled(shot.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const GoldenCheck check = checkGolden(small, goldenFolder(), name);
        // A reference that was just written has nothing to be compared with, so the row counts as
        // skipped instead of passed.
        if (check.written) {
            QSKIP("reference written");
        }
        QVERIFY2(check.failure.isEmpty(), qPrintable(check.failure));
    }

    // An iPhone's HEIC, stored under the upload's ".jpg" name, is shown as its JPEG would be.
    void heicPhotosShowAsTheirJpegWould_data() {
        QTest::addColumn<int>("orientation");
        // EXIF orientation values: 1 is stored upright, 6 has to be turned a quarter clockwise to
        // be seen upright.
        QTest::newRow("upright") << 1;
        QTest::newRow("turned") << 6;
    }
    void heicPhotosShowAsTheirJpegWould() {
        QFETCH(int, orientation);
        QImage shots[2];
        for (const bool heic : {true, false}) {
            // The same folder both times: cards are placed by their paths.
            const QString folder = newEventFolder(QStringLiteral("heic"));
            addGuests(folder, 3, {}, [&](const QImage& photo) {
                if (!heic) {
                    return jpegWithOrientation(photo, orientation);
                }
                return orientation == 1 ? heicFromPicture(photo) : turnedHeic(photo, orientation);
            });
            // The wall belongs to one pass of the loop, so it is gone before the next pass wipes
            // the folder it reads from.
            const auto shown = showWall(folder);
            QVERIFY(settle(*shown, 3));
            shots[heic ? 0 : 1] = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        QVERIFY(shots[0].save(
            QDir(screenshotFolder())
                .filePath(QStringLiteral("live_wall_heic_%1.png").arg(QTest::currentDataTag()))));
        // Both pictures went through different lossy encoders, so they can only be alike within a
        // tolerance, never equal pixel for pixel.
        const QString failure = lossyDifferenceFailure(shots[0], shots[1]);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Refresh passes that find nothing new draw nothing: an idle wall costs no frames.
    void anIdleWallDrawsNothing() {
        const QString folder = newEventFolder(QStringLiteral("idle"));
        addGuests(folder, 3);
        const auto shown = showWall(folder, 100);
        LiveWall& wall = *shown;
        QVERIFY(settle(wall, 3));
        // The spy starts once the wall has settled, so the frames of the entrance are not counted.
        // With a refresh every 100 ms, the second that follows leaves room for about ten passes.
        QSignalSpy frames(&wall, &LiveWall::framePainted);
        QTest::qWait(1000);
        QCOMPARE(frames.size(), 0);
    }

    void aNewPhotoEntersAsTheHero() {
        const QString folder = newEventFolder(QStringLiteral("arrival"));
        addGuests(folder, 3);
        const auto shown = showWall(folder, 100);
        LiveWall& wall = *shown;
        QVERIFY(settle(wall, 3));
        const QString oldHero = wall.scene().feed().photos().first().path;
        QSignalSpy frames(&wall, &LiveWall::framePainted);
        addGuests(folder, 4);
        // Seeing the motion begin is a check of its own: settle alone would also accept a card
        // that simply appeared in place.
        QTRY_VERIFY_WITH_TIMEOUT(wall.isAnimating(), 10000);
        QVERIFY(settle(wall, 4));
        // The entrance and the old hero's glide ran as frames, and then frames stopped.
        QVERIFY2(frames.size() >= 10, qPrintable(QString::number(frames.size())));
        // The feed lists the newest photo first, while the layout keeps the hero last. The new
        // photo is thus first in one and last in the other, and the old hero is second in the feed
        // and second to last among the cards.
        const LiveWallLayout& layout = wall.scene().layout();
        QCOMPARE(layout.cards.last().path, wall.scene().feed().photos().first().path);
        QCOMPARE(wall.scene().feed().photos().at(1).path, oldHero);
        const LiveWallPlacedCard& moved = layout.cards.at(layout.cards.size() - 2);
        QCOMPARE(moved.path, oldHero);
        // Being second to last shows only the order; the position has to differ too, or the old
        // hero would still be standing in the hero's place.
        QVERIFY(moved.rect.topLeft() != layout.heroRect.topLeft());
    }

    void relayoutMovesCardsAtOnce() {
        const QString folder = newEventFolder(QStringLiteral("relayout"));
        addGuests(folder, 6);
        const auto shown = showWall(folder);
        LiveWall& wall = *shown;
        QVERIFY(settle(wall, 6));
        // A copy of the list, not a reference, so the relayout cannot change the positions it is
        // compared with.
        const QList<LiveWallPlacedCard> before = wall.scene().layout().cards;
        wall.relayoutNonHeroPhotos();
        // Made after the call, so the frame waited for is one that the event loop delivers later,
        // not one painted inside the call.
        QSignalSpy frames(&wall, &LiveWall::framePainted);
        QVERIFY(frames.wait(5000));
        QVERIFY(!wall.isAnimating());
        const QList<LiveWallPlacedCard> after = wall.scene().layout().cards;
        QCOMPARE(after.size(), before.size());
        int moved = 0;
        // Leaves out the last card, the hero, which is checked separately to have stayed put. One
        // moved card is enough, as a new place may happen to equal the old one.
        for (int i = 0; i < after.size() - 1; ++i) {
            moved += after.at(i).rect != before.at(i).rect ? 1 : 0;
        }
        QVERIFY(moved > 0);
        QCOMPARE(after.last().rect, before.last().rect);
    }

    // A frame that cannot be read (an event folder moved from another PC) shows no guest photo.
    void anUnreadableFrameShowsNoCard() {
        const QString folder = newEventFolder(QStringLiteral("lost_frame"));
        addGuests(folder, 3);
        const auto shown = showWall(folder, LiveWallFeed::defaultRefreshIntervalMs,
                                    QDir(folder).filePath(QStringLiteral("missing_frame.png")));
        LiveWall& wall = *shown;
        // Waits for the feed first, since a wall that has not read its photos yet would have no
        // cards either. settle cannot serve here: it expects three painted cards.
        QTRY_COMPARE_WITH_TIMEOUT(wall.scene().feed().photos().size(), 3, 10000);
        QSignalSpy frames(&wall, &LiveWall::framePainted);
        // Asks for a frame, so the empty lists below describe a paint that took place with the
        // photos known.
        wall.update();
        QVERIFY(frames.wait(5000));
        QVERIFY(wall.scene().paintedPaths().isEmpty());
        QVERIFY(wall.scene().layout().cards.isEmpty());
    }

    // Cards reaching into the wall's corners are cut to its rounded outline, in the venue's
    // window as in the dashboard's small preview.
    void cardsAreCutToTheRoundedCorners_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("window") << QSize(1920, 1080);
        QTest::newRow("preview") << QSize(480, 270);
    }
    void cardsAreCutToTheRoundedCorners() {
        QFETCH(QSize, size);
        const QString folder = newEventFolder(QStringLiteral("corners"));
        addGuests(folder, 3);
        // A frame wider than the card's texts: each card is opaque up to its top corners.
        const QColor rim(200, 160, 60);
        LiveWallWindowArgument inputs;
        inputs.eventFolderPath = folder;
        inputs.design.framePath =
            writePicture(folder, "frame.png", holeFrame(QSize(2000, 2000), "Square", rim));
        // The scene is used without a widget, so the test owns the picture it paints into and can
        // read the alpha left in the corners.
        LiveWallScene scene(nullptr, 100);
        scene.setViewport(QSizeF(size), 1);
        scene.setInputs(inputs);
        // The feed has to know the photos' paths before places can be remembered for them, and the
        // frame's size has to be known before cards can be laid out.
        QTRY_VERIFY_WITH_TIMEOUT(
            scene.feed().photos().size() == 3 && scene.feed().frameCanvasSize(), 10000);
        // The two older cards are put into the top corners.
        LiveWallLayoutCache& cache = scene.feed().layoutCache();
        // Index 0 is the newest photo, the hero, so 1 and 2 are the older ones. The points are
        // fractions of the wall: (0, 0) is the top left and (1, 0) the top right.
        for (const auto& [index, corner] :
             {std::pair(1, QPointF(0, 0)), std::pair(2, QPointF(1, 0))}) {
            cache.remember(scene.feed().photos().at(index).path, corner);
            cache.rememberCenter(scene.feed().photos().at(index).path, corner);
        }

        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        qint64 now = 0;
        // Each call starts from a transparent picture, so nothing from an earlier paint can pass
        // for part of this one, and moves the scene's clock on by a second.
        const auto paint = [&] {
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            scene.paint(painter, now += 1000);
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                paint();
                return scene.pendingCards() == 0 && scene.paintedPaths().size() == 3;
            },
            30000));
        // One more paint after the condition has held, so the picture examined was drawn with the
        // cards already complete.
        paint();
        QVERIFY(frame.save(
            QDir(screenshotFolder())
                .filePath(
                    QStringLiteral("live_wall_corners_%1.png").arg(QTest::currentDataTag()))));
        // The last column: 1919 for the window, 479 for the preview.
        const int right = size.width() - 1;
        // The cards are there, just inside the corners' curves...
        for (const QPoint inside : {QPoint(int(LiveWallScene::cornerRadius), 1),
                                    QPoint(right - int(LiveWallScene::cornerRadius), 1)}) {
            const QColor pixel = frame.pixelColor(inside);
            QCOMPARE(pixel.alpha(), 255);
            QVERIFY2(std::abs(pixel.red() - rim.red()) < 8 &&
                         std::abs(pixel.green() - rim.green()) < 8,
                     qPrintable(pixel.name()));
        }
        // ...and nothing is drawn beyond them.
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(1, 1), QPoint(right, 0), QPoint(right - 1, 1)}) {
            QCOMPARE(frame.pixelColor(corner).alpha(), 0);
        }
    }

    // A wall taken down while its pictures are being drawn (the dashboard rebuilds its preview
    // whenever the event changes) does not wait for them: they end on their own and are dropped.
    void takingDownAWallDoesNotWaitForItsDrawings() {
#ifndef Q_OS_UNIX
        QSKIP("The drawing is held up by a named pipe");
#else
        const QString folder = newEventFolder(QStringLiteral("in_flight"));
        addGuests(folder, 6);
        // The background is a pipe: reading it holds its drawing until the test writes to it.
        const QString pipe = QDir(folder).filePath(QStringLiteral("background.png"));
        // Fails if the name exists already, which is why the folder has to be freshly cleared. The
        // test ends here in that case, before a thread is started.
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QByteArray picture = encode(venueBackground().scaled(64, 36), "png");

        std::mutex mutex;
        std::condition_variable wake;
        bool go = false;
        std::atomic_bool readerWaiting = false;
        std::atomic_bool written = false;
        std::thread writer([&] {
            // Opening without blocking succeeds once the drawing is reading the pipe.
            int fd = -1;
            // Without a reader, a non-blocking open for writing fails at once. Up to 600 tries 50
            // ms apart give the wall about 30 seconds to start reading.
            for (int i = 0; i < 600 && fd < 0; ++i) {
                fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            if (fd < 0) {
                return;
            }
            readerWaiting = true;
            {
                // A wall that waits for its drawings is let go after a minute, and fails.
                std::unique_lock lock(mutex);
                wake.wait_for(lock, std::chrono::seconds(60), [&] { return go; });
            }
            // Set before the write, so the drawing cannot finish while this is still false. If
            // taking the wall down had waited for the drawing, the flag would be true by the time
            // it returned.
            written = true;
            const ssize_t sent = ::write(fd, picture.constData(), size_t(picture.size()));
            Q_UNUSED(sent);
            ::close(fd);
        });
        // Can be called twice: the test calls it by hand and the scope guard calls it again, when
        // joinable is false and only the flag is set once more. The flag changes under the mutex,
        // so the writer cannot miss the wake-up between its check and its wait.
        const auto letGo = [&] {
            {
                std::lock_guard lock(mutex);
                go = true;
            }
            wake.notify_all();
            if (writer.joinable()) {
                writer.join();
            }
        };
        // Covers checks that leave the test early. A std::thread destroyed while joinable ends the
        // whole program, and the guard, declared after the thread, runs before it.
        const auto release = qScopeGuard(letGo);

        LiveWallWindowArgument inputs;
        inputs.eventFolderPath = folder;
        inputs.design.backgroundPath = pipe;
        auto wall = std::make_unique<LiveWall>(inputs, nullptr, 100);
        wall->resize(960, 540);
        wall->show();
        QTRY_VERIFY_WITH_TIMEOUT(readerWaiting, 30000);

        wall.reset();
        QVERIFY(!written);
        letGo();
        // The drawing ends after its wall, and a new wall draws on, as the rebuilt preview does.
        const auto next = showWall(folder, 100);
        QVERIFY(settle(*next, 6));
#endif
    }

    // Only photos on the wall keep their decoded pictures.
    void photosThatLeaveGiveBackTheirPictures() {
        const QString folder = newEventFolder(QStringLiteral("turnover"));
        // One guest more than the wall holds, so the oldest is left out from the start.
        addGuests(folder, 36);
        const auto shown = showWall(folder, 100);
        LiveWall& wall = *shown;
        QVERIFY(settle(wall, 35));
        QCOMPARE(wall.scene().pictures().photoCount(), 35);
        const QString newest = wall.scene().feed().photos().first().path;
        addGuests(folder, 37);
        // The wall already has 35 settled photos, so settle alone could return before the new one
        // is noticed. Once the former newest is at index 1, the arrival is in the feed.
        QVERIFY(QTest::qWaitFor([&] { return wall.scene().feed().photos().at(1).path == newest; },
                                10000));
        QVERIFY(settle(wall, 35));
        QCOMPARE(wall.scene().pictures().photoCount(), 35);
    }
};

QTEST_MAIN(TestLiveWall)
#include "test_live_wall.moc"
