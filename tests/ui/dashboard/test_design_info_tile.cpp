/*
 * Checks what DesignInfoTile shows: an icon, a drawn shape, a picture's thumbnail or a
 * broken-image mark, along with its value text. setImage with a path only starts a decode on
 * another thread, and imageSettled reports its end, whether it worked or failed. Tests that need
 * the outcome therefore attach a spy before setImage and go through waitSettled before they look
 * at the tile. Some results are read from the tile's own state, others from the pixels of a grab.
 */
#include "support/test_support.h"
#include "ui/dashboard/design_info_tile.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtMath>

using namespace glimmora;

namespace {

// A wide picture, left half red and right half blue, so fill and contain differ; large, so a
// thumbnail decoded at full size would show.
QString writeTwoColourPng(const QTemporaryDir& dir) {
    // The 2:1 shape matters below: contained in a square, the picture takes the full width and
    // half the height.
    QImage image(2400, 1200, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x) {
            image.setPixelColor(x, y, Qt::blue);
        }
    }
    const QString path = dir.filePath(QStringLiteral("background.png"));
    image.save(path);
    return path;
}

// QSignalSpy::wait only counts signals that arrive after it is called, so one that has already
// come is looked for first. A spy used for a second decode must be cleared before, or the old
// signal would end the wait at once.
bool waitSettled(QSignalSpy& spy) {
    return !spy.isEmpty() || spy.wait(5000);
}

} // namespace

