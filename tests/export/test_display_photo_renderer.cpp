#include "base/app_error.h"
#include "design/design_fonts.h"
#include "design/design_image_size.h"
#include "design/display_layout.h"
#include "event/event_document.h"
#include "export/display_photo_renderer.h"
#include "support/design_fixtures.h"
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using OptionalSize = std::optional<QSize>;

// The fields not set here keep their defaults. Tests that need a frame, a mask or fonts take
// fields() of the result, change it and build a new design from it.
EventDesign designWith(const QString& shape, double nameAdjustment = 0,
                       double messageAdjustment = 0) {
    EventDesign::Fields fields;
    fields.selectedShape = shape;
    fields.nameYAdjustment = nameAdjustment;
    fields.messageYAdjustment = messageAdjustment;
    return EventDesign(fields);
}

EventModel eventWith(const EventDesign& design) {
    EventModel::Fields fields;
    fields.eventName = "Launch";
    fields.design = design;
    return EventModel(fields);
}

GuestExportRecord guest(const QString& name, const QString& message) {
    return {.photoFileName = "photo_1.jpg", .guestName = name, .guestMessage = message};
}

// The references live in the source tree, not in the temporary folder, so they outlast a run.
QString goldenFolder() {
    return test::sourcePath(QStringLiteral("tests/export/golden"));
}

// Pixels of clear colour in the rows [top, bottom); white text, its black shadow and a grey
// photo have none.
int colourfulPixels(const QImage& image, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // All three limits are on a scale of 0 to 255. White and grey have no saturation, soft
            // edges fail on alpha, and pixels that are nearly black fail on value even where their
            // saturation is high.
            count += colour.alpha() > 200 && colour.hsvSaturation() > 120 && colour.value() > 80;
        }
    }
    return count;
}