class TestDesignInfoTile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void noImageShowsTheIcon() {
        DesignInfoTile tile(QStringLiteral("Shape"));
        tile.setIcon(QStringLiteral("crop_square"));
        tile.setImage(std::nullopt, DesignInfoTile::Fit::Contain);
        QVERIFY(!tile.hasThumbnail());
        QVERIFY(!tile.showsBrokenImage());
        QVERIFY(!tile.isLoading());
        // An empty path is no image either.
        tile.setImage(QString(), DesignInfoTile::Fit::Contain);
        QVERIFY(!tile.showsBrokenImage());
    }

    // Each shape is drawn as itself: a heart is not a square, nor a rounded square a circle.
    void eachShapeShowsItsOutline() {
        // Uses a new tile each time, so nothing carries over from the previous shape, and keeps
        // only the left 100 pixels of the grab, where the thumbnail is.
        const auto thumbnail = [](std::optional<PhotoShape> shape) {
            DesignInfoTile tile(QStringLiteral("Shape"));
            tile.setIcon(QStringLiteral("crop_square"));
            tile.setShape(shape);
            tile.resize(280, 90);
            return tile.grab().toImage().copy(0, 0, 100, 90);
        };
        const QList<PhotoShape> shapes{PhotoShape::Circle, PhotoShape::RoundedRectangle,
                                       PhotoShape::Diamond, PhotoShape::Heart};
        QList<QImage> drawn;
        for (const PhotoShape shape : shapes) {
            drawn.append(thumbnail(shape));
        }
        // The fifth picture has no shape and shows the icon, so a shape that wrongly fell back to
        // the icon would be caught too.
        drawn.append(thumbnail(std::nullopt));
        // Compares each pair once: five pictures give ten pairs. The message names them by
        // position, where 4 is the one without a shape.
        for (int i = 0; i < drawn.size(); ++i) {
            for (int j = i + 1; j < drawn.size(); ++j) {
                QVERIFY2(drawn.at(i) != drawn.at(j),
                         qPrintable(QStringLiteral("%1 and %2 look alike").arg(i).arg(j)));
            }
        }
    }

    void unreadableFileShowsBrokenImage_data() {
        QTest::addColumn<QByteArray>("contents");
        // Empty contents mean that no file is written at all, not that an empty one is.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("these are not the bytes of a PNG");
    }

    void unreadableFileShowsBrokenImage() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        if (!contents.isEmpty()) {
            test::writeFile(path, contents);
        }
        DesignInfoTile tile(QStringLiteral("Logo"));
        QSignalSpy settled(&tile, &DesignInfoTile::imageSettled);
        tile.setImage(path, DesignInfoTile::Fit::Contain);
        // Decoding happens off the UI thread: nothing is known yet.
        QVERIFY(tile.isLoading());
        // Loading and broken are separate states: a picture isn't called broken before its decode
        // has failed.
        QVERIFY(!tile.showsBrokenImage());
        QVERIFY(waitSettled(settled));
        QVERIFY(tile.showsBrokenImage());
        QVERIFY(!tile.hasThumbnail());
    }

    void readablePngGivesASmallThumbnail_data() {
        QTest::addColumn<DesignInfoTile::Fit>("fit");
        QTest::newRow("fill") << DesignInfoTile::Fit::Fill;
        QTest::newRow("contain") << DesignInfoTile::Fit::Contain;
    }

    void readablePngGivesASmallThumbnail() {
        QFETCH(DesignInfoTile::Fit, fit);
        QTemporaryDir dir;
        const QString path = writeTwoColourPng(dir);
        DesignInfoTile tile(QStringLiteral("Background"));
        tile.setValue(QStringLiteral("Selected"));
        // The height is taken after the value is set, so the hint can allow for the text.
        tile.resize(280, tile.sizeHint().height());
        QSignalSpy settled(&tile, &DesignInfoTile::imageSettled);
        tile.setImage(path, fit);
        QVERIFY(waitSettled(settled));
        QVERIFY(tile.hasThumbnail());
        QVERIFY(!tile.showsBrokenImage());
        // Decoded to about the square's size, not the file's.
        const int side = qCeil(DesignInfoTile::thumbnailSide * tile.devicePixelRatioF());
        const QSize decoded = tile.thumbnailPixelSize();
        // At a pixel ratio of 1 the side is 64: Fill gives 64×64, cutting off part of the wide
        // picture, while Contain keeps the 2:1 shape and gives 64×32. At a ratio of 1.5 the side
        // would be 96.
        if (fit == DesignInfoTile::Fit::Fill) {
            QCOMPARE(decoded, QSize(side, side));
        } else {
            QCOMPARE(decoded, QSize(side, side / 2));
        }

        // Drawn in the 64×64 square: the thumbnail's colours are there.
        const QImage shot = tile.grab().toImage();
        // The square starts 10 pixels in, so x = 26 and x = 58 lie a quarter of its width from
        // either edge, one on each side of the colour change at x = 42. A contained picture is 32
        // high and reaches 16 pixels above the middle row, so y - 28 is outside it but still
        // inside the square, which reaches 32.
        const int y = shot.height() / 2;
        // The margin of 40 in each channel allows for small colour changes from scaling.
        const auto near = [](const QColor& a, const QColor& b) {
            return qAbs(a.red() - b.red()) < 40 && qAbs(a.blue() - b.blue()) < 40 &&
                   qAbs(a.green() - b.green()) < 40;
        };
        QVERIFY(near(shot.pixelColor(10 + 16, y), Qt::red));
        QVERIFY(near(shot.pixelColor(10 + 48, y), Qt::blue));
        if (fit == DesignInfoTile::Fit::Contain) {
            // The wide picture leaves room above and below.
            QVERIFY(!near(shot.pixelColor(10 + 16, y - 28), Qt::red));
        } else {
            QVERIFY(near(shot.pixelColor(10 + 16, y - 28), Qt::red));
        }
    }

    // The tile may go while its picture is still being decoded.
    void tileGoneBeforeTheDecodeEnds() {
        QTemporaryDir dir;
        const QString path = writeTwoColourPng(dir);
        // On the heap, so that the test can destroy it in the middle of the decode.
        auto* tile = new DesignInfoTile(QStringLiteral("Background"));
        tile->setImage(path, DesignInfoTile::Fit::Fill);
        // Confirms that the tile really is deleted before its result has arrived.
        QVERIFY(tile->isLoading());
        delete tile;
        // Let the decode finish and report to nobody.
        QThreadPool::globalInstance()->waitForDone(5000);
        // Waiting for the pool ends the decode, but a result queued for this thread is delivered
        // only when its event loop runs. That happens here, with the tile already gone.
        QTest::qWait(50);
    }

    // A new picture replaces a failed one, and removing it goes back to the icon.
    void changingImages() {
        QTemporaryDir dir;
        const QString good = writeTwoColourPng(dir);
        DesignInfoTile tile(QStringLiteral("Frame"));
        QSignalSpy settled(&tile, &DesignInfoTile::imageSettled);
        tile.setImage(dir.filePath(QStringLiteral("gone.png")), DesignInfoTile::Fit::Contain);
        QVERIFY(waitSettled(settled));
        QVERIFY(tile.showsBrokenImage());

        // Without this the signal from the failed picture would satisfy the next wait.
        settled.clear();
        tile.setImage(good, DesignInfoTile::Fit::Contain);
        // The broken mark has to go as soon as the new picture is set, before its decode has
        // finished.
        QVERIFY(!tile.showsBrokenImage());
        QVERIFY(waitSettled(settled));
        QVERIFY(tile.hasThumbnail());

        // Removing the picture needs no decode, so the result is checked at once, without waiting
        // for a signal.
        tile.setImage(std::nullopt, DesignInfoTile::Fit::Contain);
        QVERIFY(!tile.hasThumbnail());
        QVERIFY(!tile.showsBrokenImage());
    }

    void valueWrapsToAtMostTwoLines_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << QStringLiteral("Circle") << 1 << false;
        QTest::newRow("two lines")
            << QStringLiteral("Rounded Rectangle Frame With a Gold Edge All Around") << 2 << false;
        QTest::newRow("too long")
            << QStringLiteral("A custom shape with a rather long name that goes on and on well "
                              "past what two lines can hold")
            << 2 << true;
        // There is no space to break at, so the word itself has to be split over both lines and
        // then cut short.
        QTest::newRow("one long word") << QString(80, QLatin1Char('W')) << 2 << true;
    }

    void valueWrapsToAtMostTwoLines() {
        QFETCH(QString, value);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        DesignInfoTile tile(QStringLiteral("Shape"));
        tile.setValue(value);
        // The full text is kept, even where the lines shown are cut.
        QCOMPARE(tile.value(), value);
        // The number of lines depends on the width, so the rows' expected counts hold for 400
        // only.
        tile.resize(400, tile.sizeHint().height());
        const QStringList shown = tile.valueLines();
        // Checked first because a failure leaves the function here, so last() below is never
        // called on an empty list.
        QVERIFY2(shown.size() == lines, qPrintable(shown.join(QLatin1Char('|'))));
        // U+2026 is the ellipsis. Comparing with elided tests both directions: cut text must end
        // in one, and text that fits must not.
        QVERIFY2(shown.last().endsWith(QChar(0x2026)) == elided,
                 qPrintable(shown.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestDesignInfoTile)
#include "test_design_info_tile.moc"