// A picture of 1000 x 1600 becomes 250 x 400. The smooth scaling averages neighbouring pixels,
// which evens out small differences along edges.
QImage quarter(const QImage& image) {
    return image.scaled(image.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

class TestDisplayPhotoRenderer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writing under a name already used replaces the file, so tests that depend on a file staying
    // as it is need a name of their own.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Goes the whole way: the photo is saved as a PNG, rendered from its path, and the returned
    // bytes are decoded again. An error raised by the renderer passes through to the caller, which
    // undecodableFrameFails relies on.
    QImage render(const EventDesign& design, const QImage& photo,
                  const GuestExportRecord& record = guest("Ann", "Hello")) {
        const QString file = write("photo.png", encode(photo, "png"));
        const QByteArray png = DisplayPhotoRenderer::render(eventWith(design), file, record);
        QImage image;
        image.loadFromData(png, "PNG");
        return image;
    }

private slots:
    // Runs once before all tests. The design fonts must be known before any text is drawn, or the
    // text would be set in a substitute font.
    void initTestCase() { DesignFonts::registerBundled(); }

    void layouts_data() {
        QTest::addColumn<OptionalSize>("frame");
        QTest::addColumn<double>("nameAdjustment");
        QTest::addColumn<double>("messageAdjustment");
        QTest::addColumn<QRectF>("photo");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<double>("nameTop");
        QTest::addColumn<double>("messageTop");
        QTest::addColumn<double>("messageSize");

        QTest::newRow("no frame") << OptionalSize() << 0.0 << 0.0 << QRectF(0, 300, 1000, 1000)
                                  << QSize(1000, 1600) << QPointF(0, 0) << 1320.0 << 1500.0
                                  << 100 * 14 / 54.0;
        QTest::newRow("no frame, message up 30")
            << OptionalSize() << 0.0 << -30.0 << QRectF(0, 300, 1000, 1000) << QSize(1000, 1600)
            << QPointF(0, 0) << 1320.0 << 1300.0 << 300 * 14 / 54.0;
        QTest::newRow("1000 x 1000 frame")
            << OptionalSize(QSize(1000, 1000)) << 0.0 << 0.0 << QRectF(0, 0, 1000, 1000)
            << QSize(1600, 1560) << QPointF(300, 0) << 1020.0 << 1200.0 << 1400.0 / 15;
        QTest::newRow("1920 x 1080 frame")
            << OptionalSize(QSize(1920, 1080)) << 0.0 << 0.0 << QRectF(460, 40, 1000, 1000)
            << QSize(1920, 1600) << QPointF(0, 0) << 1060.0 << 1240.0 << 1400.0 / 15;
        QTest::newRow("3000 x 3000 frame, name up 400")
            << OptionalSize(QSize(3000, 3000)) << -400.0 << 0.0 << QRectF(1000, 1000, 1000, 1000)
            << QSize(3000, 3647) << QPointF(0, 2000.0 / 3 - 20) << 2020 - 8000.0 / 3 << 2200.0
            << 1400.0 / 15;
        QTest::newRow("frame smaller than the square")
            << OptionalSize(QSize(800, 600)) << 0.0 << 0.0 << QRectF(-100, -200, 1000, 1000)
            << QSize(1600, 1360) << QPointF(400, 0) << 820.0 << 1000.0 << 1400.0 / 15;
        // Hand-edited adjustments far beyond the bound of 1000 text units lay out as the bound.
        QTest::newRow("huge adjustments down")
            << OptionalSize(QSize(1000, 1000)) << 1e12 << 3e9 << QRectF(0, 0, 1000, 1000)
            << QSize(1600, 8227) << QPointF(300, 0) << 1020 + 20000.0 / 3 << 1200 + 20000.0 / 3
            << 1400.0 / 15;
        QTest::newRow("huge adjustments up")
            << OptionalSize(QSize(1000, 1000)) << -1e12 << -3e9 << QRectF(0, 0, 1000, 1000)
            << QSize(1600, 6647) << QPointF(300, 20000.0 / 3 - 1020) << 1020 - 20000.0 / 3
            << 1200 - 20000.0 / 3 << 1400.0 / 15;
        QTest::newRow("no frame, not finite")
            << OptionalSize() << qInf() << qQNaN() << QRectF(0, 300, 1000, 1000)
            << QSize(1000, 1600) << QPointF(0, 0) << 1320.0 << 1500.0 << 100 * 14 / 54.0;
    }
    void layouts() {
        QFETCH(OptionalSize, frame);
        QFETCH(double, nameAdjustment);
        QFETCH(double, messageAdjustment);
        const DisplayLayout layout =
            DisplayLayout::compute(designWith("Circle", nameAdjustment, messageAdjustment), frame);
        QTEST(layout.photoRect, "photo");
        QTEST(layout.outputPixels, "output");
        QTEST(layout.shift, "shift");
        QTEST(layout.text.nameTop, "nameTop");
        QTEST(layout.text.messageTop, "messageTop");
        QTEST(layout.messageFontSize, "messageSize");
        QCOMPARE(layout.nameFontSize, 400.0 / 3);
        QCOMPARE(layout.text.boxWidth, 1600.0);
        QCOMPARE(layout.text.boxLeft, layout.photoRect.left() - 300);
    }

    void framelessPictureShapesThePhoto() {
        // The bands stand side by side, each a third of the photo. At 1000 pixels wide, x = 50
        // falls in the red one and x = 500 in the green. Both lie inside the circle of radius 500
        // around (500, 800), whereas (20, 320) is about 679 away from its centre.
        const QImage image =
            render(designWith("Circle"), bandedPhoto(300, 300, Qt::red, Qt::green, Qt::blue));
        QCOMPARE(image.size(), QSize(1000, 1600));
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(test::colorsNear(image.pixelColor(500, 800), Qt::green));
        QCOMPARE(qAlpha(image.pixel(20, 320)), 0);  // outside the circle
        QCOMPARE(qAlpha(image.pixel(500, 150)), 0); // above the photo
        QVERIFY(test::colorsNear(image.pixelColor(50, 800), Qt::red));
    }

    void coverKeepsTheMiddleOfAWidePhoto() {
        // The middle third of a 3:1 photo is exactly the square that survives.
        const QImage image =
            render(designWith("Square"), bandedPhoto(900, 300, Qt::red, Qt::green, Qt::blue));
        // Probes two opposite corners of the photo, a few pixels in: a crop slightly off the
        // middle would bring in red on the left or blue on the right.
        QVERIFY(test::colorsNear(image.pixelColor(3, 302), Qt::green));
        QVERIFY(test::colorsNear(image.pixelColor(996, 1297), Qt::green));
    }

    void coverKeepsTheMiddleOfATallPhoto() {
        QImage tall(100, 300, QImage::Format_RGB32);
        tall.fill(Qt::red);
        // The painter is a temporary and is gone at the end of the statement, so the image is free
        // to be read by the next one.
        QPainter(&tall).fillRect(0, 100, 100, 100, Qt::yellow);
        const QImage image = render(designWith("Rounded Rectangle"), tall);
        // Scaled to 1000 x 3000, the photo has its yellow band in the middle 1000 rows. It is
        // probed halfway along the top and bottom edges, because the corners are cut away by the
        // shape.
        QVERIFY(test::colorsNear(image.pixelColor(500, 310), Qt::yellow));
        QVERIFY(test::colorsNear(image.pixelColor(500, 1290), Qt::yellow));
        QCOMPARE(qAlpha(image.pixel(2, 302)), 0); // the rounded corner
    }

    void unknownShapesAndMissingMasksDrawTheSquare_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("mask");
        QTest::newRow("Square") << "Square" << QString();
        QTest::newRow("unknown") << "Hexagon" << QString();
        QTest::newRow("custom without mask") << "Custom Shape" << QString();
        // A mask path that leads nowhere falls back to the square without an error, as a missing
        // frame falls back to the frameless picture.
        QTest::newRow("custom with missing mask") << "Custom Shape"
                                                  << "/nowhere/mask.png";
    }
    void unknownShapesAndMissingMasksDrawTheSquare() {
        QFETCH(QString, shape);
        QFETCH(QString, mask);
        EventDesign::Fields fields = designWith(shape).fields();
        if (!mask.isEmpty()) {
            fields.customShapePath = mask;
        }
        const QImage image =
            render(EventDesign(fields), bandedPhoto(90, 90, Qt::red, Qt::red, Qt::red));
        // The outermost corners of the photo are opaque only in the plain square; each of the
        // other shapes would leave them clear.
        QVERIFY(test::colorsNear(image.pixelColor(1, 301), Qt::red));
        QVERIFY(test::colorsNear(image.pixelColor(998, 1298), Qt::red));
    }

    void customMaskKeepsWhereItIsOpaque() {
        // A 40 × 10 mask, opaque on its left half and half transparent at the far right:
        // stretched to the square, in both directions.
        QImage mask(40, 10, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the parts left unpainted must be cleared first.
        mask.fill(Qt::transparent);
        QPainter painter(&mask);
        painter.fillRect(0, 0, 20, 10, QColor(0, 0, 255));
        painter.fillRect(30, 0, 10, 10, QColor(0, 0, 0, 128));
        // The painter has to let go of the image before it is encoded.
        painter.end();
        EventDesign::Fields fields = designWith("Custom Shape").fields();
        fields.customShapePath = write("mask.png", encode(mask, "png"));
        const QImage image =
            render(EventDesign(fields), bandedPhoto(90, 90, Qt::red, Qt::red, Qt::red));
        QVERIFY(
            test::colorsNear(image.pixelColor(200, 800), Qt::red)); // mask colour does not matter
        // Stretched from 40 to 1000 columns, each mask column covers 25 pixels. The opaque half
        // ends at 500 and the half transparent part starts at 750, so x = 600 falls in the clear
        // gap and x = 900 on the alpha of 128.
        QCOMPARE(qAlpha(image.pixel(600, 800)), 0);
        QVERIFY(std::abs(qAlpha(image.pixel(900, 800)) - 128) < 8);
    }

    void frameGoesOverThePhotoAndGrowsThePicture() {
        // The frame covers its whole square apart from a circular hole, so the square photo shows
        // only through the hole.
        const QString frame =
            write("frame.png",
                  encode(holeFrame(QSize(1000, 1000), "Circle", QColor(200, 160, 40)), "png"));
        EventDesign::Fields fields = designWith("Square").fields();
        fields.framePath = frame;
        const QImage image =
            render(EventDesign(fields), bandedPhoto(90, 90, Qt::blue, Qt::blue, Qt::blue));
        // The same size as in the row for a 1000 x 1000 frame. Photo and frame are shifted right
        // by 300, so the frame's corner is at (300, 0) and the hole's middle at (800, 500).
        QCOMPARE(image.size(), QSize(1600, 1560));
        QVERIFY(test::colorsNear(image.pixelColor(305, 5),
                                 QColor(200, 160, 40)));                 // frame corner over photo
        QVERIFY(test::colorsNear(image.pixelColor(800, 500), Qt::blue)); // through the hole
        QCOMPARE(qAlpha(image.pixel(100, 500)), 0);                      // left of the frame
    }

    void missingFrameFileRendersFrameless() {
        EventDesign::Fields fields = designWith("Circle").fields();
        fields.framePath = m_dir.filePath("gone.png");
        // Only the size is checked: 1000 x 1600 is the frameless picture, while a frame would have
        // made it at least 1600 wide.
        QCOMPARE(render(EventDesign(fields), scenePhoto(60, 40)).size(), QSize(1000, 1600));
    }

    // A frame that exists but cannot be decoded raises, unlike one that is missing.
    void undecodableFrameFails() {
        EventDesign::Fields fields = designWith("Circle").fields();
        fields.framePath = write("broken.png", "not a png");
        QVERIFY_THROWS_EXCEPTION(AppError, render(EventDesign(fields), scenePhoto(60, 40)));
    }

    void textStaysInItsBox() {
        // A long name shrinks onto one line inside the 1600 box; without a frame the picture
        // is 1000 wide, so only its middle shows. Nothing is drawn above the name's top.
        const QImage image = render(designWith("Circle"), scenePhoto(60, 40),
                                    guest(QString("Maximilian Alexander ").repeated(4), "Hi"));
        bool inkBelowPhoto = false;
        // Checks rows 1300 to 1307, between the photo's lower edge and the name's top at 1320. The
        // last twelve rows before the name are left out of the check.
        for (int y = 1300; y < 1300 + 20 - 12; ++y) {
            for (int x = 0; x < 1000; x += 2) {
                QVERIFY2(qAlpha(image.pixel(x, y)) == 0, "ink above the name's box");
            }
        }
        // Stops at row 1480, before the message begins at 1500, so the ink found must be the
        // name's. The search ends with the first row that has any.
        for (int y = 1320; y < 1480 && !inkBelowPhoto; ++y) {
            for (int x = 0; x < 1000; x += 2) {
                inkBelowPhoto |= qAlpha(image.pixel(x, y)) > 200;
            }
        }
        QVERIFY(inkBelowPhoto);
    }

    // The last of three lines keeps its descenders inside the picture in every design font;
    // one contact sheet shows them all.
    void threeLinesStayInsideThePictureInEveryFont() {
        const QString frame =
            write("heart_frame.png",
                  encode(holeFrame(QSize(1000, 1000), "Heart", QColor(150, 40, 110)), "png"));
        const QStringList fonts = designFontFamilies();
        const int columns = 4;
        const QSize cell(400, 390);
        QImage sheet(cell.width() * columns,
                     cell.height() * int((fonts.size() + columns - 1) / columns),
                     QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(32, 35, 45));
        QPainter sheetPainter(&sheet);
        for (qsizetype i = 0; i < fonts.size(); ++i) {
            EventDesign::Fields fields = designWith("Heart").fields();
            fields.framePath = frame;
            fields.nameFontFamily = fonts.at(i);
            fields.messageFontFamily = fonts.at(i);
            const QImage image = render(
                EventDesign(fields), scenePhoto(160, 120),
                guest(fonts.at(i), "Happy birthday, Greg!\nWhat a party\nEnjoy, guys! jpqy"));
            QCOMPARE(image.size(), QSize(1600, 1560));
            // White text, not its shadow nor the frame, in the bottom rows.
            for (int y = image.height() - 3; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    QVERIFY2(!(qAlpha(pixel) > 100 && qGreen(pixel) > 150),
                             qPrintable(fonts.at(i) + ": the last line reaches the edge"));
                }
            }
            const QPoint at(int(i % columns) * cell.width(), int(i / columns) * cell.height());
            sheetPainter.drawImage(at, quarter(image));
        }
        sheetPainter.end();
        QVERIFY(sheet.save(QDir(screenshotFolder()).filePath("export_message_fonts.png")));
    }

    void bundledFamiliesResolve_data() {
        QTest::addColumn<QString>("family");
        for (const char* family :
             {"Roboto Black", "Silkscreen", "Permanent Marker", "Rampart One", "Caveat",
              "Playfair Display", "Pirata One", "Audiowide", "Poppins"}) {
            QTest::newRow(family) << family;
        }
    }
    void bundledFamiliesResolve() {
        QFETCH(QString, family);
        const QString asked = designFontFamily(family).value_or(QString());
        QFont font;
        font.setFamilies({asked});
        const int weight = designFontWeight(family, true);
        font.setWeight(static_cast<QFont::Weight>(weight));
        const QFontInfo info(font);
        QCOMPARE(info.family(), asked);
        // The face of that weight, not a bolder regular one.
        QCOMPARE(info.weight(), weight);
    }

    // Guests write emoji that no design font holds; they come out in colour, not as the box a
    // missing glyph draws. Private-use code points, which no font has, show that box.
    void emojiAreDrawnInColour_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("default font") << "Default"
                                      << "\u2728\U0001F389";
        QTest::newRow("bundled font") << "Poppins"
                                      << "\u2728\U0001F389";
        QTest::newRow("font not installed") << "Segoe UI"
                                            << "\u2728\U0001F389";
        // Other system fonts hold a monochrome heart; the emoji font comes first.
        QTest::newRow("heart after a bundled font") << "Caveat"
                                                    << "\u2764";
    }
    void emojiAreDrawnInColour() {
        QFETCH(QString, font);
        QFETCH(QString, emoji);
        // Without a colour emoji font the test fails instead of being skipped, since the checks
        // below would have nothing to find.
        QVERIFY2(!DesignFonts::emojiFamily().isEmpty(), "no colour emoji font is installed");
        EventDesign::Fields fields = designWith("Circle").fields();
        fields.nameFontFamily = font;
        fields.messageFontFamily = font;
        const EventDesign design(fields);
        // A grey photo adds no colour of its own, so each colourful pixel counted must come from
        // the text.
        const QImage grey = bandedPhoto(90, 90, Qt::gray, Qt::gray, Qt::gray);
        const QImage withEmoji = render(design, grey, guest("Ann " + emoji, "Photo 1 " + emoji));
        const QImage withMissing =
            render(design, grey, guest("Ann \U000F0001\U000F0002", "Photo 1 \U000F0001\U000F0002"));
        const QString saved =
            QDir(test::screenshotFolder())
                .filePath("display_photo_emoji_" +
                          QString(QTest::currentDataTag()).replace(' ', '_') + ".png");
        // Saved before the checks, so that the picture named in a failure message is there to look
        // at.
        withEmoji.save(saved);

        // Guards the measure itself: boxes, letters and shadows must count as nothing, or the
        // counts below would prove little.
        QCOMPARE(colourfulPixels(withMissing, 1300, 1600), 0);
        // Below the photo: the name's line, then the message's.
        QVERIFY2(colourfulPixels(withEmoji, 1300, 1490) > 100, qPrintable(saved));
        // The message is set at 31.25 against the name's 133.3, so its emoji cover far fewer
        // pixels and the limit is lower.
        QVERIFY2(colourfulPixels(withEmoji, 1500, 1600) > 40, qPrintable(saved));
        QVERIFY(withEmoji != withMissing);
    }

    void imageSizeIsReadOnce() {
        const QString path = write("size.png", encode(QImage(30, 20, QImage::Format_RGB32), "png"));
        // wait blocks until the reading has finished, so the file is replaced only after the first
        // answer is in.
        QCOMPARE(wait(readDesignImageSize(path)), QSize(30, 20));
        // Replaced on disk, the first reading still answers.
        writeFile(path, encode(QImage(50, 50, QImage::Format_RGB32), "png"));
        QCOMPARE(wait(readDesignImageSize(path)), QSize(30, 20));
    }

    // A failure is kept like a success: once reading a path has failed, a good file put there
    // later still raises.
    void failedImageSizeStaysFailed() {
        const QString path = m_dir.filePath("late.png");
        QVERIFY_THROWS_EXCEPTION(AppError, wait(readDesignImageSize(path)));
        writeFile(path, encode(QImage(10, 10, QImage::Format_RGB32), "png"));
        // The picture is valid by now, so only the remembered failure can raise here.
        QVERIFY_THROWS_EXCEPTION(AppError, wait(readDesignImageSize(path)));
    }

    void goldens_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QString>("nameFont");
        QTest::addColumn<QString>("messageFont");
        QTest::addColumn<QString>("nameColor");
        QTest::addColumn<QString>("messageColor");
        QTest::addColumn<QString>("guestName");
        QTest::addColumn<QString>("guestMessage");
        QTest::addColumn<double>("messageAdjustment");

        // The first value also names the reference picture and the row's frame and mask files, so
        // it must differ from row to row. An invalid QSize() stands for no frame.
        QTest::newRow("circle") << "circle_frameless"
                                << "Circle" << QSize() << "Default"
                                << "Default"
                                << "White"
                                << "White"
                                << "Ann Lee"
                                << "Congratulations to the happy couple!" << 0.0;
        QTest::newRow("heart") << "heart_portrait_frame"
                               << "Heart" << QSize(1200, 1500) << "Poppins"
                               << "Caveat"
                               << "Yellow"
                               << "Pink"
                               << "Priya"
                               << "Best night ever, dancing till dawn with everyone" << 0.0;
        // Both texts are too long for their space, so this reference also fixes how they are
        // shrunk or cut.
        QTest::newRow("diamond") << "diamond_wide_frame_long_texts"
                                 << "Diamond" << QSize(1920, 1080) << "Playfair Display"
                                 << "Permanent Marker"
                                 << "Cyan"
                                 << "Orange"
                                 << "Maximilian Alexander von Hohenberg-Castellano the Third"
                                 << QString("So many words that they cannot all fit. ").repeated(6)
                                 << 0.0;
        // The message goes up by 200 pixels, from 1500 to 1300, which puts it above the name at
        // 1320.
        QTest::newRow("rounded") << "rounded_frameless_raised_message"
                                 << "Rounded Rectangle" << QSize() << "Roboto Black"
                                 << "Silkscreen"
                                 << "Green"
                                 << "Black"
                                 << "Team Orion"
                                 << "Launch day 2026" << -30.0;
        QTest::newRow("custom") << "custom_mask_square_frame"
                                << "Custom Shape" << QSize(1000, 1000) << "Rampart One"
                                << "Pirata One"
                                << "Red"
                                << "White"
                                << "Kenji"
                                << "Ahoy from the crew" << 0.0;
        QTest::newRow("square") << "square_plain_fallback_fonts"
                                << "Square" << QSize(1000, 1000) << "Audiowide"
                                << "Segoe UI"
                                << "White"
                                << "Yellow"
                                << "Nova"
                                << "Segoe UI falls back to the default font here" << 0.0;
    }
    void goldens() {
        QFETCH(QString, name);
        QFETCH(QString, shape);
        QFETCH(QSize, frameSize);
        QFETCH(double, messageAdjustment);
        EventDesign::Fields fields = designWith(shape, 0, messageAdjustment).fields();
        QFETCH(QString, nameFont);
        QFETCH(QString, messageFont);
        QFETCH(QString, nameColor);
        QFETCH(QString, messageColor);
        fields.nameFontFamily = nameFont;
        fields.messageFontFamily = messageFont;
        fields.nameTextColor = nameColor;
        fields.messageTextColor = messageColor;
        if (frameSize.isValid()) {
            // The custom shape exists only as the mask drawn below, so its frame gets a round hole
            // instead.
            const QString outline = shape == u"Custom Shape" ? QString("Circle") : shape;
            fields.framePath =
                write(name + "_frame.png",
                      encode(holeFrame(frameSize, outline, QColor(90, 40, 140)), "png"));
        }
        if (shape == u"Custom Shape") {
            // A five-point star as the operator's own mask.
            QImage mask(200, 200, QImage::Format_ARGB32);
            mask.fill(Qt::transparent);
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            QPolygonF star;
            // Ten corners, 36 degrees apart, alternate between radius 98 and 40. The angle starts
            // at -90 degrees, which points up because y grows downwards: the first corner is (100,
            // 2), and the sixth, with radius 40, is (100, 140).
            for (int i = 0; i < 10; ++i) {
                const double radius = i % 2 == 0 ? 98 : 40;
                const double angle = -M_PI / 2 + i * M_PI / 5;
                star << QPointF(100 + radius * std::cos(angle), 100 + radius * std::sin(angle));
            }
            painter.setBrush(Qt::black);
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(star);
            painter.end();
            fields.customShapePath = write(name + "_mask.png", encode(mask, "png"));
        }
        QFETCH(QString, guestName);
        QFETCH(QString, guestMessage);
        // The references are kept at quarter size, so the rendering must be scaled down before it
        // is compared.
        const QImage rendered = quarter(
            render(EventDesign(fields), scenePhoto(160, 120), guest(guestName, guestMessage)));

        const test::GoldenCheck golden = test::checkGolden(rendered, goldenFolder(), name);
        // A reference written just now has nothing to prove against itself, so the row is reported
        // as skipped, not passed.
        if (golden.written) {
            QSKIP("reference written");
        }
        QVERIFY2(golden.failure.isEmpty(), qPrintable(golden.failure));
    }
};

// Fonts and text drawing need a GUI application object, which the guiless main would not create.
QTEST_MAIN(TestDisplayPhotoRenderer)
#include "test_display_photo_renderer.moc"
